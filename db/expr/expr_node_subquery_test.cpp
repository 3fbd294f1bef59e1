// Subquery nodes over a stand-in statement layer: where the parser hands
// over and takes back the tokens, how often a subquery runs, and the
// answers of IN, EXISTS, scalar and quantified tests for given results.
#include "db/expr/expr_node_subquery.h"

#include <gtest/gtest.h>

#include <optional>

#include "db/expr/expr_errors.h"
#include "db/expr/lexer.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"

namespace {

using TCell = std::optional<int32_t>;

// A statement layer that reads a SELECT up to its closing parenthesis and
// answers every run with the same rows of whole numbers.
class TFakeSubqueries : public TVDBSubqueryParser {
public:
    std::unique_ptr<TVDBSubqueryStatement> Parse(TVDBLexer& Lexer) override;

    // One cell per row. A cell without a value stands for Null, and an empty vector is a result
    // with no rows.
    std::vector<TCell> Rows;
    int32_t FieldCount = 1;
    // Read when a node is constructed, so it must be set before the text is parsed; changing it
    // later leaves nodes already built as they were.
    bool Correlated = false;
    int32_t Runs = 0;
    // Counts the parse in the node's constructor as well as each one made again to run the
    // subquery or answer a question about it.
    int32_t Parses = 0;
};

class TFakeStatement : public TVDBSubqueryStatement {
public:
    explicit TFakeStatement(TFakeSubqueries& Owner) : Owner(Owner) {}

    // The node asks this once in its constructor, with no operators, and takes a false answer to
    // mean that the subquery is correlated.
    bool ConditionsPlaced(TVDBAO*, TVDBCursor*) override { return !Owner.Correlated; }
    void GetFirstFieldType(TVDBAO*, TVDBCursor*, uint8_t& DataType, int32_t& DataSize) override {
        DataType = adtInteger;
        DataSize = 4;
    }
    void Run(TVDBAO*, TVDBCursor*, bool WithFirstColumn, TVDBSubqueryResult& Result) override {
        ++Owner.Runs;
        Result.FieldCount = Owner.FieldCount;
        for (const TCell& Cell : Owner.Rows) {
            // Without a cell the variant keeps its type but gets no value, so the row holds Null.
            auto Value = std::make_unique<TVDBVariant>(btInteger);
            if (Cell) Value->SetAsInteger(*Cell);
            // Counts each row but copies only the first into FirstRow. With FieldCount 2 a row of
            // 1 becomes the fields 1 and 1.
            if (Result.RowCount++ == 0) {
                for (int32_t I = 0; I < Owner.FieldCount; ++I) {
                    auto Copy = std::make_unique<TVDBVariant>();
                    Copy->Assign(*Value, true);
                    Result.FirstRow.push_back(std::move(Copy));
                }
            }
            // Moved last, since FirstRow is copied from the same value. The node asks for this
            // column only for IN and the quantified tests, not for scalar subqueries or EXISTS.
            if (WithFirstColumn) Result.FirstColumn.push_back(std::move(Value));
        }
    }

private:
    TFakeSubqueries& Owner;
};

std::unique_ptr<TVDBSubqueryStatement> TFakeSubqueries::Parse(TVDBLexer& Lexer) {
    ++Parses;
    TToken Token;
    int32_t Depth = 0;
    // Starts on SELECT, the opening parenthesis having been read already. In "SELECT a FROM t
    // WHERE (b = 1))" the inner pair takes Depth to 1 and back to 0; the last parenthesis finds 0
    // and ends the loop unread, because the expression parser must close it itself.
    while (Lexer.GetCurrentToken(Token)) {
        if (Token.TokenType == tktLeftParenthesis) ++Depth;
        if (Token.TokenType == tktRightParenthesis && Depth-- == 0) break;
        Lexer.GetNextToken(Token);
    }
    return std::make_unique<TFakeStatement>(*this);
}

class SubqueryNodeTest : public ::testing::Test {
protected:
    // Parses Text as a condition with the stand-in statements.
    TVDBSQLExpression& Parse(const std::string& Text) {
        // Replaces the lexer and then the expression, so a reference returned by an earlier call
        // must not be used after this.
        Lexer = std::make_unique<TVDBLexer>(Text, nullptr);
        Lexer->NextCommand();
        Expression = std::make_unique<TVDBSQLExpression>();
        Expression->Options.Subqueries = Fake;
        Expression->ParseBooleanExpression(*Lexer);
        return *Expression;
    }
    // The truth of Text: 1, 0 or -1 for Null.
    int Truth(const std::string& Text) {
        TVDBVariant* Value = Parse(Text).GetValue(true);
        return Value->IsNull() ? -1 : (Value->GetAsBoolean() ? 1 : 0);
    }

