// The read of 200 stored measurements from the simulated QL730 at 9600 bit/s
// into a copy of the built main database, against the wire time of the bytes
// exchanged (10 bits a byte, commands and replies with their CR). The
// measurements are those of the test fixtures, repeated, so every delivered
// type and the extension records of the pressure tests are among them.
// ratio = our time / wire time; the goal is <= 1.05.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/instrument/link/device_link.h"
#include "app/instrument/measurements/measurement_read.h"
#include "bench/common/paired_benchmarks.h"
#include "bench/link/real_time_link.h"
#include "db/components/database/database_component.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kMeasurements = 200;

// The fixtures' measurements, repeated up to kMeasurements; false when a
// fixture does not load.
bool StoreMeasurements(TQl730Instrument& ql) {
    for (const char* name : {"measurements.txt", "more_measurements.txt"})
        if (ql.LoadFixtureFile(VOSTRAL_SOURCE_DIR "/tests/sim/fixtures/" + std::string(name)))
            return false;
    auto& stored = ql.State().Measurements;
    const std::vector<std::string> once = stored;
    if (once.empty()) return false;
    while (stored.size() < kMeasurements) stored.push_back(once[stored.size() % once.size()]);
    return true;
}

TSimFaults At9600() {
    TSimFaults faults;
    faults.LineRate9600 = true;
    return faults;
}

struct Bench {
    Bench() {
        file = std::filesystem::temp_directory_path().string() + "/measurement_read_bench.vdb";
        std::filesystem::copy_file(VOSTRAL_MAIN_DATABASE, file,
                                   std::filesystem::copy_options::overwrite_existing);
        db = std::make_unique<TVDBDatabase>();
        db->SetName("QLVDB");
        db->SetDatabaseName(kMeasurementDatabaseName);
        db->SetSessionName("Default");
        db->SetDatabaseFileName(file);
        if (definitions.LoadFolder(VOSTRAL_SOURCE_DIR "/data/rdf/DE")) return;
        if (!line.Ok) return;
        ok = true;
    }
    ~Bench() {
        db->Close();
        std::filesystem::remove(file);
    }
    std::string file;
    std::unique_ptr<TVDBDatabase> db;
    TRecordDefinitions definitions;
    TRealTimeLink line{At9600(), StoreMeasurements};
    bool ok = false;
};

// The bytes on the line both ways, as the simulated instrument saw them.
size_t LineBytes(Bench& b) {
    return b.line.Bed.Sim().BytesReceived().size() + b.line.Bed.Sim().BytesSent();
}

void ReadMeasurements200(benchmark::State& state) {
    Bench b;
    if (!b.ok) {
        state.SkipWithError("no pseudo-terminal, database or fixture");
        return;
    }
    double ours = 0, wire = 0;
    for (auto _ : state) {
        const size_t bytesBefore = LineBytes(b);
        TMeasurementReadHooks hooks;
        hooks.Link = b.line.Link.get();
        hooks.Definitions = &b.definitions;
        hooks.TransferName = "Messdaten";
        const auto start = Clock::now();
        const TMeasurementReadResult result = ReadMeasurements(hooks);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!result.Completed || result.Stored != static_cast<int32_t>(kMeasurements)) {
            state.SkipWithError(("the read failed: " + result.Error).c_str());
            break;
        }
        ours += elapsed;
        wire += double(LineBytes(b) - bytesBefore) * 10.0 / 9600.0;
    }
    const double n = double(state.iterations());
    state.counters["wire_s"] = wire / n;
    state.counters["ratio"] = wire > 0 ? ours / wire : 0;
    state.counters["ours_s"] = ours / n;
    state.counters["ref_s"] = wire / n;
}

}  // namespace

int main(int argc, char** argv) {
    paired::Counted("ReadMeasurements200", "wire time at 9600 bit/s", ReadMeasurements200,
                    [](benchmark::internal::Benchmark* b) {
                        b->Iterations(2)->Unit(benchmark::kMillisecond);
                    });
    return paired::Main(argc, argv);
}
