// Reading script lines: every statement with its arguments, and every check
// with its message and the column it reports.
#include "app/reports/script/script_statement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

namespace {

// The case's name in test lists: its script text, letters and digits only.
std::string CaseName(const std::string& Text) {
    std::string Name;
    // isalnum needs a value in the range of unsigned char; a negative char would be undefined
    // behaviour. Every other character becomes an underscore, so "XPOS 20" gives XPOS_20, and two
    // different lines may share one name.
    for (char C : Text) Name += std::isalnum(static_cast<unsigned char>(C)) ? C : '_';
    return Name.empty() ? "empty" : Name;
}

// A line and the whole statement expected from it. Members of Args left out are zero, so {12}
// expects 12, 0, 0 and {} expects three zeros. Statements without a box expect the defaults 'L'
// and 0.
struct TReadCase {
    const char* Line;
    TScriptKind Kind;
    char Box;
    int32_t Length;
    const char* Text;
    int32_t Args[3];
};

// GoogleTest finds this overload through the type's namespace, so it must stay beside the struct.
// Without it the parameter would be shown as raw bytes, pointers included.
void PrintTo(const TReadCase& Case, std::ostream* Out) {
    *Out << CaseName(Case.Line);
}

class ScriptStatementRead : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ScriptStatementRead, ReadsTheArguments) {
    const TReadCase& Case = GetParam();
    const TScriptStatement Statement = ParseScriptLine(Case.Line);
    // Stops here on an error, since the fields may then hold refused values. The message is
    // evaluated only when the check fails, which is when Error has a value to dereference.
    ASSERT_FALSE(Statement.Error) << Statement.Error->Message;
    EXPECT_EQ(Statement.Kind, Case.Kind);
    EXPECT_EQ(Statement.Box, Case.Box);
    EXPECT_EQ(Statement.Length, Case.Length);
    EXPECT_EQ(Statement.Text, Case.Text);
    // All three are compared, so a statement that fills an argument it does not own fails too.
    for (int I = 0; I < 3; ++I) EXPECT_EQ(Statement.Args[I], Case.Args[I]) << "argument " << I;
}

using K = TScriptKind;
// The cases are numbered by position, so one inserted in the middle shifts the numbers behind it.
// Several fix the scanner's rules: $1F is hexadecimal, 1 * 16 + 15 = 31; #39 is the character with
// that code, a quote, and ^M a carriage return; 'it''s' is two strings joined, without a quote
// between them. Lengths 1 and 200 are the two ends of the allowed range, and "PDIAG 15 -3" shows
// that only a top of zero is refused.
INSTANTIATE_TEST_SUITE_P(
    Statements, ScriptStatementRead,
    ::testing::Values(
        TReadCase{"", K::Nothing, 'L', 0, "", {}},
        TReadCase{"   \t ", K::Nothing, 'L', 0, "", {}},
        TReadCase{"; TEXT L 10 'x'", K::Nothing, 'L', 0, "", {}},
        TReadCase{"   ;indented comment", K::Nothing, 'L', 0, "", {}},
        // Keywords and align words are case-insensitive; "=" reads like a blank.
        TReadCase{"text l 30 'Hallo'", K::Text, 'L', 30, "Hallo", {}},
        TReadCase{"TEXT=L 20 'x'", K::Text, 'L', 20, "x", {}},
        TReadCase{"TEXT C 40 'x'", K::Text, 'M', 40, "x", {}},
        TReadCase{"TEXT R 200 'a'#39'b'^M", K::Text, 'R', 200, "a'b\r", {}},
        TReadCase{"TEXT L 1 'it''s'", K::Text, 'L', 1, "its", {}},
        TReadCase{"TEXT L 10", K::Text, 'L', 10, "", {}},
        TReadCase{"\tTEXT L 10 'tab'  ", K::Text, 'L', 10, "tab", {}},
        TReadCase{"NL", K::NewLine, 'L', 0, "", {}},
        TReadCase{"nl trailing words", K::NewLine, 'L', 0, "", {}},
        TReadCase{"SIZE 12 'BI'", K::Size, 'L', 0, "BI", {12}},
        TReadCase{"SIZE 10", K::Size, 'L', 0, "", {10}},
        TReadCase{"XPOS 20", K::XPos, 'L', 0, "", {20}},
        TReadCase{"XPOS $1F", K::XPos, 'L', 0, "", {31}},
        TReadCase{"YPOS 150", K::YPos, 'L', 0, "", {150}},
        TReadCase{"LINEH 170", K::LineH, 'L', 0, "", {170}},
        TReadCase{"LINEV 0", K::LineV, 'L', 0, "", {0}},
        TReadCase{"TDIAG 20 100", K::TDiag, 'L', 0, "", {20, 100}},
        TReadCase{"T2DIAG 20 100", K::T2Diag, 'L', 0, "", {20, 100}},
        TReadCase{"PDIAG 15 -3", K::PDiag, 'L', 0, "", {15, -3}},
        TReadCase{"UDIAG 0 90", K::UDiag, 'L', 0, "", {0, 90}},
        TReadCase{"PICTURE 'logo.png' 40 20", K::Picture, 'L', 0, "logo.png", {40, 20}},
        TReadCase{"RDF 40 20 15", K::Rdf, 'L', 0, "", {40, 20, 15}},
        TReadCase{"M1.2 L 40", K::MeasurementField, 'L', 40, "", {2}},
        TReadCase{"m1.10 c 80", K::MeasurementField, 'M', 80, "", {10}},
        TReadCase{"M2.5 R 20", K::MeasuredValue, 'R', 20, "", {5}},
        TReadCase{"M2.99 L 20", K::MeasuredValue, 'L', 20, "", {99}},
        TReadCase{"E2.5 L 15", K::ValueUnit, 'L', 15, "", {5}},
        TReadCase{"B2.7 L 50", K::ValueLabel, 'L', 50, "", {7}},
        TReadCase{"DIFF 3 4 2 R 20", K::Diff, 'R', 20, "", {3, 4, 2}},
        TReadCase{"DIFF 3 4 0 C 20 anything after", K::Diff, 'M', 20, "", {3, 4, 0}}));

