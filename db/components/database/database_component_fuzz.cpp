// Fuzz target: random bytes as a database file, opened as the application
// opens one, through the database and table components (the password
// "fuzz", no questions asked): every table opened, walked by Next from
// First, in stored order and by each of its indexes, every field read as
// text. Nothing may crash, read out of bounds or loop; refusals are
// exceptions. Seeded with fuzz/seeds/database_file.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/engine_log.h"
#include "fuzz/input_file.h"
#include "platform/dataset/field.h"

namespace {

// No table of a 64 KiB file holds more records than this.
constexpr int32_t kMostRecords = 4096;

void WalkTable(TVDBTable& Table) {
    int32_t Count = 0;
    for (Table.First(); !Table.Eof(); Table.Next()) {
        if (++Count > kMostRecords) __builtin_trap();
        for (int I = 0; I < Table.FieldCount(); ++I) (void)Table.Fields()[I]->AsString();
    }
}

void ReadTable(const std::string& Name) {
    TVDBTable Table;
    Table.SetDatabaseName("Fuzz");
    Table.SetTableName(Name);
    try {
        Table.Open();
        WalkTable(Table);
        Table.UpdateIndexDefs();
        std::vector<std::string> Indexes;
        for (int I = 0; I < Table.IndexDefs().Count(); ++I) {
            Indexes.push_back(Table.IndexDefs()[I].Name);
        }
        for (const std::string& Index : Indexes) {
            try {
                Table.SetIndexName(Index);
                WalkTable(Table);
            } catch (const std::exception&) {
                // A damaged index ends its walk with an error; the next one runs.
            }
        }
    } catch (const std::exception&) {
        // A table whose definitions or pages are damaged is refused.
    }
    try {
        Table.Close();
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetEngineLogSink([](int32_t, std::string_view) {});
    StartSessionLayer();
    // The session layer's objects go with it at the end of the run.
    std::atexit(StopSessionLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string& Path = FuzzInputPath(".vdb");
    if (!WriteFuzzInput(Path, Data, Size)) return 0;
    auto Db = std::make_unique<TVDBDatabase>();
    Db->SetName("FuzzComponent");
    Db->SetDatabaseName("Fuzz");
    Db->SetDatabaseFileName(Path);
    Db->Password = "fuzz";
    Db->SilentMode = true;
    try {
        Db->Open();
        std::vector<std::string> Names;
        Db->GetTableNames(Names);
        if (Names.size() > 64) Names.resize(64);
        for (const std::string& Name : Names) ReadTable(Name);
    } catch (const std::exception&) {
        // A file whose header, cipher block, lock area or system pages are
        // damaged is refused.
    }
    try {
        Db->Close();
    } catch (const std::exception&) {
    }
    return 0;
}
