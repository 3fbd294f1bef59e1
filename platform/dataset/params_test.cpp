// Parameters and the ":name" parser.
#include "platform/dataset/params.h"

#include <gtest/gtest.h>

#include "platform/dataset/database_error.h"
#include "platform/dataset/testing/test_support.h"

namespace {

// Checks how marker parsing rewrites SQL texts, and how parameters take, convert and copy their
// values. The parser cases run from a table that pairs each text with the expected result and
// parameter names, which this helper collects in list order. The other tests build small lists by
// hand or through ParseSQL, and one reads a record of a memory dataset.
std::vector<std::string> Names(const TParams& params) {
    std::vector<std::string> names;
    for (int I = 0; I < params.Count(); ++I) names.push_back(params[I].Name);
    return names;
}

TEST(ParseSQL, FindsMarkersOutsideQuotesAndComments) {
    struct Case {
        const char* sql;
        const char* text;
        std::vector<std::string> names;
    } Cases[] = {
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
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.sql);
        // A new list for each case, since ParseSQL adds to the names already there.
        TParams params;
        EXPECT_EQ(params.ParseSQL(C.sql, true), C.text);
        EXPECT_EQ(Names(params), C.names);
    }
    TParams None;
    // Without DoCreate the text is still scanned, but the list must stay empty.
    None.ParseSQL("where a = :a", false);
    EXPECT_TRUE(None.IsEmpty());
}

TEST(Params, ValuesTypesAndCopies) {
    TParams params;
    params.ParseSQL("where a = :A and b = :b", true);
    EXPECT_EQ(params[0].ParamType, TParamType::ptInput);
    EXPECT_EQ(params[0].DataType, ftUnknown);
    params.ParamByName("a").SetAsInteger(5);
    // SetValue derives the type from the value, as this parameter is still ftUnknown; SetAsInteger
    // above sets it outright.
    params.ParamByName("B").SetValue("x");
    EXPECT_EQ(params[0].DataType, ftInteger);
    EXPECT_EQ(params[1].DataType, ftString);
    EXPECT_TRUE(params[1].Bound);

    TParams Fresh;
    Fresh.ParseSQL("where b = :b and c = :c", true);
    Fresh.AssignValues(params);
    // The source also holds "A", so this shows matching by name, not position: b is second there
    // and first here.
    EXPECT_EQ(Fresh[0].AsString(), "x");
    EXPECT_TRUE(Fresh[1].IsNull());

    EXPECT_THROW(params.ParamByName("zz"), EDatabaseError);
}

TEST(Params, AValueThatDoesNotConvertIsADatabaseError) {
    TParam P("a", ftUnknown, TParamType::ptInput);
    P.SetAsString("x");
    EXPECT_THROW(P.AsInteger(), EDatabaseError);
    EXPECT_THROW(P.AsFloat(), EDatabaseError);
    // Goes through AsFloat, so it must fail in the same way.
    EXPECT_THROW(P.AsDateTime(), EDatabaseError);
    EXPECT_THROW(P.AsBoolean(), EDatabaseError);
    // Failed conversions leave the stored text untouched.
    EXPECT_EQ(P.AsString(), "x");
}

TEST(Params, AssignFieldTakesNameTypeAndValue) {
    TMemoryDataSet Ds;
    DefinePeople(Ds);
    Ds.Open();
    Ds.AppendRecord({7, "Name"});
    TParams params;
    // Starts with another name and no type, so both visibly change when the field is assigned.
    TParam& P = params.CreateParam(ftUnknown, "x", TParamType::ptInput);
    P.AssignField(Ds.FieldByName("ID"));
    EXPECT_EQ(P.Name, "ID");
    EXPECT_EQ(P.DataType, ftInteger);
    EXPECT_EQ(P.AsInteger(), 7);
    EXPECT_THROW(P.AssignField(nullptr), EDatabaseError);
}

}  // namespace
