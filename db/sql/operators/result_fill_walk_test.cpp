// A result filled from a table read in place, with nothing between the two
// but the row plan, steps the table's walk below its ring; a source someone
// watches is stepped by Next. Both fills must make the same result records
// byte for byte, stop at the same row limit, and fail at the same row with
// the same error, over the edges of the walk: empty and one-row ranges,
// ranges at the table's ends and over many pages, a filter left over above
// the range, a computed field, a source with a memo field, rows the plan
// leaves to the field-by-field way, memory and disk tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/sql/operators/ao_table_expr.h"
#include "db/sql/testing/relational_test_bed.h"

namespace {

struct TFillCase {
    const char* Name;
    const char* Table;
    const char* Condition;  // the table's: "" for none
    bool Computed;          // a computed field in the select list
    int64_t Top;            // a row limit over the fill; -1 for none
    int64_t Memory;         // the TEMP database's memory; -1 unlimited
    size_t Rows;
    int32_t Error;          // the fill's error; 0 for none
};

// What a fill made: its error, and its result's rows and records.
struct TFilled {
    int32_t Error = 0;
    std::vector<std::string> Rows;
    std::vector<std::string> Records;
    int Scrolls = 0;
};

class ResultFillWalkTest : public TRelationalTestBed {
protected:
    void SetUp() override {
        TRelationalTestBed::SetUp();
        std::vector<std::vector<TBedValue>> Rows;
        std::vector<std::vector<TBedValue>> MemoRows;
        for (int Id = 0; Id < 1500; ++Id) {
            // Every seventh V is Null; names long enough for many pages.
            const TBedValue V = Id % 7 == 3 ? TBedValue() : Int(Id % 11);
            const std::string Name = "n" + std::to_string(Id) + std::string(Id % 5 * 9, 'x');
            Rows.push_back({Int(Id), Text(Name), V});
            if (Id < 300) MemoRows.push_back({Int(Id), Text(Name), V});
        }
        const std::vector<TBedIndex> Key = {{"PK", {"ID"}, true}};
        CreateTable("r", {{"ID", adtInteger}, {"Name", adtString, 60}, {"V", adtInteger}}, Key,
                    Rows);
        CreateTable("m",
                    {{"ID", adtInteger}, {"Name", adtString, 60}, {"V", adtInteger},
                     {"Notes", adtMemo}},
                    Key, MemoRows);
    }
    void TearDown() override {
        SetTemporaryMemory(-1);
        TRelationalTestBed::TearDown();
    }

