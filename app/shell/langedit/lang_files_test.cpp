// The language editor's file page: which lines give rows, and what a save
// writes back into them.
#include "app/shell/langedit/lang_files.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

namespace {

// Ties one line before the save to the text typed for it and the line expected after it. A case
// whose Expected equals Line stands for a line the save must leave alone, and the test takes its
// second check from that equality.
struct TScriptSaveCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* Name;
    std::string Line;
    // Must have no blanks at either end: the rows are trimmed when read back, so " neu" would come
    // back as "neu" and fail the comparison.
    std::string NewText;
    std::string Expected;
};

// One TEXT row edited and saved: the line after the save.
const TScriptSaveCase kScriptSaveCases[] = {
    {"PlainText", "TEXT L 20 'Abgas' # Titel", "Flue gas", "TEXT L 20 'Flue gas' # Titel"},
    {"BlanksAroundKept", "  text c 40  'alt'   ; x", "neu", "  text c 40  'neu'   ; x"},
    {"EqualsAfterTheWord", "TEXT=R 5 'a'", "b", "TEXT=R 5 'b'"},
    {"QuoteWrittenAs39", "TEXT L 20 'Kunde'", "Kunde's", "TEXT L 20 'Kunde'#39's'"},
    {"QuoteFirstAndLast", "TEXT L 20 'x'", "'a'", "TEXT L 20 #39'a'#39"},
    {"ControlCharacter", "TEXT L 20 'x'", "a\tb", "TEXT L 20 'a'#9'b'"},
    {"EmptyText", "TEXT L 20 'x' #c", "", "TEXT L 20 '' #c"},
    // The whole string is replaced, also one of several parts.
    {"SeveralParts", "TEXT L 20 'it'#39's' # c", "neu", "TEXT L 20 'neu' # c"},
    {"CodeFirst", "TEXT L 20 #65'bc'", "xyz", "TEXT L 20 'xyz'"},
    // Left as they are.
    {"NoClosingQuote", "TEXT L 20 'offen # c", "neu", "TEXT L 20 'offen # c"},
    {"NoString", "TEXT L 20 # c", "neu", "TEXT L 20 # c"},
    {"NoLength", "TEXT L 'x'", "neu", "TEXT L 'x'"},
    {"NoAlignment", "TEXT 20 'x'", "neu", "TEXT 20 'x'"},
    {"NotAText", "NL 'x'", "neu", "NL 'x'"},
    {"CommentLine", "; TEXT L 10 'x'", "neu", "; TEXT L 10 'x'"},
};

class ScriptSave : public ::testing::TestWithParam<TScriptSaveCase> {};

TEST_P(ScriptSave, WritesTheTextBackOrLeavesTheLine) {
    const TScriptSaveCase& Case = GetParam();
    std::vector<std::string> Lines = {"NL", Case.Line};
    // The row points at index 1, so the "NL" in front also shows that a neighbouring line is not
    // touched.
    ApplyReportScriptRows(Lines, {{"Text", "", Case.NewText, 1}});
    EXPECT_EQ(Lines, (std::vector<std::string>{"NL", Case.Expected}));
    // What is written reads back as the text.
    const std::vector<TLangFileRow> Back = ReportScriptRows(Lines);
    // Lines left as they are give no row at all, so there is nothing to read back for them.
    if (Case.Expected != Case.Line) {
        ASSERT_EQ(Back.size(), 1u);
        EXPECT_EQ(Back[0].Text, Case.NewText);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptSave, ::testing::ValuesIn(kScriptSaveCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ScriptRows, OfferOnlyTextLinesThatCanBeWrittenBack) {
    const std::vector<std::string> Lines = {
        "; Titel",
        "TEXT L 20 ' Abgasmessung ' # Kopf der Seite",
        "NL",
        "TEXT C 40 'it'#39's'",
        "TEXT L 20 'offen",
        "M1.5",
        "Text r 10 'x' #" + std::string(120, 'k'),
    };
    const std::vector<TLangFileRow> Rows = ReportScriptRows(Lines);
    // Stops the test here on a wrong count, since the checks below index into Rows.
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].Kind, "Text");
    EXPECT_EQ(Rows[0].Text, "Abgasmessung");
    EXPECT_EQ(Rows[0].Comment, "Kopf der Seite");
    EXPECT_EQ(Rows[0].LineNo, 1);
    // A "#" inside the string does not start the comment.
    EXPECT_EQ(Rows[1].Text, "it's");
    EXPECT_EQ(Rows[1].Comment, "");
    EXPECT_EQ(Rows[1].LineNo, 3);
    // The 120 characters after the "#" are cut to the 100 a comment may show. The line also begins
    // with "Text", so the keyword is found in mixed case.
    EXPECT_EQ(Rows[2].Comment, std::string(100, 'k'));
    // Counts the skipped lines too: this third row comes from the seventh line, and a save needs
    // that index to find it again.
    EXPECT_EQ(Rows[2].LineNo, 6);
}

TEST(ScriptRows, ARowThatNoLongerFitsItsLineChangesNothing) {
    std::vector<std::string> Lines = {"TEXT L 20 'a'", "NL"};
    const std::vector<std::string> Before = Lines;
    // Index 1 exists but is no TEXT line; 2 is just past the end of the two lines and -1 lies
    // before them, so both are dropped before any line is accessed.
    ApplyReportScriptRows(Lines, {{"Text", "", "x", 1}, {"Text", "", "x", 2}, {"Text", "", "x", -1}});
    EXPECT_EQ(Lines, Before);
}

