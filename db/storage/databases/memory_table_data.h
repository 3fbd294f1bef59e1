// TVDBMemoryTableData: a table of the process-wide "MEMORY" database.
//
// Records live in a slot array, index pages in the table's own page store,
// BLOB values in memory blocks whose pointer the record holds:
//   offset 0  int32  block count of the compressed form
//   offset 4  int64  uncompressed size
//   offset 12 ...    the stored (compressed block) bytes
// A block belongs to the stored record that points at it, or, while a
// record is being edited, to the edit alone: a replaced block is freed only
// once the record that pointed at it is written without it, and a cancelled
// edit frees the blocks it made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "db/storage/databases/process_table_data.h"
#include "db/storage/table/blob_stream.h"

class TVDBMemoryRecordManager;

inline constexpr int32_t MemoryBlobHeaderSize = 12;

class TVDBMemoryTableData : public TVDBProcessTableData {
public:
    TVDBMemoryTableData(TVDBDatabaseData* DatabaseData, const std::string& TableName,
                        TVDBBaseIndexManager::TIndexFactory IndexFactory, int32_t GrowBy = 1000);
    ~TVDBMemoryTableData() override;

    void CreateRecordManager() override;
    // Kinds other than primary key, unique, not null and check: 30040.
    void SetConstraintDefs(TVDBConstraintDefs& Defs) override;
    // 10025 without fields; the definitions come from the cursor.
    void CreateTable(TVDBCursor* Cursor) override;
    void EmptyTable(TVDBCursor* Cursor) override;
    int64_t GetRecordCountUpToPage(int32_t SessionID) override;
    int64_t RecordIDToRecNo(const TVDBRecordID& RecordID) override;
    void RecNoToRecordID(TVDBRecordID& RecordID, int64_t RecNo) override;
    bool InsertRecord(TVDBCursor* Cursor) override;
    bool DeleteRecord(TVDBCursor* Cursor) override;
    bool UpdateRecord(TVDBCursor* Cursor) override;
    void InternalSetRecNo(TVDBCursor* Cursor, int64_t RecNo) override;
    int64_t InternalGetRecNo(TVDBCursor* Cursor) override;
    int64_t InternalGetRecordCount(TVDBCursor* Cursor) override;
    int64_t GetLastAutoincValue(int32_t FieldNo, TVDBBaseSession* Session) override;
    // Frees the field's block unless a stored record still points at it,
    // and makes the field NULL.
    void FreeBlob(void* RecordBuffer, int32_t FieldNo) override;

    // BLOB values. A modified stream of size 0 makes the field NULL.
    void SaveBlobStream(TVDBCursor* Cursor, int32_t FieldNo, TVDBTableBlobStream& BlobStream);
    std::unique_ptr<TVDBTableBlobStream> OpenBlob(TVDBCursor* Cursor, bool Flag, uint8_t Mode,
                                                  int32_t FieldNo);
    void GetBlobData(int32_t SessionID, int32_t FieldNo, void*& Data,
                     TVDBBlobDescriptor& Descriptor, const void* RecordBuffer);
    void SetBlobData(int32_t SessionID, int32_t FieldNo, const void* Data,
                     const TVDBBlobDescriptor& Descriptor, void* RecordBuffer);
    // An edit or insert that is not posted: frees the blocks its record
    // buffer holds that no stored record points at.
    void CancelRecordBlobs(TVDBCursor* Cursor);

    TVDBMemoryRecordManager& Records() const;
    // Blocks alive, stored or pending.
    size_t GetBlobBlockCount() const { return Blocks.size(); }

protected:
    // Its BLOB blocks now belong to the stored record.
    void RecordStored(TVDBCursor* Cursor) override;

private:
    unsigned char* BlockOf(const void* RecordBuffer, int32_t FieldNo, int32_t NilCode) const;
    void PutBlock(void* RecordBuffer, int32_t FieldNo, unsigned char* Block);
    // Puts a new block into the field and frees the one it replaces when
    // no stored record points at it.
    void ReplaceBlock(void* RecordBuffer, int32_t FieldNo, unsigned char* Block);
    void ReleaseBlock(unsigned char* Block);
    // The blocks a record image points at become stored / no longer stored.
    void MarkStored(const void* RecordBuffer, bool Stored);

    int32_t GrowBy;
    std::unordered_set<unsigned char*> Blocks;
    std::unordered_set<unsigned char*> StoredBlocks;
};
