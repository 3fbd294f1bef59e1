// TFileFilter: the file-type filter of a window's open or save dialog or of a
// file-name edit, kept as a named component of the window.
//
// The dialogs open only for a moment, but their filter belongs to the window
// all the time, so that the language texts can set it by name like any
// caption. The filter is held as pairs "description|pattern|..." (the form
// the language texts keep) and handed to Qt's dialogs as name filters.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TFileFilter : public QObject {
    Q_OBJECT
public:
    TFileFilter(const QString& Name, const QString& Filter, QObject* Parent);

    QString Filter;
    // One Qt name filter per pair: the description, with the pattern in
    // parentheses after it unless it already ends so.
    QStringList NameFilters() const;
};

// Qt name filters of a "description|pattern|..." filter text.
QStringList NameFiltersOf(const QString& Filter);
// The filter text of Qt name filters "description (pattern)".
QString FilterTextOf(const QStringList& NameFilters);
