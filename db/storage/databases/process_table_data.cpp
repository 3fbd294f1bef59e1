// The shared part of "MEMORY" and "TEMP" tables.
#include "db/storage/databases/process_table_data.h"

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/btree/record_index.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_errors.h"
#include "platform/scope/scope_exit.h"

// Holds the managers, page store and insert path that "MEMORY" and "TEMP" tables share. Each index
// manager is built from the one stored IndexFactory, and PageManager points into the store that
// OwnedPages holds, so indexes must go before the store they keep pages of. Index changes and
// inserts run under the table lock and end in CommitFor, which leaves the commit to the session if
// it is in a transaction.
TVDBBaseIndexManager::TIndexFactory BTreeIndexFactory() {
    return [](TVDBBaseIndexManager* Manager) {
        return std::make_unique<TVDBBTreeRecordIndex>(Manager);
    };
}

TVDBProcessTableData::TVDBProcessTableData(TVDBDatabaseData* DatabaseData,
                                           const std::string& TableName,
                                           TVDBBaseIndexManager::TIndexFactory IndexFactory)
    : TVDBTableData(DatabaseData, TableName), IndexFactory(std::move(IndexFactory)) {
    FieldManager = std::make_unique<TVDBBaseFieldManager>(this);
    ConstraintManager = std::make_unique<TVDBBaseConstraintManager>(this);
    // Needs this->: the parameter of the same name has already been moved from, and the plain name
    // would pass that emptied factory.
    IndexManager = std::make_unique<TVDBBaseIndexManager>(this, nullptr, this->IndexFactory);
}

TVDBProcessTableData::~TVDBProcessTableData() {
    // The indexes hold pages of the store: they go first.
    IndexManager.reset();
    // The base destructor runs after OwnedPages has freed the store, so it must find null here and
    // not a dangling pointer.
    PageManager = nullptr;
}

void TVDBProcessTableData::SetPageManager(std::unique_ptr<TVDBPageManager> Pages) {
    MoveDefinitionsCount();
    // Must come before the assignment to OwnedPages, which frees the old store. The manager made
    // below is a new one; no index is carried over from the old.
    IndexManager.reset();
    OwnedPages = std::move(Pages);
    PageManager = OwnedPages.get();
    IndexManager = std::make_unique<TVDBBaseIndexManager>(this, nullptr, IndexFactory);
}

// A cursor without a session counts as outside a transaction and is committed. Inside a
// transaction nothing happens here, and the pages stay uncommitted.
void TVDBProcessTableData::CommitFor(TVDBCursor* Cursor) {
    if (PageManager == nullptr) return;
    if (Cursor == nullptr) return PageManager->Commit(SystemSessionID);
    if (Cursor->Session == nullptr || !Cursor->Session->InTransaction) {
        PageManager->Commit(SessionIDOf(Cursor));
    }
}

void TVDBProcessTableData::SetFieldDefs(TVDBFieldDefs& Defs) {
    // A process table is given its fields only as it is made: it has no
    // list of its own that a refused one must leave standing, so the list
    // goes straight into the manager instead of through a checked copy.
    // The manager of a kept "TEMP" object serves again (everything it holds
    // follows from the list), its definitions copied into in place; a
    // refused list leaves it empty, as a new manager.
    if (!FieldManager) FieldManager = std::make_unique<TVDBBaseFieldManager>(this);
    TDefinitionsChange Change(*this);
    // Writes the IDs into the caller's list before it is copied, so both lists carry the same
    // ones.
    AssignObjectIDs(Defs);
    TVDBBaseFieldManager& Manager = *FieldManager;
    // Runs only when a step below throws. Offsets and autoinc values are worked out again for the
    // empty list, so that nothing of the refused one remains in them.
    TScopeFail Empty([&] {
        Manager.FieldDefs.Clear();
        Manager.CalculateOffsets();
        Manager.InitAutoincValues();
    });
    Manager.FieldDefs.Assign(Defs);
    Manager.CalculateOffsets();
    Manager.InitAutoincValues();
}

void TVDBProcessTableData::SetIndexDefs(TVDBIndexDefs& Defs) {
    // The old indexes are dropped before the base class looks at Defs, so a refused list does not
    // bring them back.
    IndexManager = std::make_unique<TVDBBaseIndexManager>(this, nullptr, IndexFactory);
    TVDBTableData::SetIndexDefs(Defs);
}

