// A float stored into an integer column is cut toward zero however it is
// stored: INSERT ... VALUES, INSERT ... SELECT, UPDATE and CAST agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

// Runs once for each parameter value, with float sources in f and integer columns of both sizes in
// i.
class FloatToIntegerStoreTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        Run("CREATE TABLE f (k INTEGER, x FLOAT)");
        Run("INSERT INTO f VALUES (1, 2.5)");
        Run("INSERT INTO f VALUES (2, 3.5)");
        Run("INSERT INTO f VALUES (3, -2.5)");
        Run("INSERT INTO f VALUES (4, 2.7)");
        Run("CREATE TABLE i (k INTEGER, n INTEGER, l LARGEINT)");
    }
};

TEST_P(FloatToIntegerStoreTest, EveryStoreCutsTowardZero) {
    // The values tell cutting from other rules: 3.5 would round to 4, 2.7 to 3, and the floor of
    // -2.5 is -3.
    const Strings Cut = {"1|2|2", "2|3|3", "3|-2|-2", "4|2|2"};
    Run("INSERT INTO i SELECT k, x, x FROM f");
    EXPECT_EQ(Run("SELECT k, n, l FROM i ORDER BY k"), Cut);
    // Empties i so that the second result comes from the VALUES route alone.
    Run("DELETE FROM i");
    for (const char* Row : {"1, 2.5, 2.5", "2, 3.5, 3.5", "3, -2.5, -2.5", "4, 2.7, 2.7"}) {
        Run(std::string("INSERT INTO i VALUES (") + Row + ")");
    }
    EXPECT_EQ(Run("SELECT k, n, l FROM i ORDER BY k"), Cut);
    // Row 3 shows the direction: -2 + 0.5 = -1.5 is stored as -1, while 2 + 0.5 = 2.5 goes back to
    // 2.
    Run("UPDATE i SET n = n + 0.5, l = l + 0.5");
    EXPECT_EQ(Run("SELECT k, n, l FROM i ORDER BY k"),
              (Strings{"1|2|2", "2|3|3", "3|-1|-1", "4|2|2"}));
    // Reads f, whose floats the UPDATE of i left alone, so the first expected list applies again.
    EXPECT_EQ(Run("SELECT k, CAST(x AS INTEGER), CAST(x AS LARGEINT) FROM f ORDER BY k"), Cut);
}

INSTANTIATE_TEST_SUITE_P(Databases, FloatToIntegerStoreTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
