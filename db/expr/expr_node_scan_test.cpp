// Index use of conditions: which comparisons and IS [NOT] NULL tests become
// key conditions for which index, with which scan kind and key, and how a
// condition on a two-column index is widened.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Table (NR INTEGER, A INTEGER, B INTEGER, NAME STRING(10)); indexes IX_NR
// (ID 1), IX_NRD descending (ID 2), IX_AB (ID 3), IX_NAME without case
// (ID 4), and a temporary IX_TMP on A for session 7 (ID 5).
class TScanConditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Table = new TTestTableData(&Database, "T");
        TVDBFieldDefs Fields;
        AddTestField(Fields, "NR", adtInteger);
        AddTestField(Fields, "A", adtInteger);
        AddTestField(Fields, "B", adtInteger);
        AddTestField(Fields, "NAME", adtString, 10);
        Table->SetFieldDefs(Fields);
        Cursor = std::make_unique<TTestCursor>(*Table, Session);
        AddIndex(1, {"NR"}, false);
        AddIndex(2, {"NR"}, true);
        AddIndex(3, {"A", "B"}, false);
        AddIndex(4, {"NAME"}, false).GetColumn(0).CaseInsensitive = true;
        TVDBIndexDef& Temporary = AddIndex(5, {"A"}, false);
        Temporary.Temporary = true;
        Temporary.OwnerSessionID = 7;
    }
    TVDBIndexDef& AddIndex(int32_t ID, const std::vector<std::string>& Columns, bool Descending) {
        TVDBIndexDef& Def = Indexes.Add();
        Def.Name = "IX" + std::to_string(ID);
        Def.ObjectID = ID;
        Def.SetColumns({Columns, std::vector<std::string>(Columns.size()),
                        std::vector<std::string>(Columns.size())});
        for (int32_t I = 0; I < Def.GetColumnCount(); ++I) Def.GetColumn(I).Descending = Descending;
        return Def;
    }
    std::unique_ptr<TVDBSQLExpression> Bound(const std::string& Text) {
        auto Expression = std::make_unique<TVDBSQLExpression>();
        Expression->ParseForFilter(Cursor.get(), Text, false, false);
        Expression->AssignCursor(Cursor.get(), nullptr, nullptr);
        return Expression;
    }
    // "ID:kind:key,key;..." for every condition, keys of NR, A, B in order.
    std::string Describe(TVDBScanSearchConditionArray& Array) {
        std::string Text;
        for (int32_t I = 0; I < Array.GetCount(); ++I) {
            TVDBScanSearchCondition& C = Array[I];
            if (!Text.empty()) Text += ";";
            Text += std::to_string(C.IndexID) + ":" + std::to_string(C.ScanKind) + ":";
            for (int32_t F = 0; F < 3; ++F) {
                const TVDBFieldDef& Def = Cursor->TableFieldDefs.GetFieldDef(F);
                const auto* Key = static_cast<const unsigned char*>(C.KeyBuffer);
                if (IsFieldNull(Key, F)) continue;
                Text += Def.Name + "=" + std::to_string(LoadInt32(Key + Def.BufferOffset)) + ",";
            }
            Text += std::to_string(C.KeyColumnCount);
        }
        return Text;
    }

    TTestDatabaseData Database;
    TTestTableData* Table = nullptr;  // owned by Database
    TTestSession Session;
    std::unique_ptr<TTestCursor> Cursor;
    TVDBIndexDefs Indexes;
};