TEST(ScriptStatement, MulReadsFactorAndDecimalsBeforeTheAlign) {
    // The numbers 2 and 20 differ, so a mix-up of decimals and length would show.
    const TScriptStatement Statement = ParseScriptLine("M2.5 MUL 0.1 2 R 20");
    ASSERT_FALSE(Statement.Error);
    EXPECT_EQ(Statement.Kind, TScriptKind::MeasuredValue);
    EXPECT_TRUE(Statement.Mul);
    EXPECT_DOUBLE_EQ(Statement.Factor, 0.1);
    EXPECT_EQ(Statement.MulDecimals, 2);
    EXPECT_EQ(Statement.Box, 'R');
    EXPECT_EQ(Statement.Length, 20);

    // The factor may be written with a decimal comma, and MUL works for M1 as for M2.
    const TScriptStatement Comma = ParseScriptLine("m1.8 mul 1,5 0 l 10");
    ASSERT_FALSE(Comma.Error);
    EXPECT_DOUBLE_EQ(Comma.Factor, 1.5);
}

// Message is spelled out instead of taken from ScriptMessage, so a changed wording fails the test.
// Column counts from 1.
struct TErrorCase {
    const char* Line;
    const char* Message;
    int32_t Column;
};

void PrintTo(const TErrorCase& Case, std::ostream* Out) {
    *Out << CaseName(Case.Line);
}

class ScriptStatementError : public ::testing::TestWithParam<TErrorCase> {};

// The parser may read on after a failed check; what is tested is that the first failure is the one
// kept.
TEST_P(ScriptStatementError, StopsWithTheFirstFailedCheck) {
    const TErrorCase& Case = GetParam();
    const TScriptStatement Statement = ParseScriptLine(Case.Line);
    // Must hold before the next two lines, which dereference Error.
    ASSERT_TRUE(Statement.Error) << Case.Line;
    EXPECT_EQ(Statement.Error->Message, Case.Message) << Case.Line;
    EXPECT_EQ(Statement.Error->Column, Case.Column) << Case.Line;
}

