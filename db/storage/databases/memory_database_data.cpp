// The "MEMORY" database.
#include "db/storage/databases/memory_database_data.h"

#include "db/storage/databases/memory_table_data.h"
#include "db/storage/table/cursor.h"

TVDBMemoryDatabaseData::TVDBMemoryDatabaseData(TVDBBaseIndexManager::TIndexFactory IndexFactory)
    : IndexFactory(std::move(IndexFactory)) {
    DatabaseFileName = "MEMORY";
}

TVDBTableData* TVDBMemoryDatabaseData::CreateTableData(TVDBCursor* Cursor) {
    return new TVDBMemoryTableData(this, Cursor->TableName, IndexFactory, 1000);
}

int32_t TVDBMemoryDatabaseData::GetNextObjectID() {
    // Held until the return value is computed, so two threads asking at once cannot get the same
    // ID.
    TDatabaseLock Guard(*this);
    // The counter holds the last ID given out: from its initial 0 this returns 1.
    return ++LastObjectID;
}

void TVDBMemoryDatabaseData::AssignObjectIDs(TVDBMetaObjectDefs& Defs) {
    // Works from the same counter as GetNextObjectID.
    AssignCountedObjectIDs(Defs, LastObjectID);
}
