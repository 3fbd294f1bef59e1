// TVDBMemoryDatabaseData: the process-wide "MEMORY" database. Its tables
// live only in the process's memory; every session connected to it shares
// session ID 0 (the base connection's).
#pragma once

#include <cstdint>

#include "db/storage/databases/process_table_data.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/index_manager.h"

class TVDBMemoryDatabaseData : public TVDBDatabaseData {
public:
    // Indexes of its tables come from IndexFactory.
    explicit TVDBMemoryDatabaseData(
        TVDBBaseIndexManager::TIndexFactory IndexFactory = BTreeIndexFactory());

    // A new memory table with slots grown 1000 at a time.
    TVDBTableData* CreateTableData(TVDBCursor* Cursor) override;
    int32_t GetNextObjectID() override;
    // Under one hold of the lock for the whole list.
    void AssignObjectIDs(TVDBMetaObjectDefs& Defs) override;

private:
    TVDBBaseIndexManager::TIndexFactory IndexFactory;
    int32_t LastObjectID = 0;
};
