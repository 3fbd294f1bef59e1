// ANY, SOME and ALL follow the rule of the plain comparison they quantify:
// a Null on either side never satisfies it (as "v < 3" is false for a Null
// v), so ANY holds when some row satisfies it and ALL when every row does,
// and ALL over no rows holds.
#include <gtest/gtest.h>

#include <string>

#include "db/sql/testing/sql_test_bed.h"

namespace {

class QuantifiedComparisonTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        CreateTable("one", {{"K", adtInteger}}, {}, {{Int(1)}});
        CreateTable("s3", {{"X", adtInteger}}, {}, {{Int(3)}});
        CreateTable("s3n", {{"X", adtInteger}}, {}, {{Int(3)}, {}});
        CreateTable("sn", {{"X", adtInteger}}, {}, {{}});
        CreateTable("e", {{"X", adtInteger}}, {}, {});
        CreateTable("lnull", {{"V", adtInteger}}, {}, {{}});
    }
};

// Each probe: the tested value, the rows, and the answers for = <> > < >= <=
// with ANY and with ALL ('1' holds, '0' does not).
struct TProbe {
    const char* Value;  // a constant, or V for the Null of table lnull
    const char* Rows;   // a table of the fixture
    const char* Any;
    const char* All;
};

// The rows as a table and as a list of constants (a union of selects).
std::string RowsOf(const std::string& Table, bool AsList) {
    if (!AsList) return "SELECT X FROM " + Table;
    const std::string Three = "SELECT 3 FROM one";
    const std::string Null = "SELECT CAST(NULL AS INTEGER) FROM one";
    if (Table == "s3") return Three;
    if (Table == "s3n") return Three + " UNION ALL " + Null;
    if (Table == "sn") return Null;
    return "SELECT K FROM one WHERE K > 5";
}

TEST_P(QuantifiedComparisonTest, NullsAndEmptyResultsFollowThePlainComparisonsRule) {
    const TProbe Probes[] = {
        {"3", "s3", "100011", "100011"},  {"1", "s3n", "010101", "000000"},
        {"5", "s3n", "011010", "000000"}, {"1", "sn", "000000", "000000"},
        {"V", "s3", "000000", "000000"},  {"V", "s3n", "000000", "000000"},
        {"V", "sn", "000000", "000000"},  {"V", "e", "000000", "111111"},
        {"1", "e", "000000", "111111"},
    };
    const char* const Operators[] = {"=", "<>", ">", "<", ">=", "<="};
    for (const bool AsList : {false, true}) {
        for (const TProbe& Probe : Probes) {
            for (int Op = 0; Op < 6; ++Op) {
                for (const char* Quantifier : {"ANY", "SOME", "ALL"}) {
                    const bool IsAll = std::string(Quantifier) == "ALL";
                    const char Expected = (IsAll ? Probe.All : Probe.Any)[Op];
                    const std::string Text = std::string("SELECT COUNT(*) FROM lnull WHERE ") +
                                             Probe.Value + " " + Operators[Op] + " " + Quantifier +
                                             " (" + RowsOf(Probe.Rows, AsList) + ")";
                    EXPECT_EQ(Run(Text), (std::vector<std::string>{std::string(1, Expected)}))
                        << Text;
                }
            }
        }
    }
}

// NOT of a quantified comparison is its plain negation: never Null.
TEST_P(QuantifiedComparisonTest, ItsNegationIsNeverNull) {
    EXPECT_EQ(Run("SELECT COUNT(*) FROM lnull WHERE NOT (V < ANY (SELECT X FROM s3))"),
              (std::vector<std::string>{"1"}));
    EXPECT_EQ(Run("SELECT COUNT(*) FROM lnull WHERE NOT (1 < ALL (SELECT X FROM s3n))"),
              (std::vector<std::string>{"1"}));
    EXPECT_EQ(Run("SELECT COUNT(*) FROM lnull WHERE NOT (V > ALL (SELECT X FROM e))"),
              (std::vector<std::string>{"0"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, QuantifiedComparisonTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