TEST_F(TScanConditionTest, ComparisonsBecomeKeyConditionsSeenFromTheField) {
    struct TCase {
        const char* Text;
        const char* Conditions;
    };
    const TCase Cases[] = {
        {"NR = 5", "1:1:NR=5,1;2:1:NR=5,1"},
        {"NR > 5", "1:3:NR=5,1;2:2:NR=5,1"},
        {"NR <= 5", "1:4:NR=5,1;2:5:NR=5,1"},
        // The constant on the left: 5 < NR is NR > 5, not NR < 5.
        {"5 < NR", "1:3:NR=5,1;2:2:NR=5,1"},
        {"5 >= NR", "1:4:NR=5,1;2:5:NR=5,1"},
        {"5 = NR", "1:1:NR=5,1;2:1:NR=5,1"},
        {"NR <> 5", ""},
        {"NR + 0 = 5", ""},
        {"NR = 5 OR NR = 6", ""},
        {"NOT (NR = 5)", ""},
        {"NR = A", ""},
        {"A = 1 AND (B = 2 AND NR > 3)", "3:1:A=1,1;1:3:NR=3,1;2:2:NR=3,1"},
        {"NR IS NULL", "1:1:1;2:1:1"},
        {"NR IS NOT NULL", "1:3:1;2:2:1"},
        {"B = 2", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        auto Expression = Bound(Case.Text);
        TVDBScanSearchConditionArray Array;
        Expression->FindScanConditions(Indexes, Array, 0);
        EXPECT_EQ(Describe(Array), Case.Conditions);
    }
}

TEST_F(TScanConditionTest, TheMirroredConditionSelectsWhatTheComparisonSelects) {
    // Regression: with the field on the right the scan range ran the wrong
    // way, and the detached comparison was never checked again.
    TVDBVariant V;
    for (int32_t Nr : {3, 5, 8}) {
        V.SetAsInteger(Nr);
        Cursor->SetFieldValue(V, 0, nullptr, true);
        for (const char* Text : {"5 < NR", "5 > NR", "5 <= NR", "5 >= NR"}) {
            SCOPED_TRACE(std::string(Text) + " with NR " + std::to_string(Nr));
            auto Expression = Bound(Text);
            TVDBScanSearchConditionArray Array;
            Expression->FindScanConditions(Indexes, Array, 0);
            ASSERT_EQ(Array.GetCount(), 2);
            const uint8_t Kind = Array[0].ScanKind;  // ascending IX_NR
            const bool ScanTakes = Kind == ScanKindGreater          ? Nr > 5
                                   : Kind == ScanKindGreaterOrEqual ? Nr >= 5
                                   : Kind == ScanKindLess           ? Nr < 5
                                                                    : Nr <= 5;
            EXPECT_EQ(ScanTakes, Expression->GetBooleanValue());
        }
    }
}

TEST_F(TScanConditionTest, CaseFoldingTemporaryIndexesAndStringSizesDecideIndexUse) {
    struct TCase {
        const char* Text;
        int32_t Session;
        int32_t Conditions;
    };
    const TCase Cases[] = {
        {"UPPER(NAME) = 'SMITH'", 0, 1},
        {"UPPER(NAME) = 'Smith'", 0, 0},
        {"LOWER(NAME) = 'smith'", 0, 1},
        // A case-sensitive comparison cannot use a case-insensitive index.
        {"NAME = 'Smith'", 0, 0},
        {"UPPER(NAME) = 'ABCDEFGHIJK'", 0, 0},  // longer than the field
        {"A = 1", 7, 2},                        // IX_AB and the session's own IX_TMP
        {"A = 1", 8, 1},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        auto Expression = Bound(Case.Text);
        TVDBScanSearchConditionArray Array;
        Expression->FindScanConditions(Indexes, Array, Case.Session);
        EXPECT_EQ(Array.GetCount(), Case.Conditions);
    }
    // A comparison of only as many characters as the value has.
    auto Partial = Bound("NR = 5");
    Partial->GetRoot()->PartialCompare = 1;
    TVDBScanSearchConditionArray Array;
    Partial->FindScanConditions(Indexes, Array, 0);
    EXPECT_EQ(Array.GetCount(), 0);
}

TEST_F(TScanConditionTest, ASecondColumnExtendsOnlyAnEqualityWithAnEqualityOrIsNull) {
    const TVDBIndexDef& AB = *Indexes.GetIndexDefByObjectID(3);
    struct TCase {
        const char* Text;
        const char* Widened;
    };
    const TCase Cases[] = {
        {"B = 2 AND A = 1", "3:1:A=1,B=2,2"},
        {"A = 1 AND B > 2", "3:1:A=1,1"},
        {"A = 1 AND B IS NULL", "3:1:A=1,2"},
        {"A > 1 AND B = 2", "3:3:A=1,1"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        auto Expression = Bound(Case.Text);
        TVDBScanSearchConditionArray Array;
        Expression->FindScanConditions(Indexes, Array, 0);
        ASSERT_GE(Array.GetCount(), 1);
        TVDBScanSearchConditionArray Only;
        for (int32_t I = 0; I < Array.GetCount(); ++I) {
            if (Array[I].IndexID == 3) Only.Add(Array[I]);
        }
        ASSERT_EQ(Only.GetCount(), 1);
        while (Expression->ExtendScanCondition(Only[0], AB)) {
        }
        EXPECT_EQ(Describe(Only), Case.Widened);
    }
}

// Regression: a key range that selects more than the comparison (Null keys
// below a raw < or <=, a value the field's type rounds) must not stand in
// for the comparison, which the scan would then never check. A raw < or <=
// hands its node on only for a range that leaves the Nulls out.
TEST_F(TScanConditionTest, AKeyStandsInForAComparisonOnlyWhereItMeansTheSame) {
    struct TCase {
        const char* Text;
        int32_t Conditions;  // on IX_NR and IX_NRD
        bool NodeTaken;      // the index answers for the comparison alone
    };
    const auto AnswersAlone = [](const TVDBScanSearchCondition& C) {
        return C.Sources.size() == 1 && !C.SourcesNeedNullsOut;
    };
    const auto AnswersWithoutNulls = [](const TVDBScanSearchCondition& C) {
        return C.Sources.size() == 1 && C.SourcesNeedNullsOut;
    };
    const TCase Cases[] = {
        {"NR > 5", 2, true},    {"NR >= 5", 2, true},          {"NR = 5", 2, true},
        {"NR < 5", 2, false},   {"NR <= 5", 2, false},         {"5 > NR", 2, false},
        {"5 < NR", 2, true},    {"NR = 5.0", 2, true},         {"NR = 5.5", 0, false},
        {"NR < 4.5", 0, false}, {"NR = 3000000000", 0, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        auto Expression = Bound(Case.Text);
        TVDBScanSearchConditionArray Array;
        Expression->FindScanConditions(Indexes, Array, 0);
        ASSERT_EQ(Array.GetCount(), Case.Conditions);
        for (int32_t I = 0; I < Array.GetCount(); ++I) {
            EXPECT_EQ(AnswersAlone(Array[I]), Case.NodeTaken);
            EXPECT_EQ(AnswersWithoutNulls(Array[I]), !Case.NodeTaken);
        }
    }
    // Non-raw (a Locate or field search): Null sorts first in the
    // comparison as in the index, so the key answers alone.
    TVDBSQLExpression Search;
    TVDBVariant Five;
    Five.SetAsInteger(5);
    Search.CreateFieldComparison(Cursor.get(), "NR", opLess, Five);
    TVDBScanSearchConditionArray Array;
    Search.FindScanConditions(Indexes, Array, 0);
    ASSERT_EQ(Array.GetCount(), 2);
    EXPECT_TRUE(AnswersAlone(Array[0]));
}

// A node that holds only without Nulls stays in its expression while the
// scan runs, unless the search cleared the condition's flag.
TEST_F(TScanConditionTest, ANodeThatNeedsTheNullsOutStaysUnlessTheRangeLeavesThemOut) {
    for (const bool NullsOut : {false, true}) {
        SCOPED_TRACE(NullsOut);
        auto Expression = Bound("NR < 5 AND A = 1");
        TVDBScanSearchConditionArray Array;
        Array.AddForExpression(Expression.get());
        Expression->FindScanConditions(Indexes, Array, 0);
        ASSERT_GE(Array.GetCount(), 2);
        ASSERT_EQ(Array[1].IndexID, 1);
        ASSERT_TRUE(Array[1].SourcesNeedNullsOut);
        if (NullsOut) Array[1].SourcesNeedNullsOut = false;
        {
            TVDBScanNodesDetached Detached(Array, 1, -1);
            EXPECT_EQ(Expression->DetachedCount(), NullsOut ? 1u : 0u);
            EXPECT_EQ(Expression->GetRoot()->ChildCount(), NullsOut ? 1u : 2u);
        }
        EXPECT_EQ(Expression->DetachedCount(), 0u);
        EXPECT_EQ(Expression->GetRoot()->ChildCount(), 2u);
    }
}

// A comparison inside an AND that was never flattened stays in its tree
// while the scan runs and is not given back a second time.
TEST_F(TScanConditionTest, ANestedComparisonIsCheckedNotDetached) {
    auto Parsed = Bound("NR = 5 AND A = 1");
    auto Outer = std::make_unique<TVDBExprNodeBoolean>(opAnd);
    Outer->AddChild(Parsed->TakeRoot());
    TVDBSQLExpression Nested(std::move(Outer));
    TVDBScanSearchConditionArray Array;
    Array.AddForExpression(&Nested);
    Nested.FindScanConditions(Indexes, Array, 0);
    ASSERT_GE(Array.GetCount(), 2);
    {
        TVDBScanNodesDetached Detached(Array, 1, -1);
        EXPECT_EQ(Nested.DetachedCount(), 0u);
    }
    EXPECT_EQ(Nested.DetachedCount(), 0u);
    EXPECT_EQ(Nested.GetRoot()->ChildCount(), 1u);
    EXPECT_EQ(Nested.GetRoot()->Child(0)->ChildCount(), 2u);
}

TEST_F(TScanConditionTest, AWideLiteralAgainstAnAnsiFieldIsPreparedAsAnsi) {
    auto Expression = Bound("NAME = 'x'");
    auto* Compare = Expression->GetRoot();
    auto& Constant = Compare->Children[1]->Value;
    Constant.SetAsWideString(u"x");
    Compare->Prepare();
    EXPECT_EQ(Constant.GetDataType(), btString);
}

}  // namespace
