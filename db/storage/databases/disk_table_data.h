// TVDBDiskTableData: one table of a database file, shared by the cursors of
// this process that have it open.
//
// The table lives in internal files of the database: its definitions in a
// compressed metadata file, its counters in an uncompressed table header
// (AUTOINC counters, change counter, record count and the table's ID), its
// locks in a locks file; the table list names their first pages. Records
// are kept by the disk record manager and indexes by B-trees, all in pages of
// the database's page manager; temporary indexes in a page store of the
// table's own.
//
// BLOB values live in pages of the table's BLOB manager; the record buffer
// holds their addresses and handles of their cached values.
//
// When its last cursor closes, a table keeps its definitions (the managers
// loaded from the metadata file) and the stored image they were loaded
// from. The next opening reads the stored image again and takes the kept
// definitions only when it is byte for byte the same and the table list
// still names the same table with the same files; any change of the
// definitions, by this process or another, so loads them afresh. A table
// whose definitions changed in memory, that holds temporary indexes, or
// that is being deleted or renamed keeps nothing. While this process is the
// file's sole writer nobody else can change the stored definitions, and
// every change here clears the kept ones first: the table then also keeps
// its three internal files open, and the next opening under the same table
// list entry takes them and the definitions without reading either again.
//
// Every change saves the table header and, outside a transaction, commits
// at once; a change that fails outside a transaction is rolled back whole,
// so the next commit never writes half of it. In multi-user mode reads run
// under a table read lock with the header re-read, changes outside a
// transaction under the table's commit lock (so two processes never write
// the same page from stale copies), changes inside one under its write lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/system/internal_file.h"
#include "db/storage/system/lock_wait.h"
#include "db/storage/table/blob_stream.h"
#include "db/storage/table/table_data.h"

class TVDBBlobValueSink;
class TVDBDiskBlobManager;
class TVDBDiskDatabaseData;
class TVDBDiskPageManager;
class TVDBDiskRecordManager;
class TVDBTableLocksFile;

class TVDBDiskTableData : public TVDBTableData {
public:
    TVDBDiskTableData(TVDBDiskDatabaseData* Database, const std::string& TableName);
    ~TVDBDiskTableData() override;

    void CreateRecordManager() override;
    void SetFieldDefs(TVDBFieldDefs& Defs) override;
    void SetIndexDefs(TVDBIndexDefs& Defs) override;
    void SetConstraintDefs(TVDBConstraintDefs& Defs) override;
    void AutoCommit(int32_t SessionID, bool InTransaction) override;
    void AutoRollback(int32_t SessionID, bool InTransaction) override;
    // And the database file, for its next open.
    void MarkForRepair() override;
    // A new table from the cursor's definitions; the table stays closed.
    void CreateTable(TVDBCursor* Cursor) override;
    // Removes the table; its list entry goes even when freeing pages fails.
    void DeleteTable(TVDBCursor* Cursor, bool Force) override;
    void EmptyTable(TVDBCursor* Cursor) override;
    void RenameTable(const std::string& NewName, TVDBCursor* Cursor) override;
    // Opens the table for its first cursor; a cursor that cannot get its
    // table lock is not left listed (20208 / 20209).
    void ConnectCursor(TVDBCursor* Cursor) override;
    void DisconnectCursor(TVDBCursor* Cursor) override;
    void RenameField(const std::string& OldName, const std::string& NewName) override;
    void AddIndex(TVDBIndexDef& IndexDef, TVDBCursor* Cursor) override;
    void DeleteIndex(int32_t IndexObjectID, TVDBCursor* Cursor) override;
    int64_t GetRecordCountUpToPage(int32_t SessionID) override;
    int64_t RecordIDToRecNo(const TVDBRecordID& RecordID) override;
    void RecNoToRecordID(TVDBRecordID& RecordID, int64_t RecNo) override;
    void ReleaseRecordBuffer(void* RecordBuffer) override;
    uint8_t GetRecord(TVDBCursor* Cursor, uint8_t GetMode) override;
    bool Locate(TVDBCursor* Cursor, TVDBExpression* Expression) override;
    bool FindKey(TVDBCursor* Cursor, uint8_t ConditionType) override;
    bool InsertRecord(TVDBCursor* Cursor) override;
    bool DeleteRecord(TVDBCursor* Cursor) override;
    bool UpdateRecord(TVDBCursor* Cursor) override;
    void SetRecNo(TVDBCursor* Cursor, int64_t RecNo) override;
    int64_t GetRecNo(TVDBCursor* Cursor) override;
    void InternalSetRecNo(TVDBCursor* Cursor, int64_t RecNo) override;
    int64_t InternalGetRecNo(TVDBCursor* Cursor) override;
    int64_t InternalGetRecordCount(TVDBCursor* Cursor) override;
    int64_t GetLastAutoincValue(int32_t FieldNo, TVDBBaseSession* Session) override;
    void RollbackTransaction(int32_t SessionID) override;
    // Drops the field's cached value unless it is modified.
    void FreeBlob(void* RecordBuffer, int32_t FieldNo) override;

