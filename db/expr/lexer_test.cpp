// The scanner's tokens, positions and errors, parameter resolution and the
// token cursor the parsers backtrack with.
#include "db/expr/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/expr/expr_errors.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

// A token cut down to kind and text, so the expected lists below stay short. Keyword ids,
// positions and parameter values are left out of the comparison; the tests further down check
// those on the full TToken.
struct TTok {
    TTokenType Kind;
    std::string Text;
    bool operator==(const TTok&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const TTok& T) {
    // The cast makes a failure print the kind as a number: the enum rests on uint8_t, which a
    // stream would write as a character.
    return Out << int(T.Kind) << ":'" << T.Text << "'";
}

// The texts are copied, so the result may outlive the lexer. Command must be a valid index,
// because GetCommand does not check it.
std::vector<TTok> TokensOf(const TVDBLexer& Lexer, int32_t Command = 0) {
    std::vector<TTok> Result;
    for (const TToken& T : Lexer.GetCommand(Command).Tokens)
        Result.push_back({T.TokenType, T.Text});
    return Result;
}

std::vector<TTok> Scan(const std::string& Text) {
    TVDBLexer Lexer(Text, nullptr);
    EXPECT_EQ(Lexer.CommandCount(), 1) << Text;
    // A failed EXPECT does not end the test, and GetCommand(0) on a lexer without commands would
    // read outside the vector. The empty list makes the caller's comparison fail instead.
    if (Lexer.CommandCount() < 1) return {};
    return TokensOf(Lexer);
}

// The message of the error Text is refused with, or the empty string when it scans, so a missing
// error shows up as a mismatch. Exceptions of other types pass through to the test framework.
std::string ErrorText(const std::string& Text, const TVDBSQLParams* Params = nullptr) {
    try {
        TVDBLexer Lexer(Text, Params);
    } catch (const EVDBException& E) {
        return E.Message();
    }
    return "";
}

}  // namespace

TEST(Lexer, TokenKindsAndTexts) {
    struct Case {
        std::string Text;
        std::vector<TTok> Tokens;
    };
    // A sign joins a number only inside an exponent: "1e-3" is one float, but "1-2" is three
    // tokens. The "!" stays with the word before it, so "x!=y" gives "x!" and "=". A doubled
    // closing quote stands for one such character, and a comment parts words as a blank does. A
    // comment left open runs to the end of the text without an error, unlike an open string.
    const Case Cases[] = {
        {"x<>y", {{tktString, "x"}, {tktString, "<>"}, {tktString, "y"}}},
        {"x<=y", {{tktString, "x"}, {tktString, "<="}, {tktString, "y"}}},
        {"x>=y", {{tktString, "x"}, {tktString, ">="}, {tktString, "y"}}},
        {"x||y", {{tktString, "x"}, {tktString, "||"}, {tktString, "y"}}},
        {"x|y", {{tktString, "x"}, {tktString, "|"}, {tktString, "y"}}},
        {"x!=y", {{tktString, "x!"}, {tktString, "="}, {tktString, "y"}}},
        {"x<y>z",
         {{tktString, "x"},
          {tktString, "<"},
          {tktString, "y"},
          {tktString, ">"},
          {tktString, "z"}}},
        {"1.5", {{tktFloat, "1.5"}}},
        {".5", {{tktFloat, ".5"}}},
        {"1E5", {{tktFloat, "1E5"}}},
        {"1e-3", {{tktFloat, "1e-3"}}},
        {"12", {{tktInt, "12"}}},
        {"1-2", {{tktInt, "1"}, {tktString, "-"}, {tktInt, "2"}}},
        {"1+2", {{tktInt, "1"}, {tktString, "+"}, {tktInt, "2"}}},
        {"a-b", {{tktString, "a"}, {tktString, "-"}, {tktString, "b"}}},
        {"'It''s'", {{tktQuotedString, "It's"}}},
        {"\"say \"\"hi\"\"\"", {{tktQuotedString, "say \"hi\""}}},
        {"[my field]", {{tktBracketedString, "my field"}}},
        {"[a]]b]", {{tktBracketedString, "a]b"}}},
        {"'a;b'", {{tktQuotedString, "a;b"}}},
        {"`my name`", {{tktString, "my name"}}},
        {"`a\\`b`", {{tktString, "a"}, {tktString, "b`"}}},
        {"`a\\\\b`", {{tktString, "a\\b"}}},
        {"`a``b`", {{tktString, "a`b"}}},
        {"t.Name", {{tktString, "t"}, {tktDot, "."}, {tktString, "Name"}}},
        {"f(a, b)",
         {{tktString, "f"},
          {tktLeftParenthesis, "("},
          {tktString, "a"},
          {tktComma, ","},
          {tktString, "b"},
          {tktRightParenthesis, ")"}}},
        {"a*b/c",
         {{tktString, "a"},
          {tktString, "*"},
          {tktString, "b"},
          {tktString, "/"},
          {tktString, "c"}}},
        {"'a'+'b'", {{tktQuotedString, "a"}, {tktString, "+"}, {tktQuotedString, "b"}}},
        {"a\tb\r\nc", {{tktString, "a"}, {tktString, "b"}, {tktString, "c"}}},
        {"a/*x*/b", {{tktString, "a"}, {tktString, "b"}}},
        {"a /* open", {{tktString, "a"}}},
        {"''", {{tktQuotedString, ""}}},
    };
    for (const Case& C : Cases) EXPECT_EQ(Scan(C.Text), C.Tokens) << C.Text;
}

