// BLOB operations dispatched by the kind of table.
#include "db/components/local/table_blobs.h"

#include "db/components/local/disk_database_access.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/databases/memory_table_data.h"
#include "db/storage/databases/temporary_table_data.h"

namespace {

// Calls Memory, Temporary or Disk with the table as its own kind.
template <class TMemory, class TTemporary, class TDisk>
decltype(auto) ByKind(TVDBTableData& Table, TMemory&& Memory, TTemporary&& Temporary,
                      TDisk&& Disk) {
    // The first kind that fits wins. The callbacks for memory and temporary tables get the table
    // as its own class; the disk callback gets the access object, whose operations take the table
    // as an argument. All three must return the same type, because the function's return type is
    // deduced from every branch.
    if (auto* M = dynamic_cast<TVDBMemoryTableData*>(&Table)) return Memory(*M);
    if (auto* T = dynamic_cast<TVDBTemporaryTableData*>(&Table)) return Temporary(*T);
    if (DiskDatabaseAccess().IsDiskTable(Table)) return Disk(DiskDatabaseAccess());
    // Reached by a table that is none of the three kinds.
    throw EVDBException::CreateFmt(VDBError::DiskDatabaseMissing, "Table '%s' keeps no BLOB values",
                                   Table.TableName);
}

}  // namespace

// The memory and temporary classes are cast to separately but offer operations of the same name,
// so a generic callback written alike serves each. The caller owns the returned stream.
std::unique_ptr<TVDBTableBlobStream> OpenTableBlob(TVDBTableData& Table, TVDBCursor* Cursor,
                                                   bool IsInsert, uint8_t Mode, int32_t FieldNo) {
    return ByKind(
        Table, [&](auto& T) { return T.OpenBlob(Cursor, IsInsert, Mode, FieldNo); },
        [&](auto& T) { return T.OpenBlob(Cursor, IsInsert, Mode, FieldNo); },
        [&](TVDBDiskDatabaseAccess& D) {
            return D.OpenBlob(Table, Cursor, IsInsert, Mode, FieldNo);
        });
}

void SaveTableBlobStream(TVDBTableData& Table, TVDBCursor* Cursor, int32_t FieldNo,
                         TVDBTableBlobStream& Stream) {
    ByKind(
        Table, [&](auto& T) { T.SaveBlobStream(Cursor, FieldNo, Stream); },
        [&](auto& T) { T.SaveBlobStream(Cursor, FieldNo, Stream); },
        [&](TVDBDiskDatabaseAccess& D) { D.SaveBlobStream(Table, Cursor, FieldNo, Stream); });
}

// The memory and temporary tables hand out a copy of their own.
void GetTableBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo, const void*& Data,
                      TVDBBlobDescriptor& Descriptor, void* RecordBuffer) {
    // One callback serves both kinds. GetBlobData fills a void*, which a const void*& cannot be
    // bound to, so the pointer passes through Owned. The caller gives it back through
    // FreeTableBlobData.
    const auto Copy = [&](auto& T) {
        void* Owned = nullptr;
        T.GetBlobData(SessionID, FieldNo, Owned, Descriptor, RecordBuffer);
        Data = Owned;
    };
    ByKind(Table, Copy, Copy, [&](TVDBDiskDatabaseAccess& D) {
        D.GetBlobData(Table, SessionID, FieldNo, Data, Descriptor, RecordBuffer);
    });
}

void SetTableBlobData(TVDBTableData& Table, int32_t SessionID, int32_t FieldNo, const void* Data,
                      const TVDBBlobDescriptor& Descriptor, void* RecordBuffer) {
    ByKind(
        Table, [&](auto& T) { T.SetBlobData(SessionID, FieldNo, Data, Descriptor, RecordBuffer); },
        [&](auto& T) { T.SetBlobData(SessionID, FieldNo, Data, Descriptor, RecordBuffer); },
        [&](TVDBDiskDatabaseAccess& D) {
            D.SetBlobData(Table, SessionID, FieldNo, Data, Descriptor, RecordBuffer);
        });
}

void FreeTableBlobData(TVDBTableData& Table, const void*& Data, void* RecordBuffer,
                       int32_t FieldNo) {
    // Takes off the const that GetTableBlobData put on the pointer. Data is set to nil afterwards
    // so that the caller keeps no pointer to a freed value. RecordBuffer and FieldNo matter only
    // to the disk branch.
    const auto Free = [&](auto& T) {
        void* Owned = const_cast<void*>(Data);
        T.FreeBlobData(Owned);
        Data = nullptr;
    };
    ByKind(Table, Free, Free,
           [&](TVDBDiskDatabaseAccess& D) { D.FreeBlobData(Table, Data, RecordBuffer, FieldNo); });
}

// Does not go through ByKind: for a table of another kind this is no error, and nothing is done.
void CancelTableRecordBlobs(TVDBTableData& Table, TVDBCursor* Cursor) {
    if (auto* Memory = dynamic_cast<TVDBMemoryTableData*>(&Table)) {
        Memory->CancelRecordBlobs(Cursor);
    }
}

// Asks the table for its kind instead of casting, so it needs no disk access and does not raise
// for a table ByKind would refuse.
bool IsTemporaryTable(const TVDBTableData& Table) {
    return Table.GetKind() == TVDBTableKind::Temporary;
}
