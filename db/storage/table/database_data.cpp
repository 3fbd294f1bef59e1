// The abstract database data: sessions, table list, commit and rollback.
#include "db/storage/table/database_data.h"

#include <algorithm>
#include <exception>

#include "db/foundation/containers/heap_give_back.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/meta_object_defs.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"

// Keeps what the sessions of one open database share and runs its table lookups, commits and
// rollbacks. A cursor reaches its table through GetTableData, which searches TableDatas and has
// the subclass create the object when it is missing. Commit and Rollback go to the page manager,
// and a rollback then goes on to the open tables. Methods here call one another while they hold
// the database lock, so that lock has to be re-entrant. The process-wide list at the end is
// guarded by a mutex of its own.
TVDBDatabaseData::TVDBDatabaseData() = default;

TVDBDatabaseData::~TVDBDatabaseData() {
    // Each table data object removes itself from the list as it goes.
    while (!TableDatas.empty()) delete TableDatas.back();
    DatabaseDataList().Remove(this);
}

void TVDBDatabaseData::ConnectSession(TVDBBaseSession* Session) {
    TDatabaseLock Guard(*this);
    Sessions.push_back(Session);
    Session->SessionID = 0;
}

void TVDBDatabaseData::DisconnectSession(TVDBBaseSession* Session) {
    TDatabaseLock Guard(*this);
    std::erase(Sessions, Session);
}

bool TVDBDatabaseData::FreeIfUnused() {
    if (!Sessions.empty()) return false;
    // No member may be touched past this point; a TDatabaseLock in this scope would unlock a lock
    // that is already destroyed.
    delete this;
    return true;
}

void TVDBDatabaseData::GetTableNames(std::vector<std::string>& List) {
    TDatabaseLock Guard(*this);
    for (const TVDBTableData* Table : TableDatas) List.push_back(Table->TableName);
}

TVDBTableData* TVDBDatabaseData::FindTableData(TVDBCursor* Cursor) {
    TDatabaseLock Guard(*this);
    for (TVDBTableData* Table : TableDatas) {
        if (SameObjectName(Table->TableName, Cursor->TableName)) return Table;
    }
    return nullptr;
}

TVDBTableData* TVDBDatabaseData::GetTableData(TVDBCursor* Cursor) {
    TDatabaseLock Guard(*this);
    if (TVDBTableData* Found = FindTableData(Cursor)) return Found;
    // The search and the creation share one hold of the lock, so two threads asking for the same
    // table cannot both miss it and create it twice.
    return CreateTableData(Cursor);
}

void TVDBDatabaseData::Commit(int32_t SessionID, bool Flush) {
    TDatabaseLock Guard(*this);
    if (PageManager == nullptr) return;
    const int64_t InUseBefore = MemoryManager.InUse.load(std::memory_order_relaxed);
    PageManager->Commit(SessionID, Flush);
    GiveBackTransactionHeap(InUseBefore);
}

void TVDBDatabaseData::Rollback(int32_t SessionID) {
    TDatabaseLock Guard(*this);
    // Without a page manager Commit has nothing to do, but a rollback still has to reach the open
    // tables below.
    if (PageManager != nullptr) {
        const int64_t InUseBefore = MemoryManager.InUse.load(std::memory_order_relaxed);
        PageManager->Rollback(SessionID);
        GiveBackTransactionHeap(InUseBefore);
    }
    std::exception_ptr First;
    // The loop walks a copy, so a change of TableDatas during a table's rollback does not
    // invalidate the iteration.
    for (TVDBTableData* Table : std::vector<TVDBTableData*>(TableDatas)) {
        try {
            Table->RollbackTransaction(SessionID);
        } catch (...) {
            if (!First) First = std::current_exception();
        }
    }
    if (First) std::rethrow_exception(First);
}

bool TVDBDatabaseData::TableExists(const std::string& TableName) {
    // The names as GetTableNames lists them, read in place: a statement asks
    // twice as it makes its result table, and copying every name of the list
    // cost an allocation for each longer one.
    TDatabaseLock Guard(*this);
    return std::any_of(TableDatas.begin(), TableDatas.end(), [&](const TVDBTableData* Table) {
        return SameObjectName(Table->TableName, TableName);
    });
}

void TVDBDatabaseData::AssignObjectIDs(TVDBMetaObjectDefs& Defs) {
    for (int32_t I = 0; I < Defs.GetCount(); ++I) Defs.GetDef(I).ObjectID = GetNextObjectID();
}

void TVDBDatabaseData::AssignCountedObjectIDs(TVDBMetaObjectDefs& Defs, int32_t& LastObjectID) {
    TDatabaseLock Guard(*this);
    // Counts up before it assigns: with LastObjectID at 7, three definitions get 8, 9 and 10, and
    // the counter stays at 10.
    for (int32_t I = 0; I < Defs.GetCount(); ++I) Defs.GetDef(I).ObjectID = ++LastObjectID;
}

void TVDBDatabaseData::AddTableData(TVDBTableData* TableData) {
    TDatabaseLock Guard(*this);
    TableDatas.push_back(TableData);
}

void TVDBDatabaseData::RemoveTableData(TVDBTableData* TableData) {
    TDatabaseLock Guard(*this);
    std::erase(TableDatas, TableData);
}

void TVDBDatabaseDataList::Add(TVDBDatabaseData* Data) {
    std::lock_guard Guard(ListLock);
    Items.push_back(Data);
}

void TVDBDatabaseDataList::Remove(TVDBDatabaseData* Data) {
    std::lock_guard Guard(ListLock);
    std::erase(Items, Data);
}

TVDBDatabaseData* TVDBDatabaseDataList::Find(const std::function<bool(TVDBDatabaseData&)>& Match) {
    std::lock_guard Guard(ListLock);
    for (TVDBDatabaseData* Data : Items) {
        // Match runs with ListLock held, and std::mutex is not re-entrant: a predicate that calls
        // Add, Remove or Find, or destroys a database data object, would lock it a second time.
        if (Match(*Data)) return Data;
    }
    return nullptr;
}

TVDBDatabaseDataList& DatabaseDataList() {
    static TVDBDatabaseDataList List;
    return List;
}
