// TVDBTemporaryDatabaseData: the process-wide "TEMP" database, whose tables
// live only as long as the process: result tables of queries and tables a
// dataset marks as temporary.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/databases/process_table_data.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/index_manager.h"

class TVDBTemporaryTableData;

class TVDBTemporaryDatabaseData : public TVDBDatabaseData {
public:
    // Indexes of its tables come from IndexFactory.
    explicit TVDBTemporaryDatabaseData(
        TVDBBaseIndexManager::TIndexFactory IndexFactory = BTreeIndexFactory());
    ~TVDBTemporaryDatabaseData() override;

    // A new temporary table (write buffer 10 records, growth 1000 records):
    // a kept one (see KeepDeleted) when there is one.
    TVDBTableData* CreateTableData(TVDBCursor* Cursor) override;
    int32_t GetNextObjectID() override;
    // Under one hold of the lock for the whole list.
    void AssignObjectIDs(TVDBMetaObjectDefs& Defs) override;

    // A query makes and deletes a result table per statement. A deleted
    // table's object is emptied, leaves the table list and is kept for the
    // next table made here, whose record and page stores then need not be
    // built anew. False (the caller frees it) while cursors are connected,
    // when emptying fails or when enough are kept already.
    bool KeepDeleted(TVDBTemporaryTableData* Table);
    size_t KeptCount() const { return Kept.size(); }

    // Memory the tables may count on; negative asks the memory manager.
    int64_t AvailableMemory = -1;

private:
    static constexpr size_t MaxKept = 4;
    TVDBBaseIndexManager::TIndexFactory IndexFactory;
    std::vector<std::unique_ptr<TVDBTemporaryTableData>> Kept;
    int32_t LastObjectID = 0;
};