    // BLOB values through the cursor's record buffer. A saved stream is the
    // field's new value until the record is posted.
    void SaveBlobStream(TVDBCursor* Cursor, int32_t FieldNo, TVDBTableBlobStream& BlobStream);
    // Mode 0 starts an empty value, 1 reads, 2 reads and writes.
    std::unique_ptr<TVDBTableBlobStream> OpenBlob(TVDBCursor* Cursor, bool Flag, uint8_t Mode,
                                                  int32_t FieldNo);
    // The field's whole value, as the cursor's record buffer has it, copied
    // into Into with no stream and no cache entry; false (Into untouched)
    // where it is to be read through OpenBlob instead: a compressed value,
    // one of many pages, one with nothing stored yet. Raises what opening
    // the value for reading raises.
    bool ReadWholeBlob(TVDBCursor* Cursor, int32_t FieldNo, TVDBBlobValueSink& Into);
    // Size plain bytes at Data as the field's new value in the cursor's
    // record buffer, as a stream opened to write it, given them and saved,
    // leaves it, with no stream; false (nothing changed) where that stream
    // is to write it instead: a compressed field, a value a stream would
    // keep in a temporary file. Raises what opening the field for writing
    // raises.
    bool WriteWholeBlob(TVDBCursor* Cursor, int32_t FieldNo, const void* Data, int64_t Size);
    // Data stays owned by the record buffer's cache (FreeBlobData).
    void GetBlobData(int32_t SessionID, int32_t FieldNo, const void*& Data,
                     TVDBBlobDescriptor& Descriptor, void* RecordBuffer);
    void SetBlobData(int32_t SessionID, int32_t FieldNo, const void* Data,
                     const TVDBBlobDescriptor& Descriptor, void* RecordBuffer);
    void FreeBlobData(void* RecordBuffer, int32_t FieldNo);
    // Every cached value of the buffer goes, modified ones too.
    void ClearRecordBlobs(void* RecordBuffer);

    // Table and record locks; true at once when the database is not
    // multi-user; each waits as Wait says (TVDBDatabaseTableLockManager).
    bool LockTable(int32_t SessionID, uint8_t LockType, TVDBEditLocks EditLocks, TVDBLockWait Wait);
    bool UnlockTable(int32_t SessionID, uint8_t LockType, TVDBNotHeld NotHeld);
    bool LockRecord(int32_t SessionID, const TVDBRecordID& RecordID, TVDBLockWait Wait);
    bool UnlockRecord(int32_t SessionID, const TVDBRecordID& RecordID);

    // Deletes this object (made with new) when no cursor has it open and it
    // keeps no definitions; true when it did, after which the caller forgets
    // the pointer.
    bool FreeIfUnused();
    // Forgets the definitions kept since the last cursor closed (the
    // database file is being closed: they refer to its page manager).
    void DropKeptDefinitions();
    bool KeepsDefinitions() const { return DefinitionsKept; }
    bool KeepsInternalFiles() const { return KeptHeaderFile != nullptr; }
    // Re-reads the table header (counters other processes may have moved).
    void RefreshMetadata(int32_t SessionID);
    int32_t GetStoredRecordSize() const;

    TVDBDiskRecordManager& Records() const;
    TVDBDiskBlobManager& Blobs() const;
    TVDBDiskDatabaseData& Database() const { return *DiskDatabase; }
    bool IsOpen() const { return HeaderFile != nullptr; }

    int32_t TableID = 0;
    bool OpenedExclusive = false;
    bool InMaintenance = false;
    // The change counter last read from or written to the table header.
    int32_t KnownChangeCounter = -1;
    // Set by the opening cursor: a damaged record-page index is rebuilt.
    bool RepairOnOpen = false;

private:
    // The bodies of the reads and changes of the same names; those mark the
    // table for its repair where one meets damaged pages (stored_damage.h).
    uint8_t GetRecordUnmarked(TVDBCursor* Cursor, uint8_t GetMode);
    bool LocateUnmarked(TVDBCursor* Cursor, TVDBExpression* Expression);
    bool FindKeyUnmarked(TVDBCursor* Cursor, uint8_t ConditionType);
    bool UpdateRecordUnmarked(TVDBCursor* Cursor);
    bool DeleteRecordUnmarked(TVDBCursor* Cursor);

