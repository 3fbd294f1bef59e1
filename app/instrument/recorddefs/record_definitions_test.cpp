/*
 * Checks the record-definition reader at two levels. The first tests feed literal text to the
 * parser through Parse and OneField and compare columns, cuts, limits and refusals. The
 * RecordDefinitionFolder tests write real files into a temporary directory of their own and load
 * them through TRecordDefinitions, which covers name matching, order, slots and errors. The
 * language test also changes the program directory, which lives outside the fixture and has to be
 * put back by the test itself.
 */
#include "app/instrument/recorddefs/record_definitions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/paths/paths.h"

namespace {

namespace fs = std::filesystem;

// A fault fails the test but does not stop it, and the caller then gets an empty definition. The
// message dereferences fault in the failing branch alone, where it holds a value.
TRecordDefinition Parse(const std::string& Text) {
    TRecordDefinition D;
    auto fault = ParseRecordDefinition(Text, D);
    EXPECT_FALSE(fault) << *fault;
    return D;
}

// Puts the line behind an M line and expects exactly one field. If the line produced none, a
// default field is returned, so the caller's comparisons fail instead of indexing an empty vector.
TRecordField OneField(const std::string& Line) {
    TRecordDefinition D = Parse("M 1\n" + Line + "\n");
    EXPECT_EQ(D.FieldCount(), 1);
    return D.Fields.empty() ? TRecordField{} : D.Fields[0];
}

// One F line and the values expected from it. The cases are initialised by position, so the member
// order must match the table's.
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

// Runs each table line through the whole parser rather than ReadField, so the appended blank and
// the factor rule are covered too. For example "$1F" in columns 3-5 gives 1 * 16 + 15 = 31.
TEST(RecordDefinitions, FieldColumns) {
    for (const TFieldCase& C : kFieldCases) {
        // Names the table line in every failure below, which the bare comparisons would not show.
        SCOPED_TRACE(C.Line);
        const TRecordField F = OneField(C.Line);
        EXPECT_EQ(F.Position, C.Position);
        EXPECT_EQ(F.Length, C.Length);
        EXPECT_EQ(F.Name, C.Name);
        EXPECT_EQ(F.Decimals, C.Decimals);
        EXPECT_EQ(F.Unit, C.Unit);
        EXPECT_EQ(F.Code, C.Code);
        EXPECT_DOUBLE_EQ(F.Factor, C.Factor);
        EXPECT_EQ(F.PrintFlag, C.PrintFlag);
    }
}

// The kind letter is matched by case: the lines starting with ";", "a" and "x" count as comments,
// so two texts and no field remain. CR LF endings are used throughout.
TEST(RecordDefinitions, HeaderLines) {
    const std::string Title60(60, 'x');
    TRecordDefinition D = Parse(
        "; comment\r\n"
        "M  14\r\n"
        "V 1\r\n"
        "T   Dichtheitspr\xFC" "fung   \r\n"
        "R drucktest.psc   Bemerkung\r\n"
        "A  erster Text  \r\n"
        "a kein Text, ein Kommentar\r\n"
        "A\r\n"
        "x F 001 002 kein Feld\r\n");
    EXPECT_EQ(D.TypeNo, 14);
    EXPECT_EQ(D.SubType, 1);
    EXPECT_EQ(D.Title, "Dichtheitspr\xFC" "fung");
    // The script name runs to column 202, comment included.
    EXPECT_EQ(D.ReportScript, "drucktest.psc   Bemerkung");
    // Stops the test on a wrong count, because the next two lines index the vector.
    ASSERT_EQ(D.TextCount(), 2);
    EXPECT_EQ(D.Texts[0], "erster Text");
    // The bare "A" line keeps its number as an empty text.
    EXPECT_EQ(D.Texts[1], "");
    EXPECT_EQ(D.FieldCount(), 0);
}

// Two limits meet here, the column range and the stored width. The title's columns 3..52 give 50
// characters, below its width of 60. The text gets the same 50 and is cut to 30. The script's
// columns 3..202 give 200 of the 300, cut to 128.
TEST(RecordDefinitions, TitleAndTextsAreCutToTheirColumns) {
    const std::string LongText(70, 'a');
    TRecordDefinition D = Parse("M1\nT " + LongText + "\nA " + LongText + "\nR " +
                                std::string(300, 'r') + "\n");
    EXPECT_EQ(D.Title, std::string(50, 'a'));
    ASSERT_EQ(D.TextCount(), 1);
    EXPECT_EQ(D.Texts[0], std::string(30, 'a'));
    EXPECT_EQ(D.ReportScript, std::string(128, 'r'));
}

TEST(RecordDefinitions, SurplusTextAndFieldLinesAreDropped) {
    std::string text = "M 3\n";
    for (int I = 0; I < 25; ++I) text += "A text " + std::to_string(I) + "\n";
    // Positions run from 100 to 204 in three digits each, so every number fills columns 3-5
    // exactly.
    for (int I = 0; I < 105; ++I) text += "F " + std::to_string(100 + I) + " 001 Feld\n";
    TRecordDefinition D = Parse(text);
    ASSERT_EQ(D.TextCount(), kMaxRecordTexts);
    EXPECT_EQ(D.Texts.back(), "text 19");
    ASSERT_EQ(D.FieldCount(), kMaxRecordFields);
    // The first hundred fields are kept, so the last one has position 100 + 99 = 199.
    EXPECT_EQ(D.Fields.back().Position, 199);
}

// Each refusal must give the right line number and leave the caller's definition alone. The
// expected texts are prefixes that stop before the first CP1252 letter.
TEST(RecordDefinitions, HostileFilesAreRefusedWholeWithTheLine) {
    struct TCase {
        std::string Text;
        const char* Fault;
    };
    // The last case is a single line that is also longer than a line may be. It expects the
    // message without a line number, because the file size is checked first.
    const TCase Cases[] = {
        {"M 1\n" + std::string(kMaxRecordDefinitionLine + 1, ';') + "\n", "Zeile 2: l"},
        {"M 1\nF -01 002 X\n", "Zeile 2: Feldposition"},
        {"M 1\nF 001 -02 X\n", "Zeile 2: Feldl"},
        {"M 1\nF 001 002 X                    -1\n", "Zeile 2: Nachkomma"},
        {std::string(kMaxRecordDefinitionFileBytes + 1, ';'), "gr"},
    };
    for (const TCase& C : Cases) {
        TRecordDefinition D;
        // A marker value: if the parser wrote to D before refusing the text, the 77 would be gone.
        D.TypeNo = 77;
        auto fault = ParseRecordDefinition(C.Text, D);
        ASSERT_TRUE(fault);
        // rfind with start 0 can match at the beginning alone, so this is a prefix test.
        EXPECT_EQ(fault->rfind(C.Fault, 0), 0u) << *fault;
        EXPECT_EQ(D.TypeNo, 77);
    }
    // A NUL inside a string literal above ends it; build that case by hand.
    std::string WithNul = "M 1\nT a";
    // Appending a char adds the NUL as an ordinary character, where appending a C string would
    // stop at it.
    WithNul += '\0';
    WithNul += "b\n";
    TRecordDefinition D;
    auto fault = ParseRecordDefinition(WithNul, D);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->rfind("Zeile 2: enth", 0), 0u) << *fault;
}

