// The expression parser on random texts, pinned: one digest of every tree
// or error, and of the token each parse stopped at, over conditions and
// values made from a fixed seed (well-formed ones, broken ones and deeply
// nested ones). Work that makes the parser cheaper must leave the digest
// as it is; a change of the grammar changes it on purpose, and then the
// new digest is written here with the reason in the commit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/expr/testing/expr_test_util.h"
#include "db/expr/testing/outcome_digest_test_util.h"
#include "db/foundation/errors/exception.h"

namespace expr_parser_random {

// Builds SQL-like texts as token lists by walking a small grammar at random, so Break can damage
// them token by token before Join makes the text. Every choice draws from the one generator, so a
// draw added, removed or moved anywhere shifts the texts that follow and with them the digest.
class TTextMaker {
public:
    explicit TTextMaker(uint32_t Seed) : Random(Seed) {}

    std::vector<std::string> Condition(int Depth) {
        std::vector<std::string> Tokens;
        AddCondition(Tokens, Depth);
        return Tokens;
    }
    std::vector<std::string> Value(int Depth) {
        std::vector<std::string> Tokens;
        AddValue(Tokens, Depth);
        return Tokens;
    }
    // Drops, doubles or inserts a token, or cuts the text short.
    void Break(std::vector<std::string>& Tokens) {
        static const char* const Stray[] = {"(", ")", ",", "AND", "OR", "NOT", "IS", "=", "+",
                                            "-", "*", "||", "AS", "FROM", "a", "1", "'x'", "."};
        // The range includes Tokens.size(), the place after the last token. There, dropping and
        // doubling do nothing, an insert appends and a resize keeps the whole list, so a text can
        // come through unchanged.
        const size_t At = Pick(Tokens.size() + 1);
        switch (Pick(4)) {
            case 0:
                if (At < Tokens.size()) Tokens.erase(Tokens.begin() + static_cast<long>(At));
                break;
            case 1:
                // The inserted value refers into the same vector; std::vector::insert allows that
                // for a single element, even when it reallocates.
                if (At < Tokens.size()) Tokens.insert(Tokens.begin() + static_cast<long>(At), Tokens[At]);
                break;
            case 2:
                Tokens.insert(Tokens.begin() + static_cast<long>(At), Stray[Pick(std::size(Stray))]);
                break;
            default:
                // Keeps the first At tokens. At 0 leaves an empty list, which Join turns into an
                // empty text.
                Tokens.resize(At);
        }
    }
    // The sequence of std::mt19937 is fixed by the C++ standard while that of the library
    // distributions is not, so a plain remainder keeps the texts equal across standard libraries.
    // A Count of 1 still uses up a draw, a Count of 0 does not.
    size_t Pick(size_t Count) { return Count == 0 ? 0 : Random() % Count; }

private:
    void AddValue(std::vector<std::string>& T, int Depth) {
        static const char* const Leaves[] = {"a",    "t.b",  "[c d]", "`e`",   "7",     "2.5",
                                             "'s'",  "NULL", "TRUE",  "''",    "'ab*'", ".5",
                                             "1e3",  "x1",   "99999999999"};
        // Recursive calls pass Depth - 1 or 0, so this is where recursion ends. A leaf is one
        // token even with a space inside, as in "[c d]", so Break cannot split it.
        if (Depth <= 0) {
            T.push_back(Leaves[Pick(std::size(Leaves))]);
            return;
        }
        switch (Pick(12)) {
            // Two of the twelve draws lead here. The operands get no parentheses, so the parser's
            // own precedence decides the tree, not the order of generation.
            case 0:
            case 1: {
                static const char* const Operators[] = {"+", "-", "*", "/", "||"};
                AddValue(T, Depth - 1);
                T.push_back(Operators[Pick(std::size(Operators))]);
                AddValue(T, Depth - 1);
                return;
            }
            case 2:
                T.push_back("(");
                AddValue(T, Depth - 1);
                T.push_back(")");
                return;
            case 3:
                // After a binary operator this can give "16 + - a", where the parser stops after
                // 16. A text that Break left alone may therefore still be read only in part.
                T.push_back(Pick(2) ? "-" : "+");
                AddValue(T, Depth - 1);
                return;
            case 4: {
                static const char* const Functions[] = {"UPPER", "LOWER", "SUM", "MAX", "ABS", "TRIM"};
                T.push_back(Functions[Pick(std::size(Functions))]);
                T.push_back("(");
                AddValue(T, Depth - 1);
                T.push_back(")");
                return;
            }
            case 5:
                T.insert(T.end(), {"COUNT", "(", "*", ")"});
                return;
            case 6:
                T.insert(T.end(), {"CAST", "("});
                AddValue(T, Depth - 1);
                T.insert(T.end(), {"AS", Pick(2) ? "INTEGER" : "VARCHAR", ")"});
                return;
            case 7:
                T.insert(T.end(), {"CASE", "WHEN"});
                AddCondition(T, Depth - 1);
                T.push_back("THEN");
                AddValue(T, Depth - 1);
                T.push_back("ELSE");
                AddValue(T, Depth - 1);
                T.push_back("END");
                return;
            case 8:
                T.insert(T.end(), {"COALESCE", "("});
                AddValue(T, Depth - 1);
                T.push_back(",");
                AddValue(T, Depth - 1);
                T.push_back(")");
                return;
            case 9:
                // 'x' is no date, so this literal can be malformed without any help from Break.
                T.insert(T.end(), {"DATE", Pick(2) ? "'2020-01-02'" : "'x'"});
                return;
            // Draws 10 and 11 end the branch early with a leaf, so Depth is an upper bound and not
            // the depth reached.
            default:
                AddValue(T, 0);
        }
    }

