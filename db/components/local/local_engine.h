// The process-wide state of the local engine: the list of database data
// objects (the memory and temporary databases and one object per open
// database file) with its lock, and the design-time flag.
//
//   StartLocalEngine();   // the list with "MEMORY" and "TEMP", design time off
//   ...                   // sessions connect, cursors open tables
//   StopLocalEngine();    // frees every database data object still listed
//
// The list's lock is held for a whole connect, disconnect or database
// creation of a session and for each lookup; it is re-entrant, so a lookup
// inside a connect takes it again. Lock order: this list, then a database
// data object's own lock.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

class TVDBDatabaseData;

// Idempotent; sessions start the engine themselves when nobody did.
void StartLocalEngine();
// Frees every database data object still in the list, the process-wide
// ones included; a later start makes new ones.
void StopLocalEngine();
bool LocalEngineStarted();

// Set while the program's forms are being designed: a missing memory or
// temporary table is created when a cursor opens it.
bool GetDesignTimeMode();
void SetDesignTimeMode(bool Value);

std::recursive_mutex& DatabaseDataListLock();

// Holds the list's lock for a scope.
class TDatabaseDataListGuard {
public:
    TDatabaseDataListGuard() { DatabaseDataListLock().lock(); }
    ~TDatabaseDataListGuard() { DatabaseDataListLock().unlock(); }
    TDatabaseDataListGuard(const TDatabaseDataListGuard&) = delete;
    TDatabaseDataListGuard& operator=(const TDatabaseDataListGuard&) = delete;
};

// The first listed object Match accepts, in list order, or nil.
TVDBDatabaseData* FindListedDatabaseData(const std::function<bool(TVDBDatabaseData&)>& Match);
// Number of listed objects Match accepts.
int CountListedDatabaseData(const std::function<bool(TVDBDatabaseData&)>& Match);
// Lists Data and hands it to the list: from then on StopLocalEngine, or the
// object's own FreeIfUnused, frees it.
TVDBDatabaseData* ListDatabaseData(std::unique_ptr<TVDBDatabaseData> Data);
