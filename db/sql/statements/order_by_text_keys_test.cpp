// ORDER BY and indexes whose first key is a text of any declared size: an
// index keeps only the first 20 bytes of a longer text, and rows tied on
// those are ordered by their full texts, then by the keys after them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "db/sql/testing/sql_test_bed.h"

namespace {

using Strings = std::vector<std::string>;

class OrderByTextKeysTest : public TSQLTestBed {
protected:
    struct TRow {
        std::string Text;
        int Number;
    };
    // Rows in the order of (text, number), the text ascending or descending
    // and the number ascending or descending; as "text|number".
    static Strings Ordered(std::vector<TRow> Rows, bool TextDown, bool NumberDown) {
        std::stable_sort(Rows.begin(), Rows.end(), [&](const TRow& A, const TRow& B) {
            if (A.Text != B.Text) return TextDown ? A.Text > B.Text : A.Text < B.Text;
            return NumberDown ? A.Number > B.Number : A.Number < B.Number;
        });
        Strings Result;
        for (const TRow& Row : Rows) Result.push_back(Row.Text + "|" + std::to_string(Row.Number));
        return Result;
    }
    // Texts that agree on all but their last character, each tied with
    // others, inserted out of order.
    static std::vector<TRow> RowsOfSize(int32_t Size) {
        const std::string Stem(static_cast<size_t>(Size - 1), 'x');
        return {{Stem + "b", 6}, {Stem + "a", 5}, {Stem + "a", 7}, {Stem + "a", 4},
                {"a", 1},        {"a", 3},        {"a", 2}};
    }
    void Fill(const std::string& Table, const std::vector<TRow>& Rows) {
        for (const TRow& Row : Rows) {
            Run("INSERT INTO " + Table + " VALUES ('" + Row.Text + "', " +
                std::to_string(Row.Number) + ")");
        }
    }
};

// Every declared size from 1 to 40 and a few long ones, ascending and
// descending, without an index, with one the query makes, and with one
// made by CREATE INDEX over the stored rows. A text of 21 characters keys in
// exactly the bytes it takes whole, and its ties once went by row order.
TEST_P(OrderByTextKeysTest, TiesOnATextKeyGoByTheNextKeyForEverySize) {
    std::vector<int32_t> Sizes;
    for (int32_t Size = 1; Size <= 40; ++Size) Sizes.push_back(Size);
    for (const int32_t Size : {255, 256, 1000}) Sizes.push_back(Size);
    for (const char* Type : {"VARCHAR", "WIDEVARCHAR"}) {
        for (const int32_t Size : Sizes) {
            const std::string Table = std::string("t_") + Type + std::to_string(Size);
            const std::string Label = Table;
            Run("CREATE TABLE " + Table + " (s " + Type + "(" + std::to_string(Size) +
                "), y INTEGER)");
            const std::vector<TRow> Rows = RowsOfSize(Size);
            Fill(Table, Rows);
            const auto Check = [&](const char* Stage) {
                const std::string From = " FROM " + Table + " ORDER BY ";
                EXPECT_EQ(Run("SELECT *" + From + "1, 2"), Ordered(Rows, false, false))
                    << Label << Stage;
                EXPECT_EQ(Run("SELECT s, y" + From + "s DESC, y"), Ordered(Rows, true, false))
                    << Label << Stage;
                EXPECT_EQ(Run("SELECT s, y" + From + "1, 2 DESC"), Ordered(Rows, false, true))
                    << Label << Stage;
                EXPECT_EQ(Run("SELECT TOP 100 s, y" + From + "1 DESC, 2 DESC"),
                          Ordered(Rows, true, true))
                    << Label << Stage;
                std::vector<TRow> Equal;
                for (const TRow& Row : Rows) {
                    if (Row.Text == "a") Equal.push_back(Row);
                }
                EXPECT_EQ(Run("SELECT s, y FROM " + Table + " WHERE s = 'a' ORDER BY s, y"),
                          Ordered(Equal, false, false))
                    << Label << Stage;
            };
            Check(" without an index");
            Run("CREATE INDEX ix_" + Table + " ON " + Table + " (s, y)");
            Check(" with an index");
            Run("CREATE INDEX iy_" + Table + " ON " + Table + " (s DESC, y)");
            Check(" with two indexes");
            // Rows added after the indexes go in through the trees.
            const std::vector<TRow> More = {{"a", 0}, {RowsOfSize(Size)[1].Text, -1}};
            Fill(Table, More);
            std::vector<TRow> All = Rows;
            All.insert(All.end(), More.begin(), More.end());
            EXPECT_EQ(Run("SELECT * FROM " + Table + " ORDER BY 1, 2"), Ordered(All, false, false))
                << Label;
            EXPECT_EQ(Run("SELECT * FROM " + Table + " ORDER BY 1 DESC, 2"),
                      Ordered(All, true, false))
                << Label;
        }
    }
}

// Two cut texts, one stored a byte longer than it is whole and one a byte
// shorter: the key is exactly as long as the full key, and still a prefix.
TEST_P(OrderByTextKeysTest, TwoCutTextsWhoseKeyIsAsLongAsTheFullKey) {
    Run("CREATE TABLE t (s VARCHAR(20), u VARCHAR(22), y INTEGER)");
    const std::string Long(21, 'u');
    for (const int Y : {3, 1, 2}) {
        Run("INSERT INTO t VALUES ('a', '" + Long + "', " + std::to_string(Y) + ")");
    }
    const Strings Up = {"a|" + Long + "|1", "a|" + Long + "|2", "a|" + Long + "|3"};
    EXPECT_EQ(Run("SELECT * FROM t ORDER BY 1, 2, 3"), Up);
    Run("CREATE INDEX ix ON t (s, u, y)");
    EXPECT_EQ(Run("SELECT * FROM t ORDER BY 1, 2, 3"), Up);
    EXPECT_EQ(Run("SELECT * FROM t ORDER BY 3"), Up);
}

INSTANTIATE_TEST_SUITE_P(Databases, OrderByTextKeysTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
