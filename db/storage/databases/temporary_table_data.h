// TVDBTemporaryTableData: a table of the "TEMP" database. Its records are
// only appended (updates and deletes answer false), its index pages live in
// the table's own page store, and its BLOB values are appended to one
// stream per table: the record keeps the value's offset there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/foundation/streams/stream.h"
#include "db/storage/databases/process_table_data.h"
#include "db/storage/table/blob_stream.h"

class TVDBTemporaryRecordManager;

class TVDBTemporaryTableData : public TVDBProcessTableData {
public:
    // AvailableMemory sizes the part kept in memory; negative asks the
    // memory manager.
    TVDBTemporaryTableData(TVDBDatabaseData* DatabaseData, const std::string& TableName,
                           TVDBBaseIndexManager::TIndexFactory IndexFactory, int32_t GrowBy = 1000,
                           int32_t WriteBufferRecords = 10, int64_t AvailableMemory = -1);
    ~TVDBTemporaryTableData() override;

    void CreateRecordManager() override;
    // 10132 without fields; the definitions come from the cursor, and its
    // InMemory setting keeps everything in memory. The page store and the
    // record store of a kept object serve again when nothing was stored in
    // the first and the second has the new record size.
    void CreateTable(TVDBCursor* Cursor) override;
    // Unless cursors stay connected (Force), the object goes: freed, or kept
    // by the "TEMP" database for its next table.
    void DeleteTable(TVDBCursor* Cursor, bool Force) override;
    // Before the database keeps the object: no records, BLOB values or
    // indexes, no name.
    void ClearForReuse();
    // Taken back from the database for a new table.
    void Reuse(const std::string& Name, int64_t Memory);
    // No records, no BLOB values (a fresh, empty BLOB stream), empty indexes.
    void EmptyTable(TVDBCursor* Cursor) override;
    int64_t GetRecordCountUpToPage(int32_t SessionID) override;
    int64_t RecordIDToRecNo(const TVDBRecordID& RecordID) override;
    void RecNoToRecordID(TVDBRecordID& RecordID, int64_t RecNo) override;
    bool InsertRecord(TVDBCursor* Cursor) override;
    // A result being filled row by row: without indexes, counter or BLOB
    // fields and with no built bitmap on the inserting cursor, an insert
    // only appends the record, under the table's lock. It changes no page
    // of the store, so there is nothing to commit either.
    TPlainAppend AppendPlainly(TVDBCursor* Cursor) override;
    // A cursor reading the records as stored (no index, key ordering,
    // range or filter), as a statement's reader walks its result, steps by
    // record number in the record store under the table's lock; any other
    // read takes the general search.
    uint8_t GetRecord(TVDBCursor* Cursor, uint8_t GetMode) override;
    // The same append written straight into the memory block's free room.
    TPlainAppend AppendInPlace(TVDBCursor* Cursor, int32_t RecordSize, TVDBRecordWriter Write,
                               void* Context) override;
    // AppendInPlace with Write(Record) a writer the caller names, inline
    // where the caller knows it (temporary_append_in_place.h).
    template <class TWrite>
    TPlainAppend AppendInPlaceBy(TVDBCursor* Cursor, int32_t RecordSize, const TWrite& Write);
    bool DeleteRecord(TVDBCursor*) override { return false; }
    bool UpdateRecord(TVDBCursor*) override { return false; }
    void InternalSetRecNo(TVDBCursor* Cursor, int64_t RecNo) override;
    int64_t InternalGetRecNo(TVDBCursor* Cursor) override;
    int64_t InternalGetRecordCount(TVDBCursor* Cursor) override;

    // BLOB values. A modified stream of size 0 makes the field NULL.
    void SaveBlobStream(TVDBCursor* Cursor, int32_t FieldNo, TVDBTableBlobStream& BlobStream);
    std::unique_ptr<TVDBTableBlobStream> OpenBlob(TVDBCursor* Cursor, bool Flag, uint8_t Mode,
                                                  int32_t FieldNo);
    // Data (a memory-manager block, nil for NULL) goes back through
    // FreeBlobData.
    void GetBlobData(int32_t SessionID, int32_t FieldNo, void*& Data,
                     TVDBBlobDescriptor& Descriptor, const void* RecordBuffer);
    void SetBlobData(int32_t SessionID, int32_t FieldNo, const void* Data,
                     const TVDBBlobDescriptor& Descriptor, void* RecordBuffer);

    TVDBTemporaryRecordManager& Records() const;
    TVDBStream* GetBlobStream() const { return BlobStream.get(); }

private:
    // Nothing beside the records that an append would change (the caller
    // holds the lock).
    bool AppendsOnlyRecords(const TVDBCursor* Cursor) const;
    void CreateBlobStream();
    void FreeBlobStream() { BlobStream.reset(); }
    // Appends the descriptor and Size stored bytes of Source; the offset.
    int64_t AppendBlob(const TVDBBlobDescriptor& Descriptor, int32_t SeekCode,
                       int32_t DescriptorCode);
    // Reads the descriptor at the field's offset, checked against the
    // stream; the stream stands after it.
    TVDBBlobDescriptor ReadBlobDescriptor(const void* RecordBuffer, int32_t FieldNo,
                                          int32_t SeekCode, int32_t ReadCode);

    std::unique_ptr<TVDBStream> BlobStream;
    int32_t WriteBufferRecords;
    int32_t GrowBy;
    int64_t AvailableMemory;
    // The AvailableMemory the page and record stores were made under.
    int64_t StoresMemory = INT64_MIN;
};
