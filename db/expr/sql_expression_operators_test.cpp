// Expressions over relational operators: conditions pushed down to the
// lowest operator that can evaluate them, join conditions recognised and
// taken out as join fields, and field references bound to an operator row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/expr/operator_interface.h"
#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "platform/codepage/codepage.h"

namespace {

// An operator with named integer fields of one table, optional inputs, and
// the conditions merged into it shown as trees.
class TFakeAO : public TVDBAO {
public:
    TFakeAO(std::string Table, std::vector<std::string> Names)
        : Table(std::move(Table)), Names(std::move(Names)) {}

    // Searches this operator and, one level down, its two inputs, and returns the number of
    // matches. The number tells where a match came from: own fields count from 0, the left input's
    // from 100, the right's from 200. In TJoinTree, an unqualified Z asked of the join gives 101
    // and 201 and a count of 2, which is how an ambiguous name shows itself.
    int32_t FindField(const std::string& FieldName, const std::string& TableName, bool, bool,
                      std::vector<int32_t>* Result, bool) override {
        int32_t Count = 0;
        const auto Match = [&](const TFakeAO& AO, int32_t Base) {
            for (size_t I = 0; I < AO.Names.size(); ++I) {
                if (Cp1252UpperCase(AO.Names[I]) != Cp1252UpperCase(FieldName)) continue;
                // An empty table name matches a field of any table; the join's own empty table
                // name does no harm because it has no fields of its own.
                if (!TableName.empty() && Cp1252UpperCase(TableName) != Cp1252UpperCase(AO.Table))
                    continue;
                ++Count;
                // With a null Result the matches are merely counted; otherwise numbers are
                // appended and earlier entries stay.
                if (Result) Result->push_back(Base + static_cast<int32_t>(I));
            }
        };
        Match(*this, 0);
        // A join shows its inputs' fields after each other.
        if (Left) Match(*Left, 100);
        if (Right) Match(*Right, 200);
        return Count;
    }
    void GetFieldValue(TVDBVariant& Value, int32_t FieldNo, bool) override {
        // The value is made from the field number, so a test can tell which field was read: field
        // 0 gives 0, field 1 gives 10.
        Value.SetAsInteger(FieldNo * 10);
    }
    std::string GetFieldName(int32_t FieldNo) const override {
        // Covers own fields alone; a number from an input, such as 101, makes at() throw.
        return Names.at(static_cast<size_t>(FieldNo));
    }
    uint8_t GetFieldAdvancedType(int32_t) const override { return adtInteger; }
    int32_t GetFieldDataSize(int32_t) const override { return 4; }
    TVDBAO* GetLeftInput() const override { return Left; }
    TVDBAO* GetRightInput() const override { return Right; }
    bool IsOuterJoin() const override { return OuterJoin; }
    // Takes ownership, keeps the dumped text and lets the tree go on return. Each call adds one
    // entry, so the length of Received also tells how many merges there were.
    void MergeCondition(std::unique_ptr<TVDBSQLExpression> Condition) override {
        Received.push_back(DumpTree(Condition->GetRoot()));
    }

    std::string Table;
    std::vector<std::string> Names;
    TFakeAO* Left = nullptr;
    TFakeAO* Right = nullptr;
    bool OuterJoin = false;
    std::vector<std::string> Received;
};

// An inner join over A and B, which share the names Z and ID. Join holds plain pointers to its
// sibling members, so a copy of the tree would still point into the original.
struct TJoinTree {
    TFakeAO A{"A", {"X", "Z", "ID"}};
    TFakeAO B{"B", {"Y", "Z", "ID", "ACTIVE"}};
    TFakeAO Join{"", {}};
    TJoinTree() {
        Join.Left = &A;
        Join.Right = &B;
    }
};

}  // namespace