    void AddCondition(std::vector<std::string>& T, int Depth) {
        if (Depth <= 0) {
            AddValue(T, 0);
            T.push_back(Pick(2) ? "=" : "<>");
            AddValue(T, 0);
            return;
        }
        switch (Pick(11)) {
            case 0:
            case 1:
                AddCondition(T, Depth - 1);
                T.push_back(Pick(2) ? "AND" : "OR");
                AddCondition(T, Depth - 1);
                return;
            case 2:
                T.push_back("NOT");
                AddCondition(T, Depth - 1);
                return;
            case 3:
                T.push_back("(");
                AddCondition(T, Depth - 1);
                T.push_back(")");
                return;
            case 4:
                AddValue(T, Depth - 1);
                // The list has a fixed length, so an empty string holds the place of a missing
                // NOT. The next line removes it, as Join would otherwise write two spaces and
                // Break could spend its change on an empty token.
                T.insert(T.end(), {"IS", Pick(2) ? "NOT" : "", "NULL"});
                if (T[T.size() - 2].empty()) T.erase(T.end() - 2);
                return;
            case 5:
                AddValue(T, Depth - 1);
                if (Pick(2)) T.push_back("NOT");
                T.insert(T.end(), {"LIKE", Pick(2) ? "'ab%'" : "'%b_'"});
                return;
            case 6:
                AddValue(T, Depth - 1);
                T.push_back("BETWEEN");
                AddValue(T, Depth - 1);
                // This AND separates the bounds of the range, but it is the same word that joins
                // two conditions, so the parser has to tell them apart.
                T.push_back("AND");
                AddValue(T, Depth - 1);
                return;
            case 7:
                AddValue(T, Depth - 1);
                T.insert(T.end(), {"IN", "("});
                AddValue(T, Depth - 1);
                T.push_back(",");
                AddValue(T, Depth - 1);
                T.push_back(")");
                return;
            case 8:
                AddCondition(T, Depth - 1);
                T.insert(T.end(), {"IS", Pick(2) ? "TRUE" : "UNKNOWN"});
                return;
            case 9: {
                static const char* const Comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
                AddValue(T, Depth - 1);
                T.push_back(Comparisons[Pick(std::size(Comparisons))]);
                AddValue(T, Depth - 1);
                return;
            }
            // Draw 10 leaves a bare value where a condition is expected, without any comparison.
            default:
                AddValue(T, Depth - 1);
        }
    }

    std::mt19937 Random;
};

std::string Join(const std::vector<std::string>& Tokens) {
    std::string Text;
    for (const std::string& Token : Tokens) {
        // The space keeps neighbours such as "1" and "." from running together into another token.
        if (!Text.empty()) Text += ' ';
        Text += Token;
    }
    return Text;
}

// The tree (or the error) and the token position the parse stopped at.
std::string Outcome(const std::string& Text, bool Condition, int& Parsed) {
    std::string Record;
    try {
        TVDBSQLExpression Expression;
        TVDBLexer Lexer(Text, nullptr);
        // This way out skips the count in Parsed, just as an error does.
        if (!Lexer.NextCommand()) return "no command";
        if (Condition) {
            Expression.ParseBooleanExpression(Lexer);
        } else {
            Expression.ParseValueExpression(Lexer);
        }
        // The position tells a full parse from one that stopped early: "16" and "16 + - a" both
        // give the tree 16.
        Record = DumpTree(Expression.GetRoot()) + " @" + std::to_string(Lexer.GetPosition());
        ++Parsed;
    } catch (const EVDBException& E) {
        // Only engine errors become a record; another exception leaves the function and fails the
        // test.
        Record = ErrorOutcome(E);
    }
    return Record;
}


TEST(ExprParserRandom, TreesAndErrorsOfRandomTextsStayAsTheyWere) {
    TTextMaker Maker(20261213);
    uint64_t Digest = kOutcomeDigestStart;
    int Parsed = 0, Texts = 0;
    // Each round draws in a fixed order: depth, tokens, nesting if due, whether to break, then the
    // break itself.
    for (int Round = 0; Round < 12000; ++Round) {
        const bool Condition = Round % 2 == 0;
        const int Depth = static_cast<int>(Maker.Pick(5));
        std::vector<std::string> Tokens = Condition ? Maker.Condition(Depth) : Maker.Value(Depth);
        // True for rounds 7, 57, 107 and so on, 240 in all. These are odd, so the deeply nested
        // texts are all values, wrapped in 60 to 219 pairs of parentheses.
        if (Round % 50 == 7) {
            // Nested near and past the parser's depth limit.
            const size_t Nesting = 60 + Maker.Pick(160);
            Tokens.insert(Tokens.begin(), Nesting, "(");
            Tokens.insert(Tokens.end(), Nesting, ")");
        }
        // Runs after the wrapping, so a break can also unbalance the added parentheses. About one
        // text in three is broken, once each.
        if (Maker.Pick(3) == 0) Maker.Break(Tokens);
        const std::string Text = Join(Tokens);
        Digest = FoldOutcome(Digest, Outcome(Text, Condition, Parsed));
        ++Texts;
    }
    // Both trees and errors are among them.
    EXPECT_GT(Parsed, Texts / 2);
    // With 12000 texts, Parsed must lie above 6000 and below 10800, so a digest made almost wholly
    // of errors or of trees cannot pass.
    EXPECT_LT(Parsed, Texts - Texts / 10);
    // Runs of "*" and of OR are one node over all their operands; each "/"
    // and each "*" after one counts a level of nesting. MaxDepth levels of
    // parentheses are taken, so the nested texts fall on both sides.
    EXPECT_EQ(Digest, 8332998578849052877u) << "parsed " << Parsed << " of " << Texts;
}

}  // namespace expr_parser_random
