// Groups formed in one pass over the table as stored against the ordered
// walk over an index: the same rows in the same order, with the same result
// types and the same errors, wherever the pass is taken; the pass not taken
// where it does not apply. Rows are deleted and inserted again so that the
// records of a disk table no longer lie in the order they were written.
#include <gtest/gtest.h>

#include <random>

#include "db/components/local/local_cursor.h"
#include "db/sql/operators/ao_group_by.h"
#include "db/sql/testing/sql_test_bed.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/table_data.h"

namespace {

using Strings = std::vector<std::string>;

// The limit of groups the pass keeps, for one scope; 0 keeps the pass
// from being taken at all.
class TStoredGroupLimit {
public:
    explicit TStoredGroupLimit(int32_t Limit) : Before(TVDBAOGroupBy::MaxStoredGroups) {
        TVDBAOGroupBy::MaxStoredGroups = Limit;
    }
    ~TStoredGroupLimit() { TVDBAOGroupBy::MaxStoredGroups = Before; }
    TStoredGroupLimit(const TStoredGroupLimit&) = delete;
    TStoredGroupLimit& operator=(const TStoredGroupLimit&) = delete;

private:
    int32_t Before;
};

// SELECT <GroupBy>, <Computed> FROM <table> [WHERE] GROUP BY <GroupBy> [HAVING].
struct TGroupQuery {
    TGroupQuery(Strings GroupBy, std::vector<std::pair<std::string, std::string>> Computed,
                std::string Having = std::string(), std::string Where = std::string(),
                bool AsStored = true)
        : GroupBy(std::move(GroupBy)),
          Computed(std::move(Computed)),
          Having(std::move(Having)),
          Where(std::move(Where)),
          AsStored(AsStored) {}

    Strings GroupBy;
    std::vector<std::pair<std::string, std::string>> Computed;  // expression, alias
    std::string Having;
    std::string Where;
    bool AsStored;  // whether the pass applies
};

struct TOutcome {
    Strings Rows;
    Strings Types;  // name:advanced type:size of each result field
    int32_t Code = 0;
    bool AsStored = false;
};

class GroupByStoredOrderTest : public TSQLTestBed {
protected:
    // Query over Table, as the statement builds and opens it.
    TOutcome Group(const std::string& Table, const TGroupQuery& Query) {
        TOutcome Out;
        Out.Code = CodeOf([&] {
            auto Input = TableOperator(Table);
            if (!Query.Where.empty()) Input->AddCondition(ParseCondition(Query.Where));
            TVDBSelectList Select;
            TVDBFields List;
            for (const std::string& Name : Query.GroupBy) {
                Select.push_back(Field(Name));
                List.Add("", Name);
            }
            for (const auto& [Text, Alias] : Query.Computed) {
                Select.push_back(Expression(Text, Alias));
            }
            auto Root = std::make_unique<TVDBAOGroupBy>(std::move(Input), Select, &List);
            Root->ApplySelectList(Select, false);
            if (!Query.Having.empty()) Root->AddCondition(ParseCondition(Query.Having));
            OpenRoot(*Root);
            Out.Rows = Rows(*Root);
            const TVDBFieldDefs& Defs = Root->ResultTable->GetCursor()->FieldDefs;
            for (int32_t I = 0; I < Defs.GetCount(); ++I) {
                const TVDBFieldDef& Def = Defs.GetFieldDef(I);
                Out.Types.push_back(Def.Name + ":" + std::to_string(Def.AdvancedType) + ":" +
                                    std::to_string(Def.Size));
            }
            Out.AsStored = Root->GroupsAsStored();
        });
        return Out;
    }

    // Query both ways; the pass's outcome.
    TOutcome Compare(const std::string& Table, const TGroupQuery& Query, const std::string& Note) {
        const TOutcome Passed = Group(Table, Query);
        TOutcome Walked;
        {
            const TStoredGroupLimit Limit(0);
            Walked = Group(Table, Query);
        }
        DropTemporaryIndexes(Table);
        const std::string What = Note + ": " + Describe(Query);
        EXPECT_EQ(Passed.AsStored, Query.AsStored) << What;
        EXPECT_FALSE(Walked.AsStored) << What;
        EXPECT_EQ(Passed.Code, Walked.Code) << What;
        EXPECT_EQ(Passed.Rows, Walked.Rows) << What;
        EXPECT_EQ(Passed.Types, Walked.Types) << What;
        return Passed;
    }