TEST(SQLExpressionOperators, ConditionsLandOnTheLowestOperatorThatCanEvaluateThem) {
    TJoinTree Tree;
    auto Where = ParseCondition("A.X = 1 AND B.Y = 2 AND A.Z = B.Z");
    Where->PushDownConditions(&Tree.Join, nullptr, nullptr, true, 0);
    EXPECT_EQ(Tree.A.Received, std::vector<std::string>{"=(A.X,1)"});
    EXPECT_EQ(Tree.B.Received, std::vector<std::string>{"=(B.Y,2)"});
    // This term needs a field from each input, so the join is the lowest place for it. A lone term
    // arrives bare, without an AND around it.
    EXPECT_EQ(Tree.Join.Received, std::vector<std::string>{"=(A.Z,B.Z)"});
    EXPECT_TRUE(Where->IsEmpty());

    // A single boolean field is a whole condition too, and never dropped.
    TJoinTree Single;
    auto Active = ParseCondition("B.Active");
    Active->PushDownConditions(&Single.Join, nullptr, nullptr, true, 0);
    // The dump keeps the spelling of the text, while the lookup matched ACTIVE regardless of case.
    EXPECT_EQ(Single.B.Received, std::vector<std::string>{"B.Active"});
    EXPECT_EQ(Active->GetRoot(), nullptr);

    // Two conditions for one operator arrive under one AND; what no
    // operator knows stays.
    TJoinTree Kept;
    auto Mixed = ParseCondition("A.X = 1 AND C.W = 3 AND A.Z > 2");
    Mixed->PushDownConditions(&Kept.Join, nullptr, nullptr, true, 0);
    EXPECT_EQ(Kept.A.Received, std::vector<std::string>{"AND(=(A.X,1),>(A.Z,2))"});
    // The remaining AND keeps its node even with one operand left, unlike the single-term case
    // above, where the root becomes null.
    EXPECT_EQ(DumpTree(Mixed->GetRoot()), "AND(=(C.W,3))");
    EXPECT_FALSE(Mixed->IsEmpty());
}

// A long condition is shared out term by term: each operator receives its
// terms in the order they were written, and what none takes stays in order.
TEST(SQLExpressionOperators, ALongConditionIsSharedOutInWrittenOrder) {
    TJoinTree Tree;
    std::string Text, ToA = "AND(", ToB = "AND(", Left = "AND(";
    for (int I = 0; I < 300; ++I) {
        const std::string N = std::to_string(I);
        Text += (I ? " AND " : "") + std::string(I % 3 == 0 ? "A.X = " : I % 3 == 1 ? "B.Y = " : "C.W = ") + N;
        std::string& List = I % 3 == 0 ? ToA : I % 3 == 1 ? ToB : Left;
        // "AND(" is four characters long, so a longer list already holds a term and needs a comma
        // first.
        List += (List.size() > 4 ? "," : "") + std::string(I % 3 == 0 ? "=(A.X," : I % 3 == 1 ? "=(B.Y," : "=(C.W,") + N + ")";
    }
    auto Where = ParseCondition(Text);
    Where->PushDownConditions(&Tree.Join, nullptr, nullptr, true, 0);
    EXPECT_EQ(Tree.A.Received, std::vector<std::string>{ToA + ")"});
    EXPECT_EQ(Tree.B.Received, std::vector<std::string>{ToB + ")"});
    EXPECT_TRUE(Tree.Join.Received.empty());
    EXPECT_EQ(DumpTree(Where->GetRoot()), Left + ")");

    // Join pairs among other terms come out in order, the rest stays.
    std::string On, Rest = "AND(";
    for (int I = 0; I < 200; ++I) {
        // Even numbers repeat the same join pair and odd ones give a plain condition on A, so
        // pairs and leftovers alternate through the whole AND.
        On += (I ? " AND " : "") + std::string(I % 2 ? "A.X = " + std::to_string(I) : "A.ID = B.ID");
        if (I % 2) Rest += (Rest.size() > 4 ? "," : "") + std::string("=(A.X,") + std::to_string(I) + ")";
    }
    auto Pairs = ParseCondition(On);
    std::vector<TVDBJoinField> Fields1, Fields2;
    // The 100 identical pairs are each counted and extracted; duplicates are not folded together.
    EXPECT_EQ(Pairs->ExtractJoinFields(&Tree.A, &Tree.B, Fields1, Fields2), 100);
    EXPECT_EQ(Fields1.size(), 100u);
    EXPECT_EQ(DumpTree(Pairs->GetRoot()), Rest + ")");
}

TEST(SQLExpressionOperators, AnOuterJoinKeepsConditionsAwayFromItsInputs) {
    TJoinTree Tree;
    // Filtering an input before an outer join can change the result: with B.Y = 2 applied first,
    // an A row whose partner was filtered out would come back with Nulls instead of being dropped.
    Tree.Join.OuterJoin = true;
    auto Where = ParseCondition("A.X = 1 AND B.Y = 2");
    Where->PushDownConditions(&Tree.Join, nullptr, nullptr, true, 0);
    EXPECT_TRUE(Tree.A.Received.empty());
    EXPECT_TRUE(Tree.B.Received.empty());
    // Both terms arrive in one merge at the join itself, under a single AND.
    EXPECT_EQ(Tree.Join.Received, std::vector<std::string>{"AND(=(A.X,1),=(B.Y,2))"});
}