// The column is where the scanner stands after the token and the blank behind it. In "DIFF 1 100 1
// R 10" the 100 fills columns 8 to 10, so the error is at 12. Where no token is found the position
// stays: "TEXT 20 'x'" has no align word and reports 6, where the 20 begins, and "'text'" has no
// first word and reports 1. In "E2.5 MUL 1 2 L 10" MUL itself is taken as the align word, as E2
// knows no factor.
INSTANTIATE_TEST_SUITE_P(
    Checks, ScriptStatementError,
    ::testing::Values(
        TErrorCase{"TEXT X 20 'x'", "L, R or C required", 8},
        TErrorCase{"TEXT 20 'x'", "L, R or C required", 6},
        TErrorCase{"TEXT L 0 'x'", "Length 1..200 required", 10},
        TErrorCase{"TEXT L 201 'x'", "Length 1..200 required", 12},
        // Only the first failed check of a statement counts.
        TErrorCase{"TEXT Q 0 'x'", "L, R or C required", 8},
        TErrorCase{"TDIAG 10 0", "Top = 0 not allowed", 11},
        TErrorCase{"T2DIAG 10", "Top = 0 not allowed", 10},
        TErrorCase{"PDIAG", "Top = 0 not allowed", 6},
        TErrorCase{"UDIAG 5 0 more", "Top = 0 not allowed", 11},
        TErrorCase{"PICTURE '' 10 10", "\"Form Picture 'Filename' width height\" required", 12},
        TErrorCase{"PICTURE 10 10", "\"Form Picture 'Filename' width height\" required", 9},
        TErrorCase{"PICTURE '../x.png' 10 10", "Picture file name without folder required", 20},
        TErrorCase{"PICTURE 'a\\b.png' 10 10", "Picture file name without folder required", 19},
        TErrorCase{"M15 L 10", "\".\" missing", 5},
        TErrorCase{"MUL 0.1 2 R 20", "\".\" missing", 5},
        TErrorCase{"M3.1 L 10", "M1 or M2 required", 6},
        TErrorCase{"M.1 L 10", "M1 or M2 required", 5},
        TErrorCase{"M1.0 L 10", "1 .. 99 required", 6},
        TErrorCase{"M2.100 L 10", "1 .. 99 required", 8},
        TErrorCase{"M2.5 X 10", "L,R or C required", 8},
        TErrorCase{"M2.5 MUL 2 1 X 10", "L,R or C required", 16},
        TErrorCase{"M2.5 L 300", "Length 1..200 required", 11},
        TErrorCase{"M1.1 R 0", "Length 1..200 required", 9},
        TErrorCase{"E2.0 L 10", "1 .. 99 required", 6},
        TErrorCase{"E2.5 MUL 1 2 L 10", "L,R or C required", 10},
        TErrorCase{"B2.5 C 0", "Length 1..200 required", 9},
        TErrorCase{"B2.100 L 10", "1 .. 99 required", 8},
        TErrorCase{"DIFF 0 2 1 R 10", "1 .. 99 required", 8},
        TErrorCase{"DIFF 1 100 1 R 10", "1 .. 99 required", 12},
        TErrorCase{"DIFF 1 2 11 R 10", "0 .. 10 required", 13},
        TErrorCase{"DIFF 1 2 -1 R 10", "0 .. 10 required", 13},
        TErrorCase{"DIFF 1 2 1 X 10", "L,R or C required", 14},
        TErrorCase{"DIFF 1 2 1 R 0", "Length 1..200 required", 15},
        TErrorCase{"FOO 1", "Unknown Command", 5},
        TErrorCase{"'text'", "Unknown Command", 1},
        TErrorCase{"NLX", "Unknown Command", 4},
        TErrorCase{"TEXTL 10 'x'", "Unknown Command", 7}));

TEST(ScriptStatement, DiffKeepsTheColumnOfTheStoredCheck) {
    const TScriptStatement Whole = ParseScriptLine("DIFF 1 2 1 R 10");
    ASSERT_FALSE(Whole.Error);
    // DIFF fills columns 1 to 4 and the numbers stand at 6, 8 and 10, so the reader is at 12, on
    // the align word, once the decimals are read.
    EXPECT_EQ(Whole.StoredCheckColumn, 12);

    // An align error lies behind the check for stored values ...
    const TScriptStatement Late = ParseScriptLine("DIFF 1 2 1 X 10");
    // The align error itself is at column 14, behind the stored check at 12, so the two columns
    // differ.
    ASSERT_TRUE(Late.Error);
    EXPECT_TRUE(Late.ErrorAfterStoredCheck);
    EXPECT_EQ(Late.StoredCheckColumn, 12);
    // ... a number error before it.
    const TScriptStatement Early = ParseScriptLine("DIFF 1 2 11 X 10");
    // Both the decimals and the align are wrong here; the decimals fail first, so the mark stays
    // false.
    ASSERT_TRUE(Early.Error);
    EXPECT_FALSE(Early.ErrorAfterStoredCheck);
}

TEST(ScriptStatement, AnOverlongLineIsRefusedWhole) {
    // 11 characters before the x's, 4096 of them and a closing quote make 4108, which is over the
    // limit although the statement is otherwise well formed.
    const std::string Line = "TEXT L 10 '" + std::string(kScriptMaxLineLength, 'x') + "'";
    const TScriptStatement Statement = ParseScriptLine(Line);
    ASSERT_TRUE(Statement.Error);
    // Nothing has been scanned when the line is refused, so the error lies at the start.
    EXPECT_EQ(Statement.Error->Column, 1);
    // The limit is written out, so changing kScriptMaxLineLength means changing this line too.
    EXPECT_NE(Statement.Error->Message.find("4096"), std::string::npos);
    // Blanks around a line do not count against it.
    EXPECT_FALSE(ParseScriptLine(std::string(10000, ' ').append("NL")).Error);
}

}  // namespace
