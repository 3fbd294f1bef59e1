// The "TEMP" database.
#include "db/storage/databases/temporary_database_data.h"

#include "db/storage/databases/temporary_table_data.h"
#include "db/storage/table/cursor.h"

// Keeps up to MaxKept emptied tables so that a new table can reuse one. KeepDeleted moves a table
// from the database's list into Kept, which then owns it, and CreateTableData takes the last one
// back out. Both work under the database lock.
TVDBTemporaryDatabaseData::TVDBTemporaryDatabaseData(
    TVDBBaseIndexManager::TIndexFactory IndexFactory)
    : IndexFactory(std::move(IndexFactory)) {
    DatabaseFileName = "TEMP";
}

TVDBTemporaryDatabaseData::~TVDBTemporaryDatabaseData() {
    // The kept objects leave (they are not listed) while this is whole.
    Kept.clear();
}

TVDBTableData* TVDBTemporaryDatabaseData::CreateTableData(TVDBCursor* Cursor) {
    TDatabaseLock Guard(*this);
    if (!Kept.empty()) {
        TVDBTemporaryTableData* Table = Kept.back().get();
        Table->Reuse(Cursor->TableName, AvailableMemory);
        // Listed before Kept lets go of it, so an exception here leaves the table owned.
        AddTableData(Table);
        Kept.back().release();
        Kept.pop_back();
        return Table;
    }
    return new TVDBTemporaryTableData(this, Cursor->TableName, IndexFactory, 1000, 10,
                                      AvailableMemory);
}

bool TVDBTemporaryDatabaseData::KeepDeleted(TVDBTemporaryTableData* Table) {
    TDatabaseLock Guard(*this);
    if (Kept.size() >= MaxKept || !Table->Cursors.empty()) return false;
    // Room is taken first, so that emplace_back need not allocate once the table has left the
    // list.
    Kept.reserve(MaxKept);
    try {
        Table->ClearForReuse();
    } catch (...) {
        return false;
    }
    RemoveTableData(Table);
    Kept.emplace_back(Table);
    return true;
}

int32_t TVDBTemporaryDatabaseData::GetNextObjectID() {
    TDatabaseLock Guard(*this);
    return ++LastObjectID;
}

void TVDBTemporaryDatabaseData::AssignObjectIDs(TVDBMetaObjectDefs& Defs) {
    AssignCountedObjectIDs(Defs, LastObjectID);
}
