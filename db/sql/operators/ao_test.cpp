// The operator base over a table and a table expression: the table read in
// place, the select list, conditions, DISTINCT, row limits, ordering,
// hidden fields and the temporary tables a tree leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/sql/operators/ao_table_expr.h"
#include "db/sql/operators/relational_errors.h"
#include "db/sql/testing/relational_test_bed.h"
#include "platform/codepage/codepage.h"

namespace {

using Strings = std::vector<std::string>;

// Fixture for the operator tests. A test builds its operator tree by hand, gives it a select list
// before opening it, and compares rows as texts, with fields split by "|" and Null written as
// NULL. TemporaryTables tells how many temporary tables exist at that moment.
class VDBAOTest : public TRelationalTestBed {
protected:
    // "t": A, B, Name; rows in this order.
    void CreateT() {
        // The expected results lean on these rows: the second and fourth are equal, B is Null in
        // the third and 0 in the last, and Name is Null in the last. Changing a value or the order
        // changes what many tests expect.
        CreateTable("t", {{"A", adtInteger}, {"B", adtInteger}, {"Name", adtString, 30}}, {},
                    {{Int(3), Int(30), Text("c")},
                     {Int(1), Int(10), Text("a")},
                     {Int(2), {}, Text("b")},
                     {Int(1), Int(10), Text("a")},
                     {Int(4), Int(0), {}}});
    }
    // The table expression takes over the child, so freeing the root frees the whole tree.
    std::unique_ptr<TVDBAOBase> Over(std::unique_ptr<TVDBAOBase> Child) {
        return std::make_unique<TVDBAOTableExpr>(std::move(Child));
    }
};

TEST_P(VDBAOTest, ATableOperatorIsItsTableReadInPlace) {
    CreateT();
    auto Root = TableOperator("t");
    // An empty select list shows every field, so A, B and Name all come back.
    TVDBSelectList Empty;
    Root->ApplySelectList(Empty, false);
    OpenRoot(*Root);
    EXPECT_EQ(Root->ResultTable->GetTableName(), "t");
    EXPECT_EQ(Rows(*Root), (Strings{"3|30|c", "1|10|a", "2|NULL|b", "1|10|a", "4|0|NULL"}));
    // The result is "t" itself and nothing was copied, so no temporary table may exist even while
    // the root is open.
    EXPECT_EQ(TemporaryTables(), 0);
}

TEST_P(VDBAOTest, ATableExpressionCopiesComputedFieldsOfTheRowsItsConditionKeeps) {
    CreateT();
    auto Root = Over(TableOperator("t"));
    TVDBSelectList Select = List(Field("Name", "N"), Expression("A * 2", "Twice"));
    Root->ApplySelectList(Select, false);
    // A is not in the select list, yet the condition can use it because it looks at the source
    // rows. The two rows with A = 1 drop out; 3, 2 and 4 become 6, 4 and 8.
    Root->AddCondition(ParseCondition("A > 1"));
    OpenRoot(*Root);
    EXPECT_EQ(FieldNames(*Root->ResultTable), (Strings{"N", "Twice"}));
    EXPECT_EQ(Rows(*Root), (Strings{"c|6", "b|4", "NULL|8"}));
    EXPECT_EQ(TemporaryTables(), 1);
    // The copy lives as long as its operator, so the count falls back to 0 only after the tree is
    // freed.
    Root.reset();
    EXPECT_EQ(TemporaryTables(), 0);
}

// A call counts and lists what it finds itself: numbers the list held
// before it neither count nor keep it from listing them again.
TEST_P(VDBAOTest, FindingAFieldCountsWhatThatCallAddsToTheList) {
    CreateT();
    auto Root = Over(TableOperator("t"));
    TVDBSelectList Empty;
    Root->ApplySelectList(Empty, false);
    std::vector<int32_t> Found{7};
    EXPECT_EQ(Root->FindField("B", "", false, false, &Found, false), 1);
    EXPECT_EQ(Found, (std::vector<int32_t>{7, 1}));
    // The star matches all three fields and appends 0, 1 and 2, although 1 is already in the list.
    EXPECT_EQ(Root->FindField("*", "", false, false, &Found, false), 3);
    EXPECT_EQ(Found, (std::vector<int32_t>{7, 1, 0, 1, 2}));
    // Without a list the call still counts but appends nothing. The final 2 in Found therefore
    // comes from the next call, the one qualified with "t".
    EXPECT_EQ(Root->FindField("Name", "", false, false, nullptr, false), 1);
    EXPECT_EQ(Root->FindField("Name", "t", false, false, &Found, false), 1);
    // B exists, but not under the qualifier "x", so nothing is found and Found stays as it was.
    EXPECT_EQ(Root->FindField("B", "x", false, false, &Found, false), 0);
    EXPECT_EQ(Found, (std::vector<int32_t>{7, 1, 0, 1, 2, 2}));
}

TEST_P(VDBAOTest, AnExpressionWithoutAliasIsNamedExprAndDigits) {
    CreateT();
    auto Root = Over(TableOperator("t"));
    TVDBSelectList Select = List(Expression("A + 1"));
    Root->ApplySelectList(Select, false);
    OpenRoot(*Root);
    const std::string Name = FieldNames(*Root->ResultTable).at(0);
    // Ends the test on a name without digits. Together with the limit of ten characters this
    // allows one to six digits; which digits they are is left open.
    ASSERT_GT(Name.size(), 4u);
    EXPECT_EQ(Name.substr(0, 4), "Expr");
    EXPECT_LE(Name.size(), 10u);
    EXPECT_EQ(Name.find_first_not_of("0123456789", 4), std::string::npos);
}

// Nine rows shrink to five. "1|x" occurs three times and "NULL|y" twice with other rows between
// them, "2|NULL" twice in a row. The survivors keep the order of their first appearance. The two
// long texts differ only in their 24th character, so a comparison cut off at 20 would lose one.
TEST_P(VDBAOTest, DistinctKeepsTheFirstOfEqualRowsAdjacentOrNotNullEqualToNull) {
    CreateTable("d", {{"A", adtInteger}, {"S", adtString, 40}}, {},
                {{Int(1), Text("x")},
                 {{}, Text("y")},
                 {Int(1), Text("x")},
                 {{}, Text("y")},
                 {Int(1), Text("x")},
                 {Int(2), {}},
                 {Int(2), {}},
                 // Texts that differ only past the 20th character.
                 {Int(5), Text("abcdefghijklmnopqrstuvw1")},
                 {Int(5), Text("abcdefghijklmnopqrstuvw2")}});
    auto Root = Over(TableOperator("d"));
    TVDBSelectList Select = List(Field("A"), Field("S"));
    Root->ApplySelectList(Select, true);
    OpenRoot(*Root);
    EXPECT_EQ(Rows(*Root), (Strings{"1|x", "NULL|y", "2|NULL", "5|abcdefghijklmnopqrstuvw1",
                                    "5|abcdefghijklmnopqrstuvw2"}));
}

// One row window. Start counts rows from 1, and -1 and 0 also begin at the first row. Expected
// holds the values of A.
struct TLimitCase {
    int64_t Start;
    int64_t Count;
    Strings Expected;
};

TEST_P(VDBAOTest, TopKeepsCountRowsFromTheStartRowOnce) {
    CreateT();
    // A reads 3, 1, 2, 1, 4 in table order. Start 2 with Count 2 gives 1, 2; Start 4 with Count 10
    // runs out after 1, 4; Start 9 lies past the last row and gives nothing.
    const std::vector<TLimitCase> Cases = {
        {-1, 0, {}},
        {-1, 2, {"3", "1"}},
        {0, 2, {"3", "1"}},
        {1, 2, {"3", "1"}},
        {2, 2, {"1", "2"}},
        {4, 10, {"1", "4"}},
        {-1, 10, {"3", "1", "2", "1", "4"}},
        {9, 1, {}},
    };
    for (const TLimitCase& Case : Cases) {
        // Each case needs a new tree, because the limit operator takes over the expression.
        auto Expr = Over(TableOperator("t"));
        TVDBSelectList Select = List(Field("A"));
        Expr->ApplySelectList(Select, false);
        auto Root = std::make_unique<TVDBAOSQLTopRowCount>(std::move(Expr));
        Root->SetRowLimit(Case.Start, Case.Count);
        OpenRoot(*Root);
        EXPECT_EQ(Rows(*Root), Case.Expected) << Case.Start << "," << Case.Count;
    }
}

// The condition leaves 1, 2, 1, 4, whose second and third rows are 2, 1. A window cut from the
// unfiltered rows would give 1, 2 instead.
TEST_P(VDBAOTest, TopCountsTheRowsThatPassTheConditionBelow) {
    CreateT();
    auto Expr = Over(TableOperator("t"));
    TVDBSelectList Select = List(Field("A"));
    Expr->ApplySelectList(Select, false);
    Expr->AddCondition(ParseCondition("A <> 3"));
    auto Root = std::make_unique<TVDBAOSQLTopRowCount>(std::move(Expr));
    Root->SetRowLimit(2, 2);
    OpenRoot(*Root);
    EXPECT_EQ(Rows(*Root), (Strings{"2", "1"}));
}

TEST_P(VDBAOTest, OrderByOrdersTheResultAndARowLimitIsIgnoredThen) {
    CreateT();
    auto Root = Over(TableOperator("t"));
    TVDBSelectList Select = List(Field("A"), Field("Name"));
    Root->ApplySelectList(Select, false);
    // The second argument names the fields that run descending: A falls while Name rises.
    Root->SetOrderBy("A;Name", "A", "");
    // The limit has to come after the order here, since the order already set is what makes it
    // ignored. RowLimit stays -1 and all five rows come back.
    Root->SetRowLimit(-1, 1);
    EXPECT_EQ(Root->RowLimit, -1);
    OpenRoot(*Root);
    EXPECT_EQ(Rows(*Root), (Strings{"4|NULL", "3|c", "2|b", "1|a", "1|a"}));
}

TEST_P(VDBAOTest, OrderByPositionPastTheSelectListIsRefusedWith20243) {
    CreateT();
    auto Root = Over(TableOperator("t"));
    TVDBSelectList Select = List(Field("A"), Field("Name", "N"));
    Root->ApplySelectList(Select, false);
    // Positions passed in count from 0, and the display name "N" is returned rather than the field
    // name.
    EXPECT_EQ(Root->GetVisibleFieldDisplayName(1), "N");
    // With two fields, 2 is the first position past the end and -1 lies before the start. The
    // message counts from 1, so index 2 is reported as 3.
    for (int32_t Index : {-1, 2, 5}) {
        try {
            Root->GetVisibleFieldDisplayName(Index);
            FAIL() << Index;
        } catch (const EVDBException& E) {
            EXPECT_EQ(E.NativeError, VDBError::AOOrderByFieldNo);
            EXPECT_NE(E.Message().find(": " + std::to_string(Index + 1)), std::string::npos);
        }
    }
}

TEST_P(VDBAOTest, AHiddenFieldCannotBeReadAndTheMessageNamesIt) {
    CreateT();
    // The alias differs from the table name, which lets the message check prove that the table
    // name is the one reported. Selecting only A leaves B and Name hidden, numbered 1 and 2 after
    // it.
    auto Root = TableOperator("t", "x");
    TVDBSelectList Select = List(Field("A", "First"));
    Root->ApplySelectList(Select, false);
    OpenRoot(*Root);
    TVDBVariant Value;
    Root->First();
    Root->GetFieldValue(Value, 0, false);
    EXPECT_EQ(Value.GetAsInteger(), 3);
    try {
        Root->GetFieldValue(Value, 1, false);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::AOHiddenFieldRead);
        EXPECT_NE(E.Message().find("table name = t, field name = B, display name = , FieldNo = 1"),
                  std::string::npos)
            << E.Message();
    }
    // Passing true as the last argument lets a hidden field be read; the first row holds 30 in B.
    Root->GetFieldValue(Value, 1, true);
    EXPECT_EQ(Value.GetAsInteger(), 30);
    // The fields are numbered 0 to 2, so 3 is refused even when hidden fields may be read.
    EXPECT_THROW(Root->GetFieldValue(Value, 3, true), EVDBException);
}

