// Conditions with NULL as the language defines them: a comparison is never
// Null, a field compared with the NULL constant takes Null as its lowest
// value, and BETWEEN with a Null bound is Null. The SQL result test files
// list these as differences; these cases keep the rules from drifting.
#include <gtest/gtest.h>

#include "db/sql/relational/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class SelectNullTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("t", {{"A", adtInteger}, {"B", adtInteger}}, {},
                    {{Int(1), Int(20)}, {Int(2), {}}});
    }
};

struct TNullCase {
    const char* Condition;
    Strings Rows;
};

TEST_P(SelectNullTest, ConditionsWithNullFollowTheLanguagesRules) {
    const TNullCase Cases[] = {
        {"A > NULL", {"1", "2"}},
        {"NULL < A", {"1", "2"}},
        {"A <> NULL", {"1", "2"}},
        {"A = NULL", {}},
        {"NOT ( A > NULL )", {}},
        {"NOT ( A = NULL )", {"1", "2"}},
        {"A + 0 > NULL", {}},
        {"NOT ( A + 0 > NULL )", {"1", "2"}},
        {"NOT ( A + 0 <> NULL )", {"1", "2"}},
        {"B = NULL", {"2"}},
        {"A BETWEEN NULL AND 5", {}},
        {"NOT A BETWEEN NULL AND 0", {}},
        {"A NOT BETWEEN 5 AND NULL", {}},
        {"NOT A BETWEEN 1 AND 1", {"2"}},
    };
    for (const TNullCase& Case : Cases) {
        const std::string Text = std::string("SELECT A FROM t WHERE ") + Case.Condition + " ORDER BY A";
        EXPECT_EQ(Run(Text), Case.Rows) << Text;
    }
}

// An aggregate takes DISTINCT before its argument, and no other word.
TEST_P(SelectNullTest, AnAggregateRefusesAllBeforeItsArgument) {
    EXPECT_EQ(Run("SELECT MAX(DISTINCT A) AS M FROM t"), (Strings{"2"}));
    for (const char* Text : {"SELECT MAX(ALL A) AS M FROM t", "SELECT COUNT(ALL A) AS M FROM t"}) {
        EXPECT_NE(CodeOf(Text), 0) << Text;
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, SelectNullTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
