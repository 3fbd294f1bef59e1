// TVDBTemporaryDatabaseData: the process-wide "TEMP" database, whose tables
// live only as long as the process: result tables of queries and tables a
// dataset marks as temporary.
#pragma once

#include <cstdint>

#include "db/storage/databases/process_table_data.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/index_manager.h"

class TVDBTemporaryDatabaseData : public TVDBDatabaseData {
public:
    // Indexes of its tables come from IndexFactory.
    explicit TVDBTemporaryDatabaseData(
        TVDBBaseIndexManager::TIndexFactory IndexFactory = BTreeIndexFactory());

    // A new temporary table (write buffer 10 records, growth 1000 records).
    TVDBTableData* CreateTableData(TVDBCursor* Cursor) override;
    int32_t GetNextObjectID() override;

    // Memory the tables may count on; negative asks the memory manager.
    int64_t AvailableMemory = -1;

private:
    TVDBBaseIndexManager::TIndexFactory IndexFactory;
    int32_t LastObjectID = 0;
};
