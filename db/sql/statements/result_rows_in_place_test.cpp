// Result rows whose fields are all copies of stored fields are made where
// the result table keeps its records; any other row (a Null side of an
// outer join, an expression, a record past the part kept in memory) is
// made field by field. Both ways must make the same records byte for byte:
// null bits, the zero bytes under a Null, text tails, fields in any order
// and the same field twice, and the rows in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/components/datasets/vdb_table.h"
#include "db/components/local/local_cursor.h"
#include "db/sql/testing/sql_test_bed.h"
#include "db/storage/databases/temporary_record_manager.h"
#include "db/storage/databases/temporary_table_data.h"

namespace {

using Strings = std::vector<std::string>;

// The records of a result as read back, and whether its store spilled.
struct TImages {
    std::vector<std::string> Records;
    Strings Rows;
    bool Spilled = false;
};

class ResultRowsInPlaceTest : public TSQLTestBed {
protected:
    void SetUp() override {
        TSQLTestBed::SetUp();
        Run("CREATE TABLE a (Id INTEGER, S SHORTINT, W WORD, L LARGEINT, F FLOAT, T STRING(5), "
            "U STRING(12), D DATE)");
        Run("CREATE TABLE b (Id INTEGER, ItemId INTEGER, Q INTEGER, T STRING(3))");
        Run("CREATE TABLE e (Id INTEGER, X INTEGER)");
        const char* const Texts[] = {"", "a", "abcde", "xy", "hello"};
        const char* const Longer[] = {"long text 12", "b", "", "midway"};
        for (int Id = 1; Id <= 40; ++Id) {
            const std::string N = std::to_string(Id);
            Run("INSERT INTO a VALUES (" + N + ", " + std::to_string(Id % 200 - 100) + ", " +
                std::to_string(Id * 1000) + ", " + std::to_string(Id * 5000000000LL) + ", " +
                std::to_string(Id) + ".5, '" + Texts[Id % 5] + "', '" + Longer[Id % 4] +
                "', DATE '2020-01-" + (Id % 28 < 9 ? "0" : "") + std::to_string(1 + Id % 28) +
                "')");
            // Every second item has a detail row, some of them two.
            if (Id % 2 == 0) {
                Run("INSERT INTO b VALUES (" + std::to_string(100 + Id) + ", " + N + ", " +
                    std::to_string(Id % 7) + ", '" + std::string(Texts[Id % 5]).substr(0, 3) +
                    "')");
            }
            if (Id % 6 == 0) {
                Run("INSERT INTO b VALUES (" + std::to_string(200 + Id) + ", " + N + ", NULL, NULL)");
            }
        }
        // Details of no item: the right side of an outer join alone.
        Run("INSERT INTO b VALUES (300, 99, 1, 'zz')");
        Run("INSERT INTO b VALUES (301, NULL, 2, 'q')");
        // Nulls written over values: the bit is set, the old bytes stay in
        // the source record; the result must hold zero bytes under them.
        for (int Id = 1; Id <= 40; ++Id) {
            const std::string Where = " WHERE Id = " + std::to_string(Id);
            if (Id % 3 == 0) Run("UPDATE a SET L = NULL, T = NULL, U = NULL" + Where);
            if (Id % 4 == 1) Run("UPDATE a SET S = NULL, W = NULL, D = NULL, F = NULL" + Where);
        }
    }
    void TearDown() override {
        SetTemporaryMemory(-1);
        TSQLTestBed::TearDown();
    }

    TImages Images(const std::string& Text) {
        TImages Result;
        Result.Rows = Run(Text);
        TVDBTable& Table = *Processor->LastCommand()->GetResultTable();
        auto* Cursor = dynamic_cast<TVDBLocalCursor*>(Table.GetCursor());
        EXPECT_NE(Cursor, nullptr);
        if (Cursor == nullptr) return Result;
        if (auto* Temp = dynamic_cast<TVDBTemporaryTableData*>(Cursor->TableData)) {
            Result.Spilled = Temp->Records().HasTemporaryFile();
        }
        const auto Size = static_cast<size_t>(Cursor->RecordDataSize);
        for (Table.First(); !Table.Eof(); Table.Next()) {
            const auto* Record = reinterpret_cast<const char*>(Table.CurrentRecordBuffer());
            Result.Records.emplace_back(Record, Size);
        }
        return Result;
    }
};

TEST_P(ResultRowsInPlaceTest, RowsMadeInPlaceAreTheRecordsMadeFieldByField) {
    const struct {
        const char* Text;
        size_t Rows;
    } Cases[] = {
        {"SELECT Id, T, U, L FROM a WHERE Id >= 7 AND Id < 30 ORDER BY Id", 23},
        {"SELECT * FROM a", 40},
        {"SELECT U, Id, U AS U2, D, F, W, S FROM a WHERE Id > 3", 37},
        {"SELECT a.U, a.Id, b.T, b.Q, a.T FROM a INNER JOIN b ON a.Id = b.ItemId", 26},
        {"SELECT a.Id, b.Q, b.T, a.L FROM a LEFT OUTER JOIN b ON a.Id = b.ItemId", 46},
        {"SELECT b.Id, a.T, b.Q FROM a RIGHT OUTER JOIN b ON a.Id = b.ItemId", 28},
        {"SELECT a.Id, b.Id, a.S, b.T FROM a FULL OUTER JOIN b ON a.Id = b.ItemId", 48},
        {"SELECT a.Id, e.X, a.T FROM a LEFT OUTER JOIN e ON a.Id = e.Id", 40},
        {"SELECT Id, T || 'x' AS E, U FROM a", 40},
        {"SELECT a.Id, b.Q FROM a, b WHERE a.Id = b.ItemId", 26},
        // Past the records the memory block is first sized for.
        {"SELECT x.Id, y.T, y.L FROM a x, a y", 1600},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        SetTemporaryMemory(-1);
        const TImages InPlace = Images(Case.Text);
        // No memory for results: every record goes to the file, and every
        // row is made field by field.
        SetTemporaryMemory(0);
        const TImages FieldByField = Images(Case.Text);
        EXPECT_FALSE(InPlace.Spilled);
        EXPECT_TRUE(FieldByField.Spilled);
        EXPECT_EQ(InPlace.Rows.size(), Case.Rows);
        EXPECT_EQ(InPlace.Rows, FieldByField.Rows);
        ASSERT_EQ(InPlace.Records.size(), FieldByField.Records.size());
        for (size_t I = 0; I < InPlace.Records.size(); ++I) {
            ASSERT_EQ(InPlace.Records[I], FieldByField.Records[I]) << "row " << I;
        }
        Processor.reset();
        EXPECT_EQ(TemporaryTables(), 0);
    }
}

// A joined row of stored fields reads back whole where it was made in
// place, Nulls and texts included.
TEST_P(ResultRowsInPlaceTest, AJoinedRowReadsBackItsValuesAndNulls) {
    const Strings Got = Run(
        "SELECT a.Id, a.T, a.L, b.Q, b.T FROM a INNER JOIN b ON a.Id = b.ItemId WHERE a.Id <= 6");
    const Strings Expected = {"2|abcde|10000000000|2|abc", "4|hello|20000000000|4|hel",
                              "6|NULL|NULL|6|a", "6|NULL|NULL|NULL|NULL"};
    Strings Sorted = Got;
    std::sort(Sorted.begin(), Sorted.end());
    EXPECT_EQ(Sorted, Expected);
}

INSTANTIATE_TEST_SUITE_P(Databases, ResultRowsInPlaceTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