    friend class TTableReadLock;
    friend class TTableWriteScope;

    bool IsMultiUser() const;
    TVDBDiskPageManager& DiskPages() const;
    void CreateManagers();
    void CreateBlobManager();
    void FreeManagers();
    void CreateInternalFiles();
    void OpenInternalFiles(int32_t MetadataFirstPage, int32_t HeaderFirstPage,
                           int32_t LocksFirstPage);
    void DeleteInternalFiles();
    void FreeInternalFiles();
    void LoadMetadata(int32_t SessionID);
    void SaveMetadata(int32_t SessionID);
    void SaveTableHeader(int32_t SessionID);
    // Reads the header image; with KeepOwnCounters the AUTOINC counters and
    // the change counter never go below this process's (a change in
    // progress already advanced them).
    void ReadTableHeader(int32_t SessionID, bool KeepOwnCounters);
    void LoadTableHeaderOrRepair(TVDBCursor* Cursor);
    // The pages left out that claim to be the table's (RebuildPageIndex).
    int64_t RepairRecordPageIndex(int32_t SessionID);
    // A repair's last step: every stored index built anew from the records
    // kept; the old trees that prove to be the table's go into Replaced.
    void RebuildIndexesFromRecords(TVDBCursor* Cursor, std::vector<int32_t>& Replaced);
    // Gives the pages of replaced trees back to the free space.
    void FreeReplacedTrees(int32_t SessionID, std::vector<int32_t> Pages);
    void OpenTable(TVDBCursor* Cursor);
    void UsePageManagerOfDatabase();
    // Temporary indexes out of date with the change counter are rebuilt.
    void RefreshTemporaryIndexes(TVDBCursor* Cursor);
    // A change that failed outside a transaction: the session's pages and
    // the counters go back to the last commit.
    void UndoChange(int32_t SessionID);
    bool CursorHoldsOpenLock(const TVDBCursor* Cursor) const;
    // Whether the managers may outlive the last cursor (see above).
    bool CanKeepDefinitions() const;
    // Takes the kept definitions for an opening when the stored metadata is
    // still what they were loaded from (for a sole writer: when the kept
    // files are the entry's); the internal files are open then.
    bool TakeKeptDefinitions(int32_t SessionID, int32_t OldTableID, int32_t MetadataFirstPage,
                             int32_t HeaderFirstPage, int32_t LocksFirstPage);

    TVDBDiskDatabaseData* DiskDatabase;
    std::unique_ptr<TVDBTableLocksFile> LocksFile;
    std::unique_ptr<TVDBInternalDBTransactedAccessFile> MetadataFile;
    std::unique_ptr<TVDBInternalDBTransactedAccessFile> HeaderFile;
    std::unique_ptr<TVDBPageManager> TemporaryPages;
    std::unique_ptr<TVDBDiskBlobManager> BlobManager;
    std::vector<TVDBCursor*> CursorsWithOpenLock;
    // Kept between calls so that record operations allocate nothing.
    std::vector<unsigned char> HeaderImage;
    std::vector<unsigned char> ScratchRecord;
    std::vector<unsigned char> SavedRecord;
    std::vector<unsigned char> DeletedRecord;
    std::vector<int64_t> OwnAutoinc;
    int32_t CreatedLocksPage = -1;
    // The stored metadata the managers were loaded from; valid while
    // DefinitionsAsLoaded (no change of the definitions since).
    TVDBStoredFileImage LoadedMetadata;
    bool DefinitionsAsLoaded = false;
    // No cursor: the managers were kept, with the files' first pages and
    // the page manager they belong to.
    bool DefinitionsKept = false;
    int32_t KeptMetadataPage = -1, KeptHeaderPage = -1, KeptLocksPage = -1;
    TVDBPageManager* KeptPageManager = nullptr;
    bool KeptDisableTempFiles = false;
    // The internal files kept open with the definitions by a sole writer.
    std::unique_ptr<TVDBTableLocksFile> KeptLocksFile;
    std::unique_ptr<TVDBInternalDBTransactedAccessFile> KeptMetadataFile;
    std::unique_ptr<TVDBInternalDBTransactedAccessFile> KeptHeaderFile;
};