    TFilled Fill(const TFillCase& Case, bool Watched) {
        TFilled Filled;
        SetTemporaryMemory(Case.Memory);
        auto Source = TableOperator(Case.Table);
        if (*Case.Condition != '\0') Source->AddCondition(ParseCondition(Case.Condition));
        Source->SetOrderBy("ID", "", "");
        if (Watched) Source->ResultTable->AfterScroll = [&Filled](TDataSet&) { ++Filled.Scrolls; };
        std::unique_ptr<TVDBAOBase> Root = std::make_unique<TVDBAOTableExpr>(std::move(Source));
        TVDBSelectList Select = Case.Computed
                                    ? List(Field("ID"), Expression("V * 2", "W"), Field("Name"))
                                    : List(Field("Name"), Field("ID"), Field("V"));
        Root->ApplySelectList(Select, false);
        // The fill itself stops at the limit (a top over it would cut
        // whatever the fill made past it).
        if (Case.Top >= 0) Root->SetRowLimit(1, Case.Top);
        try {
            OpenRoot(*Root);
        } catch (const EVDBException& E) {
            Filled.Error = E.NativeError;
            Root.reset();
            EXPECT_EQ(TemporaryTables(), 0);
            return Filled;
        }
        Filled.Rows = Rows(*Root);
        TVDBTable& Result = *Root->ResultTable;
        const auto Size = static_cast<size_t>(Result.GetCursor()->RecordDataSize);
        for (Result.First(); !Result.Eof(); Result.Next()) {
            Filled.Records.emplace_back(reinterpret_cast<const char*>(Result.CurrentRecordBuffer()),
                                        Size);
        }
        return Filled;
    }
};

const TFillCase kCases[] = {
    {"an empty range", "r", "ID >= 2000 AND ID < 2100", false, -1, -1, 0, 0},
    {"a range of one row", "r", "ID >= 700 AND ID < 701", false, -1, -1, 1, 0},
    {"a range of two rows", "r", "ID >= 700 AND ID <= 701", false, -1, -1, 2, 0},
    {"a range from the table's start", "r", "ID >= 0 AND ID < 60", false, -1, -1, 60, 0},
    {"a range to the table's end", "r", "ID > 1430 AND ID <= 1499", false, -1, -1, 69, 0},
    {"a range over many pages", "r", "ID >= 20 AND ID < 1480", false, -1, -1, 1460, 0},
    {"the whole table", "r", "", false, -1, -1, 1500, 0},
    {"a filter left over above the range", "r", "ID >= 100 AND ID < 900 AND V <> 4", false, -1,
     -1, 622, 0},
    {"a computed field", "r", "ID >= 100 AND ID < 400", true, -1, -1, 300, 0},
    {"a source with a memo field", "m", "ID >= 10 AND ID < 290", false, -1, -1, 280, 0},
    {"a row limit met on the way", "r", "ID >= 100 AND ID < 900", false, 57, -1, 57, 0},
    {"a row limit past the range", "r", "ID >= 100 AND ID < 110", false, 57, -1, 10, 0},
    {"rows past the result's memory", "r", "ID >= 0 AND ID < 1200", false, -1, 20000, 1200, 0},
    {"a read failing half-way", "r", "ID >= 600 AND ID < 900 AND 5 / (ID - 700) < 9", false, -1,
     -1, 0, 30128},
};

TEST_P(ResultFillWalkTest, AFillThatWalksItsSourceMakesWhatAFillThatStepsItMakes) {
    for (const TFillCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        const TFilled Walked = Fill(Case, false);
        const TFilled Stepped = Fill(Case, true);
        EXPECT_EQ(Walked.Error, Case.Error);
        EXPECT_EQ(Stepped.Error, Case.Error);
        EXPECT_EQ(Walked.Rows.size(), Case.Rows);
        EXPECT_EQ(Walked.Rows, Stepped.Rows);
        ASSERT_EQ(Walked.Records.size(), Stepped.Records.size());
        for (size_t I = 0; I < Walked.Records.size(); ++I) {
            ASSERT_EQ(Walked.Records[I], Stepped.Records[I]) << "row " << I;
        }
        // The watched source was stepped by Next, every row.
        if (Case.Rows > 0) {
            EXPECT_GE(Stepped.Scrolls, static_cast<int>(Case.Rows) - 1);
        }
        EXPECT_EQ(TemporaryTables(), 0);
    }
}

// The rows of a walked fill in the order of the key, Nulls and texts whole.
TEST_P(ResultFillWalkTest, AWalkedFillReadsBackItsValues) {
    const TFilled Walked =
        Fill({"", "r", "ID >= 9 AND ID < 14", false, -1, -1, 5, 0}, false);
    EXPECT_EQ(Walked.Rows, (std::vector<std::string>{
                               "n9" + std::string(36, 'x') + "|9|9",
                               "n10|10|NULL",
                               "n11" + std::string(9, 'x') + "|11|0",
                               "n12" + std::string(18, 'x') + "|12|1",
                               "n13" + std::string(27, 'x') + "|13|2",
                           }));
}

INSTANTIATE_TEST_SUITE_P(Databases, ResultFillWalkTest, ::testing::Values(false, true),
                         TTableTestBed::ParamName);

}  // namespace