void TVDBProcessTableData::SetConstraintDefs(TVDBConstraintDefs& Defs) {
    ConstraintManager = std::make_unique<TVDBBaseConstraintManager>(this);
    TVDBTableData::SetConstraintDefs(Defs);
}

void TVDBProcessTableData::ConnectCursor(TVDBCursor* Cursor) {
    // Set before the base class connects the cursor, so that its code already sees the cursor's
    // name.
    TableName = Cursor->TableName;
    TVDBTableData::ConnectCursor(Cursor);
}

void TVDBProcessTableData::AddIndex(TVDBIndexDef& IndexDef, TVDBCursor* Cursor) {
    // Held until after the commit, so the index change and its commit are one step for others who
    // take the lock.
    TTableLock Guard(*this);
    TVDBTableData::AddIndex(IndexDef, Cursor);
    CommitFor(Cursor);
}

void TVDBProcessTableData::DeleteIndex(int32_t IndexObjectID, TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    TVDBTableData::DeleteIndex(IndexObjectID, Cursor);
    CommitFor(Cursor);
}

// Refuses a number out of range and a field that is no BLOB with the same error. With fields N
// (integer) and B (BLOB), 1 passes, while 0, 2 and -1 throw.
const TVDBFieldDef& TVDBProcessTableData::BlobField(int32_t FieldNo) const {
    const TVDBFieldDefs& Defs = FieldManager->FieldDefs;
    if (FieldNo < 0 || FieldNo >= Defs.GetCount() || !Defs.GetFieldDef(FieldNo).IsBlob()) {
        throw EVDBException::CreateFmt(VDBError::GetFieldDataInvalidField,
                                       VDBMsg::InvalidFieldNumber, FieldNo, Defs.GetCount());
    }
    return Defs.GetFieldDef(FieldNo);
}

unsigned char* TVDBProcessTableData::BlobReference(void* RecordBuffer, int32_t FieldNo) const {
    return static_cast<unsigned char*>(RecordBuffer) + BlobField(FieldNo).BufferOffset;
}

void TVDBProcessTableData::DeleteTable(TVDBCursor* Cursor, bool Force) {
    TVDBTableData::DeleteTable(Cursor, Force);
    // Must stay the last statement, as the object may be gone after it. Without Force it is
    // deleted even if cursors are listed.
    if (!Force || Cursors.empty()) delete this;
}

void TVDBProcessTableData::FreeBlobData(void*& Data) {
    if (Data != nullptr) MemoryManager.FreeAndNillMem(Data);
    Data = nullptr;
}

// Call it only after the record is stored and Cursor->RecordID is set: it marks that ID and then
// takes over the record manager's change counter, so the bitmap counts as up to date with this
// change. A bitmap not yet built is left alone.
void TVDBProcessTableData::MarkInBitmap(TVDBCursor* Cursor) {
    TVDBRecordBitmap* Bitmap = Cursor->RecordBitmap.get();
    if (Bitmap == nullptr || !Bitmap->Built) return;
    if (RecordPassesFilters(Cursor)) {
        Bitmap->SetRecord(Cursor->RecordID);
    } else {
        Bitmap->ClearRecord(Cursor->RecordID);
    }
    Bitmap->ChangeStamp = RecordManager->ChangeCounter;
}

bool TVDBProcessTableData::InsertCursorRecord(TVDBCursor* Cursor, int32_t NoManagerCode,
                                              int32_t NoBufferCode) {
    TTableLock Guard(*this);
    if (!RecordManager) throw EVDBException(NoManagerCode, VDBMsg::NilPointer);
    if (Cursor->RecordBuffer == nullptr) throw EVDBException(NoBufferCode, VDBMsg::NilPointer);
    // A local ID, so that the cursor keeps its old position when the record manager returns false.
    TVDBRecordID ID{};
    if (!RecordManager->InsertRecord(SessionIDOf(Cursor), Cursor->RecordBuffer, ID)) return false;
    Cursor->RecordID = ID;
    // Comes straight after the store, before the bitmap and index steps: from here on the record's
    // BLOB blocks are no longer the edit's to free.
    RecordStored(Cursor);
    MarkInBitmap(Cursor);
    // Needs the new RecordID set above, since the keys must lead to this record.
    IndexManager->InsertKeys(Cursor);
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
    CommitFor(Cursor);
    return true;
}
