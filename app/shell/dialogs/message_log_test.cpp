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

const std::string kMarker = "\x10----------------";

TEST(MessageLog, MarkerLineDropsTheRestOfItsText) {
    TFormError log;
    log.AddLine("Tabelle Kunden");
    log.AddLine(
        "\x10"
        "Seite 2");
    log.AddLine("\x10");
    log.AddLine("");
    EXPECT_EQ(log.LineCount, 4);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Tabelle Kunden", kMarker, kMarker, ""}));
    log.Clear();
    EXPECT_EQ(log.LineCount, 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(MessageLog, PagesBreakAtMarkers) {
    using Pages = std::vector<std::vector<std::string>>;
    EXPECT_EQ(BuildLogPages({}), (Pages{{"", "", ""}}));
    EXPECT_EQ(BuildLogPages({"a", kMarker, "b"}), (Pages{{"", "", "", "     a"}, {"     b"}}));
    // A marker first gives a page holding only the three empty lines.
    EXPECT_EQ(BuildLogPages({kMarker, "a"}), (Pages{{"", "", ""}, {"     a"}}));
}

TEST(MessageLog, SavesOneTextLinePerLogLineInCp1252) {
    QTemporaryDir dir;
    TFormError log;
    log.AddLine("Ger\xE4t");
    log.AddLine("zwei");
    const std::string name = dir.filePath(QStringLiteral("LOG.TXT")).toStdString();
    ASSERT_TRUE(log.SaveToFile(name));
    std::ifstream in(name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "Ger\xE4t\r\nzwei\r\n");
}

TEST(MessageLog, PrintsToAPdfFile) {
    QTemporaryDir dir;
    TFormError log;
    log.AddLine("Seite eins");
    log.AddLine("\x10");
    log.AddLine("Seite zwei");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString name = dir.filePath(QStringLiteral("log.pdf"));
    printer.setOutputFileName(name);
    ASSERT_TRUE(log.PrintTo(printer));
    QFile pdf(name);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray content = pdf.readAll();
    EXPECT_TRUE(content.startsWith("%PDF"));
    EXPECT_TRUE(content.contains("/Count 2"));  // the marker started a second page
}

TEST(MessageLog, AFailedSaveIsReported) {
    TMessageBoxRecorder boxes;
    TFormError log;
    log.AddLine("x");
    EXPECT_FALSE(log.SaveToFile("/nonexistent-folder/LOG.TXT"));
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, TMessageBoxKind::Error);
}

}  // namespace