TEST(SQLExpressionOperators, JoinConditionsBecomeJoinFieldsOfTheirOwnSide) {
    TJoinTree Tree;
    auto On = ParseCondition("A.ID = B.ID AND A.X = 1 AND B.Z = A.Z");
    std::vector<TVDBJoinField> Fields1, Fields2;
    // Fields1 belongs to the first operator and Fields2 to the second; entries with the same index
    // form one pair.
    EXPECT_EQ(On->ExtractJoinFields(&Tree.A, &Tree.B, Fields1, Fields2), 2);
    ASSERT_EQ(Fields1.size(), 2u);
    EXPECT_EQ(Fields1[0].TableName + "." + Fields1[0].FieldName, "A.ID");
    EXPECT_EQ(Fields2[0].TableName + "." + Fields2[0].FieldName, "B.ID");
    // Written the other way round, B.Z still goes with B's operator.
    EXPECT_EQ(Fields1[1].TableName + "." + Fields1[1].FieldName, "A.Z");
    EXPECT_EQ(Fields2[1].TableName + "." + Fields2[1].FieldName, "B.Z");
    EXPECT_EQ(DumpTree(On->GetRoot()), "AND(=(A.X,1))");

    auto Whole = ParseCondition("A.ID = B.ID");
    Fields1.clear();
    Fields2.clear();
    EXPECT_EQ(Whole->ExtractJoinFields(&Tree.A, &Tree.B, Fields1, Fields2), 1);
    // When the join pair is the whole condition, nothing is left and the root becomes null.
    EXPECT_EQ(Whole->GetRoot(), nullptr);
}

TEST(SQLExpressionOperators, JoinConditionDetection) {
    TJoinTree Tree;
    struct TCase {
        const char* Text;
        bool Join;
    };
    // A join condition is an equality between two bare fields, one from each operator. "X = Y"
    // passes without table names because X exists only in A and Y only in B; a function around a
    // field, a constant, or two fields of A fail.
    const TCase Cases[] = {
        {"A.ID = B.ID", true}, {"A.ID = A.X", false}, {"A.ID < B.ID", false},
        {"X = Y", true},       {"A.ID = 5", false},   {"UPPER(A.X) = B.Y", false},
    };
    for (const TCase& Case : Cases) {
        auto Condition = ParseCondition(Case.Text);
        EXPECT_EQ(Condition->GetRoot()->IsJoinCondition(&Tree.A, &Tree.B), Case.Join) << Case.Text;
    }
    // ID exists in both A and B, so without a table name it cannot be assigned to a side. The
    // error differs by operand: 10404 for the left one, 10405 for the right one below.
    EXPECT_EQ(NativeErrorOf([&] {
                  ParseCondition("ID = A.X")->GetRoot()->IsJoinCondition(&Tree.A, &Tree.B);
              }),
              10404);
    EXPECT_EQ(NativeErrorOf([&] {
                  ParseCondition("A.X = ID")->GetRoot()->IsJoinCondition(&Tree.A, &Tree.B);
              }),
              10405);
}

TEST(SQLExpressionOperators, FieldsBindToAnOperatorRow) {
    TFakeAO Operator("T", {"P", "Q"});
    auto Sum = ParseValueText("P + Q * 2");
    Sum->BindToOperators(&Operator, nullptr, nullptr);
    // P is field 0 and reads 0, Q is field 1 and reads 10, so the sum is 20.
    EXPECT_EQ(Sum->GetValue(true)->GetAsInteger(), 0 + 10 * 2);
    // The list is separated by semicolons, and case and blanks around names do not matter. It must
    // cover the fields used, so "P" alone fails for want of Q.
    EXPECT_TRUE(Sum->UsesOnlyFields("p; q"));
    EXPECT_FALSE(Sum->UsesOnlyFields("P"));
    auto Unknown = ParseValueText("R");
    // An unknown name parses without complaint; the error comes when the operator is asked for it.
    EXPECT_EQ(NativeErrorOf([&] { Unknown->BindToOperators(&Operator, nullptr, nullptr); }), 30197);
}