// Each test gets a fresh fixture object and thus a directory of its own, so no file is seen by
// another test.
class RecordDefinitionFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (fs::temp_directory_path() / "vostral-rdf-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
        // Folder takes the finished name afterwards.
        ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
        Folder = Pattern;
    }
    void TearDown() override {
        std::error_code Ec;
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(Folder, Ec);
    }
    void Write(const std::string& Name, const std::string& Text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the test loads it. Binary mode writes line endings as given.
        std::ofstream(Folder + "/" + Name, std::ios::binary) << Text;
    }

    std::string Folder;
};

// Each rejected name fails a different test: the ".bak" suffix, the foreign prefix, the missing
// underscore, and a directory whose name matches. In plain byte order "QL730_b.rdf" would come
// first, as "Q" sorts before "q".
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

// Files 1 and 2 describe the same type and subtype, so their name order decides. Both stay loaded,
// and the lookups return the earlier one.
TEST_F(RecordDefinitionFolder, FirstLoadedDefinitionWins) {
    Write("QL730_1.rdf", "M 1\nV 0\nT erste\nR eins.psc\n");
    Write("QL730_2.rdf", "M 1\nV 0\nT zweite\n");
    Write("QL730_3.rdf", "M 1\nV 2\nT Variante\n");
    TRecordDefinitions Defs;
    ASSERT_FALSE(Defs.LoadFolder(Folder));
    ASSERT_EQ(Defs.Count(), 3);
    EXPECT_EQ(Defs.FindForRecord(1, 0)->Title, "erste");
    EXPECT_EQ(Defs.FindForRecord(1, 2)->Title, "Variante");
    EXPECT_EQ(Defs.FindForRecord(1, 1), nullptr);
    EXPECT_EQ(Defs.FindForType(1)->ReportScript, "eins.psc");
    EXPECT_EQ(Defs.FindForType(2), nullptr);
}

