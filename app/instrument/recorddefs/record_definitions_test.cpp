#include "app/instrument/recorddefs/record_definitions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/paths/paths.h"

namespace {

namespace fs = std::filesystem;

TRecordDefinition Parse(const std::string& Text) {
    TRecordDefinition d;
    auto fault = ParseRecordDefinition(Text, d);
    EXPECT_FALSE(fault) << *fault;
    return d;
}

TRecordField OneField(const std::string& Line) {
    TRecordDefinition d = Parse("M 1\n" + Line + "\n");
    EXPECT_EQ(d.FieldCount(), 1);
    return d.Fields.empty() ? TRecordField{} : d.Fields[0];
}

struct TFieldCase {
    const char* Line;
    int32_t Position, Length;
    const char* Name;
    int32_t Decimals;
    const char* Unit;
    const char* Code;
    double Factor;
    int32_t PrintFlag;
};

// Columns:       3-5 7-9 11-30                32-33 35-40 43-44 47-51 54-56
const TFieldCase kFieldCases[] = {
    {"F 020 004 Abgastemperatur      01 \xB0" "C      NE     10  002", 20, 4,
     "Abgastemperatur", 1, "\xB0" "C", "NE", 10, 2},
    // Blank factor and decimals.
    {"F 005 002 CO                      ppm     NU         000", 5, 2, "CO", 0, "ppm", "NU", 1, 0},
    // Decimal comma in the factor; a comment from column 60 on.
    {"F 013 003 O2                   01 %       LB    0,5    0   Bemerkung 123", 13, 3, "O2", 1,
     "%", "LB", 0.5, 0},
    {"F 013 003 O2                   01 %       LB    0.5    0", 13, 3, "O2", 1, "%", "LB", 0.5, 0},
    // A written zero factor would divide by zero as well.
    {"F 013 003 O2                   01 %       LB      0    0", 13, 3, "O2", 1, "%", "LB", 1, 0},
    // Numbers with leading blanks; a name fills its 20 columns.
    {"F   7   2 Sauerstoffgehalt_im_  2 Vol%    NE      1    2", 7, 2, "Sauerstoffgehalt_im_",
     2, "Vol%", "NE", 1, 2},
    // A line that ends early: the rest is empty and zero.
    {"F 005 002 CO", 5, 2, "CO", 0, "", "", 1, 0},
    // The code ends in the blank every line gets appended.
    {"F 005 002 CO                   00 ppm     M", 5, 2, "CO", 0, "ppm", "M ", 1, 0},
    // Hexadecimal after "$" in a number column.
    {"F $1F 002 X", 31, 2, "X", 0, "", "", 1, 0},
};

TEST(RecordDefinitions, FieldColumns) {
    for (const TFieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.Line);
        const TRecordField f = OneField(c.Line);
        EXPECT_EQ(f.Position, c.Position);
        EXPECT_EQ(f.Length, c.Length);
        EXPECT_EQ(f.Name, c.Name);
        EXPECT_EQ(f.Decimals, c.Decimals);
        EXPECT_EQ(f.Unit, c.Unit);
        EXPECT_EQ(f.Code, c.Code);
        EXPECT_DOUBLE_EQ(f.Factor, c.Factor);
        EXPECT_EQ(f.PrintFlag, c.PrintFlag);
    }
}

TEST(RecordDefinitions, HeaderLines) {
    const std::string title60(60, 'x');
    TRecordDefinition d = Parse(
        "; comment\r\n"
        "M  14\r\n"
        "V 1\r\n"
        "T   Dichtheitspr\xFC" "fung   \r\n"
        "R drucktest.psc   Bemerkung\r\n"
        "A  erster Text  \r\n"
        "a kein Text, ein Kommentar\r\n"
        "A\r\n"
        "x F 001 002 kein Feld\r\n");
    EXPECT_EQ(d.TypeNo, 14);
    EXPECT_EQ(d.SubType, 1);
    EXPECT_EQ(d.Title, "Dichtheitspr\xFC" "fung");
    // The script name runs to column 202, comment included.
    EXPECT_EQ(d.ReportScript, "drucktest.psc   Bemerkung");
    ASSERT_EQ(d.TextCount(), 2);
    EXPECT_EQ(d.Texts[0], "erster Text");
    EXPECT_EQ(d.Texts[1], "");
    EXPECT_EQ(d.FieldCount(), 0);
}

