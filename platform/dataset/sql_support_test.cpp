// The table and ORDER BY questions asked of a statement.
#include "platform/dataset/sql_support.h"

#include <gtest/gtest.h>

#include "platform/dataset/testing/test_support.h"

namespace {

// An empty table name is the expected answer for joins, comma lists and other statements. Two rows
// hide a second FROM, one in a subquery and one in a string literal, and neither may be picked up.
TEST(SqlSupport, TableNameOfSimpleStatements) {
    struct Case {
        const char* sql;
        const char* table;
    } Cases[] = {
        {"select * from Anlagen where ID = 1", "Anlagen"},
        {"SELECT a, (select max(x) from other) FROM messung m ORDER BY a", "messung"},
        {"select * from \"my table\" as t", "my table"},
        {"select * from db.archiv", "archiv"},
        {"select * from a, b", ""},
        {"select * from a join b on a.id = b.id", ""},
        {"select * from a x left join b on 1=1", ""},
        {"insert into Hcheck (a) values (1)", "Hcheck"},
        {"update Id set n = n + 1", "Id"},
        {"delete from messwert where x = 'from y'", "messwert"},
        {"create table x (a int)", ""},
        {"select 1", ""},
        {"", ""},
    };
    for (const Case& C : Cases) EXPECT_EQ(GetTableNameFromSQL(C.sql), C.table) << C.sql;
}

TEST(SqlSupport, IndexForOrderBy) {
    TIndexDef None = GetIndexForOrderBy("select * from t", nullptr);
    EXPECT_TRUE(None.Fields.empty());

    // The qualifier t is dropped from t.Name. No dataset is needed, since no column is given by
    // number.
    TIndexDef Mixed = GetIndexForOrderBy("select * from t order by t.Name, ID desc", nullptr);
    EXPECT_EQ(Mixed.Fields, "Name;ID");
    EXPECT_EQ(Mixed.DescFields, "ID");
    EXPECT_EQ(Mixed.Options & ixDescending, 0u);

    TIndexDef Down = GetIndexForOrderBy("select * from t order by a desc, b desc", nullptr);
    EXPECT_EQ(Down.Fields, "a;b");
    EXPECT_NE(Down.Options & ixDescending, 0u);

    TMemoryDataSet Ds;
    DefinePeople(Ds);
    Ds.Open();
    // Position 2 is Name among the three fields DefinePeople sets up; 9 is out of range and adds
    // nothing.
    TIndexDef Numbered = GetIndexForOrderBy("select * from t order by 2, 9", &Ds);
    EXPECT_EQ(Numbered.Fields, "Name");
    // The ORDER BY on a sits at depth 1, so only the outer one on b counts.
    TIndexDef Inner =
        GetIndexForOrderBy("select * from (select a from t order by a) order by b", &Ds);
    EXPECT_EQ(Inner.Fields, "b");
}

}  // namespace
