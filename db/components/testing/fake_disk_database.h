// A stand-in for the database file in tests of the session and the cursor:
// a memory database that carries a file name, a password and a read-only
// state, "opens" on its first session and counts how often it did, and
// whose tables may take real multi-user locks (see fake_locking_table.h).
//
//   TFakeDiskDatabaseAccess Access;          // installed for its lifetime
//   Access.Files["/tmp/x/a.vdb"].Password = "secret";
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/components/local/disk_database_access.h"
#include "db/components/local/local_session.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/databases/memory_database_data.h"
#include "db/storage/databases/memory_table_data.h"
#include "db/storage/table/session.h"

// What a file on "disk" holds: its password and whether it exists.
struct TFakeDiskFile {
    // Empty means no password is needed: ConnectSession compares passwords only when this has
    // text.
    std::string Password;
    // ORed with the ReadOnly of the settings at the first connect, so either one makes the open
    // database read-only.
    bool ReadOnly = false;
};

// Declared ahead because the data class keeps a reference to it; the bodies that use its Files and
// Opens have to follow the full class.
class TFakeDiskDatabaseAccess;

class TFakeDiskDatabaseData : public TVDBMemoryDatabaseData {
public:
    // Looks nothing up in Files, so an object for an absent file can be made and the error comes
    // only from ConnectSession.
    TFakeDiskDatabaseData(TFakeDiskDatabaseAccess& Access, const TVDBDiskDatabaseSettings& Settings)
        : Access(Access), Settings(Settings) {
        DatabaseFileName = Settings.FileName;
    }
    void ConnectSession(TVDBBaseSession* Session) override;
    void CreateDatabase() override;

    // Held by reference, so the access object must outlive every database it made.
    TFakeDiskDatabaseAccess& Access;
    TVDBDiskDatabaseSettings Settings;
    // Copied from the Files entry at the first connect. Until then IsEncrypted answers false, and
    // a later change to the entry does not reach a database already open.
    TVDBPassword OpenPassword;
    // Set once the first session has passed the checks; nothing in this class sets it back.
    bool FileOpen = false;
    bool ReadOnlyFile = false;
    bool RepairMode = false;
    // The mode of the session that opened the file, which later sessions must match.
    bool MultiUserFile = false;
};

class TFakeDiskDatabaseAccess : public TVDBDiskDatabaseAccess {
public:
    TFakeDiskDatabaseAccess() { InstallDiskDatabaseAccess(this); }
    // Installs null, not whatever was installed before, so two of these with overlapping lifetimes
    // do not nest.
    ~TFakeDiskDatabaseAccess() override { InstallDiskDatabaseAccess(nullptr); }