    // The ordered walk's temporary index stays with the table while it is
    // open, and the next grouping by the same fields would take it.
    void DropTemporaryIndexes(const std::string& Name) {
        TVDBTable Table;
        Table.SetDatabaseName(Alias);
        Table.SetTableName(Name);
        Table.Open();
        auto* Cursor = dynamic_cast<TVDBLocalCursor*>(Table.GetCursor());
        ASSERT_NE(Cursor, nullptr);
        TVDBTableData& Data = *Cursor->TableData;
        for (bool Found = true; Found;) {
            Found = false;
            const TVDBIndexDefs& Defs = Data.IndexManager->IndexDefs;
            for (int32_t I = 0; I < Defs.GetCount() && !Found; ++I) {
                if (!Defs.GetIndexDef(I).Temporary) continue;
                Data.DeleteIndex(Defs.GetIndexDef(I).ObjectID, Cursor);
                Found = true;
            }
        }
        Table.Close();
    }

    static std::string Describe(const TGroupQuery& Query) {
        std::string Text = "GROUP BY";
        for (const std::string& Name : Query.GroupBy) Text += " " + Name;
        for (const auto& Item : Query.Computed) Text += ", " + Item.first;
        if (!Query.Having.empty()) Text += " HAVING " + Query.Having;
        if (!Query.Where.empty()) Text += " WHERE " + Query.Where;
        return Text;
    }

