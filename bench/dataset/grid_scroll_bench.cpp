// Scrolls the grid model from the first to the last of 100,000 records, as a
// grid does when the user drags its scroll bar to the bottom: every row's
// cells are asked for their display text. The goal is under 1 us per row on
// the data path (reading the record and making its texts); the table compares
// the all-columns scroll with that goal, the other cases stand alone.

#include "bench/common/paired_benchmarks.h"
#include "platform/dataset/fields.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/ui/dataset_model.h"

namespace {

constexpr int kRecords = 100000;

// The fuel list's columns: eleven fields, seven of them formatted decimals.
struct FuelList {
    TMemoryDataSet ds;
    TDataSource source;
    TDataSetModel model;

    FuelList() {
        ds.FieldDefs().Add("N", ftSmallint);
        ds.FieldDefs().Add("ID", ftInteger);
        ds.FieldDefs().Add("Description", ftString, 30);
        for (const char* name : {"Co2Max", "A2", "B", "RefO2", "Vatr", "Vaf", "HU"})
            ds.FieldDefs().Add(name, ftFloat);
        ds.FieldDefs().Add("Special", ftSmallint);
        ds.Open();
        const char* formats[] = {"0.0", "0.00", "0.000", "0.0", "0.00", "0.00", "0.00"};
        for (int i = 0; i < 7; ++i)
            static_cast<TFloatField*>(ds.Fields()[3 + i])->DisplayFormat = formats[i];
        ds.DisableControls();
        for (int i = 1; i <= kRecords; ++i) {
            ds.AppendRecord({i % 30000, i, "Fuel " + std::to_string(i), 11.9 + i % 7, 0.37, 0.009,
                             3.0, 8.6, 9.6, 10.35, i % 2});
        }
        ds.EnableControls();
        ds.First();
        source.SetDataSet(&ds);
        model.SetDataSource(&source);
    }
};

FuelList& List() {
    static FuelList list;
    return list;
}

void BM_ScrollAllColumns(benchmark::State& state) {
    FuelList& list = List();
    const int columns = list.model.columnCount();
    for (auto _ : state) {
        for (int row = 0; row < kRecords; ++row)
            for (int column = 0; column < columns; ++column)
                benchmark::DoNotOptimize(list.model.data(list.model.index(row, column)));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRecords,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScrollOneTextColumn(benchmark::State& state) {
    FuelList& list = List();
    for (auto _ : state) {
        for (int row = 0; row < kRecords; ++row)
            benchmark::DoNotOptimize(list.model.data(list.model.index(row, 2)));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The record fetch alone, without texts.
void BM_ReadRecordAt(benchmark::State& state) {
    FuelList& list = List();
    TRecordBuffer buffer = list.ds.AllocScratchBuffer();
    for (auto _ : state) {
        for (int row = 1; row <= kRecords; ++row)
            benchmark::DoNotOptimize(list.ds.ReadRecordAt(row, buffer));
    }
    list.ds.FreeScratchBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// The framework's ReadRecordAt, which walks the cursor one record per row, as
// a dataset without a record-number jump is read.
class TWalkingDataSet : public TMemoryDataSet {
public:
    bool ReadRecordAt(int recNo, TRecordBuffer buffer) override {
        return TDataSet::ReadRecordAt(recNo, buffer);
    }
};

void BM_ReadRecordAtByWalking(benchmark::State& state) {
    static TWalkingDataSet* ds = [] {
        auto* walking = new TWalkingDataSet;
        walking->FieldDefs().Add("ID", ftInteger);
        walking->FieldDefs().Add("Description", ftString, 30);
        walking->Open();
        walking->DisableControls();
        for (int i = 1; i <= kRecords; ++i) walking->AppendRecord({i, "Fuel"});
        walking->EnableControls();
        walking->First();
        return walking;
    }();
    TRecordBuffer buffer = ds->AllocScratchBuffer();
    for (auto _ : state) {
        for (int row = 1; row <= kRecords; ++row)
            benchmark::DoNotOptimize(ds->ReadRecordAt(row, buffer));
    }
    ds->FreeScratchBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

int main(int argc, char** argv) {
    auto millis = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    paired::Goal("ScrollAllColumns", "1 µs per row", kRecords * 1e-6, BM_ScrollAllColumns,
                 paired::TClock::Cpu, millis);
    paired::Alone("ScrollOneTextColumn", "no goal", BM_ScrollOneTextColumn, paired::TClock::Cpu,
                  millis);
    paired::Alone("ReadRecordAt", "no goal", BM_ReadRecordAt, paired::TClock::Cpu, millis);
    paired::Alone("ReadRecordAtByWalking", "no goal", BM_ReadRecordAtByWalking, paired::TClock::Cpu,
                  millis);
    return paired::Main(argc, argv);
}
