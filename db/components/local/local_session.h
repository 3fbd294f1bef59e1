// TVDBLocalSession: the in-process connection of one database component to
// one database.
//
// Every session of the process that names the same database shares one
// database data object (one page cache, one lock manager, one set of open
// tables) through the process-wide list of local_engine.h. "MEMORY" and
// "TEMP" (exactly so written) name the process-wide databases; any other
// name is a database file, matched by its canonical path.
//
//   TVDBLocalSession Session;
//   Session.DatabaseName = "Main";
//   Session.DatabaseFileName = "/data/Vostral23.vdb";
//   Session.SetConnected(true);     // opens the file or joins its object
//   Session.StartTransaction(); ... Session.Commit(true);
//   Session.SetConnected(false);    // the last session frees the object
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/components/local/kept_opening.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/table/session.h"

class TVDBCursor;
class TVDBDatabaseData;

namespace VDBError {
inline constexpr int32_t DatabaseAlreadyOpen = 20092;
inline constexpr int32_t NotInTransaction = 20229;
inline constexpr int32_t DatabasePasswordInvalid = 20298;
// A disconnect while cursors of the session are still open.
inline constexpr int32_t SessionHasOpenCursors = 30611;
inline constexpr int32_t MemoryDatabaseNoTransactions = 30612;
}  // namespace VDBError

class TVDBLocalSession : public TVDBBaseSession {
public:
    TVDBLocalSession() = default;
    // Closes the session's cursors that are still open, then disconnects;
    // a failure there is logged, never raised.
    ~TVDBLocalSession() override;

    bool GetConnected() override { return DatabaseData != nullptr; }
    // A disconnect is refused (30611, the session stays connected) while a
    // cursor of this session is open: the cursor's table lives in the
    // database object the disconnect may free.
    void SetConnected(bool Value) override;
    bool GetRepairMode() override;
    void SetRepairMode(bool Value) override;
    // Writes a new database file; 20092 when the database is open in this
    // process. The session stays disconnected.
    void CreateDatabase() override;
    void GetTableNames(std::vector<std::string>& List) override;
    bool TableExists(const std::string& TableName) override;
    // The MEMORY database changes its records and BLOBs in place at once,
    // so a rollback could not take them back: it refuses to start a
    // transaction (30612) rather than report a rollback it cannot do.
    void StartTransaction() override;
    // Commit with a flush of the written pages.
    void Commit() override { Commit(true); }
    void Commit(bool Flush);
    void Rollback() override;
    void FlushBuffers() override;

    // The file gives back the free pages at its end (a database file only).
    void TruncateDatabaseFile();

    // Lookup steps (the list's lock is taken inside).
    bool MatchesDatabaseData(TVDBDatabaseData& Data) const;
    TVDBDatabaseData* FindDatabaseData() const;
    TVDBDatabaseData* NewDiskDatabaseData();
    TVDBDatabaseData* FindOrNewDatabaseData();
    bool IsMemoryDatabase() const { return DatabaseName == "MEMORY"; }
    bool IsTemporaryDatabase() const { return DatabaseName == "TEMP"; }

    TVDBDatabaseData* DatabaseData = nullptr;  // not owned
    // What the openings of this session's datasets built, for the next
    // opening of the same table state; dropped at the disconnect.
    TVDBKeptOpenings KeptOpenings;
    TVDBPassword Password;
    int32_t PageSize = 0;
    int32_t PagesPerExtent = 0;

private:
    void Connect();
    void Disconnect();
    void CheckInTransaction() const;
    std::vector<TVDBCursor*> OpenCursors() const;
};

// The canonical form of a database file's path, under which sessions find
// one another's object: the real path of an existing file, else the
// absolute, normalised path (a file about to be created).
std::string CanonicalDatabasePath(const std::string& FileName);