struct TRdfCase {
    const char* Name;
    std::string Line;
    std::string ShownText;
    std::string NewText;
    // A written field is filled with blanks to its full width, so a short line grows: "A ab" has 4
    // characters and ends at column 22 after 18 blanks. Characters behind the field stay, as the
    // last five of the 25 in ALongTextCut do.
    std::string Expected;
};

// Columns: A text 3..22, F text 11..30, T text 3..52, comment 60..109.
const TRdfCase kRdfCases[] = {
    {"ALine", "A Temperatur          xyz", "Temperatur", "Temp", "A Temp                xyz"},
    {"ALongTextCut", "A " + std::string(25, 'a'), std::string(20, 'a'), std::string(25, 'b'),
     "A " + std::string(20, 'b') + "aaaaa"},
    {"FLine", "F 013 002 Brennstoff           00", "Brennstoff", "Fuel",
     "F 013 002 Fuel                 00"},
    {"TLineExtended", "T Titel", "Titel", "Title", "T Title" + std::string(45, ' ')},
    {"UnchangedShortLineExtended", "A ab", "ab", "ab", "A ab" + std::string(18, ' ')},
};

class RdfSave : public ::testing::TestWithParam<TRdfCase> {};

TEST_P(RdfSave, ShowsAndWritesTheFixedColumns) {
    const TRdfCase& Case = GetParam();
    // "R" is none of the three kinds, so the first line gives no row and the tested line keeps
    // index 1.
    std::vector<std::string> Lines = {"R QL730_1.psc", Case.Line};
    std::vector<TLangFileRow> Rows = RecordDefinitionRows(Lines);
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].Text, Case.ShownText);
    EXPECT_EQ(Rows[0].LineNo, 1);
    Rows[0].Text = Case.NewText;
    ApplyRecordDefinitionRows(Lines, Rows);
    EXPECT_EQ(Lines[1], Case.Expected);
    EXPECT_EQ(Lines[0], "R QL730_1.psc");
}

INSTANTIATE_TEST_SUITE_P(Cases, RdfSave, ::testing::ValuesIn(kRdfCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RdfRows, CommentAndKinds) {
    // "T Messprotokoll" has 15 characters; 44 blanks bring it to 59, so the comment starts exactly
    // in column 60.
    const std::string Line = "T Messprotokoll" + std::string(44, ' ') + "Kopfzeile";
    // Kinds are compared with their case, so "a klein" gives no row, and neither does the empty
    // line.
    const std::vector<TLangFileRow> Rows = RecordDefinitionRows({"", "X nichts", Line, "a klein"});
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].Kind, "T");
    EXPECT_EQ(Rows[0].Comment, "Kopfzeile");
    EXPECT_EQ(Rows[0].LineNo, 2);
}

TEST(RdfRows, ARowOfAnotherKindThanItsLineChangesNothing) {
    std::vector<std::string> Lines = {"A Temperatur"};
    // The first row names an existing line but carries the wrong kind, the second has the right
    // kind but an index past the end. Either one written would at least have padded the line with
    // blanks.
    ApplyRecordDefinitionRows(Lines, {{"F", "", "x", 0}, {"A", "", "x", 5}});
    EXPECT_EQ(Lines, (std::vector<std::string>{"A Temperatur"}));
}

std::string ReadWrittenFile(const std::string& Path) {
    // Binary mode keeps the "\r\n" pairs as they are on disk, so the comparison covers the line
    // ends as well.
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

TEST(LangFile, LoadEditSaveKeepsTheOtherLines) {
    QTemporaryDir Dir;
    const std::string Path = Dir.filePath(QStringLiteral("QL730_1.psc")).toStdString();
    // The unnamed stream is closed at the end of this statement, so the content is on disk before
    // Load reads it.
    std::ofstream(Path, std::ios::binary) << "; Kopf\r\nTEXT L 20 'Abgas' # t\r\nNL\r\n";
    TLangFile File;
    // Load and Save return a message on failure, so an empty result means success.
    ASSERT_FALSE(File.Load(TLangFileKind::ReportScript, Path));
    ASSERT_EQ(File.Rows.size(), 1u);
    File.Rows[0].Text = "Gas's";
    File.Rows[0].Comment = "not written";
    ASSERT_FALSE(File.Save());
    EXPECT_EQ(ReadWrittenFile(Path), "; Kopf\r\nTEXT L 20 'Gas'#39's' # t\r\nNL\r\n");
    // Loading again takes the text from the file instead of the edited row, which shows that
    // 'Gas'#39's' reads as one string.
    ASSERT_FALSE(File.Load(TLangFileKind::ReportScript, Path));
    EXPECT_EQ(File.Rows[0].Text, "Gas's");
}

TEST(LangFile, AMissingFileIsReportedAndLeavesThePageEmpty) {
    TLangFile File;
    const auto Message = File.Load(TLangFileKind::RecordDefinitions, "/nonexistent/QL730_1.rdf");
    ASSERT_TRUE(Message);
    EXPECT_EQ(*Message, "File /nonexistent/QL730_1.rdf not found !");
    EXPECT_TRUE(File.Rows.empty());
    // Load sets the kind only once the lines have been read, so a failed load leaves it at None,
    // and a Save after that would write nothing.
    EXPECT_EQ(File.Kind(), TLangFileKind::None);
}

}  // namespace
