// The message log: marker lines, printed pages, the saved file.
#include "app/shell/dialogs/message_log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "app/base/testing/message_box_recorder.h"

namespace {

// The tests fill a log through AddLine and check what comes out of it: the lines, the pages, the
// saved bytes, a PDF and the error box. The constant spells out the stored form of a marker, the
// character 0x10 and 16 dashes, so the results are compared with a fixed value and not with the
// code's own.
const std::string kMarker = "\x10----------------";

TEST(MessageLog, MarkerLineDropsTheRestOfItsText) {
    TFormError Log;
    Log.AddLine("Tabelle Kunden");
    Log.AddLine(
        "\x10"
        "Seite 2");
    Log.AddLine("\x10");
    Log.AddLine("");
    // The empty line counts like the others, and both markers end up in the same stored form.
    EXPECT_EQ(Log.LineCount, 4);
    EXPECT_EQ(Log.Lines(), (std::vector<std::string>{"Tabelle Kunden", kMarker, kMarker, ""}));
    Log.Clear();
    EXPECT_EQ(Log.LineCount, 0);
    EXPECT_TRUE(Log.Lines().empty());
}

TEST(MessageLog, PagesBreakAtMarkers) {
    using Pages = std::vector<std::vector<std::string>>;
    EXPECT_EQ(BuildLogPages({}), (Pages{{"", "", ""}}));
    EXPECT_EQ(BuildLogPages({"a", kMarker, "b"}), (Pages{{"", "", "", "     a"}, {"     b"}}));
    // A marker first gives a page holding only the three empty lines.
    EXPECT_EQ(BuildLogPages({kMarker, "a"}), (Pages{{"", "", ""}, {"     a"}}));
}

TEST(MessageLog, SavesOneTextLinePerLogLineInCp1252) {
    QTemporaryDir Dir;
    TFormError Log;
    Log.AddLine("Ger\xE4t");
    Log.AddLine("zwei");
    const std::string Name = Dir.filePath(QStringLiteral("LOG.TXT")).toStdString();
    ASSERT_TRUE(Log.SaveToFile(Name));
    std::ifstream In(Name, std::ios::binary);
    std::stringstream Content;
    Content << In.rdbuf();
    // The ä passes through the widget as Unicode and must return as the single byte 0xE4, not as
    // the two bytes of UTF-8.
    EXPECT_EQ(Content.str(), "Ger\xE4t\r\nzwei\r\n");
}

TEST(MessageLog, PrintsToAPdfFile) {
    QTemporaryDir Dir;
    TFormError Log;
    Log.AddLine("Seite eins");
    Log.AddLine("\x10");
    Log.AddLine("Seite zwei");
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    const QString Name = Dir.filePath(QStringLiteral("log.pdf"));
    Printer.setOutputFileName(Name);
    ASSERT_TRUE(Log.PrintTo(Printer));
    // PrintTo has ended its painter by now, so the file is complete and can be read.
    QFile Pdf(Name);
    ASSERT_TRUE(Pdf.open(QIODevice::ReadOnly));
    const QByteArray Content = Pdf.readAll();
    EXPECT_TRUE(Content.startsWith("%PDF"));
    EXPECT_TRUE(Content.contains("/Count 2"));  // the marker started a second page
}

TEST(MessageLog, AFailedSaveIsReported) {
    // Set up before the save, so that the error box lands in its list.
    TMessageBoxRecorder boxes;
    TFormError Log;
    Log.AddLine("x");
    EXPECT_FALSE(Log.SaveToFile("/nonexistent-folder/LOG.TXT"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Error);
}

}  // namespace
