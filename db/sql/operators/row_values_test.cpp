// Values compared where they lie in record buffers give what their
// variants give, also against a computed value, which has no record bytes;
// fields bound once answer on every row as the links read afresh do.
#include "db/sql/operators/row_values.h"

#include <gtest/gtest.h>

#include "db/foundation/values/value_conversion.h"
#include "db/sql/operators/ao_table_expr.h"
#include "db/sql/testing/relational_test_bed.h"

namespace {

class RowValuesTest : public TRelationalTestBed {};

TEST_P(RowValuesTest, StoredAndComputedValuesCompareAsTheirVariantsDo) {
    CreateRows("t", {"K"}, {{2}, {{}}, {5}, {2}, {-1}});
    const int Count = 5;
    // Before it is filled, a table expression reads its computed field
    // through the expression and its plain field from the table's record.
    TVDBAOTableExpr Root(TableOperator("t"));
    TVDBSelectList Select = List(Field("K"), Expression("K * 1", "C"));
    Root.ApplySelectList(Select, false);
    ASSERT_TRUE(Root.OpenTables());
    ASSERT_TRUE(Root.LockTables());
    Root.Left->Open(false, nullptr, nullptr);
    const int32_t Stored = Root.VisibleFields.at(0), Computed = Root.VisibleFields.at(1);
    auto GoTo = [&](int Row) {
        Root.Left->First();
        for (int I = 0; I < Row; ++I) Root.Left->Next();
    };
    TVDBRawValue Raw;
    GoTo(0);
    EXPECT_TRUE(Root.PeekFieldValue(Stored, Raw));
    EXPECT_FALSE(Root.PeekFieldValue(Computed, Raw));
    TVDBCompareOptions RawResult;
    RawResult.RawResult = true;
    TVDBVariant Before, After, Other, ScratchA, ScratchB;
    TVDBKeptValue Kept;
    // Bound on the first row; the rows move under them below.
    TVDBRowField BoundStored, BoundComputed;
    BoundStored.Bind(Root, Stored);
    BoundComputed.Bind(Root, Computed);
    auto Bound = [&](int32_t No) -> const TVDBRowField& {
        return No == Stored ? BoundStored : BoundComputed;
    };
    int Checked = 0;
    for (int From = 0; From < Count; ++From) {
        for (int To = 0; To < Count; ++To) {
            for (const int32_t KeptField : {Stored, Computed}) {
                for (const int32_t Field : {Stored, Computed}) {
                    GoTo(From);
                    Kept.Keep(Bound(KeptField));
                    Before.Clear(0);
                    Root.GetFieldValue(Before, KeptField, true);
                    GoTo(To);
                    After.Clear(0);
                    Root.GetFieldValue(After, Field, true);
                    const int Wanted = After.Compare(Before, RawResult);
                    EXPECT_EQ(Kept.CompareCurrent(Bound(Field)), Wanted)
                        << From << " " << To << " " << KeptField << " " << Field;
                    Other.Clear(0);
                    Root.GetFieldValue(Other, KeptField, true);
                    EXPECT_EQ(CompareRowFields(Bound(Field), Bound(KeptField), ScratchA, ScratchB),
                              After.Compare(Other, RawResult));
                    TVDBRawValue Fresh, Resolved;
                    const bool Peeked = Root.PeekFieldValue(Field, Fresh);
                    ASSERT_EQ(Bound(Field).Peek(Resolved), Peeked);
                    if (Peeked) {
                        EXPECT_EQ(Resolved.Data, Fresh.Data);
                        EXPECT_EQ(Resolved.Size, Fresh.Size);
                        EXPECT_EQ(Resolved.BaseType, Fresh.BaseType);
                    }
                    ++Checked;
                }
            }
        }
    }
    EXPECT_EQ(Checked, Count * Count * 4);
    Root.UnlockTables();
}

INSTANTIATE_TEST_SUITE_P(Databases, RowValuesTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
