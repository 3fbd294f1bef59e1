// The scanner on random texts, pinned: one digest of every token (kind,
// keyword id, text, parameter value, line and column) or of the error a
// text is refused with, over texts cut from a fixed seed out of the
// characters and pieces that steer the scanner (quotes and their doubles,
// comments, numbers with exponents and signs, operator pairs, parameter
// markers, line ends). Work that makes the scanner cheaper must leave the
// digest as it is; a change of the token rules changes it on purpose, and
// then the new digest is written here with the reason in the commit.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "db/expr/lexer.h"
#include "db/expr/testing/outcome_digest_test_util.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

class TLexerTextMaker {
public:
    explicit TLexerTextMaker(uint32_t Seed) : Random(Seed) {}

    std::string Text() {
        static const char* const Pieces[] = {
            "SELECT", "select", "From", "where", "AND", "or", "not", "LIKE", "between", "null",
            "a",      "ab",     "x1",   "_y",    "é",   "Name", "ID",  "t",    "kw_x",    "CURRENT_TIMESTAMP",
            "1",      "42",     "007",  "2.5",   ".5",  "1e3",  "1E+2", "3e-1", "1.2.3",   "9x",
            "12345678901234567890", "1-2", "1+2", "e-1", "'",   "''",  "\"",   "\"\"",    "[",
            "]",      "`",      "``",   "\\`",   "\\",  "(",    ")",   ",",    ".",       ";",
            "=",      "<",      ">",    "<=",    ">=",  "<>",   "!",   "+",    "-",       "*",
            "/",      "|",      "||",   ":",     ":a",  ":A",   ":b",  "?",    ":'a'",    ":[a]",
            " ",      "  ",     "\t",   "\n",    "\r\n", "\r",  "--",  "/*",   "*/",      "-- c\n",
            "/* c */", "'it''s'", "'a b'", "[c d]", "`e f`", "\"q\"", "?x",  "a.b",  "t.*",     "#",
        };
        std::string Result;
        const size_t Count = Pick(24);
        for (size_t I = 0; I < Count; ++I) {
            Result += Pieces[Pick(std::size(Pieces))];
            if (Pick(3) == 0) Result += ' ';
        }
        return Result;
    }
    size_t Pick(size_t Count) { return Count == 0 ? 0 : Random() % Count; }

private:
    std::mt19937 Random;
};

std::string Outcome(const std::string& Text, const TVDBSQLParams& Params, int& Scanned) {
    std::string Record;
    try {
        TVDBLexer Lexer(Text, &Params);
        for (int32_t C = 0; C < Lexer.CommandCount(); ++C) {
            Record += "|";
            for (const TToken& T : Lexer.GetCommand(C).Tokens) {
                Record += std::to_string(T.TokenType) + "/" + std::to_string(T.ReservedWordId) + "/" +
                          T.Text + "/" + std::to_string(T.LineNum) + ":" +
                          std::to_string(T.ColumnNum);
                if (T.ParamValue != nullptr) Record += "=" + T.ParamValue->GetAsString();
                Record += " ";
            }
        }
        ++Scanned;
    } catch (const EVDBException& E) {
        Record = ErrorOutcome(E);
    }
    return Record;
}


}  // namespace

TEST(LexerRandom, TokensAndErrorsOfRandomTextsStayAsTheyWere) {
    TVDBSQLParams Params;
    Params.AddParam()->Name = "a";
    Params.AddParam()->SetAsString("x");
    TLexerTextMaker Maker(20261214);
    uint64_t Digest = kOutcomeDigestStart;
    int Scanned = 0, Texts = 0;
    for (int Round = 0; Round < 20000; ++Round) {
        Digest = FoldOutcome(Digest, Outcome(Maker.Text(), Params, Scanned));
        ++Texts;
    }
    // Both token lists and errors are among them.
    EXPECT_GT(Scanned, Texts / 4);
    EXPECT_LT(Scanned, Texts - Texts / 10);
    EXPECT_EQ(Digest, 7002575693863481605u) << "scanned " << Scanned << " of " << Texts;
}
