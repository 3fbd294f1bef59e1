// The expression object's entry points, its AND surgery and the services
// the storage engine reaches it through.
#include "db/sql/expr/sql_expression.h"

#include <gtest/gtest.h>

#include "db/foundation/errors/error_code_of_test_util.h"
#include "db/sql/expr/expr_test_util.h"
#include "db/storage/table/scan_search_condition.h"

// Exercises the expression object through its public methods: texts are parsed, trees are compared
// in DumpTree's text form, and failures are matched by their native error number. Later tests
// merge trees, move nodes out to scan conditions and back, and evaluate comparisons over a
// hand-made record. The installed expression services are shared state, so the test that sets them
// puts nil back at its end.
TEST(SQLExpression, FilterTexts) {
    TVDBSQLExpression Expression;
    EXPECT_EQ(NativeErrorOf([&] { Expression.ParseForFilter(nullptr, "   ", false, false); }),
              30119);
    Expression.ParseForFilter(nullptr, "Name = 'x' garbage", false, false);
    EXPECT_EQ(DumpTree(Expression.GetRoot()), "=n(Name,'x')");
    Expression.ParseForFilter(nullptr, "a = 1; b = 2", false, false);
    EXPECT_EQ(DumpTree(Expression.GetRoot()), "=(a,1)");
    // A subquery would need the lexer after it is gone: refused while parsing.
    EXPECT_EQ(NativeErrorOf([&] {
                  Expression.ParseForFilter(nullptr, "a IN (SELECT b FROM t)", false, false);
              }),
              30607);
    // The tree of the filter before is gone as well, since the root is cleared before parsing can
    // fail.
    EXPECT_EQ(Expression.GetRoot(), nullptr);
    EXPECT_EQ(NativeErrorOf([&] { Expression.ParseForFilter(nullptr, "= 1", false, false); }),
              30066);
}

TEST(SQLExpression, IsExpression) {
    for (const char* Text : {"1 + 2", "NOW", "Name", "1 2"}) {
        // A fresh object for each text, so a root that is not nil can only come from this parse.
        TVDBSQLExpression Expression;
        EXPECT_TRUE(Expression.IsExpression(Text)) << Text;
        EXPECT_NE(Expression.GetRoot(), nullptr) << Text;
    }
    // The texts fail for different reasons, among them a second token after the expression, an
    // unclosed parenthesis, a second command, a refused subquery and an unterminated string.
    for (const char* Text : {"1 2 3", "(1", "a; b", "", "(SELECT 1)", "'abc"}) {
        TVDBSQLExpression Expression;
        EXPECT_FALSE(Expression.IsExpression(Text)) << Text;
    }
}

TEST(SQLExpression, DefaultValueExpressions) {
    auto Text = [](const char* S) {
        auto V = std::make_unique<TVDBVariant>();
        V->SetAsString(S);
        return V;
    };
    EXPECT_TRUE(IsDefaultValueExpressionText(*Text("NOW")));
    EXPECT_TRUE(IsDefaultValueExpressionText(*Text("CURRENT_DATE")));
    // 12 evaluates to its own text, while abc and UPPER(Name) refer to fields, so these are plain
    // default texts.
    for (const char* S : {"12", "abc", "UPPER(Name)", ""}) {
        EXPECT_FALSE(IsDefaultValueExpressionText(*Text(S))) << S;
    }
    TVDBVariant Null(btString);
    EXPECT_FALSE(IsDefaultValueExpressionText(Null));
}

TEST(SQLExpression, ServicesInstallForTheStorageEngine) {
    // Starting from nil makes the failure of CreateExpression independent of what was installed
    // before.
    InstallExpressionServices(nullptr);
    EXPECT_EQ(NativeErrorOf([] { CreateExpression(); }), 30600);
    InstallSQLExpressionServices();
    std::unique_ptr<TVDBExpression> Expression = CreateExpression();
    ASSERT_NE(Expression, nullptr);
    EXPECT_TRUE(Expression->IsEmpty());
    EXPECT_EQ(Expression->GetValue(true), nullptr);
    // GetValue can answer nil for an empty expression, but a boolean has no such answer, so this
    // call raises.
    EXPECT_EQ(NativeErrorOf([&] { Expression->GetBooleanValue(); }), 30110);
    EXPECT_TRUE(Expression->IsExpression("1 + 1"));
    TVDBVariant Now;
    Now.SetAsString("NOW");
    EXPECT_TRUE(IsDefaultValueExpression(Now));
    InstallExpressionServices(nullptr);
}

TEST(SQLExpression, NullConditionCountsAsFalse) {
    auto Expression = ParseCondition("NULL = 1 OR NULL");
    EXPECT_FALSE(Expression->GetBooleanValue());
    EXPECT_TRUE(ParseCondition("1 = 1 AND 2 > 1")->GetBooleanValue());
}

