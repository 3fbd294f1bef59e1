// A three-term filter over 100,000 measurement records, against the same
// test written by hand in C++: the expression evaluated on each stored
// record image, and the whole filtered walk of a cursor through the table.
// Both report the time per record, and each case counts the heap blocks
// its timed loop takes (malloc is counted below): the evaluation of a bound
// expression must take none per record.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/common/paired_benchmarks.h"
#include "db/expr/sql_expression.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/databases/memory_record_manager.h"
#include "db/storage/databases/memory_table_data.h"
#include "db/storage/table/record_image.h"
#include "tests/vdbbed/bed_database.h"
#include "tests/vdbbed/measurement_table.h"

namespace {

std::atomic<int64_t> Allocations{0};

}  // namespace

// Every heap block of the process, the engine's memory manager and operator
// new included, comes through malloc, calloc or realloc: counted here and
// handed to the C library's own allocator.
extern "C" {
void* __libc_malloc(size_t Size);
void* __libc_calloc(size_t Count, size_t Size);
void* __libc_realloc(void* P, size_t Size);
void __libc_free(void* P);

void* malloc(size_t Size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(Size);
}
void* calloc(size_t Count, size_t Size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(Count, Size);
}
void* realloc(void* P, size_t Size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(P, Size);
}
void free(void* P) {
    __libc_free(P);
}
}

namespace {

constexpr int64_t kRecords = 100000;
const char* const kCondition = "O2 > 5 AND CO < 300 AND CustomerNo <> 'K0000042'";

// The measurement table with its records, made once for every case.
struct TFixture {
    TFixture() {
        InstallSQLExpressionServices();
        Database = CreateMemoryBedDatabase();
        Table = Database->CreateTable("MEASUREMENTS", DefineMeasurementTable);
        for (int64_t I = 0; I < kRecords; ++I) {
            Table->BeginInsert();
            PutMeasurementRow(Table->Cursor(), MeasurementRow(I), Table->Cursor().RecordBuffer);
            if (!Table->Post()) std::abort();
        }
        const TVDBFieldDefs& Fields = Table->Cursor().TableFieldDefs;
        O2Offset = Fields.GetFieldDef(mfO2).BufferOffset;
        COOffset = Fields.GetFieldDef(mfCO).BufferOffset;
        CustomerOffset = Fields.GetFieldDef(mfCustomerNo).BufferOffset;
    }
    TVDBMemoryRecordManager& Records() {
        return dynamic_cast<TVDBMemoryTableData&>(Table->Table()).Records();
    }
    // The condition written by hand, with the same three-valued reading:
    // a Null field fails its term.
    bool HandPredicate(const unsigned char* Record) const {
        if (IsFieldNull(Record, mfO2) || IsFieldNull(Record, mfCO) ||
            IsFieldNull(Record, mfCustomerNo)) {
            return false;
        }
        return LoadDouble(Record + O2Offset) > 5 && LoadDouble(Record + COOffset) < 300 &&
               std::strcmp(reinterpret_cast<const char*>(Record + CustomerOffset), "K0000042") != 0;
    }

    std::unique_ptr<TBedDatabase> Database;
    std::unique_ptr<TBedTable> Table;
    int32_t O2Offset = 0, COOffset = 0, CustomerOffset = 0;
};

TFixture& Fixture() {
    static TFixture Instance;
    return Instance;
}

void ReportPerRecord(benchmark::State& State, int64_t Matches, int64_t AllocationsMade) {
    State.counters["per_record"] = benchmark::Counter(
        static_cast<double>(kRecords),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    State.counters["matches"] = static_cast<double>(Matches);
    State.counters["allocs_per_record"] =
        static_cast<double>(AllocationsMade) /
        (static_cast<double>(kRecords) * static_cast<double>(State.iterations()));
}

void EvaluateExpression(benchmark::State& State) {
    TFixture& F = Fixture();
    TVDBSQLExpression Filter;
    Filter.ParseForFilter(&F.Table->Cursor(), kCondition, false, false);
    TVDBMemoryRecordManager& Records = F.Records();
    const int32_t LastSlot = Records.GetLastSlot();
    const auto Pass = [&] {
        int64_t Matches = 0;
        for (int32_t Slot = 0; Slot <= LastSlot; ++Slot) {
            const unsigned char* Image = Records.SlotImage(Slot);
            if (!Image) continue;
            Filter.AssignRecordBuffer(const_cast<unsigned char*>(Image), 0);
            Matches += Filter.GetBooleanValue() ? 1 : 0;
        }
        return Matches;
    };
    // The first pass gives each node its result block; after it, none.
    int64_t Matches = Pass();
    const int64_t Before = Allocations.load();
    for (auto _ : State) Matches = Pass();
    const int64_t Made = Allocations.load() - Before;
    ReportPerRecord(State, Matches, Made);
    if (Made != 0) State.SkipWithError("the evaluation allocates");
}

void EvaluateByHand(benchmark::State& State) {
    TFixture& F = Fixture();
    TVDBMemoryRecordManager& Records = F.Records();
    const int32_t LastSlot = Records.GetLastSlot();
    int64_t Matches = 0;
    const int64_t Before = Allocations.load();
    for (auto _ : State) {
        Matches = 0;
        for (int32_t Slot = 0; Slot <= LastSlot; ++Slot) {
            const unsigned char* Image = Records.SlotImage(Slot);
            if (!Image) continue;
            Matches += F.HandPredicate(Image) ? 1 : 0;
        }
        benchmark::DoNotOptimize(Matches);
    }
    ReportPerRecord(State, Matches, Allocations.load() - Before);
}

// Every record the cursor's filter passes, walked from the start.
int64_t WalkFiltered(TVDBCursor& Cursor) {
    int64_t Matches = 0;
    Cursor.AtBOF = true;
    Cursor.AtEOF = false;
    Cursor.ResetRecordBitmap();
    while (Cursor.GetRecord(GetModeNext) == GetResultOK) ++Matches;
    return Matches;
}

void WalkWithExpression(benchmark::State& State) {
    TFixture& F = Fixture();
    TVDBCursor& Cursor = F.Table->Cursor();
    std::unique_ptr<TVDBExpression> Filter =
        CreateFilterExpression(&Cursor, kCondition, false, false);
    Cursor.SetFilterExpression(Filter.get(), nullptr, nullptr);
    int64_t Matches = 0;
    const int64_t Before = Allocations.load();
    for (auto _ : State) Matches = WalkFiltered(Cursor);
    ReportPerRecord(State, Matches, Allocations.load() - Before);
    Cursor.SetFilterExpression(nullptr, nullptr, nullptr);
}

void WalkWithCallback(benchmark::State& State) {
    TFixture& F = Fixture();
    TVDBCursor& Cursor = F.Table->Cursor();
    Cursor.FilterCallback = [&F](const void* Record) {
        return F.HandPredicate(static_cast<const unsigned char*>(Record));
    };
    int64_t Matches = 0;
    const int64_t Before = Allocations.load();
    for (auto _ : State) Matches = WalkFiltered(Cursor);
    ReportPerRecord(State, Matches, Allocations.load() - Before);
    Cursor.FilterCallback = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    paired::Pair("Filter/Evaluate/100000", "hand-written predicate", EvaluateExpression,
                 EvaluateByHand);
    paired::Pair("Filter/CursorWalk/100000", "hand-written filter callback", WalkWithExpression,
                 WalkWithCallback);
    return paired::Main(argc, argv);
}