TEST_F(RecordDefinitionFolder, AtMostTwentyDefinitions) {
    // Writes 21 files for types 10 to 30. Two-digit numbers make name order equal number order, so
    // slot 19 holds type 10 + 19 = 29 and type 30 is left out. The files end without LF.
    for (int I = 10; I < 31; ++I) Write("QL730_" + std::to_string(I) + ".rdf", "M " + std::to_string(I));
    TRecordDefinitions Defs;
    ASSERT_FALSE(Defs.LoadFolder(Folder));
    ASSERT_EQ(Defs.Count(), kMaxRecordDefinitions);
    EXPECT_EQ(Defs.At(19).TypeNo, 29);
    EXPECT_EQ(Defs.FindForType(30), nullptr);
}

// An empty file describes type 0, which no record has; it once took one of
// the twenty slots and so pushed the last real type out.
TEST_F(RecordDefinitionFolder, EmptyFileTakesNoSlot) {
    // The names 00 and 01 sort before all real files. If these two took slots, types 28 and 29
    // would find none left.
    Write("QL730_00.rdf", "");
    Write("QL730_01.rdf", "; no type line\nT ohne Typ\n");
    for (int I = 10; I < 30; ++I) Write("QL730_" + std::to_string(I) + ".rdf", "M " + std::to_string(I));
    TRecordDefinitions Defs;
    ASSERT_FALSE(Defs.LoadFolder(Folder));
    ASSERT_EQ(Defs.Count(), kMaxRecordDefinitions);
    EXPECT_NE(Defs.FindForType(29), nullptr);
    EXPECT_EQ(Defs.FindForRecord(0, 0), nullptr);
}

TEST_F(RecordDefinitionFolder, BlankFactorDividesByOne) {
    Write("QL730_1.rdf", "M 1\nF 013 004 Temperatur            1 C       NE           0\n");
    TRecordDefinitions Defs;
    ASSERT_FALSE(Defs.LoadFolder(Folder));
    ASSERT_EQ(Defs.Count(), 1);
    const TRecordField& F = Defs.At(0).Fields.at(0);
    EXPECT_EQ(F.Factor, 1);
    EXPECT_EQ(1234 / F.Factor, 1234);
}

// The middle file is refused, so the first stays and the third is never reached, which leaves a
// count of 1.
TEST_F(RecordDefinitionFolder, LoadingStopsAtARefusedFileAndKeepsTheOthers) {
    Write("QL730_1.rdf", "M 1\n");
    Write("QL730_2.rdf", "M 2\nF -05 001 kaputt\n");
    Write("QL730_3.rdf", "M 3\n");
    TRecordDefinitions Defs;
    auto fault = Defs.LoadFolder(Folder);
    ASSERT_TRUE(fault);
    // Searched inside the message, since a prefix and the folder's path stand before the file
    // name.
    EXPECT_NE(fault->find("QL730_2.rdf: Zeile 2"), std::string::npos) << *fault;
    ASSERT_EQ(Defs.Count(), 1);
    EXPECT_EQ(Defs.At(0).TypeNo, 1);
}

// The language folder is found whatever the letter case on disk.
TEST_F(RecordDefinitionFolder, LanguageFolderOfTheProgram) {
    // Folder and file are written in lower or mixed case, while the load asks for "DE".
    fs::create_directories(Folder + "/default/de");
    std::ofstream(Folder + "/default/de/ql730_abgas.RDF", std::ios::binary) << "M 1\r\nT Abgas\r\n";
    SetAppDir(Folder);
    TRecordDefinitions Defs;
    auto fault = Defs.LoadLanguage("DE");
    // Reset before the first assertion, because a failing ASSERT returns at once and would leave
    // the program directory pointing at a deleted folder for later tests.
    SetAppDir("");
    ASSERT_FALSE(fault) << *fault;
    ASSERT_EQ(Defs.Count(), 1);
    EXPECT_EQ(Defs.At(0).Title, "Abgas");
    // A language without a folder has no definitions and is no error.
    SetAppDir(Folder);
    EXPECT_FALSE(Defs.LoadLanguage("IT"));
    SetAppDir("");
    // LoadFolder clears first, so the definition loaded for "DE" is gone although nothing replaced
    // it.
    EXPECT_EQ(Defs.Count(), 0);
}

TEST_F(RecordDefinitionFolder, UnreadableFileNamesItself) {
    TRecordDefinitions Defs;
    auto fault = Defs.LoadFile(Folder + "/QL730_missing.rdf");
    ASSERT_TRUE(fault);
    EXPECT_NE(fault->find("QL730_missing.rdf"), std::string::npos);
    EXPECT_EQ(Defs.Count(), 0);
}

}  // namespace