TEST_P(VDBAOTest, AFieldOfAnEmptySourceReadsAsNull) {
    CreateTable("e", {{"A", adtInteger}}, {}, {});
    auto Root = TableOperator("e");
    TVDBSelectList Select = List(Field("A"));
    Root->ApplySelectList(Select, false);
    OpenRoot(*Root);
    TVDBVariant Value;
    // The 7 exposes a read that leaves Value untouched when there is no row; the read has to
    // replace it with Null.
    Value.SetAsInteger(7);
    Root->First();
    Root->GetFieldValue(Value, 0, false);
    EXPECT_TRUE(Value.IsNull());
}

TEST_P(VDBAOTest, ASelectListNamingAMissingFieldOrForeignTableIsRefused) {
    CreateT();
    // A select item with the error code its refusal must carry.
    struct TCase {
        TVDBSelectListItem Item;
        int32_t Code;
    };
    std::vector<TCase> Cases;
    Cases.push_back({Field("Nope"), VDBError::AOSelectFieldNotFound});
    // A does exist in "t", so only the foreign table name can cause this refusal.
    Cases.push_back({Field("A", "", "other"), VDBError::AOSelectTableName});
    for (TCase& Case : Cases) {
        auto Root = TableOperator("t");
        TVDBSelectList Select;
        // The item is moved out of the case; afterwards only Code is used.
        Select.push_back(std::move(Case.Item));
        try {
            Root->ApplySelectList(Select, false);
            FAIL() << Case.Code;
        } catch (const EVDBException& E) {
            EXPECT_EQ(E.NativeError, Case.Code);
        }
    }
}

