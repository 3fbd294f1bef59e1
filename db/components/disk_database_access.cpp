// The installed file-backed database, and the stand-in that knows none.
#include "db/components/disk_database_access.h"

#include "db/foundation/errors/exception.h"
#include "db/storage/table/table_data.h"

namespace {

// No database file is known: every object and table is a process-wide one,
// so the file operations are never reached except to make a new object.
class TNoDiskDatabaseAccess : public TVDBDiskDatabaseAccess {
public:
    // Never returns an object: the call always ends in an exception that carries
    // Settings.FileName, so the pointer type of the result only satisfies the interface.
    TVDBDatabaseData* NewDatabaseData(const TVDBDiskDatabaseSettings& Settings) override {
        throw EVDBException::CreateFmt(VDBError::DiskDatabaseMissing,
                                       "Cannot open database file '%s'. Database files are not "
                                       "available in this program",
                                       Settings.FileName);
    }
    bool IsDiskDatabase(const TVDBDatabaseData&) override { return false; }
    bool IsReadOnly(TVDBDatabaseData&) override { return false; }
    bool IsEncrypted(TVDBDatabaseData&) override { return false; }
    TVDBPassword GetPassword(TVDBDatabaseData&) override { return {}; }
    bool GetRepairMode(TVDBDatabaseData&) override { return false; }
    void SetRepairMode(TVDBDatabaseData&, bool) override {}
    void TruncateFile(TVDBDatabaseData&) override {}
    int32_t GetPageSize(TVDBDatabaseData&) override { return 0; }
    int32_t GetPagesPerExtent(TVDBDatabaseData&) override { return 0; }
    int32_t GetMaxConnections(TVDBDatabaseData&) override { return 0; }
    bool IsMultiUser(TVDBDatabaseData&) override { return false; }
    bool IsDiskTable(const TVDBTableData&) override { return false; }
    // Reports success without recording anything, so a second call for the same table succeeds as
    // well, and UnlockTable succeeds with or without an earlier lock.
    bool LockTable(TVDBTableData&, int32_t, uint8_t, int32_t, bool, int32_t) override {
        return true;
    }
    bool UnlockTable(TVDBTableData&, int32_t, uint8_t, bool) override { return true; }
    bool LockRecord(TVDBTableData&, int32_t, const TVDBRecordID&, int32_t, int32_t) override {
        return true;
    }
    bool UnlockRecord(TVDBTableData&, int32_t, const TVDBRecordID&) override { return true; }
    void RefreshMetadata(TVDBTableData&, int32_t) override {}
    void ClearRecordBlobs(TVDBTableData&, void*) override {}
    // Nothing is released here, so Table still exists after the call, and false tells the caller
    // so.
    bool FreeIfUnused(TVDBTableData&) override { return false; }
    // ClearRecordBlobs does nothing, but the operations that open, save, read, write or free BLOB
    // data end in NoFile, because no answer could stand for the missing data.
    std::unique_ptr<TVDBTableBlobStream> OpenBlob(TVDBTableData& Table, TVDBCursor*, bool, uint8_t,
                                                  int32_t) override {
        NoFile(Table);
    }
    void SaveBlobStream(TVDBTableData& Table, TVDBCursor*, int32_t, TVDBTableBlobStream&) override {
        NoFile(Table);
    }
    void GetBlobData(TVDBTableData& Table, int32_t, int32_t, void*&, TVDBBlobDescriptor&,
                     const void*) override {
        NoFile(Table);
    }
    void SetBlobData(TVDBTableData& Table, int32_t, int32_t, const void*, const TVDBBlobDescriptor&,
                     void*) override {
        NoFile(Table);
    }
    void FreeBlobData(TVDBTableData& Table, void*&) override { NoFile(Table); }

private:
    // Being [[noreturn]] lets OpenBlob end without a return value.
    [[noreturn]] static void NoFile(TVDBTableData& Table);
};

void TNoDiskDatabaseAccess::NoFile(TVDBTableData& Table) {
    throw EVDBException::CreateFmt(VDBError::DiskDatabaseMissing,
                                   "Table '%s' is not a table of a database file", Table.TableName);
}

TNoDiskDatabaseAccess BuiltIn;
// The initial value is the address of a static object, a constant, so Installed is already
// non-null while other files run their static initialisers.
TVDBDiskDatabaseAccess* Installed = &BuiltIn;

}  // namespace

// The pointer is borrowed, not owned: Access must live as long as it stays installed. Null brings
// back the built-in object. The assignment is not synchronised, so it belongs before other threads
// call DiskDatabaseAccess.
void InstallDiskDatabaseAccess(TVDBDiskDatabaseAccess* Access) {
    Installed = Access != nullptr ? Access : &BuiltIn;
}

// The dereference needs no check because InstallDiskDatabaseAccess never stores null. A reference
// taken earlier keeps pointing at the former object after a new installation.
TVDBDiskDatabaseAccess& DiskDatabaseAccess() {
    return *Installed;
}