    std::shared_ptr<TFakeSubqueries> Fake = std::make_shared<TFakeSubqueries>();
    std::unique_ptr<TVDBLexer> Lexer;
    // Declared after Lexer and so destroyed before it: the subquery nodes inside keep a plain
    // pointer to that lexer.
    std::unique_ptr<TVDBSQLExpression> Expression;
};

TEST_F(SubqueryNodeTest, TheConditionGoesOnAfterTheSubquery) {
    Fake->Rows = {1};
    TVDBSQLExpression& E = Parse("EXISTS (SELECT a FROM t WHERE (b = 1)) AND 2 IN (SELECT 2)");
    ASSERT_NE(E.GetRoot(), nullptr);
    EXPECT_EQ(E.GetRoot()->Kind, opAnd);
    EXPECT_EQ(E.GetRoot()->ChildCount(), 2u);
    TToken After;
    // No token is left, so the closing parenthesis of the second subquery was consumed too.
    EXPECT_FALSE(Lexer->GetCurrentToken(After));
}

TEST_F(SubqueryNodeTest, AnUncorrelatedSubqueryRunsOnceAndACorrelatedOneEachTime) {
    Fake->Rows = {1, 3};
    TVDBSQLExpression& Once = Parse("3 IN (SELECT a FROM t)");
    // Where it can be worked out needs no second look at its statement.
    EXPECT_TRUE(Once.GetRoot()->Child(1)->CanBeEvaluated(nullptr, nullptr, nullptr, 0));
    // Checked before the first evaluation, which parses the statement once more in order to run
    // it.
    EXPECT_EQ(Fake->Parses, 1);
    for (int I = 0; I < 4; ++I) EXPECT_TRUE(Once.GetBooleanValue());
    EXPECT_EQ(Fake->Runs, 1);
    Fake->Runs = 0;
    // Must come before the next Parse, whose new node reads it.
    Fake->Correlated = true;
    TVDBSQLExpression& Each = Parse("3 IN (SELECT a FROM t)");
    for (int I = 0; I < 4; ++I) EXPECT_TRUE(Each.GetBooleanValue());
    // A correlated node passes over its kept result, so each of the four evaluations runs the
    // statement.
    EXPECT_EQ(Fake->Runs, 4);
}

struct TQuantifiedCase {
    const char* Condition;
    std::vector<TCell> Rows;
    int Truth;
};

TEST_F(SubqueryNodeTest, QuantifiedComparisonsIn) {
    // Over {1, 7}, 5 > ALL stops at 7 with false; over no rows the loop is not entered and ALL
    // gives true, ANY false. By order alone 5 > Null and Null = Null would hold, so the Null cases
    // depend on the raw comparison rule.
    const TQuantifiedCase Cases[] = {
        {"5 > ALL (SELECT a FROM t)", {}, 1},
        {"5 = ALL (SELECT a FROM t)", {}, 1},
        {"5 > ANY (SELECT a FROM t)", {}, 0},
        {"5 <> SOME (SELECT a FROM t)", {}, 0},
        {"5 > ALL (SELECT a FROM t)", {1, 2}, 1},
        {"5 > ALL (SELECT a FROM t)", {1, 7}, 0},
        {"5 > ANY (SELECT a FROM t)", {7, 1}, 1},
        {"5 < ANY (SELECT a FROM t)", {1, 2}, 0},
        {"5 >= ALL (SELECT a FROM t)", {5}, 1},
        {"5 <= ALL (SELECT a FROM t)", {5, 6}, 1},
        {"5 <> ALL (SELECT a FROM t)", {1, 2}, 1},
        {"5 <> ALL (SELECT a FROM t)", {5, 1}, 0},
        {"5 = ANY (SELECT a FROM t)", {1, 5}, 1},
        // As in the plain comparison, a Null on either side never
        // satisfies it; the answer is never Null.
        {"5 > ALL (SELECT a FROM t)", {std::nullopt}, 0},
        {"5 < ANY (SELECT a FROM t)", {std::nullopt}, 0},
        {"NULL = ANY (SELECT a FROM t)", {std::nullopt, 1}, 0},
        {"NULL < ALL (SELECT a FROM t)", {1, 2}, 0},
        {"NULL < ALL (SELECT a FROM t)", {}, 1},
        {"EXISTS (SELECT a FROM t)", {}, 0},
        {"EXISTS (SELECT a FROM t)", {std::nullopt}, 1},
        {"NOT EXISTS (SELECT a FROM t)", {}, 1},
        {"3 IN (SELECT a FROM t)", {}, 0},
        {"3 NOT IN (SELECT a FROM t)", {1, 2}, 1},
        {"3 NOT IN (SELECT a FROM t)", {2, 3}, 0},
        {"(SELECT a FROM t) = 4", {4}, 1},
    };
    for (const TQuantifiedCase& Case : Cases) {
        SCOPED_TRACE(Case.Condition);
        // Set before Truth, which builds a new node for each case, so no kept result carries over
        // from the case before.
        Fake->Rows = Case.Rows;
        EXPECT_EQ(Truth(Case.Condition), Case.Truth);
    }
}

TEST_F(SubqueryNodeTest, ResultsOfTheWrongShapeAreRefused) {
    Fake->Rows = {1, 2};
    // The text parses without complaint; the error comes from the check on the result once the
    // subquery has run.
    EXPECT_EQ(NativeErrorOf([&] { Truth("(SELECT a FROM t) = 1"); }),
              VDBError::SubqueryTooManyRows);
    Fake->Rows = {};
    EXPECT_EQ(NativeErrorOf([&] { Truth("(SELECT a FROM t) = 1"); }), VDBError::SubqueryNoRows);
    Fake->Rows = {1};
    // IN and ALL put no limit on the number of rows, so only the field count can refuse these two.
    Fake->FieldCount = 2;
    EXPECT_EQ(NativeErrorOf([&] { Truth("1 IN (SELECT a, b FROM t)"); }),
              VDBError::SubqueryFieldCount);
    EXPECT_EQ(NativeErrorOf([&] { Truth("1 > ALL (SELECT a, b FROM t)"); }),
              VDBError::SubqueryFieldCount);
}

TEST_F(SubqueryNodeTest, WithoutAStatementLayerASelectIsRefused) {
    // The parser then gets a null statement layer and throws on reaching SELECT, before a node is
    // made, so parsing alone is enough here.
    Fake.reset();
    EXPECT_EQ(NativeErrorOf([&] { Parse("1 IN (SELECT a FROM t)"); }),
              VDBError::ParseSubqueryNotAllowed);
}

}  // namespace
