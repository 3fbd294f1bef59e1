// File-type filters between the pair form and Qt's name filters.
#include "app/base/dialogs/file_filter.h"

TFileFilter::TFileFilter(const QString& Name, const QString& Filter, QObject* Parent)
    : QObject(Parent), Filter(Filter) {
    setObjectName(Name);
}

QStringList TFileFilter::NameFilters() const {
    return NameFiltersOf(Filter);
}

QStringList NameFiltersOf(const QString& Filter) {
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        // Several patterns of one entry are separated by ";" here, by blanks in Qt.
        const QString pattern =
            QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
        if (pattern.isEmpty()) continue;
        const QString tail = QLatin1Char('(') + pattern + QLatin1Char(')');
        filters << (description.endsWith(tail) ? description
                                               : description + QLatin1Char(' ') + tail);
    }
    return filters;
}

QString FilterTextOf(const QStringList& NameFilters) {
    QStringList parts;
    for (const QString& filter : NameFilters) {
        const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
        const bool closed = open >= 0 && filter.endsWith(QLatin1Char(')'));
        const QString pattern =
            closed ? filter.mid(open + 1, filter.size() - open - 2) : QStringLiteral("*");
        parts << filter << QString(pattern).replace(QLatin1Char(' '), QLatin1Char(';'));
    }
    return parts.join(QLatin1Char('|'));
}