TEST(SQLExpression, MergeAndFlatten) {
    auto A = ParseCondition("a = 1 AND b = 2");
    auto B = ParseCondition("c = 3 AND (d = 4 AND e = 5)");
    A->MergeAnd(*B);
    EXPECT_EQ(B->GetRoot(), nullptr);
    EXPECT_EQ(DumpTree(A->GetRoot()), "AND(=(a,1),=(b,2),=(c,3),=(d,4),=(e,5))");
    TVDBSQLExpression Empty;
    auto C = ParseCondition("x = 1");
    // Merging into an empty expression takes the tree over as it is; the AND appears only with the
    // second merge, when there are two operands to hold.
    Empty.MergeAnd(*C);
    EXPECT_EQ(DumpTree(Empty.GetRoot()), "=(x,1)");
    auto D = ParseCondition("y = 2");
    Empty.MergeAnd(*D);
    EXPECT_EQ(DumpTree(Empty.GetRoot()), "AND(=(x,1),=(y,2))");
}

// Nodes a scan takes over leave the tree and come back after it, also when
// the scan fails in between.
TEST(SQLExpression, DetachAndReattachScanNodes) {
    auto Expression = ParseCondition("a = 1 AND b = 2 AND c = 3");
    // Child 1 is b = 2. The pointer stays usable throughout, because detaching releases the node
    // without freeing it.
    TVDBExprNode* Taken = Expression->GetRoot()->Child(1);
    TVDBScanSearchConditionArray Conditions;
    Conditions.AddForExpression(Expression.get());
    TVDBScanSearchCondition Condition;
    Condition.IndexID = 7;
    Condition.SourceExpressions.push_back(Expression.get());
    Condition.SourceNodes.push_back(Taken);
    Conditions.Add(Condition);
    // AddForExpression fills position 0, so the condition added after it is number 1; -1 means
    // there is no second one.
    Conditions.ProcessExpressions(1, -1);
    EXPECT_EQ(DumpTree(Expression->GetRoot()), "AND(=(a,1),=(c,3))");
    Conditions.AttachToExpressions(1, -1);
    // A node given back twice is not added again.
    Expression->AddConditionNode(Taken);
    // The node returns at the end of the list, not to its old place, which leaves the meaning of
    // the AND unchanged.
    EXPECT_EQ(DumpTree(Expression->GetRoot()), "AND(=(a,1),=(c,3),=(b,2))");

    auto Single = ParseCondition("a = 1");
    TVDBScanSearchCondition Whole;
    Whole.IndexID = 7;
    Whole.SourceExpressions.push_back(Single.get());
    Whole.SourceNodes.push_back(Single->GetRoot());
    TVDBScanSearchConditionArray Array;
    Array.AddForExpression(Single.get());
    Array.Add(Whole);
    // Both numbers name the same condition, so its node must be detached once and given back once.
    // As it is the root itself, the expression is empty in between.
    Array.ProcessExpressions(1, 1);
    EXPECT_TRUE(Single->IsEmpty());
    Array.AttachToExpressions(1, 1);
    EXPECT_EQ(DumpTree(Single->GetRoot()), "=(a,1)");
}

// A field reads its record's bytes in place and is Null by its null bit.
TEST(SQLExpression, FieldReadsRecordBuffer) {
    auto Expression = ParseCondition("Nr > 5 AND Nr < 10");
    auto* And = Expression->GetRoot();
    // Nr appears as two separate nodes, one in each comparison, and each has to be bound.
    for (size_t I = 0; I < 2; ++I) {
        auto* Field = dynamic_cast<TVDBExprNodeField*>(And->Child(I)->Child(0));
        ASSERT_NE(Field, nullptr);
        Field->BindToRecordField(0, 1, adtInteger, 4);
    }
    // Byte 0 holds the null bit and bytes 1 to 4 the integer, low byte first: 7, which lies
    // between 5 and 10.
    uint8_t Record[5] = {0, 7, 0, 0, 0};
    Expression->AssignRecordBuffer(Record, 0);
    EXPECT_TRUE(Expression->GetBooleanValue());
    // The buffer is changed without being assigned again: the next evaluation must read 12, which
    // fails Nr < 10.
    Record[1] = 12;
    EXPECT_FALSE(Expression->GetBooleanValue());
    Record[1] = 7;
    Record[0] = 1;  // null bit of field 0
    EXPECT_FALSE(Expression->GetBooleanValue());
    auto* Field = dynamic_cast<TVDBExprNodeField*>(And->Child(0)->Child(0));
    EXPECT_TRUE(Field->GetDataValue().IsNull());
    Record[0] = 0;
    // With the null bit cleared the value must be borrowed, that is, refer to the record's bytes
    // and not to a copy.
    EXPECT_FALSE(Field->GetDataValue().GetIsBorrowed() == false);
    EXPECT_EQ(NativeErrorOf([] {
                  TVDBExprNodeField Unbound(nullptr, "", "x");
                  Unbound.GetDataValue();
              }),
              30196);
}
