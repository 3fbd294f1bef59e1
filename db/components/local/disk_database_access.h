// What the local session and the local cursor need of a database file and
// of its tables beyond the abstract database and table data.
//
// The memory and temporary databases need none of it: their sessions never
// share a file and their tables take no locks. A database file adds a
// password, a read-only state, repair mode, multi-user table and record
// locks and the re-reading of metadata another process changed. All of
// that is reached through this one interface, so the session and the
// cursor stay on the abstract API and the file-backed database plugs in
// here. The built-in access is the engine's own database file; tests put a
// stand-in in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/storage/pages/database_format.h"
#include "db/storage/system/lock_wait.h"
#include "db/storage/system/table_locks.h"
#include "db/storage/table/blob_stream.h"

class TVDBBlobValueSink;
class TVDBCursor;
class TVDBDatabaseData;
class TVDBTableData;

namespace VDBError {
// A file operation the installed access does not offer.
inline constexpr int32_t DiskDatabaseMissing = 30610;
}  // namespace VDBError

// What a session hands to a new database object for a file.
struct TVDBDiskDatabaseSettings {
    std::string FileName;
    bool ReadOnly = false;
    int32_t MaxConnections = 0;
    TVDBPassword Password;
    int32_t PageSize = 0;
    int32_t PagesPerExtent = 0;
};

class TVDBDiskDatabaseAccess {
public:
    virtual ~TVDBDiskDatabaseAccess() = default;

    // A new database object for the file, not opened (its first
    // ConnectSession opens it), made with new: FreeIfUnused frees it. The
    // caller puts it into the process-wide list.
    virtual std::unique_ptr<TVDBDatabaseData> NewDatabaseData(
        const TVDBDiskDatabaseSettings& Settings) = 0;
    // Whether Data was made by NewDatabaseData.
    virtual bool IsDiskDatabase(const TVDBDatabaseData& Data) = 0;
    virtual bool IsReadOnly(TVDBDatabaseData& Data) = 0;
    virtual bool IsEncrypted(TVDBDatabaseData& Data) = 0;
    virtual TVDBPassword GetPassword(TVDBDatabaseData& Data) = 0;
    virtual bool GetRepairMode(TVDBDatabaseData& Data) = 0;
    virtual void SetRepairMode(TVDBDatabaseData& Data, bool Value) = 0;
    virtual void TruncateFile(TVDBDatabaseData& Data) = 0;
    virtual int32_t GetPageSize(TVDBDatabaseData& Data) = 0;
    virtual int32_t GetPagesPerExtent(TVDBDatabaseData& Data) = 0;
    virtual int32_t GetMaxConnections(TVDBDatabaseData& Data) = 0;
    // Whether the file is open by several processes (locks are real).
    virtual bool IsMultiUser(TVDBDatabaseData& Data) = 0;
    // The format version in the open file's header; below
    // OldestCurrentFormatVersion the file has the old layout.
    virtual double GetFormatVersion(TVDBDatabaseData&) { return DatabaseFormatVersion; }

    // Tables of a database file.
    virtual bool IsDiskTable(const TVDBTableData& Table) = 0;
    // Up to Wait.Tries tries, half of Wait.DelayMs plus a random part below
    // that apart.
    virtual bool LockTable(TVDBTableData& Table, int32_t SessionID, uint8_t LockType,
                           TVDBEditLocks EditLocks, TVDBLockWait Wait) = 0;
    virtual bool UnlockTable(TVDBTableData& Table, int32_t SessionID, uint8_t LockType,
                             TVDBNotHeld NotHeld) = 0;
    // Up to Wait.Tries tries Wait.DelayMs apart, no longer than the two
    // multiplied.
    virtual bool LockRecord(TVDBTableData& Table, int32_t SessionID, const TVDBRecordID& RecordID,
                            TVDBLockWait Wait) = 0;
    virtual bool UnlockRecord(TVDBTableData& Table, int32_t SessionID,
                              const TVDBRecordID& RecordID) = 0;
    // Re-reads the table's definitions when another process changed them.
    virtual void RefreshMetadata(TVDBTableData& Table, int32_t SessionID) = 0;
    // Drops the BLOB values the table caches for a record buffer.
    virtual void ClearRecordBlobs(TVDBTableData& Table, void* RecordBuffer) = 0;
    // Set before the first cursor opens the table: a damaged record-page
    // index is rebuilt on open.
    virtual void SetRepairOnOpen(TVDBTableData& Table, bool Value) = 0;
    // Frees the table data when no cursor has it open; true when it did.
    virtual bool FreeIfUnused(TVDBTableData& Table) = 0;
    // BLOB values of a table of the file, as the memory and temporary
    // tables offer them.
    virtual std::unique_ptr<TVDBTableBlobStream> OpenBlob(TVDBTableData& Table, TVDBCursor* Cursor,
                                                          bool IsInsert, uint8_t Mode,
                                                          int32_t FieldNo) = 0;
    // The whole value with no stream where the table can
    // (TVDBDiskTableData::ReadWholeBlob); false leaves it to OpenBlob.
    virtual bool ReadWholeBlob(TVDBTableData&, TVDBCursor*, int32_t, TVDBBlobValueSink&) {
        return false;
    }
    virtual void SaveBlobStream(TVDBTableData& Table, TVDBCursor* Cursor, int32_t FieldNo,
                                TVDBTableBlobStream& Stream) = 0;
    // The field's new value from Size plain bytes with no stream where the
    // table can (TVDBDiskTableData::WriteWholeBlob); false leaves it to a
    // stream opened to write and saved.
    virtual bool WriteWholeBlob(TVDBTableData&, TVDBCursor*, int32_t, const void*, int64_t) {
        return false;
    }
    // Data is given back through FreeBlobData with the same buffer and field.
    virtual void GetBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo,
                             const void*& Data, TVDBBlobDescriptor& Descriptor,
                             void* RecordBuffer) = 0;
    virtual void SetBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo,
                             const void* Data, const TVDBBlobDescriptor& Descriptor,
                             void* RecordBuffer) = 0;
    virtual void FreeBlobData(TVDBTableData& Table, const void*& Data, void* RecordBuffer,
                              int32_t FieldNo) = 0;
};

// Access stays owned by the caller and must outlive every use; nil puts
// back the built-in one.
void InstallDiskDatabaseAccess(TVDBDiskDatabaseAccess* Access);
TVDBDiskDatabaseAccess& DiskDatabaseAccess();
