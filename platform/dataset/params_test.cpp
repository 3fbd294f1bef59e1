// Parameters and the ":name" parser.
#include "platform/dataset/params.h"

#include <gtest/gtest.h>

#include "platform/dataset/database_error.h"
#include "platform/dataset/testing/test_support.h"

namespace {

std::vector<std::string> Names(const TParams& params) {
    std::vector<std::string> names;
    for (int i = 0; i < params.Count(); ++i) names.push_back(params[i].Name);
    return names;
}

TEST(ParseSQL, FindsMarkersOutsideQuotesAndComments) {
    struct Case {
        const char* sql;
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"select * from t where a = :a and b=:B_2",
         "select * from t where a = ? and b=?",
         {"a", "B_2"}},
        {"where t = '12:30' and n = \":x\"", "where t = '12:30' and n = \":x\"", {}},
        {"where a = :a or a2 = :A", "where a = ? or a2 = ?", {"a"}},
        {"where x = :\"my name\"", "where x = ?", {"my name"}},
        {"select a::b from [t:x] -- :c\n/* :d */ where e=:e",
         "select a:b from [t:x] -- :c\n/* :d */ where e=?",
         {"e"}},
        {"where a = ':' and b = : c and d = :", "where a = ':' and b = : c and d = :", {}},
        {"insert into t values (:a,:b)", "insert into t values (?,?)", {"a", "b"}},
        {"where s = 'it''s :x' and y=:y", "where s = 'it''s :x' and y=?", {"y"}},
        {"where s = 'open :x", "where s = 'open :x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TParams params;
        EXPECT_EQ(params.ParseSQL(c.sql, true), c.text);
        EXPECT_EQ(Names(params), c.names);
    }
    TParams none;
    none.ParseSQL("where a = :a", false);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(Params, ValuesTypesAndCopies) {
    TParams params;
    params.ParseSQL("where a = :A and b = :b", true);
    EXPECT_EQ(params[0].ParamType, TParamType::ptInput);
    EXPECT_EQ(params[0].DataType, ftUnknown);
    params.ParamByName("a").SetAsInteger(5);
    params.ParamByName("B").SetValue("x");
    EXPECT_EQ(params[0].DataType, ftInteger);
    EXPECT_EQ(params[1].DataType, ftString);
    EXPECT_TRUE(params[1].Bound);

    TParams fresh;
    fresh.ParseSQL("where b = :b and c = :c", true);
    fresh.AssignValues(params);
    EXPECT_EQ(fresh[0].AsString(), "x");
    EXPECT_TRUE(fresh[1].IsNull());

    EXPECT_THROW(params.ParamByName("zz"), EDatabaseError);
}

TEST(Params, AValueThatDoesNotConvertIsADatabaseError) {
    TParam p("a", ftUnknown, TParamType::ptInput);
    p.SetAsString("x");
    EXPECT_THROW(p.AsInteger(), EDatabaseError);
    EXPECT_THROW(p.AsFloat(), EDatabaseError);
    EXPECT_THROW(p.AsDateTime(), EDatabaseError);
    EXPECT_THROW(p.AsBoolean(), EDatabaseError);
    EXPECT_EQ(p.AsString(), "x");
}

TEST(Params, AssignFieldTakesNameTypeAndValue) {
    TMemoryDataSet ds;
    DefinePeople(ds);
    ds.Open();
    ds.AppendRecord({7, "Name"});
    TParams params;
    TParam& p = params.CreateParam(ftUnknown, "x", TParamType::ptInput);
    p.AssignField(ds.FieldByName("ID"));
    EXPECT_EQ(p.Name, "ID");
    EXPECT_EQ(p.DataType, ftInteger);
    EXPECT_EQ(p.AsInteger(), 7);
    EXPECT_THROW(p.AssignField(nullptr), EDatabaseError);
}

}  // namespace