TEST(RecordDefinitions, TitleAndTextsAreCutToTheirColumns) {
    const std::string longText(70, 'a');
    TRecordDefinition d = Parse("M1\nT " + longText + "\nA " + longText + "\nR " +
                                std::string(300, 'r') + "\n");
    EXPECT_EQ(d.Title, std::string(50, 'a'));
    ASSERT_EQ(d.TextCount(), 1);
    EXPECT_EQ(d.Texts[0], std::string(30, 'a'));
    EXPECT_EQ(d.ReportScript, std::string(128, 'r'));
}

TEST(RecordDefinitions, SurplusTextAndFieldLinesAreDropped) {
    std::string text = "M 3\n";
    for (int i = 0; i < 25; ++i) text += "A text " + std::to_string(i) + "\n";
    for (int i = 0; i < 105; ++i) text += "F " + std::to_string(100 + i) + " 001 Feld\n";
    TRecordDefinition d = Parse(text);
    ASSERT_EQ(d.TextCount(), kMaxRecordTexts);
    EXPECT_EQ(d.Texts.back(), "text 19");
    ASSERT_EQ(d.FieldCount(), kMaxRecordFields);
    EXPECT_EQ(d.Fields.back().Position, 199);
}

TEST(RecordDefinitions, HostileFilesAreRefusedWholeWithTheLine) {
    struct TCase {
        std::string Text;
        const char* Fault;
    };
    const TCase cases[] = {
        {"M 1\n" + std::string(kMaxRecordDefinitionLine + 1, ';') + "\n", "Zeile 2: l"},
        {"M 1\nF -01 002 X\n", "Zeile 2: Feldposition"},
        {"M 1\nF 001 -02 X\n", "Zeile 2: Feldl"},
        {"M 1\nF 001 002 X                    -1\n", "Zeile 2: Nachkomma"},
        {std::string(kMaxRecordDefinitionFileBytes + 1, ';'), "gr"},
    };
    for (const TCase& c : cases) {
        TRecordDefinition d;
        d.TypeNo = 77;
        auto fault = ParseRecordDefinition(c.Text, d);
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->rfind(c.Fault, 0), 0u) << *fault;
        EXPECT_EQ(d.TypeNo, 77);
    }
    // A NUL inside a string literal above ends it; build that case by hand.
    std::string withNul = "M 1\nT a";
    withNul += '\0';
    withNul += "b\n";
    TRecordDefinition d;
    auto fault = ParseRecordDefinition(withNul, d);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->rfind("Zeile 2: enth", 0), 0u) << *fault;
}

class RecordDefinitionFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vostral-rdf-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(Folder, ec);
    }
    void Write(const std::string& Name, const std::string& Text) {
        std::ofstream(Folder + "/" + Name, std::ios::binary) << Text;
    }

    std::string Folder;
};

TEST_F(RecordDefinitionFolder, FilesAreFoundWithoutRegardToCaseAndSorted) {
    Write("QL730_b.rdf", "M 2\n");
    Write("ql730_A.RDF", "M 1\n");
    Write("QL730_c.rdf.bak", "M 3\n");
    Write("other.rdf", "M 4\n");
    Write("QL730.rdf", "M 5\n");
    fs::create_directory(Folder + "/QL730_dir.rdf");
    EXPECT_EQ(FindRecordDefinitionFiles(Folder),
              (std::vector<std::string>{"ql730_A.RDF", "QL730_b.rdf"}));
    EXPECT_TRUE(FindRecordDefinitionFiles(Folder + "/missing").empty());
}

TEST_F(RecordDefinitionFolder, FirstLoadedDefinitionWins) {
    Write("QL730_1.rdf", "M 1\nV 0\nT erste\nR eins.psc\n");
    Write("QL730_2.rdf", "M 1\nV 0\nT zweite\n");
    Write("QL730_3.rdf", "M 1\nV 2\nT Variante\n");
    TRecordDefinitions defs;
    ASSERT_FALSE(defs.LoadFolder(Folder));
    ASSERT_EQ(defs.Count(), 3);
    EXPECT_EQ(defs.FindForRecord(1, 0)->Title, "erste");
    EXPECT_EQ(defs.FindForRecord(1, 2)->Title, "Variante");
    EXPECT_EQ(defs.FindForRecord(1, 1), nullptr);
    EXPECT_EQ(defs.FindForType(1)->ReportScript, "eins.psc");
    EXPECT_EQ(defs.FindForType(2), nullptr);
}

