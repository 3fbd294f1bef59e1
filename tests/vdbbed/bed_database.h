// An engine database for the fixture program, the reliability tests and
// the benchmark: tables created from a definition callback or opened by
// name, a session of its own, and transactions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/testing/test_session.h"
#include "platform/files/file_handle.h"
#include "tests/vdbbed/bed_table.h"

class TBedDatabase {
public:
    virtual ~TBedDatabase() = default;

    // A new table; Define fills the cursor's field, index and constraint
    // definitions before it is created.
    virtual std::unique_ptr<TBedTable> CreateTable(
        const std::string& Name, const std::function<void(TVDBCursor&)>& Define) = 0;
    // A table the database already has (created here or by another
    // process). RepairOnOpen rebuilds its record-page index from its pages
    // when its header disagrees with it.
    virtual std::unique_ptr<TBedTable> OpenTable(const std::string& Name,
                                                 bool RepairOnOpen = false) = 0;
    virtual void StartTransaction() = 0;
    // Flush makes the commit durable (fdatasync) where the database can.
    virtual void Commit(bool Flush) = 0;
    virtual void Rollback() = 0;

    TTestSession Session;
};

// The process-wide in-memory kind: a new, empty database.
std::unique_ptr<TBedDatabase> CreateMemoryBedDatabase();

// How a database file is opened: by this process alone, single-user (one
// writer, other processes may read), or shared with other processes.
enum class TBedOpenMode { Exclusive, SingleUser, Shared };

// A new database file at Path (an old one is removed), open single-user or
// as Mode says.
std::unique_ptr<TBedDatabase> CreateDiskBedDatabase(
    const std::string& Path, TBedOpenMode Mode = TBedOpenMode::SingleUser);
// An existing database file. RepairNeeded tells that an interrupted commit
// left it for repair: it is then open in repair mode, read-only in spirit.
// FileLayer stands under the file (empty: the real one).
std::unique_ptr<TBedDatabase> OpenDiskBedDatabase(const std::string& Path, bool MultiUser,
                                                  bool& RepairNeeded,
                                                  TFileHandleFactory FileLayer = {});
// An existing, consistent database file opened as Mode says.
std::unique_ptr<TBedDatabase> OpenDiskBedDatabase(const std::string& Path, TBedOpenMode Mode);
// What the program does with a damaged file: every table named is copied,
// record by record, into a new file with the same definitions (BLOB values
// that cannot be read become NULL), which then replaces the old file.
void RepairDiskBedDatabase(const std::string& Path, const std::vector<std::string>& Tables);
