// Start and stop of the process-wide database list.
#include "db/components/local/local_engine.h"

#include <atomic>
#include <memory>

#include "db/storage/databases/memory_database_data.h"
#include "db/storage/databases/temporary_database_data.h"
#include "db/storage/table/database_data.h"

namespace {

// Read and written only under the list guard, while DesignTime is atomic because its getter and
// setter take no lock.
bool Started = false;
std::atomic<bool> DesignTime = false;

}  // namespace

std::recursive_mutex& DatabaseDataListLock() {
    // Recursive, so a thread that already holds the lock can enter these functions again.
    static std::recursive_mutex Lock;
    return Lock;
}

void StartLocalEngine() {
    TDatabaseDataListGuard Guard;
    // A repeated start changes nothing, so the two built-in databases are not listed twice.
    if (Started) return;
    ListDatabaseData(std::make_unique<TVDBMemoryDatabaseData>());
    ListDatabaseData(std::make_unique<TVDBTemporaryDatabaseData>());
    DesignTime = false;
    Started = true;
}

void StopLocalEngine() {
    TDatabaseDataListGuard Guard;
    // Each object leaves the list as it is destroyed.
    while (TVDBDatabaseData* First =
               DatabaseDataList().Find([](TVDBDatabaseData&) { return true; })) {
        // Deletes the object at the end of each round. The search then starts afresh, since the
        // list has changed.
        std::unique_ptr<TVDBDatabaseData> Taken(First);
    }
    Started = false;
}

TVDBDatabaseData* ListDatabaseData(std::unique_ptr<TVDBDatabaseData> Data) {
    // The list gets a plain pointer, and ownership is given up only after Add has succeeded. No
    // lock is taken here.
    DatabaseDataList().Add(Data.get());
    return Data.release();
}

bool LocalEngineStarted() {
    TDatabaseDataListGuard Guard;
    return Started;
}

bool GetDesignTimeMode() {
    return DesignTime;
}
void SetDesignTimeMode(bool Value) {
    DesignTime = Value;
}

TVDBDatabaseData* FindListedDatabaseData(const std::function<bool(TVDBDatabaseData&)>& Match) {
    TDatabaseDataListGuard Guard;
    return DatabaseDataList().Find(Match);
}

int CountListedDatabaseData(const std::function<bool(TVDBDatabaseData&)>& Match) {
    TDatabaseDataListGuard Guard;
    int Count = 0;
    DatabaseDataList().Find([&](TVDBDatabaseData& Data) {
        if (Match(Data)) ++Count;
        // Answering false keeps Find going to the end, so every entry is tested.
        return false;
    });
    return Count;
}