TEST_P(VDBAOTest, AnOpeningThatFailsHalfWayLeavesNoTemporaryTableOnceFreed) {
    CreateT();
    // Two table expressions are stacked, so the inner one has its own temporary table by the time
    // the root's condition fails.
    auto Inner = Over(TableOperator("t"));
    TVDBSelectList InnerSelect = List(Field("A"), Field("B"));
    Inner->ApplySelectList(InnerSelect, false);
    auto Root = Over(std::move(Inner));
    TVDBSelectList Select = List(Field("A"));
    Root->ApplySelectList(Select, false);
    // B is 0 in the last row: the division fails while the root fills.
    Root->AddCondition(ParseCondition("A / B >= 0"));
    EXPECT_THROW(OpenRoot(*Root), std::exception);
    // A failed opening does not remove everything by itself; at least one table remains until the
    // tree is destroyed.
    EXPECT_GE(TemporaryTables(), 1);
    Root.reset();
    EXPECT_EQ(TemporaryTables(), 0);
}

// The rows of a temporary result go in through its cursor alone: a row
// whose value fails half-way through the fill leaves the statement's error,
// no temporary table once the tree is freed, and a table as it was; the
// rows of a fill that succeeds read back complete through the component,
// also where the order of the result comes from an index added afterwards.
TEST_P(VDBAOTest, AFillThatFailsAtARowLeavesNothingAndOneThatSucceedsReadsBackWhole) {
    CreateT();
    {
        auto Root = Over(TableOperator("t"));
        // B is 0 in the last row: the division fails on the last row.
        TVDBSelectList Select = List(Field("A"), Expression("A / B", "Q"));
        Root->ApplySelectList(Select, false);
        try {
            OpenRoot(*Root);
            FAIL() << "the fill went through a division by zero";
        } catch (const EVDBException& E) {
            EXPECT_EQ(E.NativeError, 30128);
        }
        // The tree has to go before the count, because its temporary tables live until the
        // operators are freed.
        Root.reset();
        EXPECT_EQ(TemporaryTables(), 0);
    }
    // Reads "t" again in place to show that the failed fill changed none of its five rows.
    auto Source = TableOperator("t");
    TVDBSelectList All;
    Source->ApplySelectList(All, false);
    OpenRoot(*Source);
    EXPECT_EQ(Rows(*Source), (Strings{"3|30|c", "1|10|a", "2|NULL|b", "1|10|a", "4|0|NULL"}));
    Source.reset();

    auto Root = Over(TableOperator("t"));
    TVDBSelectList Select = List(Field("Name"), Expression("A * 10", "Big"), Field("B"));
    Root->ApplySelectList(Select, false);
    // Big is computed and is no field of "t", so the order can only be made on the result. It
    // falls from 40 to 10, and the two equal rows with 10 both stay.
    Root->SetOrderBy("Big;Name", "Big", "");
    OpenRoot(*Root);
    EXPECT_EQ(Root->ResultTable->RecordCount(), 5);
    EXPECT_EQ(Rows(*Root), (Strings{"NULL|40|0", "c|30|30", "b|20|NULL", "a|10|10", "a|10|10"}));
}

