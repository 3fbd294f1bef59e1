// The script editor's colours: the keywords XPOS, TEXT, NL, YPOS and
// PICTURE in any letter case, and texts between single quotes.
#pragma once

#include <QColor>
#include <QSyntaxHighlighter>

class QTextDocument;

// RGB(128, 64, 64).
inline const QColor kScriptKeywordColour(0x80, 0x40, 0x40);
inline const QColor kScriptStringColour(0x00, 0x00, 0x80);

class TScriptHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TScriptHighlighter(QTextDocument* Document);

protected:
    void highlightBlock(const QString& Text) override;
};
