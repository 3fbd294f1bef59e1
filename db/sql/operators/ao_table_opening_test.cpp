// The table operator's opening of its referenced table: no record read
// before the condition is set, the rows read afterwards the table's rows
// (also those another component changed in between), and a table read
// without a condition standing on its first record as any opened table.
#include <gtest/gtest.h>

#include "db/sql/operators/ao_table_expr.h"
#include "db/sql/testing/relational_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class VDBAOTableOpeningTest : public TRelationalTestBed {
protected:
    // Table Name: A, B with the rows given, in this order; an index on A.
    void CreateT(const std::vector<TRow>& Rows, const std::string& Name = "t") {
        std::vector<std::vector<TBedValue>> Values;
        for (const TRow& Row : Rows) Values.push_back({Int(*Row[0]), Int(*Row[1])});
        CreateTable(Name, {{"A", adtInteger}, {"B", adtInteger}}, {{"ByA", {"A"}}}, Values);
    }
    // Another component's record added to table Name.
    void AddRow(const std::string& Name, int32_t A, int32_t B) {
        TVDBTable& Other = NewTable(Name);
        Other.Open();
        Other.Append();
        Other.FieldByName("A")->SetAsInteger(A);
        Other.FieldByName("B")->SetAsInteger(B);
        Other.Post();
        Other.Close();
    }
    // The active record's "A|B" as it stands, without moving the table.
    static std::string ActiveRow(TVDBTable& Table) {
        if (Table.Eof()) return "eof";
        return Table.FieldByName("A")->AsString() + "|" + Table.FieldByName("B")->AsString();
    }
};

struct TOpeningCase {
    const char* Name;
    std::vector<TRow> Table;
    const char* Condition;  // none when empty
    bool AddBetween;        // another component adds 9|90 after the construction
    std::string ActiveAfterOpen;
    Strings Rows;
};

TEST_P(VDBAOTableOpeningTest, TheReferencedTableIsReadOnlyUnderItsConditionAndFromItsStart) {
    const std::vector<TRow> Three = {{3, 30}, {1, 10}, {2, 20}};
    const std::vector<TOpeningCase> Cases = {
        {"no condition", Three, "", false, "3|30", {"3|30", "1|10", "2|20"}},
        {"no condition, empty table", {}, "", false, "eof", {}},
        {"no condition, a row added between", Three, "", true, "3|30",
         {"3|30", "1|10", "2|20", "9|90"}},
        {"no condition, a row added to an empty table", {}, "", true, "9|90", {"9|90"}},
        {"a key", Three, "A = 1", false, "", {"1|10"}},
        {"a key no row has", Three, "A = 7", false, "", {}},
        {"a key, the matching row added between", Three, "A = 9", true, "", {"9|90"}},
        {"a key, empty table", {}, "A = 1", false, "", {}},
        {"a filter past the first row", Three, "B > 10", false, "", {"3|30", "2|20"}},
        {"a filter, a row added between", Three, "B >= 30", true, "", {"3|30", "9|90"}},
    };
    int Made = 0;
    for (const TOpeningCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Name = "t" + std::to_string(Made++);
        CreateT(Case.Table, Name);
        auto Operator = TableOperator(Name);
        TVDBTable& Table = *Operator->ResultTable;
        // Constructed: open, nothing read, the cursor before the first record.
        ASSERT_TRUE(Table.Active());
        EXPECT_TRUE(Table.FirstReadPending());
        EXPECT_TRUE(Table.GetCursor()->AtBOF);
        if (Case.AddBetween) AddRow(Name, 9, 90);
        const std::string Condition = Case.Condition;
        if (!Condition.empty()) Operator->AddCondition(ParseCondition(Condition));
        OpenRoot(*Operator);
        if (Condition.empty()) {
            // As any opened table: on its first record.
            EXPECT_FALSE(Table.FirstReadPending());
            EXPECT_EQ(ActiveRow(Table), Case.ActiveAfterOpen);
        }
        EXPECT_EQ(Rows(*Operator), Case.Rows);
        // Read once more from the start: the same rows.
        EXPECT_EQ(Rows(*Operator), Case.Rows);
        EXPECT_FALSE(Table.FirstReadPending());
    }
}

