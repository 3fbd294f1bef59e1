// The table and ORDER BY questions asked of a statement.
#include "platform/dataset/sql_support.h"

#include <gtest/gtest.h>

#include "platform/dataset/testing/test_support.h"

namespace {

TEST(SqlSupport, TableNameOfSimpleStatements) {
    struct Case {
        const char* sql;
        const char* table;
    } cases[] = {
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
    for (const Case& c : cases) EXPECT_EQ(GetTableNameFromSQL(c.sql), c.table) << c.sql;
}

TEST(SqlSupport, IndexForOrderBy) {
    TIndexDef none = GetIndexForOrderBy("select * from t", nullptr);
    EXPECT_TRUE(none.Fields.empty());

    TIndexDef mixed = GetIndexForOrderBy("select * from t order by t.Name, ID desc", nullptr);
    EXPECT_EQ(mixed.Fields, "Name;ID");
    EXPECT_EQ(mixed.DescFields, "ID");
    EXPECT_EQ(mixed.Options & ixDescending, 0u);

    TIndexDef down = GetIndexForOrderBy("select * from t order by a desc, b desc", nullptr);
    EXPECT_EQ(down.Fields, "a;b");
    EXPECT_NE(down.Options & ixDescending, 0u);

    TMemoryDataSet ds;
    DefinePeople(ds);
    ds.Open();
    TIndexDef numbered = GetIndexForOrderBy("select * from t order by 2, 9", &ds);
    EXPECT_EQ(numbered.Fields, "Name");
    TIndexDef inner =
        GetIndexForOrderBy("select * from (select a from t order by a) order by b", &ds);
    EXPECT_EQ(inner.Fields, "b");
}

}  // namespace
