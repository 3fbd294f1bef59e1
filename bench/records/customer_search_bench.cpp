// One refresh of the customer window's search over 10,000 customers: the new
// text goes into the filter and every row that passes it is read, as a grid
// that shows the whole result does. The goal is under 100 ms per refresh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/records/customers/customer_register.h"
#include "bench/common/paired_benchmarks.h"
#include "db/components/database/database_component.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/dataset/field.h"

namespace {

constexpr int kCustomers = 10000;

struct Register {
    std::string file;
    std::unique_ptr<TVDBDatabase> db;
    std::unique_ptr<TCustomerRegister> reg;

    Register() {
        file = std::filesystem::temp_directory_path().string() + "/customer_search_bench.vdb";
        std::filesystem::copy_file(VOSTRAL_MAIN_DATABASE, file,
                                   std::filesystem::copy_options::overwrite_existing);
        db = std::make_unique<TVDBDatabase>();
        db->SetName("QLVDB");
        db->SetDatabaseName(kCustomerDatabaseName);
        db->SetSessionName("Default");
        db->SetDatabaseFileName(file);
        reg = std::make_unique<TCustomerRegister>(TCustomerRegisterHooks{});
        reg->ApplySearch();
        TVDBTable& t = reg->TableMain();
        db->StartTransaction();
        const char* names[] = {"M\xFCller", "Meier", "Schulz", "Gro\xDF", "Huber", "Rossi"};
        for (int i = 0; i < kCustomers; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%08d", i + 1);
            t.Append();
            t.FieldByName("KndNr")->SetAsString(number);
            t.FieldByName("KName")->SetAsString(std::string(names[i % 6]) + " " + std::to_string(i));
            t.FieldByName("AName")->SetAsString("Anlage " + std::to_string(i));
            t.Post();
        }
        db->Commit();
    }
    ~Register() {
        reg.reset();
        db->Close();
        std::filesystem::remove(file);
    }
};

void BM_CustomerSearch(benchmark::State& state) {
    Register r;
    const char* texts[] = {"mueller", "meier 12", "anlage 99", "xyz"};
    int i = 0;
    for (auto _ : state) {
        r.reg->EditSuchChange(texts[i++ % 4]);
        r.reg->ApplySearch();
        TVDBTable& t = r.reg->TableMain();
        int rows = 0;
        for (t.First(); !t.Eof(); t.Next()) ++rows;
        benchmark::DoNotOptimize(rows);
    }
}
}  // namespace

int main(int argc, char** argv) {
    // Wall time: the refresh is what the user waits for.
    paired::Goal("CustomerSearch", "100 ms per refresh", 0.1, BM_CustomerSearch, paired::TClock::Real,
                 [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); });
    return paired::Main(argc, argv);
}