TEST_P(VDBAOTest, AnAutoincSourceArrivesAsIntegerValues) {
    // ID is given as Null in both rows, which leaves the numbering to the table.
    CreateTable("ai", {{"ID", adtAutoInc}, {"V", adtInteger}}, {},
                {{{}, Int(5)}, {{}, Int(6)}});
    auto Root = Over(TableOperator("ai"));
    TVDBSelectList Select = List(Field("ID"), Field("V"));
    Root->ApplySelectList(Select, false);
    // Only the second row passes. A copy that numbered its rows itself could give this row the ID
    // of a first row, which the comparison with the source would show.
    Root->AddCondition(ParseCondition("V > 5"));
    OpenRoot(*Root);
    EXPECT_EQ(Root->ResultTable->GetCursor()->TableFieldDefs.GetFieldDef(0).AdvancedType,
              adtInteger);
    auto Source = TableOperator("ai");
    TVDBSelectList All;
    Source->ApplySelectList(All, false);
    OpenRoot(*Source);
    // Guards the index 1 used on the next line.
    ASSERT_EQ(Rows(*Source).size(), 2u);
    EXPECT_EQ(Rows(*Root), Strings{Rows(*Source)[1]});
}

TEST_P(VDBAOTest, AnOrderedTableOperatorKeepsRowsWithEqualKeys) {
    CreateTable("same", {{"A", adtInteger}, {"Name", adtString, 30}}, {},
                {{Int(1), Text("a")}, {Int(0), Text("z")}, {Int(1), Text("a")}});
    auto Root = TableOperator("same");
    TVDBSelectList Empty;
    Root->ApplySelectList(Empty, false);
    // Ordering must not drop rows: "1|a" is there twice and comes back twice, unlike under
    // DISTINCT.
    Root->SetOrderBy("A;Name", "", "");
    OpenRoot(*Root);
    EXPECT_EQ(Rows(*Root), (Strings{"0|z", "1|a", "1|a"}));
}