TEST_F(RecordDefinitionFolder, AtMostTwentyDefinitions) {
    for (int i = 10; i < 31; ++i) Write("QL730_" + std::to_string(i) + ".rdf", "M " + std::to_string(i));
    TRecordDefinitions defs;
    ASSERT_FALSE(defs.LoadFolder(Folder));
    ASSERT_EQ(defs.Count(), kMaxRecordDefinitions);
    EXPECT_EQ(defs.At(19).TypeNo, 29);
    EXPECT_EQ(defs.FindForType(30), nullptr);
}

// An empty file describes type 0, which no record has; it once took one of
// the twenty slots and so pushed the last real type out.
TEST_F(RecordDefinitionFolder, EmptyFileTakesNoSlot) {
    Write("QL730_00.rdf", "");
    Write("QL730_01.rdf", "; no type line\nT ohne Typ\n");
    for (int i = 10; i < 30; ++i) Write("QL730_" + std::to_string(i) + ".rdf", "M " + std::to_string(i));
    TRecordDefinitions defs;
    ASSERT_FALSE(defs.LoadFolder(Folder));
    ASSERT_EQ(defs.Count(), kMaxRecordDefinitions);
    EXPECT_NE(defs.FindForType(29), nullptr);
    EXPECT_EQ(defs.FindForRecord(0, 0), nullptr);
}

TEST_F(RecordDefinitionFolder, BlankFactorDividesByOne) {
    Write("QL730_1.rdf", "M 1\nF 013 004 Temperatur            1 C       NE           0\n");
    TRecordDefinitions defs;
    ASSERT_FALSE(defs.LoadFolder(Folder));
    ASSERT_EQ(defs.Count(), 1);
    const TRecordField& f = defs.At(0).Fields.at(0);
    EXPECT_EQ(f.Factor, 1);
    EXPECT_EQ(1234 / f.Factor, 1234);
}

TEST_F(RecordDefinitionFolder, LoadingStopsAtARefusedFileAndKeepsTheOthers) {
    Write("QL730_1.rdf", "M 1\n");
    Write("QL730_2.rdf", "M 2\nF -05 001 kaputt\n");
    Write("QL730_3.rdf", "M 3\n");
    TRecordDefinitions defs;
    auto fault = defs.LoadFolder(Folder);
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("QL730_2.rdf: Zeile 2"), std::string::npos) << *fault;
    ASSERT_EQ(defs.Count(), 1);
    EXPECT_EQ(defs.At(0).TypeNo, 1);
}

// The language folder is found whatever the letter case on disk.
TEST_F(RecordDefinitionFolder, LanguageFolderOfTheProgram) {
    fs::create_directories(Folder + "/default/de");
    std::ofstream(Folder + "/default/de/ql730_abgas.RDF", std::ios::binary) << "M 1\r\nT Abgas\r\n";
    SetAppDir(Folder);
    TRecordDefinitions defs;
    auto fault = defs.LoadLanguage("DE");
    SetAppDir("");
    ASSERT_FALSE(fault) << *fault;
    ASSERT_EQ(defs.Count(), 1);
    EXPECT_EQ(defs.At(0).Title, "Abgas");
    // A language without a folder has no definitions and is no error.
    SetAppDir(Folder);
    EXPECT_FALSE(defs.LoadLanguage("IT"));
    SetAppDir("");
    EXPECT_EQ(defs.Count(), 0);
}

TEST_F(RecordDefinitionFolder, UnreadableFileNamesItself) {
    TRecordDefinitions defs;
    auto fault = defs.LoadFile(Folder + "/QL730_missing.rdf");
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("QL730_missing.rdf"), std::string::npos);
    EXPECT_EQ(defs.Count(), 0);
}

}  // namespace
