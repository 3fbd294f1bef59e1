// The editor's colours: the five keywords in any case, quoted texts, and a
// keyword inside a text staying text.
#include "app/reports/script/script_highlighter.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// The colour at each character of the first line; invalid where none is set.
std::vector<QColor> Colours(const QString& Line) {
    QTextDocument Document;
    TScriptHighlighter Highlighter(&Document);
    Document.setPlainText(Line);
    Highlighter.rehighlight();
    std::vector<QColor> Result(static_cast<size_t>(Line.size()));
    for (const QTextLayout::FormatRange& Range : Document.firstBlock().layout()->formats()) {
        for (int I = Range.start; I < Range.start + Range.length; ++I)
            Result[static_cast<size_t>(I)] = Range.format.foreground().color();
    }
    return Result;
}

TEST(ScriptHighlighter, ColoursKeywordsAndTexts) {
    const QString Line = QStringLiteral("text L 5 'nl xpos' XPos Ypos picture NL texts");
    const std::vector<QColor> Colour = Colours(Line);
    auto At = [&](const char* Part) { return Colour[static_cast<size_t>(Line.indexOf(Part))]; };
    EXPECT_EQ(At("text"), kScriptKeywordColour);
    EXPECT_EQ(At("XPos"), kScriptKeywordColour);
    EXPECT_EQ(At("Ypos"), kScriptKeywordColour);
    EXPECT_EQ(At("picture"), kScriptKeywordColour);
    EXPECT_EQ(At("NL"), kScriptKeywordColour);
    EXPECT_EQ(At("'nl"), kScriptStringColour);
    EXPECT_EQ(At("xpos'"), kScriptStringColour);
    EXPECT_FALSE(At("L 5").isValid());
    // A longer word is no keyword.
    EXPECT_FALSE(At("texts").isValid());
}

TEST(ScriptHighlighter, AnOpenTextRunsToTheLineEnd) {
    const QString Line = QStringLiteral("TEXT L 5 'open nl");
    const std::vector<QColor> Colour = Colours(Line);
    EXPECT_EQ(Colour.back(), kScriptStringColour);
    EXPECT_EQ(Colour[static_cast<size_t>(Line.indexOf("nl"))], kScriptStringColour);
}

}  // namespace