    std::unique_ptr<TVDBDatabaseData> NewDatabaseData(
        const TVDBDiskDatabaseSettings& Settings) override {
        // Counts objects, not opens: one that never gets a session raises ObjectsMade but not
        // Opens.
        ++ObjectsMade;
        return std::make_unique<TFakeDiskDatabaseData>(*this, Settings);
    }
    bool IsDiskDatabase(const TVDBDatabaseData& Data) override {
        // The pointer form of the cast yields null for another kind of database, where Fake would
        // throw.
        return dynamic_cast<const TFakeDiskDatabaseData*>(&Data) != nullptr;
    }
    bool IsReadOnly(TVDBDatabaseData& Data) override { return Fake(Data).ReadOnlyFile; }
    bool IsEncrypted(TVDBDatabaseData& Data) override {
        return !Fake(Data).OpenPassword.Password.empty();
    }
    TVDBPassword GetPassword(TVDBDatabaseData& Data) override { return Fake(Data).OpenPassword; }
    bool GetRepairMode(TVDBDatabaseData& Data) override { return Fake(Data).RepairMode; }
    void SetRepairMode(TVDBDatabaseData& Data, bool Value) override {
        Fake(Data).RepairMode = Value;
    }
    void TruncateFile(TVDBDatabaseData&) override { ++Truncations; }
    int32_t GetPageSize(TVDBDatabaseData&) override { return 4096; }
    int32_t GetPagesPerExtent(TVDBDatabaseData&) override { return 8; }
    int32_t GetMaxConnections(TVDBDatabaseData&) override { return 10; }
    bool IsMultiUser(TVDBDatabaseData& Data) override { return Fake(Data).MultiUserFile; }
    bool IsDiskTable(const TVDBTableData& Table) override {
        // Judged by the owning database, since the tables themselves are memory tables; a null
        // DatabaseData gives false.
        return dynamic_cast<const TFakeDiskDatabaseData*>(Table.DatabaseData) != nullptr;
    }
    bool LockTable(TVDBTableData& Table, int32_t SessionID, uint8_t LockType,
                   TVDBEditLocks EditLocks, TVDBLockWait Wait) override {
        // Logged before the outcome is known, so refused requests appear too. LockType is promoted
        // to int, so a value of 1 reads "LockTable 1".
        Calls.push_back("LockTable " + std::to_string(LockType));
        // With Locks set, its answer is final and RefusedTableLocks is neither consulted nor
        // counted down.
        if (Locks) return Locks->LockTable(Table, SessionID, LockType, EditLocks, Wait);
        // With RefusedTableLocks at 2, two requests return false and the third succeeds.
        if (RefusedTableLocks > 0) {
            --RefusedTableLocks;
            return false;
        }
        return true;
    }
    bool UnlockTable(TVDBTableData& Table, int32_t SessionID, uint8_t LockType,
                     TVDBNotHeld NotHeld) override {
        Calls.push_back("UnlockTable " + std::to_string(LockType));
        if (Locks) return Locks->UnlockTable(Table, SessionID, LockType, NotHeld);
        // Without Locks no held locks are tracked, so any release succeeds and NotHeld has no
        // effect.
        return true;
    }
    bool LockRecord(TVDBTableData& Table, int32_t SessionID, const TVDBRecordID& RecordID,
                    TVDBLockWait Wait) override {
        Calls.push_back("LockRecord");
        if (Locks) return Locks->LockRecord(Table, SessionID, RecordID, Wait);
        if (RefusedRecordLocks > 0) {
            --RefusedRecordLocks;
            return false;
        }
        return true;
    }
    bool UnlockRecord(TVDBTableData& Table, int32_t SessionID,
                      const TVDBRecordID& RecordID) override {
        Calls.push_back("UnlockRecord");
        if (Locks) return Locks->UnlockRecord(Table, SessionID, RecordID);
        return true;
    }
    void RefreshMetadata(TVDBTableData&, int32_t) override {}
    void ClearRecordBlobs(TVDBTableData&, void*) override {}
    void SetRepairOnOpen(TVDBTableData&, bool) override {}
    bool FreeIfUnused(TVDBTableData&) override { return false; }
    std::unique_ptr<TVDBTableBlobStream> OpenBlob(TVDBTableData& Table, TVDBCursor* Cursor,
                                                  bool IsInsert, uint8_t Mode,
                                                  int32_t FieldNo) override {
        return Memory(Table).OpenBlob(Cursor, IsInsert, Mode, FieldNo);
    }
    void SaveBlobStream(TVDBTableData& Table, TVDBCursor* Cursor, int32_t FieldNo,
                        TVDBTableBlobStream& Stream) override {
        Memory(Table).SaveBlobStream(Cursor, FieldNo, Stream);
    }
    void GetBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo, const void*& Data,
                     TVDBBlobDescriptor& Descriptor, void* RecordBuffer) override {
        // The memory table hands its pointer back through a non-const void*, which Data cannot
        // bind to, hence the local.
        void* Owned = nullptr;
        Memory(Table).GetBlobData(SessionID, FieldNo, Owned, Descriptor, RecordBuffer);
        Data = Owned;
    }
    void SetBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo, const void* Data,
                     const TVDBBlobDescriptor& Descriptor, void* RecordBuffer) override {
        Memory(Table).SetBlobData(SessionID, FieldNo, Data, Descriptor, RecordBuffer);
    }
    void FreeBlobData(TVDBTableData& Table, const void*& Data, void*, int32_t) override {
        // Freeing needs the non-const pointer again; Data is then nulled so the caller keeps no
        // pointer to the freed blob.
        void* Owned = const_cast<void*>(Data);
        Memory(Table).FreeBlobData(Owned);
        Data = nullptr;
    }

    static TVDBMemoryTableData& Memory(TVDBTableData& Table) {
        // The reference cast throws std::bad_cast if the table is not a memory table.
        return dynamic_cast<TVDBMemoryTableData&>(Table);
    }
    static TFakeDiskDatabaseData& Fake(TVDBDatabaseData& Data) {
        return dynamic_cast<TFakeDiskDatabaseData&>(Data);
    }

    // Connecting looks up the canonical form, so an entry added under another spelling of the path
    // is not found.
    std::map<std::string, TFakeDiskFile> Files;  // by canonical path
    int ObjectsMade = 0;
    int Opens = 0;
    int Truncations = 0;
    // Without Locks, the next this many lock requests are refused.
    int RefusedTableLocks = 0;
    int RefusedRecordLocks = 0;
    // Real locks, when a test installs them.
    TVDBDiskDatabaseAccess* Locks = nullptr;
    // Requests in the order they came, without record IDs; it grows until the test clears it.
    std::vector<std::string> Calls;
};

inline void TFakeDiskDatabaseData::ConnectSession(TVDBBaseSession* Session) {
    // Null for a session of another type, which can then open only a file without a password.
    auto* Local = dynamic_cast<TVDBLocalSession*>(Session);
    if (!FileOpen) {
        auto It = Access.Files.find(CanonicalDatabasePath(DatabaseFileName));
        if (It == Access.Files.end()) {
            throw EVDBException::CreateFmt(30001, "Cannot open file '%s'", DatabaseFileName);
        }
        // Checked before any member changes, so a refused session leaves the database closed and
        // the next one starts over.
        if (!It->second.Password.empty() &&
            (Local == nullptr || Local->Password.Password != It->second.Password)) {
            throw EVDBException(30445, "Cannot open database because incorrect password");
        }
        OpenPassword.Password = It->second.Password;
        ReadOnlyFile = It->second.ReadOnly || Settings.ReadOnly;
        // If the first session has MultiUser true, a later one with false gets error 20235.
        MultiUserFile = Session->MultiUser;
        FileOpen = true;
        ++Access.Opens;
    } else if (Session->MultiUser != MultiUserFile) {
        throw EVDBException(20235,
                            "Cannot open database in multi-user and signle-user mode at the same "
                            "time");
    }
    // Reached only after the checks pass, so the base class never sees a refused session.
    TVDBMemoryDatabaseData::ConnectSession(Session);
}

inline void TFakeDiskDatabaseData::CreateDatabase() {
    const std::string Path = CanonicalDatabasePath(DatabaseFileName);
    // Puts a real one-byte file at the path, replacing old content; the temporary stream closes it
    // at the end of the statement.
    std::ofstream(Path).put('x');
    // Replaces an existing entry for the path, taking the password from the settings and dropping
    // a read-only mark. The database stays closed until a session connects.
    Access.Files[CanonicalDatabasePath(DatabaseFileName)] = {Settings.Password.Password, false};
}