TEST_P(VDBAOTableOpeningTest, ATableExpressionOverTheTableCopiesTheRowsItsConditionKeeps) {
    CreateT({{3, 30}, {1, 10}, {2, 20}, {1, 11}});
    struct TCase {
        const char* Condition;
        Strings Rows;
    };
    const std::vector<TCase> Cases = {
        {"A = 1", {"1|10", "1|11"}},
        {"A = 3", {"3|30"}},
        {"A = 4", {}},
        {"A > 1", {"3|30", "2|20"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Condition);
        auto Root = std::make_unique<TVDBAOTableExpr>(TableOperator("t"));
        TVDBSelectList Select = List(Field("A"), Field("B"));
        Root->ApplySelectList(Select, false);
        Root->AddCondition(ParseCondition(Case.Condition));
        OpenRoot(*Root);
        EXPECT_EQ(Rows(*Root), Case.Rows);
    }
}

// A dataset opened without its first read is reopened the usual way.
TEST_P(VDBAOTableOpeningTest, OnlyTheOpeningAskedForSkipsItsRead) {
    CreateT({{5, 50}, {6, 60}});
    TVDBTable& Table = NewTable("t");
    Table.OpenWithoutFirstRead();
    EXPECT_TRUE(Table.FirstReadPending());
    EXPECT_TRUE(Table.Eof());
    Table.First();
    EXPECT_FALSE(Table.FirstReadPending());
    EXPECT_EQ(ActiveRow(Table), "5|50");
    Table.Close();
    EXPECT_FALSE(Table.FirstReadPending());
    Table.Open();
    EXPECT_FALSE(Table.FirstReadPending());
    EXPECT_EQ(ActiveRow(Table), "5|50");
    Table.Close();
    Table.OpenWithoutFirstRead();
    Table.Last();
    EXPECT_FALSE(Table.FirstReadPending());
    EXPECT_EQ(Table.FieldByName("A")->AsString(), "6");
    Table.Prior();
    EXPECT_EQ(ActiveRow(Table), "5|50");
}

// An index chosen before the first read (as an ORDER BY does) reads
// nothing: the table still stands before its first record, and its reads
// then follow the index exactly as those of a table that read at its
// opening and then changed its index.
TEST_P(VDBAOTableOpeningTest, AnIndexChosenBeforeTheFirstReadReadsNothing) {
    const std::vector<std::vector<TRow>> Tables = {
        {}, {{7, 70}}, {{3, 30}, {1, 10}, {2, 20}, {1, 11}}};
    int Made = 0;
    for (const std::vector<TRow>& Rows : Tables) {
        const std::string Name = "t" + std::to_string(Made++);
        CreateT(Rows, Name);
        for (const char* Index : {"ByA", ""}) {
            SCOPED_TRACE(Name + " by '" + Index + "'");
            TVDBTable& Usual = NewTable(Name);
            Usual.Open();
            Usual.SetIndexName(Index);
            TVDBTable& Skipping = NewTable(Name);
            Skipping.OpenWithoutFirstRead();
            Skipping.SetIndexName(Index);
            EXPECT_TRUE(Skipping.FirstReadPending());
            EXPECT_TRUE(Skipping.Eof());
            EXPECT_TRUE(Skipping.GetCursor()->AtBOF);
            Strings Forward, Expected;
            for (Skipping.First(); !Skipping.Eof(); Skipping.Next()) {
                Forward.push_back(ActiveRow(Skipping));
            }
            for (Usual.First(); !Usual.Eof(); Usual.Next()) Expected.push_back(ActiveRow(Usual));
            EXPECT_EQ(Forward, Expected);
            EXPECT_EQ(Forward.size(), Rows.size());
            // From the other end, on a table opened the same way.
            TVDBTable& FromLast = NewTable(Name);
            FromLast.OpenWithoutFirstRead();
            FromLast.SetIndexName(Index);
            Strings Backward;
            for (FromLast.Last(); !FromLast.Bof(); FromLast.Prior()) {
                // Last leaves Eof set on the last record.
                Backward.insert(Backward.begin(), FromLast.FieldByName("A")->AsString() + "|" +
                                                      FromLast.FieldByName("B")->AsString());
            }
            EXPECT_EQ(Backward, Expected);
        }
    }
    // The operator's ORDER BY chooses the index before its first read.
    auto Operator = TableOperator("t2");
    Operator->SetOrderBy("A", std::string(), std::string());
    Operator->AddCondition(ParseCondition("B > 10"));
    OpenRoot(*Operator);
    EXPECT_EQ(Rows(*Operator), (Strings{"1|11", "2|20", "3|30"}));
}

// A filtered table counted before its first read (as a join counts its
// sides) scans into the buffer the skipped read was given.
TEST_P(VDBAOTableOpeningTest, AFilteredTableIsCountedBeforeItsFirstRead) {
    CreateT({{3, 30}, {1, 10}, {2, 20}, {1, 11}});
    const struct {
        const char* Condition;
        const char* Order;  // none when empty
        int64_t Count;
        Strings Rows;
    } Cases[] = {
        {"B > 10", "", 3, {"3|30", "2|20", "1|11"}},
        {"B > 10", "A", 3, {"1|11", "2|20", "3|30"}},
        {"B > 99", "", 0, {}},
        {"B > 99", "A", 0, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Condition) + " by '" + Case.Order + "'");
        auto Operator = TableOperator("t");
        if (*Case.Order != 0) Operator->SetOrderBy(Case.Order, std::string(), std::string());
        Operator->AddCondition(ParseCondition(Case.Condition));
        OpenRoot(*Operator);
        EXPECT_TRUE(Operator->ResultTable->FirstReadPending());
        EXPECT_EQ(Operator->GetRecordCount(), Case.Count);
        EXPECT_EQ(Rows(*Operator), Case.Rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, VDBAOTableOpeningTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