TEST_P(VDBAOTest, ATopOverAnOrderTheTableHasNoIndexForTakesTheFirstRowsOfThatOrder) {
    CreateT();
    // B is named once by its field name and once by its display name; both must give the same
    // order.
    for (const std::string& OrderName : {std::string("B"), std::string("Big")}) {
        auto Table = TableOperator("t");
        TVDBSelectList TableSelect = List(Field("A"), Field("B", "Big"));
        Table->ApplySelectList(TableSelect, false);
        Table->SetOrderBy(OrderName, "", "");
        auto Expr = Over(std::move(Table));
        // Only A is passed on, so the order field is missing from the result. The window is right
        // only if the rows arrive already ordered: A is then 2, 4, 1, 1, 3, and rows two and three
        // are 4 and 1.
        TVDBSelectList Select = List(Field("A"));
        Expr->ApplySelectList(Select, false);
        auto Root = std::make_unique<TVDBAOSQLTopRowCount>(std::move(Expr));
        Root->SetRowLimit(2, 2);
        OpenRoot(*Root);
        // B ascending: Null, 0, 10, 10, 30; the 2nd and 3rd rows.
        EXPECT_EQ(Rows(*Root), (Strings{"4", "1"})) << OrderName;
    }
}

// Five rows become four. They come out ordered by A, not in table order as from a distinct table
// expression.
TEST_P(VDBAOTest, ADistinctTableOperatorShowsEachRowOnce) {
    CreateT();
    auto Root = TableOperator("t");
    TVDBSelectList Select = List(Field("A"), Field("B"));
    Root->ApplySelectList(Select, true);
    OpenRoot(*Root);
    EXPECT_EQ(Rows(*Root), (Strings{"1|10", "2|NULL", "3|30", "4|0"}));
}

