// File-type filters between the pair form and Qt's name filters.
#include "app/base/dialogs/file_filter.h"

// Converts between filter texts of "description|pattern" pairs and Qt name filters. TFileFilter
// keeps the pair form, and NameFilters converts it afresh at each call, so a changed Filter counts
// from the next call on.
TFileFilter::TFileFilter(const QString& Name, const QString& Filter, QObject* Parent)
    : QObject(Parent), Filter(Filter) {
    setObjectName(Name);
}

QStringList TFileFilter::NameFilters() const {
    return NameFiltersOf(Filter);
}

QStringList NameFiltersOf(const QString& Filter) {
    const QStringList Parts = Filter.split(QLatin1Char('|'));
    QStringList Filters;
    // A last description without a pattern is dropped. "Bilder|*.jpg;*.png" becomes "Bilder (*.jpg
    // *.png)".
    for (qsizetype I = 0; I + 1 < Parts.size(); I += 2) {
        const QString Description = Parts[I].trimmed();
        // Several patterns of one entry are separated by ";" here, by blanks in Qt.
        const QString Pattern =
            QString(Parts[I + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
        if (Pattern.isEmpty()) continue;
        const QString Tail = QLatin1Char('(') + Pattern + QLatin1Char(')');
        Filters << (Description.endsWith(Tail) ? Description
                                               : Description + QLatin1Char(' ') + Tail);
    }
    return Filters;
}

// Each description keeps its parentheses, so NameFiltersOf finds the pattern already there and
// does not add it twice. A filter without a closing parenthesis at its end gets the pattern "*".
QString FilterTextOf(const QStringList& NameFilters) {
    QStringList Parts;
    for (const QString& filter : NameFilters) {
        const qsizetype Open = filter.lastIndexOf(QLatin1Char('('));
        const bool Closed = Open >= 0 && filter.endsWith(QLatin1Char(')'));
        const QString Pattern =
            Closed ? filter.mid(Open + 1, filter.size() - Open - 2) : QStringLiteral("*");
        Parts << filter << QString(Pattern).replace(QLatin1Char(' '), QLatin1Char(';'));
    }
    return Parts.join(QLatin1Char('|'));
}
