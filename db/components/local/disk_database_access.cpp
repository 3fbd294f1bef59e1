// The engine's database file behind the session and the cursor, and the
// switch that lets tests put a stand-in in its place.
#include "db/components/local/disk_database_access.h"

#include "db/components/local/quick_cast.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/table/table_data.h"

namespace {

// Forwards the calls on a database or table to the concrete disk object behind the abstract
// reference, which the private Disk overloads reach by a cast. The class holds no state of its
// own, so one instance serves all databases and tables.
class TEngineDiskDatabaseAccess : public TVDBDiskDatabaseAccess {
public:
    std::unique_ptr<TVDBDatabaseData> NewDatabaseData(
        const TVDBDiskDatabaseSettings& Settings) override {
        // A size or count of zero or below means "not set" and leaves the default that
        // TVDBDiskDatabaseData gives itself. With PageSize 0 and MaxConnections 20, for example,
        // only MaxConnections is overwritten. File name, read-only flag and password are taken as
        // they come, even when empty.
        auto Data = std::make_unique<TVDBDiskDatabaseData>();
        Data->DatabaseFileName = Settings.FileName;
        Data->ReadOnly = Settings.ReadOnly;
        if (Settings.MaxConnections > 0) Data->MaxConnections = Settings.MaxConnections;
        Data->Password = Settings.Password;
        if (Settings.PageSize > 0) Data->PageSize = Settings.PageSize;
        if (Settings.PagesPerExtent > 0) Data->PagesPerExtent = Settings.PagesPerExtent;
        return Data;
    }
    // Uses the pointer cast, whose null result is the answer for another kind of database. The
    // methods below cast by reference and have no such answer, so a caller unsure of the kind asks
    // here first.
    bool IsDiskDatabase(const TVDBDatabaseData& Data) override {
        return QuickCast<const TVDBDiskDatabaseData>(&Data) != nullptr;
    }
    bool IsReadOnly(TVDBDatabaseData& Data) override { return Disk(Data).ReadOnly; }
    bool IsEncrypted(TVDBDatabaseData& Data) override { return Disk(Data).IsEncrypted(); }
    TVDBPassword GetPassword(TVDBDatabaseData& Data) override { return Disk(Data).GetPassword(); }
    bool GetRepairMode(TVDBDatabaseData& Data) override { return Disk(Data).GetRepairMode(); }
    void SetRepairMode(TVDBDatabaseData& Data, bool Value) override {
        Disk(Data).SetRepairMode(Value);
    }
    void TruncateFile(TVDBDatabaseData& Data) override { Disk(Data).TruncateFile(); }
    int32_t GetPageSize(TVDBDatabaseData& Data) override { return Disk(Data).PageSize; }
    int32_t GetPagesPerExtent(TVDBDatabaseData& Data) override { return Disk(Data).PagesPerExtent; }
    int32_t GetMaxConnections(TVDBDatabaseData& Data) override { return Disk(Data).MaxConnections; }
    bool IsMultiUser(TVDBDatabaseData& Data) override { return Disk(Data).MultiUser != 0; }
    // The header's version can be read only through the page manager. While there is none,
    // DatabaseFormatVersion is returned, so the result describes the file itself only once the
    // page manager exists.
    double GetFormatVersion(TVDBDatabaseData& Data) override {
        TVDBDiskPageManager* Pages = Disk(Data).GetDiskPageManager();
        return Pages != nullptr ? Pages->HeaderFormatVersion() : DatabaseFormatVersion;
    }

    // Decides by the table's own kind, without a cast. The table methods below go straight to
    // Disk(Table), so they need a table for which this is true.
    bool IsDiskTable(const TVDBTableData& Table) override {
        return Table.GetKind() == TVDBTableKind::Disk;
    }
    bool LockTable(TVDBTableData& Table, int32_t SessionID, uint8_t LockType,
                   TVDBEditLocks EditLocks, TVDBLockWait Wait) override {
        return Disk(Table).LockTable(SessionID, LockType, EditLocks, Wait);
    }
    bool UnlockTable(TVDBTableData& Table, int32_t SessionID, uint8_t LockType,
                     TVDBNotHeld NotHeld) override {
        return Disk(Table).UnlockTable(SessionID, LockType, NotHeld);
    }
    bool LockRecord(TVDBTableData& Table, int32_t SessionID, const TVDBRecordID& RecordID,
                    TVDBLockWait Wait) override {
        return Disk(Table).LockRecord(SessionID, RecordID, Wait);
    }
    bool UnlockRecord(TVDBTableData& Table, int32_t SessionID,
                      const TVDBRecordID& RecordID) override {
        return Disk(Table).UnlockRecord(SessionID, RecordID);
    }
    void RefreshMetadata(TVDBTableData& Table, int32_t SessionID) override {
        Disk(Table).RefreshMetadata(SessionID);
    }
    void ClearRecordBlobs(TVDBTableData& Table, void* RecordBuffer) override {
        Disk(Table).ClearRecordBlobs(RecordBuffer);
    }
    // Only stores the flag; no repair runs in this call.
    void SetRepairOnOpen(TVDBTableData& Table, bool Value) override {
        Disk(Table).RepairOnOpen = Value;
    }
    // After true the object behind Table is gone, so the caller must drop the reference and any
    // pointer to it.
    bool FreeIfUnused(TVDBTableData& Table) override { return Disk(Table).FreeIfUnused(); }

