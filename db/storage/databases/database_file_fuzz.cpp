// Fuzz target: random bytes as a database file, opened as the program opens
// one (the password "fuzz"; the cipher type is the one the file names):
// header, cipher block, lock area and page geometry checked, the table list
// read, and every table opened, walked in stored order and by each of its
// indexes, and its BLOB values read. Nothing may crash, read out of bounds
// or loop; refusals are the engine's errors.
//
// The seeds (fuzz/seeds/database_file) are small files of two tables, one
// plain and one in each cipher type; the target writes them itself when
// VOSTRAL_FUZZ_WRITE_SEEDS names a folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/protection/cipher_types.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/table_fuzz_walks.h"
#include "fuzz/input_file.h"

namespace {

constexpr const char* kPassword = "fuzz";
constexpr int32_t kSeedPageSize = 512;
// No table of a 64 KiB file holds more records than this.
constexpr int64_t kMostRecords = 4096;

void WriteSeed(const std::string& Path, const TVDBPassword& Password) {
    std::filesystem::remove(Path);
    CreateTestDatabaseFile(Path, kSeedPageSize, Password);
    {
        THandle H(Path, false, Password);
        H.Create("T");
        for (int32_t K = 0; K < 20; ++K) {
            if (!H.Insert(K, "s" + std::to_string(K * 7 % 13))) std::abort();
        }
    }
    THandle H(Path, false, Password);
    H.CreateWithBlob("B");
    if (!H.InsertWithBlob(1, "a small value") ||
        !H.InsertWithBlob(2, std::string(3 * kSeedPageSize, 'v'))) {
        std::abort();
    }
}

void WriteSeeds(const std::string& Folder) {
    std::filesystem::create_directories(Folder);
    WriteSeed(Folder + "/plain.vdb", {});
    for (int Type = 0; Type < EngineCipherTypeCount; ++Type) {
        WriteSeed(Folder + "/" + CipherTypeName(static_cast<uint8_t>(Type)) + ".vdb",
                  {kPassword, static_cast<uint8_t>(Type)});
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The engine's reports of damaged structures are expected here.
    SetEngineLogSink([](int32_t, std::string_view) {});
    if (const char* Folder = std::getenv("VOSTRAL_FUZZ_WRITE_SEEDS")) {
        WriteSeeds(Folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string& Path = FuzzInputPath(".vdb");
    if (!WriteFuzzInput(Path, Data, Size)) return 0;
    try {
        THandle H(Path, false, {kPassword, 0});
        std::vector<std::string> Names;
        H.Database->GetTableNames(Names);
        if (Names.size() > 64) Names.resize(64);
        for (const std::string& Name : Names) {
            try {
                H.Unconnected(Name).Connect();
                FuzzWalkRecords(H, kMostRecords);
                FuzzWalkIndexes(H, kMostRecords);
                const TVDBFieldDefs& Fields = H.Cursor->TableFieldDefs;
                for (int32_t Field = 0; Field < Fields.GetCount(); ++Field) {
                    if (IsBLOBAdvancedType(Fields.GetFieldDef(Field).AdvancedType)) {
                        FuzzReadBlobs(H, kMostRecords, Field);
                    }
                }
            } catch (const EVDBException&) {
                // A table whose definitions or pages are damaged is refused.
            }
            H.Cursor.reset();
            if (H.Table != nullptr) H.Table->FreeIfUnused();
            H.Table = nullptr;
        }
    } catch (const EVDBException&) {
        // A file whose header, cipher block, lock area or system pages are
        // damaged is refused.
    }
    return 0;
}