// Runs each test of the fixture twice, once with each parameter value.
INSTANTIATE_TEST_SUITE_P(Databases, VDBAOTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace

namespace {

// Names made unique resume a repeated name at its last form; they must come
// out as trying every form from the start does, whatever came before:
// repeats in either case, names that are another name's later form, a
// form taken before its base is repeated.
TEST(UniqueNames, ResumedFormsAreTheFormsTriedFromTheStart) {
    // The slow reference: for each name it tries all forms from the start. Suffixes pile up on the
    // previous form, so "k" becomes "k_1", then "k_12", then "k_123". Keys are compared in upper
    // case while the name keeps its own case, so a "K" after three "k" comes out as "K_123".
    const auto FromTheStart = [](const Strings& Given) {
        std::unordered_set<std::string> Taken;
        Strings Out;
        for (std::string Name : Given) {
            std::string Key = Cp1252UpperCase(Name);
            for (int32_t Retry = 1; Taken.count(Key) != 0; ++Retry) {
                const std::string Suffix = Retry == 1 ? std::string("_1") : std::to_string(Retry);
                Name += Suffix;
                Key += Suffix;
            }
            Taken.insert(Key);
            Out.push_back(Name);
        }
        return Out;
    };
    // In the second list, the given "k_123" meets the form that an earlier "k" already took. It
    // starts a suffix of its own and becomes "k_123_1", and the next "k" goes on to "k_1234".
    const std::vector<Strings> Cases = {
        {"k", "v", "k", "v", "k", "K", "k", "v"},
        {"k_1", "k", "k", "k", "k_123", "k", "k"},
        {"a", "A_1", "a", "a_12", "a", "a", "a_1234", "A"},
        {"x", "x", "x_1", "x_1", "x", "x_1"},
    };
    std::vector<Strings> All = Cases;
    Strings Many;
    // Thirty repeats carry the suffix numbers past 9 into two digits. The name added in round 12
    // equals the form "k" took in round 9, so it must be renamed too.
    for (int I = 0; I < 30; ++I) {
        Many.push_back("k");
        Many.push_back(I % 3 == 0 ? "V" : "v");
        if (I == 12) Many.push_back("k_123456789");
    }
    All.push_back(Many);
    for (const Strings& Given : All) {
        // A new object for each list, since taken names are remembered between calls.
        TUniqueNames Names;
        Strings Out;
        for (std::string Name : Given) {
            const std::string Before = Name;
            const bool Renamed = Names.MakeUnique(Name);
            // The return value must be true exactly when the name was changed.
            EXPECT_EQ(Renamed, Name != Before);
            Out.push_back(Name);
        }
        EXPECT_EQ(Out, FromTheStart(Given)) << Given.size() << " names from " << Given[0];
    }
}

}  // namespace
