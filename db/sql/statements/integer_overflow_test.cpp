// A whole number past the range of its type is refused wherever it would
// otherwise keep only its low bits: arithmetic, SUM, a narrowing CAST and
// a store into a narrower column. Numbers at the edges of each range pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/components/datasets/vdb_dataset.h"
#include "db/expr/expr_errors.h"
#include "db/foundation/values/integer_range.h"
#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class IntegerOverflowTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        Run("CREATE TABLE t (k INTEGER, v INTEGER, l LARGEINT, s SMALLINT)");
        Run("INSERT INTO t VALUES (1, 10, 3000000000, 7)");
        Run("INSERT INTO t VALUES (2, 2147483647, 9223372036854775807, 32767)");
    }
};

TEST_P(IntegerOverflowTest, ANumberPastItsTypeIsRefused) {
    const struct {
        const char* Text;
        int32_t Code;
    } Cases[] = {
        {"SELECT v * 1000000000 FROM t WHERE k = 1", VDBError::VariantIntegerOverflow},
        {"SELECT v + 1 FROM t WHERE k = 2", VDBError::VariantIntegerOverflow},
        {"SELECT l + 1 FROM t WHERE k = 2", VDBError::VariantIntegerOverflow},
        {"SELECT SUM(l) FROM t", VDBError::AggregateSumOverflow},
        {"SELECT SUM(l + 0) FROM t", VDBError::AggregateSumOverflow},
        {"SELECT CAST(l AS INTEGER) FROM t WHERE k = 1", VDBError::NodeCastIntegerOverflow},
        {"SELECT CAST(v AS SMALLINT) FROM t WHERE k = 2", VDBError::NodeCastIntegerOverflow},
        {"SELECT CAST(1e19 AS LARGEINT) FROM t WHERE k = 1", VDBError::NodeCastIntegerOverflow},
        {"UPDATE t SET v = l WHERE k = 1", VDBError::DataSetIntegerOverflow},
        {"UPDATE t SET s = v * 10000 WHERE k = 1", VDBError::DataSetIntegerOverflow},
    };
    for (const auto& Case : Cases) EXPECT_EQ(CodeOf(Case.Text), Case.Code) << Case.Text;
    // The stores through the dataset's typed fields refuse with their own
    // range message.
    for (const char* Text : {"INSERT INTO t (k, v) VALUES (3, 3000000000)",
                             "INSERT INTO t (k, s) VALUES (3, 40000)",
                             "INSERT INTO t (k, v) SELECT k, l FROM t WHERE k = 1"}) {
        bool Refused = false;
        try {
            Run(Text);
        } catch (const std::exception&) {
            Refused = true;
        }
        EXPECT_TRUE(Refused) << Text;
    }
    // Nothing of a refused store was kept.
    EXPECT_EQ(Run("SELECT k, v, l, s FROM t ORDER BY k"),
              (Strings{"1|10|3000000000|7", "2|2147483647|9223372036854775807|32767"}));
}

TEST_P(IntegerOverflowTest, NumbersAtTheEdgesPass) {
    EXPECT_EQ(Run("SELECT v * 100000000, v - 2147483647 - 1, l - 1 FROM t WHERE k = 1"),
              (Strings{"1000000000|-2147483638|2999999999"}));
    EXPECT_EQ(Run("SELECT CAST(v AS SMALLINT), CAST(-2147483648 AS INTEGER) FROM t WHERE k = 1"),
              (Strings{"10|-2147483648"}));
    Run("INSERT INTO t (k, v, s) VALUES (3, -2147483648, -32768)");
    Run("UPDATE t SET l = -9223372036854775808 WHERE k = 3");
    EXPECT_EQ(Run("SELECT v, l, s FROM t WHERE k = 3"),
              (Strings{"-2147483648|-9223372036854775808|-32768"}));
}

// -x of a type's lowest number has no place in the type, and -x of an
// unsigned number only at 0; neither may come back as its low bits
// (-(-128) as -128, -5 as 251).
TEST_P(IntegerOverflowTest, ANegationPastItsTypeIsRefused) {
    Run("CREATE TABLE n (k INTEGER, b SHORTINT, s SMALLINT, v INTEGER, l LARGEINT, u BYTE, w WORD)");
    Run("INSERT INTO n VALUES (1, -128, -32768, -2147483648, -9223372036854775808, 5, 5)");
    Run("INSERT INTO n VALUES (2, -127, -32767, -2147483647, -9223372036854775807, 0, 0)");
    for (const char* Column : {"b", "s", "v", "l", "u", "w"}) {
        for (const std::string Form : {"-", "ABS("}) {
            if (Form == "ABS(" && (Column[0] == 'u' || Column[0] == 'w')) continue;
            const std::string Text = "SELECT " + Form + Column + (Form == "ABS(" ? ")" : "") +
                                     " FROM n WHERE k = 1";
            EXPECT_EQ(CodeOf(Text), VDBError::VariantIntegerOverflow) << Text;
        }
    }
    EXPECT_EQ(Run("SELECT -b, -s, -v, -l, -u, -w FROM n WHERE k = 2"),
              (Strings{"127|32767|2147483647|9223372036854775807|0|0"}));
    EXPECT_EQ(Run("SELECT ABS(b), ABS(s), ABS(v), ABS(l) FROM n WHERE k = 2"),
              (Strings{"127|32767|2147483647|9223372036854775807"}));
}

INSTANTIATE_TEST_SUITE_P(Databases, IntegerOverflowTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
