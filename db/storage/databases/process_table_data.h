// TVDBProcessTableData: what the tables of the two process-wide databases,
// "MEMORY" and "TEMP", share. Their page store belongs to the table, so
// index changes are committed at once whenever the cursor's session is not
// in a transaction; their managers are replaced whole when the definitions
// change; and their indexes come from the factory the database was given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/storage/pages/page_manager.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/table_data.h"

// Indexes of the process-wide databases: the B-tree record index.
TVDBBaseIndexManager::TIndexFactory BTreeIndexFactory();

class TVDBProcessTableData : public TVDBTableData {
public:
    TVDBProcessTableData(TVDBDatabaseData* DatabaseData, const std::string& TableName,
                         TVDBBaseIndexManager::TIndexFactory IndexFactory);
    ~TVDBProcessTableData() override;

    void SetFieldDefs(TVDBFieldDefs& Defs) override;
    void SetIndexDefs(TVDBIndexDefs& Defs) override;
    void SetConstraintDefs(TVDBConstraintDefs& Defs) override;
    void ConnectCursor(TVDBCursor* Cursor) override;
    void AddIndex(TVDBIndexDef& IndexDef, TVDBCursor* Cursor) override;
    void DeleteIndex(int32_t IndexObjectID, TVDBCursor* Cursor) override;

    // Frees the object (the caller forgets it) unless Force leaves it to
    // the cursors still connected.
    void DeleteTable(TVDBCursor* Cursor, bool Force) override;
    // Frees a copy GetBlobData made.
    void FreeBlobData(void*& Data);

protected:
    // The record manager's append of the cursor's record, then the bitmap,
    // the indexes, the cursor's flags and the commit. NoManagerCode and
    // NoBufferCode are raised without a record manager or record buffer.
    bool InsertCursorRecord(TVDBCursor* Cursor, int32_t NoManagerCode, int32_t NoBufferCode);
    // The cursor's record was just stored.
    virtual void RecordStored(TVDBCursor*) {}
    // The cursor's built bitmap learns whether its record passes now.
    void MarkInBitmap(TVDBCursor* Cursor);
    // Commits the cursor's session in the table's page store unless it is
    // in a transaction; without a cursor, the engine's own session.
    void CommitFor(TVDBCursor* Cursor);
    // Takes Pages as the table's page store.
    void SetPageManager(std::unique_ptr<TVDBPageManager> Pages);
    // The BLOB field's 8-byte reference (a block pointer or a stream
    // offset) inside a record buffer.
    unsigned char* BlobReference(void* RecordBuffer, int32_t FieldNo) const;
    const TVDBFieldDef& BlobField(int32_t FieldNo) const;

    TVDBBaseIndexManager::TIndexFactory IndexFactory;
    std::unique_ptr<TVDBPageManager> OwnedPages;
};