    void Exec(const std::string& Text) { ASSERT_EQ(CodeOf(Text), 0) << Text; }
};

// Every whole-number type as a group field, Nulls, negative and unsigned
// values, several group fields, every aggregate, HAVING and WHERE, over
// tables whose records have been deleted and written again.
TEST_P(GroupByStoredOrderTest, ThePassGivesWhatTheOrderedWalkGives) {
    const std::vector<TGroupQuery> Queries = {
        {{"G"},
         {{"COUNT(*)", "N"}, {"SUM(V)", "SV"}, {"AVG(V)", "AV"}, {"MIN(V)", "MINV"},
          {"MAX(V)", "MAXV"}, {"COUNT(V)", "CV"}, {"SUM(F)", "SF"}, {"AVG(F)", "AF"},
          {"MIN(F)", "MINF"}, {"MAX(F)", "MAXF"}, {"MIN(S)", "MINS"}, {"MAX(S)", "MAXS"},
          {"COUNT(S)", "CS"}}},
        {{"H", "G"},
         {{"COUNT(DISTINCT V)", "DV"}, {"SUM(DISTINCT V)", "SDV"}, {"COUNT(*)", "N"},
          {"AVG(DISTINCT H)", "ADH"}}},
        {{"L"}, {{"SUM(W)", "SW"}, {"MIN(L)", "ML"}, {"COUNT(*)", "N"}, {"MAX(B)", "MB"}}},
        {{"C"}, {{"COUNT(*)", "N"}, {"MAX(V)", "M"}, {"SUM(C)", "SC"}}},
        {{"D", "T"}, {{"COUNT(*)", "N"}, {"MIN(D)", "MD"}, {"MAX(T)", "MT"}, {"SUM(E)", "SE"}}},
        {{"L", "H"}, {{"COUNT(*)", "N"}, {"SUM(V)", "SV"}}},
        {{"G"},
         {{"SUM(V) * 2 + COUNT(*)", "X"}, {"G * 10", "GT"}},
         "SUM(V) > 0 AND COUNT(*) > 1"},
        // HAVING over a field outside the group reads the group's last row.
        {{"G"}, {{"COUNT(*)", "N"}}, "V > 0 OR S = 'abc'"},
        {{"G"}, {{"COUNT(*)", "N"}, {"SUM(F)", "SF"}, {"MIN(S)", "MS"}}, "", "V > -20"},
        {{"H"}, {{"MAX(S)", "MS"}, {"COUNT(*)", "N"}}, "MAX(V) >= 0", "G IS NOT NULL AND V < 50"},
        {{"G"}, {{"SUM(W)", "SW"}, {"MAX(S)", "MS"}}, "", "V = 7 OR V = -5"},
        {{"G"}, {}},
        {{"E"}, {{"COUNT(*)", "N"}, {"SUM(V)", "SV"}}},
        // Where the pass does not apply.
        {{"S"}, {{"COUNT(*)", "N"}, {"SUM(V)", "SV"}}, "", "", false},
        {{"F"}, {{"COUNT(*)", "N"}}, "", "", false},
        {{"G"}, {{"SUM(V + 1)", "SV"}}, "", "", false},
        {{"G"}, {{"COUNT(*)", "N"}}, "SUM(V * 2) > 0", "", false},
        {{"L", "W"}, {{"COUNT(*)", "N"}}, "", "", false},
        {{"G"}, {{"SUM(S)", "SS"}}, "", "", false},
        {{"G"}, {{"AVG(S)", "AS"}}, "", "", false},
    };
    Exec("CREATE TABLE r (G INTEGER, H SMALLINT, L LARGEINT, C CARDINAL, D DATE, T TIME, "
         "E AUTOINC, V INTEGER, W LARGEINT, B BYTE, F FLOAT, S VARCHAR(8))");
    // WHERE over V takes its rows through this index, in record order.
    Exec("CREATE INDEX r_v ON r (V)");
    std::mt19937 Random(11);
    auto Pick = [&](std::initializer_list<const char*> Values) {
        if (Random() % 100 < 15) return std::string("NULL");
        return std::string(Values.begin()[Random() % Values.size()]);
    };
    int32_t Compared = 0;
    for (int Round = 0; Round < 8; ++Round) {
        const int Inserts = Round == 0 ? 0 : 20 + static_cast<int>(Random() % 40);
        for (int I = 0; I < Inserts; ++I) {
            Exec("INSERT INTO r (G, H, L, C, D, T, V, W, B, F, S) VALUES (" +
                 Pick({"0", "1", "2", "3", "-7"}) + ", " + Pick({"-3", "0", "2", "32767"}) + ", " +
                 Pick({"-9223372036854775807", "-1099511627776", "0", "5", "4611686018427387904"}) +
                 ", " + Pick({"0", "1", "2147483648", "4000000000"}) + ", " +
                 Pick({"'2020-01-02'", "'1999-12-31'", "'2020-01-03'"}) + ", " +
                 Pick({"'10:00:00'", "'00:00:01'", "'23:59:59'"}) + ", " +
                 Pick({"-100", "-5", "0", "3", "7", "50", "99"}) + ", " +
                 Pick({"1000000000000000", "1", "-2"}) + ", " + Pick({"0", "7", "255"}) + ", " +
                 Pick({"0.1", "10000000000000000", "-10000000000000000", "1", "2.5"}) + ", " +
                 Pick({"'abc'", "'ABC'", "'Abc'", "'b'", "'B'", "''"}) + ")");
        }
        // Holes that the next round's rows fill.
        if (Round % 2 == 1) Exec("DELETE FROM r WHERE V = " + Pick({"3", "7", "-5"}));
        for (const TGroupQuery& Query : Queries) {
            Compare("r", Query, "round " + std::to_string(Round));
            ++Compared;
        }
    }
    EXPECT_EQ(Compared, 8 * static_cast<int32_t>(Queries.size()));
    EXPECT_EQ(TemporaryTables(), 0);
}

// The groups come in key order (Nulls first, negative before positive,
// unsigned values past the signed range last), each with its rows in
// record order: a floating sum whose result depends on the order of its
// terms and a MIN of texts equal but for their case keep the first row.
TEST_P(GroupByStoredOrderTest, GroupsComeInKeyOrderWithTheirRowsInRecordOrder) {
    Exec("CREATE TABLE k (C CARDINAL, G INTEGER, F FLOAT, S VARCHAR(8), V INTEGER)");
    const char* const Rows[] = {
        "4000000000, 1, 10000000000000000, 'b', 1",
        "1, 1, 1, 'B', 2",
        "NULL, -1, -10000000000000000, 'ab', 3",
        "2147483648, 1, -10000000000000000, 'x', 4",
        "0, NULL, 1, 'Ab', 5",
    };
    for (const char* Row : Rows) Exec(std::string("INSERT INTO k VALUES (") + Row + ")");
    const TOutcome ByCardinal =
        Compare("k", {{"C"}, {{"COUNT(*)", "N"}, {"MIN(S)", "S"}}}, "cardinal");
    EXPECT_EQ(ByCardinal.Rows,
              (Strings{"NULL|1|ab", "0|1|Ab", "1|1|B", "2147483648|1|x", "4000000000|1|b"}));
    const TOutcome ByGroup =
        Compare("k", {{"G"}, {{"SUM(F)", "F"}, {"MIN(S)", "S"}, {"MAX(V)", "V"}}}, "integer");
    EXPECT_EQ(ByGroup.Rows, (Strings{"NULL|1|Ab|5", "-1|-1E16|ab|3", "1|0|b|4"}));
    EXPECT_TRUE(ByGroup.AsStored);
}

// Past the most groups the pass keeps, the ordered walk forms them after
// all, from the first group on; so it does when an index of the table
// already orders the group field.
TEST_P(GroupByStoredOrderTest, TooManyGroupsOrAnIndexOverTheGroupFieldTakeTheOrderedWalk) {
    Exec("CREATE TABLE m (G INTEGER, V INTEGER)");
    for (int I = 0; I < 40; ++I) {
        Exec("INSERT INTO m VALUES (" + std::to_string((I * 7) % 13) + ", " + std::to_string(I) +
             ")");
    }
    const TGroupQuery Query{{"G"}, {{"COUNT(*)", "N"}, {"SUM(V)", "S"}, {"MIN(V)", "M"}}, "V > 3"};
    const TOutcome Passed = Group("m", Query);
    ASSERT_TRUE(Passed.AsStored);
    ASSERT_EQ(Passed.Rows.size(), 13u);
    for (const int32_t Limit : {1, 12}) {
        const TStoredGroupLimit Kept(Limit);
        const TOutcome Walked = Group("m", Query);
        EXPECT_FALSE(Walked.AsStored) << Limit;
        EXPECT_EQ(Walked.Rows, Passed.Rows) << Limit;
        DropTemporaryIndexes("m");
    }
    {
        const TStoredGroupLimit Kept(13);
        EXPECT_TRUE(Group("m", Query).AsStored);
    }
    Exec("CREATE INDEX m_g ON m (G)");
    const TOutcome Indexed = Group("m", Query);
    EXPECT_FALSE(Indexed.AsStored);
    EXPECT_EQ(Indexed.Rows, Passed.Rows);
    EXPECT_EQ(TemporaryTables(), 0);
}

// Many groups: the table of keys grows several times while rows come.
TEST_P(GroupByStoredOrderTest, ManyGroupsKeepTheirOwnTotals) {
    Exec("CREATE TABLE w (G LARGEINT, V INTEGER)");
    std::string Values;
    for (int I = 0; I < 600; ++I) {
        Exec("INSERT INTO w VALUES (" + std::to_string((I % 300) * 1000003LL - 150000000LL) +
             ", " + std::to_string(I) + ")");
    }
    const TOutcome Out = Compare("w", {{"G"}, {{"COUNT(*)", "N"}, {"SUM(V)", "S"}}}, "many");
    ASSERT_EQ(Out.Rows.size(), 300u);
    for (size_t I = 0; I < Out.Rows.size(); ++I) {
        const long long Key = static_cast<long long>(I) * 1000003LL - 150000000LL;
        EXPECT_EQ(Out.Rows[I], std::to_string(Key) + "|2|" + std::to_string(2 * I + 300)) << I;
    }
}

// No rows: no group, with or without a WHERE that takes none.
TEST_P(GroupByStoredOrderTest, NoRowsGiveNoGroup) {
    Exec("CREATE TABLE z (G INTEGER, V INTEGER)");
    EXPECT_TRUE(Compare("z", {{"G"}, {{"COUNT(*)", "N"}, {"SUM(V)", "S"}}}, "empty").Rows.empty());
    Exec("INSERT INTO z VALUES (1, 2)");
    EXPECT_TRUE(
        Compare("z", {{"G"}, {{"COUNT(*)", "N"}}, "", "V > 5"}, "none taken").Rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Databases, GroupByStoredOrderTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