TEST(Lexer, ReservedWords) {
    // The lexer is a temporary, gone at the end of this statement, so the tokens are copied out of
    // it. A reference to them would dangle.
    const std::vector<TToken> Select =
        TVDBLexer("select SELECT [select] `Select` Kunde", nullptr).GetCommand(0).Tokens;
    ASSERT_EQ(Select.size(), 5u);
    EXPECT_EQ(Select[0].TokenType, tktReservedWord);
    // Both spellings carry the same id, so the case of a keyword does not matter.
    EXPECT_EQ(Select[0].ReservedWordId, 179);
    EXPECT_EQ(Select[1].ReservedWordId, 179);
    // Brackets turn a keyword into a plain name: neither the kind nor the id marks it as reserved.
    EXPECT_EQ(Select[2].TokenType, tktBracketedString);
    EXPECT_EQ(Select[2].ReservedWordId, SQLNoReservedWord);
    // In backticks the word keeps the reserved-word kind but gets no id. IsReservedWordToken
    // therefore accepts it only when asked for any reserved word, not when asked for SELECT.
    EXPECT_EQ(Select[3].TokenType, tktReservedWord);
    EXPECT_EQ(Select[3].ReservedWordId, SQLNoReservedWord);
    EXPECT_EQ(Select[4].TokenType, tktString);
    EXPECT_EQ(Select[4].ReservedWordId, SQLNoReservedWord);

    // Every word of the table is a keyword, the first one too (except the
    // one the scanner cuts at its "-").
    for (int32_t Id = 0; Id < SQLReservedWordCount; ++Id) {
        const std::string Word = SQLReservedWords[Id];
        if (Word.find('-') != std::string::npos) continue;
        TVDBLexer Lexer(Word, nullptr);
        const TToken& T = Lexer.GetCommand(0).Tokens.at(0);
        EXPECT_TRUE(IsReservedWordToken(T, Id)) << Word;
        EXPECT_TRUE(IsReservedWordToken(T, SQLNoReservedWord)) << Word;
        EXPECT_EQ(GetReservedWordId(Word), Id);
    }
    EXPECT_EQ(GetReservedWordId("Kunde"), -1);
}

TEST(Lexer, CommandsSplitAtSemicolons) {
    struct Case {
        std::string Text;
        int32_t Commands;
    };
    // Commands without tokens are dropped, whether they hold blanks, comments or nothing: "a;;b;"
    // counts 2, not 4. A semicolon inside quotes does not split.
    const Case Cases[] = {
        {"SELECT a FROM t; ; ", 1},
        {"", 0},
        {"-- only a comment", 0},
        {"/* c */ ;;", 0},
        {"a;b", 2},
        {"a;;b;", 2},
        {"'x;y'; z", 2},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(TVDBLexer(C.Text, nullptr).CommandCount(), C.Commands) << C.Text;
    }
}

TEST(Lexer, PositionsCountLinesAndColumns) {
    struct Case {
        std::string Text;
        int32_t Token;
        int32_t Line;
        int32_t Column;
    };
    const Case Cases[] = {
        {"a--comment\nb", 1, 2, 1},  {"a\tb", 1, 1, 3},     {"a\r\n  b", 1, 2, 3},
        {"a /* x\ny */ b", 1, 2, 6}, {"'x\ny' b", 1, 2, 4}, {"a <= b", 2, 1, 6},
        {"a;\n b", 0, 2, 2},
    };
    for (const Case& C : Cases) {
        TVDBLexer Lexer(C.Text, nullptr);
        const TSQLCommand& Command = Lexer.GetCommand(Lexer.CommandCount() - 1);
        const TToken& T = Command.Tokens.at(static_cast<size_t>(C.Token));
        EXPECT_EQ(T.LineNum, C.Line) << C.Text;
        EXPECT_EQ(T.ColumnNum, C.Column) << C.Text;
    }
}

