// Colouring a script line.
#include "app/reports/script/script_highlighter.h"

#include <QRegularExpression>
#include <QTextCharFormat>

TScriptHighlighter::TScriptHighlighter(QTextDocument* Document) : QSyntaxHighlighter(Document) {}

void TScriptHighlighter::highlightBlock(const QString& Text) {
    static const QRegularExpression Keywords(
        QStringLiteral("\\b(xpos|text|nl|ypos|picture)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // From a quote to the next one, or to the end of the line.
    static const QRegularExpression Quoted(QStringLiteral("'[^']*'?"));
    QTextCharFormat Keyword;
    Keyword.setForeground(kScriptKeywordColour);
    Keyword.setFontWeight(QFont::Bold);
    QTextCharFormat String;
    String.setForeground(kScriptStringColour);

    for (auto Match = Keywords.globalMatch(Text); Match.hasNext();) {
        const auto Found = Match.next();
        setFormat(static_cast<int>(Found.capturedStart()), static_cast<int>(Found.capturedLength()),
                  Keyword);
    }
    // A keyword inside a text is text.
    for (auto Match = Quoted.globalMatch(Text); Match.hasNext();) {
        const auto Found = Match.next();
        setFormat(static_cast<int>(Found.capturedStart()), static_cast<int>(Found.capturedLength()),
                  String);
    }
}
