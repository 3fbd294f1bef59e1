// The customer file reader: lines, fields and its messages.
#include "app/records/customers/csv_import.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

// Covers the edges of line splitting: an empty text has no line, a single LF makes one empty line,
// and an empty line in the middle is kept.
TEST(CsvImport, LinesEndAtLfOrCrLfAndAFinalEndAddsNoLine) {
    struct Case {
        std::string Text;
        std::vector<std::string> Lines;
    };
    const Case Cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"a\rb\n", {"a\rb"}},  // a lone CR is part of the line
    };
    for (const Case& C : Cases) {
        tcsvimport Reader(';');
        Reader.LoadText(C.Text);
        EXPECT_EQ(Reader.Lines, C.Lines) << C.Text;
        EXPECT_EQ(Reader.LineCount(), static_cast<int32_t>(C.Lines.size())) << C.Text;
    }
}

// Quotation marks are ordinary characters, so a separator between them still splits the field.
TEST(CsvImport, EverySeparatorEndsAFieldWithoutQuoting) {
    struct Case {
        std::string Line;
        std::vector<std::string> Fields;
    };
    const Case Cases[] = {
        {"", {""}},
        {"4711", {"4711"}},
        {"4711;M\xFCller", {"4711", "M\xFCller"}},
        {";", {"", ""}},
        {"a;;b;", {"a", "", "b", ""}},
        {"\"a;b\";c", {"\"a", "b\"", "c"}},
    };
    for (const Case& C : Cases) {
        tcsvimport Reader(';');
        Reader.LoadText(C.Line + "\r\n");
        Reader.SelectLine(0);
        EXPECT_EQ(Reader.Fields, C.Fields) << C.Line;
        EXPECT_EQ(Reader.FieldCount(), static_cast<int32_t>(C.Fields.size()));
        EXPECT_EQ(Reader.SelectedLine(), 0);
        EXPECT_EQ(Reader.ErrorCode, tcsvimport::ErrNone);
    }
}

// Each text holds a character above 127 and no byte order mark, so the reader has to recognise
// UTF-8 from the bytes alone.
TEST(CsvImport, AUtf8CharacterCp1252LacksIsNotedByItsLineAndField) {
    using TLossy = tcsvimport::TLossyField;
    struct Case {
        std::string Text;
        std::vector<TLossy> Lossy;
    };
    // "\xC5\x9F" is "s" with a cedilla, "\xE4\xB8\xAD" a CJK letter: CP1252
    // has neither; "\xC3\xBC" ("u" umlaut) it has.
    const Case Cases[] = {
        {"K1;G\xC3\xBCzel, Ay\xC5\x9F" "e;Weg 1\n", {{0, 1}}},
        {"K1;?;\xE4\xB8\xAD;a?\xC5\x9F\xC5\x9F;\n;\xC5\x9F\n", {{0, 2}, {0, 3}, {1, 1}}},
        {"\xC5\x9F;b;c?\n", {{0, 0}}},
        {"K1;M\xC3\xBCller?;x\n", {}},  // a "?" the file held loses nothing
    };
    for (const Case& C : Cases) {
        tcsvimport Reader(';');
        Reader.LoadText(C.Text);
        EXPECT_EQ(Reader.Encoding(), TCsvEncoding::Utf8) << C.Text;
        EXPECT_EQ(Reader.LossyFields, C.Lossy) << C.Text;
    }
}

TEST(CsvImport, FieldsAreHandedOutInOrderThenReportedMissing) {
    tcsvimport Reader(';');
    // The second line has no line end and must still count.
    Reader.LoadText("x\n1;Name");
    Reader.SelectLine(1);
    EXPECT_EQ(Reader.NextField(), "1");
    EXPECT_EQ(Reader.NextField(), "Name");
    EXPECT_EQ(Reader.NextField(), "");
    EXPECT_EQ(Reader.Messages, std::vector<std::string>{"Zeile 1 Feldzahl \xFC" "berschritten"});
    EXPECT_EQ(Reader.ErrorCode, tcsvimport::ErrNone);
}

TEST(CsvImport, ALineOutsideTheFileSelectsNone) {
    // Index 2 is the first one past the two lines, 100 is far past them and -1 lies before them.
    for (int32_t Index : {2, 100, -1}) {
        tcsvimport Reader(';');
        Reader.LoadText("a;b\nc");
        // A valid line is selected first, so the checks show that the failed selection clears it.
        Reader.SelectLine(0);
        Reader.SelectLine(Index);
        EXPECT_EQ(Reader.ErrorCode, tcsvimport::ErrBeyondEnd);
        EXPECT_EQ(Reader.SelectedLine(), -1);
        EXPECT_TRUE(Reader.Fields.empty());
        EXPECT_EQ(Reader.Messages,
                  std::vector<std::string>{"Dateiende \xFC" "berschritten (" + std::to_string(Index) +
                                           ")"});
        // Nothing is handed out of a line that is not selected.
        EXPECT_EQ(Reader.NextField(), "");
    }
}

TEST(CsvImport, AMissingFileIsReportedByName) {
    QTemporaryDir Dir;
    const std::string Name = Dir.path().toStdString() + "/fehlt.csv";
    tcsvimport Reader(';');
    Reader.Open(Name);
    EXPECT_EQ(Reader.ErrorCode, tcsvimport::ErrFileNotFound);
    EXPECT_EQ(Reader.LineCount(), 0);
    // The name is compared unconverted, which holds as long as the temporary path is ASCII.
    EXPECT_EQ(Reader.Messages, std::vector<std::string>{"Datei " + Name + " nicht gefunden !"});
    EXPECT_EQ(Reader.FileName(), Name);
}

TEST(CsvImport, OpenReadsTheFileAndForgetsTheLastOne) {
    QTemporaryDir Dir;
    const std::string Name = Dir.path().toStdString() + "/kunden.csv";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before it is opened for reading.
    std::ofstream(Name, std::ios::binary) << "1;A\r\n2;B\r\n";
    tcsvimport Reader(';');
    Reader.LoadText("x\ny\nz");
    // Leaves lines, fields and a selection behind that Open has to clear.
    Reader.SelectLine(2);
    Reader.Open(Name);
    EXPECT_EQ(Reader.Lines, (std::vector<std::string>{"1;A", "2;B"}));
    EXPECT_EQ(Reader.SelectedLine(), -1);
    EXPECT_TRUE(Reader.Fields.empty());
}

TEST(CsvImport, AFileAboveTheCapIsRefusedUnread) {
    QTemporaryDir Dir;
    const std::string Name = Dir.path().toStdString() + "/gross.csv";
    {
        std::ofstream Out(Name, std::ios::binary);
        // Seeking to the cap and writing one byte there makes a file of 16777217 bytes, one more
        // than allowed, without writing the bytes before it. The inner block closes the file
        // before the reader opens it.
        Out.seekp(kCsvMaxFileBytes);
        Out.put('\n');
    }
    tcsvimport Reader(';');
    Reader.Open(Name);
    EXPECT_EQ(Reader.ErrorCode, tcsvimport::ErrFileTooLarge);
    // The size is found out before any splitting, so not even a first line is kept.
    EXPECT_EQ(Reader.LineCount(), 0);
    EXPECT_EQ(Reader.Messages, std::vector<std::string>{"Datei " + Name + " zu gro\xDF"});
}

}  // namespace