TEST(Lexer, ScanErrors) {
    struct Case {
        std::string Text;
        int32_t Code;
        std::string Message;
    };
    // An unclosed parenthesis or string is reported where it opens, not where the text ends, while
    // a bad number is reported at the first character that does not fit: column 3 in "12ab".
    // Without a parameter list every marker fails, and "?" is named by its position.
    const Case Cases[] = {
        {"(a", 30059, "Missing symbol ')' at line 1, column 1 - Native error: 30059"},
        {"a)", 30060, "Unexpected symbol ')' found at line 1, column 2 - Native error: 30060"},
        {"'abc", 30061, "Unterminated string at line 1, column 1 - Native error: 30061"},
        {"x\n  [abc", 30061, "Unterminated string at line 2, column 3 - Native error: 30061"},
        {"12ab", 30062, "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 30062"},
        {"a; (b", 30059, "Missing symbol ')' at line 1, column 4 - Native error: 30059"},
        {":x", 30358, "Value for parameter 'x' not found - Native error: 30358"},
        {"?", 30358, "Value for parameter 'Param1' not found - Native error: 30358"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(NativeErrorOf([&] { TVDBLexer Lexer(C.Text, nullptr); }), C.Code) << C.Text;
        EXPECT_EQ(ErrorText(C.Text), C.Message) << C.Text;
    }
    // Only the balance at the end of a command counts.
    EXPECT_EQ(TVDBLexer(")a(", nullptr).CommandCount(), 1);
}

TEST(Lexer, OversizedTextIsRefusedBeforeScanning) {
    // One character over the limit. The text would otherwise be a single plain word, so only its
    // length can be the reason for the refusal.
    const std::string Huge(static_cast<size_t>(TVDBLexer::MaxTextLength) + 1, 'a');
    EXPECT_EQ(NativeErrorOf([&] { TVDBLexer Lexer(Huge, nullptr); }), 30604);
    std::string ManyTokens;
    // The "<=" gives 1000001 commas, one token too many. That is far below the 16777216 characters
    // allowed, so the token limit is hit and not the text limit.
    for (int32_t I = 0; I <= TVDBLexer::MaxTokenCount; ++I) ManyTokens += ',';
    EXPECT_EQ(NativeErrorOf([&] { TVDBLexer Lexer(ManyTokens, nullptr); }), 30605);
}

TEST(Lexer, ParametersByNameAndPosition) {
    TVDBSQLParams Params;
    // A is used again after the second AddParam, so the pointer has to stay good while the list
    // grows.
    TVDBSQLParam* A = Params.AddParam();
    A->Name = "A";
    A->SetAsInteger(7);
    TVDBSQLParam* B = Params.AddParam();
    B->Name = "Bee";
    B->SetAsString("text");

    // Names are matched without regard to case, bare, quoted or bracketed. Only "?" markers
    // advance the position: the first one is Param1 although ":a" stands before it, and so takes
    // the value of A, and the second takes that of Bee.
    TVDBLexer Lexer(":a ? ? :'bee' :[BEE]", &Params);
    // The values are copies made while scanning.
    A->SetAsInteger(8);
    const std::vector<TToken>& T = Lexer.GetCommand(0).Tokens;
    ASSERT_EQ(T.size(), 5u);
    for (const TToken& Token : T) {
        EXPECT_EQ(Token.TokenType, tktParameter);
        ASSERT_NE(Token.ParamValue, nullptr);
    }
    // The token keeps the name as the marker spells it, not as the parameter list does.
    EXPECT_EQ(T[0].Text, "a");
    EXPECT_EQ(T[0].ParamValue->GetAsInteger(), 7);
    EXPECT_EQ(T[1].Text, "Param1");
    EXPECT_EQ(T[1].ParamValue->GetAsInteger(), 7);
    EXPECT_EQ(T[2].Text, "Param2");
    EXPECT_EQ(T[2].ParamValue->GetAsString(), "text");
    EXPECT_EQ(T[3].Text, "bee");
    EXPECT_EQ(T[3].ParamValue->GetAsString(), "text");
    EXPECT_EQ(T[4].Text, "BEE");

    // Positions count over the whole text, not per command.
    EXPECT_EQ(ErrorText("?; ?; ?", &Params),
              "Value for parameter 'Param3' not found - Native error: 30358");
    // Letters after "?" do not name the parameter; the marker still goes by position.
    EXPECT_EQ(TVDBLexer("?x", &Params).GetCommand(0).Tokens.at(0).Text, "Param1");
    // A quoted name is a name, never a marker.
    EXPECT_EQ(TVDBLexer("`?`", nullptr).GetCommand(0).Tokens.at(0).TokenType, tktString);
}

TEST(Lexer, ParamsFindIgnoresCase) {
    TVDBSQLParams Params;
    Params.AddParam()->Name = "\xe4nderung";  // CP1252 a umlaut
    // The upper-case form of the umlaut is the byte C4, so the lookup must fold case beyond ASCII,
    // unlike GetReservedWordId.
    EXPECT_NE(Params.FindParam("\xc4NDERUNG"), nullptr);
    EXPECT_EQ(Params.FindParam("x"), nullptr);
    // With one parameter only index 0 exists; an index outside the list gives nil and does not
    // raise.
    EXPECT_EQ(Params.GetParam(1), nullptr);
    EXPECT_EQ(Params.GetParam(-1), nullptr);
    Params.Clear();
    EXPECT_EQ(Params.Count(), 0);
}

TEST(Lexer, CursorMovesAndBacktracks) {
    TVDBLexer Lexer("a b; c", nullptr);
    TToken T;
    EXPECT_FALSE(Lexer.GetCurrentToken(T));  // no command chosen yet
    ASSERT_TRUE(Lexer.NextCommand());
    EXPECT_TRUE(Lexer.GetCurrentToken(T));
    EXPECT_EQ(T.Text, "a");
    EXPECT_TRUE(Lexer.LookAhead(T));
    EXPECT_EQ(T.Text, "b");
    EXPECT_EQ(Lexer.GetPosition(), 0);
    EXPECT_TRUE(Lexer.GetNextToken(T));
    EXPECT_EQ(T.Text, "b");
    EXPECT_EQ(Lexer.GetPosition(), 1);

    // Past the end only the kind changes, so errors keep the last position.
    EXPECT_FALSE(Lexer.GetNextToken(T));
    EXPECT_EQ(T.TokenType, tktNone);
    // The text is emptied along with the kind, while line and column still hold those of "b", read
    // at 1:3.
    EXPECT_EQ(T.Text, "");
    EXPECT_EQ(T.LineNum, 1);
    EXPECT_EQ(T.ColumnNum, 3);
    EXPECT_FALSE(Lexer.GetCurrentToken(T));
    EXPECT_FALSE(Lexer.LookAhead(T));
    for (int I = 0; I < 5; ++I) EXPECT_FALSE(Lexer.GetNextToken(T));

    // Backtracking works even after the cursor has run off the end.
    EXPECT_TRUE(Lexer.SetPosition(0, T));
    EXPECT_EQ(T.Text, "a");
    // The command has two tokens, so 2 is the first position without one.
    EXPECT_FALSE(Lexer.Seek(2));
    EXPECT_TRUE(Lexer.Seek(1));
    EXPECT_FALSE(Lexer.Seek(-1));
    EXPECT_FALSE(Lexer.Seek(INT32_MAX));
    // After a seek to INT32_MAX the place behind the cursor must still read as past the end and
    // not wrap round to a token.
    EXPECT_FALSE(Lexer.LookAhead(T));

    ASSERT_TRUE(Lexer.NextCommand());
    // Each command holds its own cursor, so the seeks in the first one leave this one at its
    // start.
    EXPECT_EQ(Lexer.GetPosition(), 0);
    EXPECT_TRUE(Lexer.GetCurrentToken(T));
    EXPECT_EQ(T.Text, "c");
    EXPECT_FALSE(Lexer.NextCommand());
    EXPECT_FALSE(Lexer.NextCommand());
    // Once NextCommand has failed no command is current, so even "c", readable a moment ago, is no
    // longer under the cursor.
    EXPECT_FALSE(Lexer.GetCurrentToken(T));
}

TEST(Lexer, BuiltCommands) {
    TVDBLexer Lexer("", nullptr);
    EXPECT_EQ(Lexer.CommandCount(), 0);
    TToken T;
    T.TokenType = tktString;
    T.Text = "x";
    // AddToken appends to the current command, so one must be made first.
    Lexer.AddCommand();
    Lexer.AddToken(T);
    T.Text = "y";
    Lexer.AddToken(T);
    EXPECT_EQ(Lexer.CommandCount(), 1);
    // The cursor follows the token added last, so after two additions it stands at 1 and not at
    // the start.
    EXPECT_EQ(Lexer.GetPosition(), 1);
    TToken Read;
    EXPECT_TRUE(Lexer.GetCurrentToken(Read));
    EXPECT_EQ(Read.Text, "y");
}
