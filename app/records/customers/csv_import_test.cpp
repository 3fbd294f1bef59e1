// The customer file reader: lines, fields and its messages.
#include "app/records/customers/csv_import.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

TEST(CsvImport, LinesEndAtLfOrCrLfAndAFinalEndAddsNoLine) {
    struct Case {
        std::string Text;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\rb\n", {"a\rb"}},  // a lone CR is part of the line
    };
    for (const Case& c : cases) {
        tcsvimport reader(';');
        reader.LoadText(c.Text);
        EXPECT_EQ(reader.Lines, c.Lines) << c.Text;
        EXPECT_EQ(reader.LineCount(), static_cast<int32_t>(c.Lines.size())) << c.Text;
    }
}

TEST(CsvImport, EverySeparatorEndsAFieldWithoutQuoting) {
    struct Case {
        std::string Line;
        std::vector<std::string> Fields;
    };
    const Case cases[] = {
        {"", {""}},
        {"4711", {"4711"}},
        {"4711;M\xFCller", {"4711", "M\xFCller"}},
        {";", {"", ""}},
        {"a;;b;", {"a", "", "b", ""}},
        {"\"a;b\";c", {"\"a", "b\"", "c"}},
    };
    for (const Case& c : cases) {
        tcsvimport reader(';');
        reader.LoadText(c.Line + "\r\n");
        reader.SelectLine(0);
        EXPECT_EQ(reader.Fields, c.Fields) << c.Line;
        EXPECT_EQ(reader.FieldCount(), static_cast<int32_t>(c.Fields.size()));
        EXPECT_EQ(reader.SelectedLine(), 0);
        EXPECT_EQ(reader.ErrorCode, tcsvimport::ErrNone);
    }
}

TEST(CsvImport, FieldsAreHandedOutInOrderThenReportedMissing) {
    tcsvimport reader(';');
    reader.LoadText("x\n1;Name");
    reader.SelectLine(1);
    EXPECT_EQ(reader.NextField(), "1");
    EXPECT_EQ(reader.NextField(), "Name");
    EXPECT_EQ(reader.NextField(), "");
    EXPECT_EQ(reader.Messages, std::vector<std::string>{"Zeile 1 Feldzahl \xFC" "berschritten"});
    EXPECT_EQ(reader.ErrorCode, tcsvimport::ErrNone);
}

TEST(CsvImport, ALineOutsideTheFileSelectsNone) {
    for (int32_t index : {2, 100, -1}) {
        tcsvimport reader(';');
        reader.LoadText("a;b\nc");
        reader.SelectLine(0);
        reader.SelectLine(index);
        EXPECT_EQ(reader.ErrorCode, tcsvimport::ErrBeyondEnd);
        EXPECT_EQ(reader.SelectedLine(), -1);
        EXPECT_TRUE(reader.Fields.empty());
        EXPECT_EQ(reader.Messages,
                  std::vector<std::string>{"Dateiende \xFC" "berschritten (" + std::to_string(index) +
                                           ")"});
        // Nothing is handed out of a line that is not selected.
        EXPECT_EQ(reader.NextField(), "");
    }
}

TEST(CsvImport, AMissingFileIsReportedByName) {
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/fehlt.csv";
    tcsvimport reader(';');
    reader.Open(name);
    EXPECT_EQ(reader.ErrorCode, tcsvimport::ErrFileNotFound);
    EXPECT_EQ(reader.LineCount(), 0);
    EXPECT_EQ(reader.Messages, std::vector<std::string>{"Datei " + name + " nicht gefunden !"});
    EXPECT_EQ(reader.FileName(), name);
}

TEST(CsvImport, OpenReadsTheFileAndForgetsTheLastOne) {
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/kunden.csv";
    std::ofstream(name, std::ios::binary) << "1;A\r\n2;B\r\n";
    tcsvimport reader(';');
    reader.LoadText("x\ny\nz");
    reader.SelectLine(2);
    reader.Open(name);
    EXPECT_EQ(reader.Lines, (std::vector<std::string>{"1;A", "2;B"}));
    EXPECT_EQ(reader.SelectedLine(), -1);
    EXPECT_TRUE(reader.Fields.empty());
}

TEST(CsvImport, AFileAboveTheCapIsRefusedUnread) {
    QTemporaryDir dir;
    const std::string name = dir.path().toStdString() + "/gross.csv";
    {
        std::ofstream out(name, std::ios::binary);
        out.seekp(kCsvMaxFileBytes);
        out.put('\n');
    }
    tcsvimport reader(';');
    reader.Open(name);
    EXPECT_EQ(reader.ErrorCode, tcsvimport::ErrFileTooLarge);
    EXPECT_EQ(reader.LineCount(), 0);
    EXPECT_EQ(reader.Messages, std::vector<std::string>{"Datei " + name + " zu gro\xDF"});
}

}  // namespace
