// The "TEMP" database.
#include "db/storage/databases/temporary_database_data.h"

#include "db/storage/databases/temporary_table_data.h"
#include "db/storage/table/cursor.h"

TVDBTemporaryDatabaseData::TVDBTemporaryDatabaseData(
    TVDBBaseIndexManager::TIndexFactory IndexFactory)
    : IndexFactory(std::move(IndexFactory)) {
    DatabaseFileName = "TEMP";
}

TVDBTableData* TVDBTemporaryDatabaseData::CreateTableData(TVDBCursor* Cursor) {
    return new TVDBTemporaryTableData(this, Cursor->TableName, IndexFactory, 1000, 10,
                                      AvailableMemory);
}

int32_t TVDBTemporaryDatabaseData::GetNextObjectID() {
    TDatabaseLock Guard(*this);
    return ++LastObjectID;
}