    std::unique_ptr<TVDBTableBlobStream> OpenBlob(TVDBTableData& Table, TVDBCursor* Cursor,
                                                  bool IsInsert, uint8_t Mode,
                                                  int32_t FieldNo) override {
        return Disk(Table).OpenBlob(Cursor, IsInsert, Mode, FieldNo);
    }
    // Passes the table's own answer on, in place of the base class's fixed false. The caller must
    // still be ready for false and take the stream path.
    bool ReadWholeBlob(TVDBTableData& Table, TVDBCursor* Cursor, int32_t FieldNo,
                       TVDBBlobValueSink& Into) override {
        return Disk(Table).ReadWholeBlob(Cursor, FieldNo, Into);
    }
    void SaveBlobStream(TVDBTableData& Table, TVDBCursor* Cursor, int32_t FieldNo,
                        TVDBTableBlobStream& Stream) override {
        Disk(Table).SaveBlobStream(Cursor, FieldNo, Stream);
    }
    bool WriteWholeBlob(TVDBTableData& Table, TVDBCursor* Cursor, int32_t FieldNo, const void* Data,
                        int64_t Size) override {
        return Disk(Table).WriteWholeBlob(Cursor, FieldNo, Data, Size);
    }
    void GetBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo, const void*& Data,
                     TVDBBlobDescriptor& Descriptor, void* RecordBuffer) override {
        Disk(Table).GetBlobData(SessionID, FieldNo, Data, Descriptor, RecordBuffer);
    }
    void SetBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo, const void* Data,
                     const TVDBBlobDescriptor& Descriptor, void* RecordBuffer) override {
        Disk(Table).SetBlobData(SessionID, FieldNo, Data, Descriptor, RecordBuffer);
    }
    // The table finds the value by record buffer and field number; Data itself is not handed down.
    // A different pair from the one given to GetBlobData would therefore not name the same value.
    void FreeBlobData(TVDBTableData& Table, const void*& Data, void* RecordBuffer,
                      int32_t FieldNo) override {
        Disk(Table).FreeBlobData(RecordBuffer, FieldNo);
        // Clears the caller's own pointer, which is passed by reference, so it can't be used after
        // the value was given back.
        Data = nullptr;
    }

private:
    // Both overloads require that the object really is of the disk kind; IsDiskDatabase and
    // IsDiskTable are the matching questions.
    static TVDBDiskDatabaseData& Disk(TVDBDatabaseData& Data) {
        return QuickCastRef<TVDBDiskDatabaseData>(Data);
    }
    static TVDBDiskTableData& Disk(TVDBTableData& Table) {
        return QuickCastRef<TVDBDiskTableData>(Table);
    }
};

TEngineDiskDatabaseAccess BuiltIn;
// One pointer for the whole process, set to the built-in object from the start, so
// DiskDatabaseAccess works without any install call. It is a plain pointer with no lock, so switch
// it while no other thread is using the access.
TVDBDiskDatabaseAccess* InstalledAccess = &BuiltIn;

}  // namespace

// Null is turned into the built-in object here, which keeps InstalledAccess from ever being null;
// DiskDatabaseAccess dereferences it without a check.
void InstallDiskDatabaseAccess(TVDBDiskDatabaseAccess* Access) {
    InstalledAccess = Access != nullptr ? Access : &BuiltIn;
}

// A reference kept from before an install still names the earlier access, so fetch it anew after a
// switch.
TVDBDiskDatabaseAccess& DiskDatabaseAccess() {
    return *InstalledAccess;
}
