// ReadPlainFieldReference against the expression parser on random token
// texts: whenever it takes a text, the parser reads the same field
// reference and stops at the same token; whenever it declines, the cursor
// has not moved.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "db/expr/expr_node_field.h"
#include "db/expr/sql_expression.h"

namespace plain_field_reference {

const char* const kWords[] = {"a",    "t",   "Name", "[b c]", "`d`",  "`+x`",  "`FROM`", "FROM",
                              "AS",   "AND", "IS",   "NULL",  "DATE", "COUNT", "UPPER",  "x1",
                              ".",    ".",   ",",    "(",     ")",    "*",     "+",      "-",
                              "/",    "||",  "|",    "=",     "<>",   "5",     "1.5",    "'q'",
                              "TRUE", "IN",  "LIKE", "CAST",  "CASE", "-x",    "+7",     "*a"};

std::string RandomText(std::mt19937& Random) {
    std::string Text;
    const int Count = 1 + static_cast<int>(Random() % 6);
    for (int I = 0; I < Count; ++I) {
        if (I > 0 && Random() % 3 != 0) Text += ' ';
        Text += kWords[Random() % std::size(kWords)];
    }
    return Text;
}

struct TOutcome {
    bool Read = false;
    std::string Table, Field;
    int32_t Position = 0;
};

TEST(PlainFieldReference, ReadsWhatTheParserReadsAsOneFieldReference) {
    std::mt19937 Random(23);
    int Taken = 0, Declined = 0;
    for (int Round = 0; Round < 20000; ++Round) {
        const std::string Text = RandomText(Random);
        std::unique_ptr<TVDBLexer> Fast;
        try {
            Fast = std::make_unique<TVDBLexer>(Text, nullptr);
        } catch (const std::exception&) {
            continue;  // unbalanced parentheses and the like: no tokens to read
        }
        if (!Fast->NextCommand()) continue;
        TOutcome New;
        New.Read = ReadPlainFieldReference(*Fast, New.Table, New.Field);
        New.Position = Fast->GetPosition();
        if (!New.Read) {
            ++Declined;
            EXPECT_EQ(New.Position, 0) << Text;
            continue;
        }
        ++Taken;
        TVDBLexer Full(Text, nullptr);
        Full.NextCommand();
        TVDBSQLExpression Expression;
        ASSERT_NO_THROW(Expression.ParseValueExpression(Full)) << Text;
        const auto* Field = dynamic_cast<const TVDBExprNodeField*>(Expression.GetRoot());
        ASSERT_NE(Field, nullptr) << Text;
        EXPECT_EQ(Field->TableName, New.Table) << Text;
        EXPECT_EQ(Field->FieldName, New.Field) << Text;
        EXPECT_EQ(Full.GetPosition(), New.Position) << Text;
    }
    // Both ways are exercised, not only one.
    EXPECT_GT(Taken, 2000);
    EXPECT_GT(Declined, 2000);
}

// The texts a select list mostly holds are taken, and what only begins
// like a field reference is left to the parser.
TEST(PlainFieldReference, TakesNamesAndLeavesCallsAndOperators) {
    struct TCase {
        const char* Text;
        bool Read;
        const char* Table;
        const char* Field;
        int32_t Position;
    };
    const TCase Cases[] = {
        {"ID, Grp", true, "", "ID", 1},    {"item.ID FROM item", true, "item", "ID", 3},
        {"t.* FROM t", true, "t", "*", 3}, {"[a b] AS c", true, "", "a b", 1},
        {"a", true, "", "a", 1},           {"t.a", true, "t", "a", 3},
        {"a.b.c", true, "a", "b", 3},      {"t.", false, "", "", 0},
        {"a(1)", false, "", "", 0},        {"t.a (1)", false, "", "", 0},
        {"a + 1", false, "", "", 0},       {"a||b", false, "", "", 0},
        {"a * 2", false, "", "", 0},       {"a = 2", false, "", "", 0},
        {"FROM t", false, "", "", 0},      {"-a", false, "", "", 0},
        {"5", false, "", "", 0},           {"'a'", false, "", "", 0},
    };
    for (const TCase& Case : Cases) {
        TVDBLexer Lexer(Case.Text, nullptr);
        Lexer.NextCommand();
        std::string Table = "unset", Field = "unset";
        EXPECT_EQ(ReadPlainFieldReference(Lexer, Table, Field), Case.Read) << Case.Text;
        EXPECT_EQ(Lexer.GetPosition(), Case.Position) << Case.Text;
        if (Case.Read) {
            EXPECT_EQ(Table, Case.Table) << Case.Text;
            EXPECT_EQ(Field, Case.Field) << Case.Text;
        }
    }
}

}  // namespace plain_field_reference
