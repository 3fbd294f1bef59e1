// The abstract table data: structure changes, index and constraint
// bookkeeping, and positioning by record number.
#include "db/storage/table/table_data.h"

#include <algorithm>
#include <atomic>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/index.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/kept_position.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_errors.h"
#include "platform/scope/scope_exit.h"

// Changes a table's structure and translates between a cursor's record and its record number. The
// structure changes open a TDefinitionsChange and then work through the field, index and
// constraint managers; field and constraint lists are tried on a copy before they replace the
// table's own. SetRecNo and GetRecNo hold the table lock and go through the index, the record
// bitmap, both or neither, depending on whether the cursor has an index and a filter. Index and
// page work is done under a session ID, which falls back to SystemSessionID for a cursor without a
// session.
int32_t SessionIDOf(const TVDBCursor* Cursor) {
    return Cursor != nullptr && Cursor->Session != nullptr ? Cursor->Session->SessionID
                                                           : SystemSessionID;
}

namespace {

// Shared by every table of the process, so that a table made again under
// the same name (or a new object at a freed one's address) never shows a
// count an earlier one had.
std::atomic<uint64_t> LastDefinitionsCount{0};

uint64_t NextDefinitionsCount() {
    // fetch_add returns the value before the addition, so the first count given out is 1. Relaxed
    // order is enough for the counts to be unique across threads.
    return LastDefinitionsCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

TVDBTableData::TVDBTableData(TVDBDatabaseData* DatabaseData, const std::string& TableName)
    : DatabaseData(DatabaseData), TableName(TableName), DefinitionsCount(NextDefinitionsCount()) {
    if (DatabaseData != nullptr) DatabaseData->AddTableData(this);
}

void TVDBTableData::MoveDefinitionsCount() {
    // With release order, a thread that reads this count with acquire also sees the writes made
    // before the store.
    DefinitionsCount.store(NextDefinitionsCount(), std::memory_order_release);
}

TVDBTableData::~TVDBTableData() {
    // The explicit resets fix the order in which the managers go, whatever order the members are
    // declared in. The table leaves DatabaseData's list last.
    IndexManager.reset();
    ConstraintManager.reset();
    FieldManager.reset();
    RecordManager.reset();
    if (DatabaseData != nullptr) DatabaseData->RemoveTableData(this);
}

void TVDBTableData::AssignObjectIDs(TVDBMetaObjectDefs& Defs) {
    // An empty list never touches DatabaseData, so a table without a database can still take one;
    // a list with entries needs the database.
    if (Defs.GetCount() > 0) DatabaseData->AssignObjectIDs(Defs);
}

void TVDBTableData::SetFieldDefs(TVDBFieldDefs& Defs) {
    TDefinitionsChange Change(*this);
    // The IDs are written into the caller's list before it is copied, so the caller and the table
    // end up with the same ones.
    AssignObjectIDs(Defs);
    // Checked on a copy first: a refused list leaves the table's as it was.
    TVDBFieldDefs Checked;
    Checked.Assign(Defs);
    Checked.CalculateOffsets();
    // After the swap Checked holds the previous definitions and frees them on return.
    FieldManager->FieldDefs.Swap(Checked);
    FieldManager->CalculateOffsets();
    FieldManager->InitAutoincValues();
}

void TVDBTableData::SetIndexDefs(TVDBIndexDefs& Defs) {
    TDefinitionsChange Change(*this);
    AssignObjectIDs(Defs);
    IndexManager->AssignIndexDefs(Defs);
}

void TVDBTableData::SetConstraintDefs(TVDBConstraintDefs& Defs) {
    TDefinitionsChange Change(*this);
    AssignObjectIDs(Defs);
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        TVDBConstraintDef& Def = Defs.GetConstraintDef(I);
        // Raised before the table's own constraints are touched. Entries of the caller's list
        // ahead of the unknown kind have already received their table name.
        if (!IsKnownConstraintKind(Def.ConstraintKind)) {
            throw EVDBException(VDBError::SetConstraintsUnknownKind, VDBMsg::NotImplementedYet);
        }
        Def.TableName = TableName.substr(0, 255);
    }
    // Resolved and named on a copy: a constraint that names a missing field
    // or index leaves the table's constraints as they were.
    TVDBBaseConstraintManager Staged(this);
    Staged.ConstraintDefs.Assign(Defs);
    Staged.ResolveConstraints();
    Staged.GenerateNames();
    // Reached only when resolving and naming both succeeded on the staged copy.
    ConstraintManager->ConstraintDefs.Assign(Staged.ConstraintDefs);
}

void TVDBTableData::PrepareCursor(TVDBCursor* Cursor) {
    const TVDBFieldDefs& Defs = FieldManager->FieldDefs;
    Cursor->FirstFieldOffset = Defs.GetCount() > 0 ? Defs.GetFieldDef(0).BufferOffset : 0;
    // Raises TableNoFields for a table without fields, so a cursor can be prepared only once the
    // fields are set.
    Cursor->RecordDataSize = GetRecordDataSize();
}

void TVDBTableData::MarkForRepair() {
    RepairNeeded = true;
}

void TVDBTableData::AutoCommit(int32_t SessionID, bool InTransaction) {
    // Inside an explicit transaction nothing is committed here; the changes wait for the
    // transaction's own end. A table without a page manager has nothing to commit.
    if (!InTransaction && PageManager != nullptr) PageManager->Commit(SessionID);
}

void TVDBTableData::AutoRollback(int32_t SessionID, bool InTransaction) {
    if (!InTransaction && PageManager != nullptr) PageManager->Rollback(SessionID);
}

void TVDBTableData::DeleteTable(TVDBCursor*, bool Force) {
    TDefinitionsChange Change(*this);
    // Any connected cursor blocks the deletion, the caller's own included, unless Force is set.
    if (!Force && !Cursors.empty()) {
        throw EVDBException::CreateFmt(VDBError::DeleteTableInUse,
                                       "Cannot delete table '%s'. Table is open by another dataset",
                                       TableName);
    }
}

void TVDBTableData::EmptyTable(TVDBCursor* Cursor) {
    TDefinitionsChange Change(*this);
    // The autoincrement values are initialized again as they are when the field definitions are
    // set.
    FieldManager->InitAutoincValues();
    EmptyAllIndexes(SessionIDOf(Cursor));
}

void TVDBTableData::RenameTable(const std::string& NewName, TVDBCursor*) {
    TDefinitionsChange Change(*this);
    // There is no Force here: every connected cursor has to be disconnected first.
    if (!Cursors.empty()) {
        throw EVDBException::CreateFmt(VDBError::RenameTableInUse,
                                       "Cannot rename table '%s'. Table is open by another dataset",
                                       TableName);
    }
    TableName = NewName;
}

void TVDBTableData::ConnectCursor(TVDBCursor* Cursor) {
    Cursors.push_back(Cursor);
}

void TVDBTableData::DisconnectCursor(TVDBCursor* Cursor) {
    // Disconnecting a cursor that is not in the list does nothing.
    std::erase(Cursors, Cursor);
}

void TVDBTableData::RenameField(const std::string& OldName, const std::string& NewName) {
    TDefinitionsChange Change(*this);
    TVDBFieldDef* Def = FieldManager->FieldDefs.GetFieldDefByName(OldName);
    if (Def == nullptr) {
        throw EVDBException::CreateFmt(VDBError::RenameFieldNotFound, VDBMsg::FieldNotFound,
                                       OldName);
    }
    // Renaming a field to the name it already has is refused too, since the lookup finds the field
    // itself.
    if (FieldManager->FieldDefs.GetFieldDefByName(NewName) != nullptr) {
        throw EVDBException::CreateFmt(VDBError::RenameFieldExists,
                                       "Cannot rename field '%s'. Field '%s' already exists",
                                       OldName, NewName);
    }
    Def->Name = NewName.substr(0, 255);
    // Passes on the stored name, cut to 255 bytes, so that the indexes and the field definition
    // agree.
    IndexManager->RenameFieldInIndexes(OldName, Def->Name);
}

void TVDBTableData::AddIndex(TVDBIndexDef& IndexDef, TVDBCursor* Cursor) {
    TDefinitionsChange Change(*this);
    TKeptPosition Kept(Cursor);
    IndexManager->AddIndex(Cursor, IndexDef);
    // Temporary indexes, and indexes on a temporary cursor, get no key constraint, so they leave
    // before the undo step below is set up.
    if (IndexDef.Temporary || (Cursor != nullptr && Cursor->Temporary)) return;
    // A unique index without its key constraint would let duplicates
    // through the checks: the index goes again with the error.
    TScopeFail Drop([&] {
        // This runs while the first exception is on its way out. A second one escaping from here
        // would end the process, so it is logged instead.
        LogIfRaises([&] { IndexManager->DropIndex(SessionIDOf(Cursor), IndexDef.ObjectID); });
    });
    ConstraintManager->AddKeyConstraint(IndexDef);
}

void TVDBTableData::DeleteIndex(int32_t IndexObjectID, TVDBCursor* Cursor) {
    TDefinitionsChange Change(*this);
    const TVDBIndexDef* Def = IndexManager->IndexDefs.GetIndexDefByObjectID(IndexObjectID);
    // Worked out before the drop, because Def points into the index definitions that DropIndex
    // changes.
    const bool HasKeyConstraint =
        Cursor != nullptr && Def != nullptr && !Def->Temporary && !Cursor->Temporary;
    // The index goes first: when dropping it fails, its key constraint
    // still guards it.
    IndexManager->DropIndex(SessionIDOf(Cursor), IndexObjectID);
    if (HasKeyConstraint) ConstraintManager->DeleteKeyConstraint(IndexObjectID);
}

void TVDBTableData::FreeRecordBlobs(void* RecordBuffer) {
    // Spares tables without blob fields the walk over all their fields.
    if (!FieldManager->CheckBlobFields()) return;
    for (int32_t I = 0; I < FieldManager->FieldDefs.GetCount(); ++I) {
        if (FieldManager->FieldDefs.GetFieldDef(I).IsBlob()) FreeBlob(RecordBuffer, I);
    }
}

int32_t TVDBTableData::GetRecordDataSize() const {
    if (FieldManager->FieldDefs.GetCount() == 0) {
        throw EVDBException(VDBError::TableNoFields,
                            "Error creating table - no fields were specified");
    }
    return FieldManager->FieldDefs.GetRecordBufferSize();
}

void TVDBTableData::EmptyAllIndexes(int32_t SessionID) {
    // Does nothing when the table has no index manager.
    if (IndexManager) IndexManager->EmptyAllIndexes(SessionID);
}

void TVDBTableData::DeleteAllIndexes(TVDBCursor* Cursor) {
    while (IndexManager->IndexDefs.GetCount() > 0) {
        // Takes the first index each time, since the list shrinks under the loop; counting upwards
        // would skip entries. An error ends the loop with the remaining indexes still in place.
        DeleteIndex(IndexManager->IndexDefs.GetIndexDef(0).ObjectID, Cursor);
    }
}

void TVDBTableData::FindOrCreateIndexForFields(TVDBCursor* Cursor, const TVDBFieldOrder& Order,
                                               std::string& IndexName, bool& Created) {
    TTableLock Guard(*this);
    TKeptPosition Kept(Cursor);
    const int32_t SessionID = SessionIDOf(Cursor);
    const bool InTransaction = Cursor->Session != nullptr && Cursor->Session->InTransaction;
    // A rollback that fails as well is logged: the caller learns why the
    // index could not be had.
    TScopeFail Rollback([&] { LogIfRaises([&] { AutoRollback(SessionID, InTransaction); }); });
    // An error from here on, the commit included, triggers the rollback. The scope objects unwind
    // in reverse order, so the rollback runs first and the table lock is released last.
    const int32_t ID = IndexManager->FindOrCreateIndex(Cursor, Order, Created);
    const TVDBIndexDef* Def = IndexManager->IndexDefs.GetIndexDefByObjectID(ID);
    if (Def == nullptr) {
        throw EVDBException::CreateFmt(VDBError::IndexByIDNotFound, "Cannot find index by ID = %d",
                                       ID);
    }
    IndexName = Def->Name;
    AutoCommit(SessionID, InTransaction);
}

bool TVDBTableData::IndexExistsForFields(TVDBCursor* Cursor, const TVDBFieldOrder& Order) {
    TTableLock Guard(*this);
    return IndexManager->IndexExistsForFields(Order, Cursor->TableFieldDefs, SessionIDOf(Cursor));
}

bool TVDBTableData::IsDuplicateKey(int32_t SessionID, int32_t IndexObjectID,
                                   const void* RecordBuffer, const void* OldRecordBuffer,
                                   bool IsInsert) {
    // With no records there is nothing to collide with, so the index is not even looked up.
    if (RecordManager->RecordCount <= 0) return false;
    TVDBIndex& Index = IndexManager->GetIndex(IndexObjectID);
    // Both checks answer true for a unique key, hence the negation. OldRecordBuffer is not used
    // for an insert.
    return IsInsert ? !Index.CheckUniqueKey(SessionID, RecordBuffer)
                    : !Index.CheckUniqueKeyOnUpdate(SessionID, OldRecordBuffer, RecordBuffer);
}

void TVDBTableData::RefreshCursorIndexes(int32_t SessionID) {
    // Walks a copy of the list, so a cursor that connects or disconnects during a rebuild cannot
    // invalidate the loop.
    for (TVDBCursor* Cursor : std::vector<TVDBCursor*>(Cursors)) {
        if (SessionIDOf(Cursor) != SessionID) continue;
        bool Rebuilt = false;
        IndexManager->RebuildTemporaryIndexes(Cursor, Rebuilt);
    }
}

void TVDBTableData::RollbackTransaction(int32_t SessionID) {
    // Only the cursors of the session that rolled back have their temporary indexes rebuilt; those
    // of other sessions are left alone.
    RefreshCursorIndexes(SessionID);
}

void TVDBTableData::SetRecNo(TVDBCursor* Cursor, int64_t RecNo) {
    TTableLock Guard(*this);
    const int64_t Count = GetRecordCount(Cursor);
    // An empty table or filter result leaves the cursor's position and its BOF and EOF flags as
    // they were.
    if (Count == 0) return;
    // Out-of-range numbers are clamped, not refused: with 5 records, 9 becomes 5, and 0 or -3
    // becomes 1.
    if (RecNo >= Count) RecNo = Count;
    if (RecNo < 1) RecNo = 1;
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
    const int32_t SessionID = SessionIDOf(Cursor);
    // The bitmap has to be prepared before either filtered branch below asks it for a position.
    if (Cursor->IsFiltered()) PrepareRecordBitmap(Cursor);
    if (Cursor->HasIndex()) {
        TVDBIndex& Index = IndexManager->GetIndex(Cursor->IndexObjectID);
        if (Cursor->IsFiltered()) {
            TVDBOwnedKeyPath Path(Index);
            // The bitmap counts only records that pass the filter, in index order, and yields the
            // key path of the one wanted; the index then reads the record ID at that path.
            Cursor->RecordBitmap->KeyPathOfRecNo(Cursor->IndexObjectID, *Path, RecNo);
            Index.ReadKeyEntries(SessionID, *Path, Cursor->RecordID);
        } else {
            Index.GetRecordByRecNo(SessionID, Cursor->RecordID, RecNo);
        }
    } else if (Cursor->IsFiltered()) {
        Cursor->RecordBitmap->RecordIDOfRecNo(Cursor->RecordID, RecNo);
    } else {
        InternalSetRecNo(Cursor, RecNo);
    }
}

int64_t TVDBTableData::GetRecNo(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    // -1 stands for no position: before the first record, after the last one, or no records at
    // all.
    if (Cursor->AtBOF || Cursor->AtEOF || GetRecordCount(Cursor) == 0) return -1;
    if (Cursor->IsFiltered()) PrepareRecordBitmap(Cursor);
    const int32_t SessionID = SessionIDOf(Cursor);
    if (!Cursor->HasIndex()) {
        return Cursor->IsFiltered() ? Cursor->RecordBitmap->RecNoOfRecordID(Cursor->RecordID)
                                    : InternalGetRecNo(Cursor);
    }
    // Sized for the larger of the cursor's and the record manager's buffers, so the record fits
    // either way. Reading into scratch leaves the cursor's own buffer untouched.
    std::vector<unsigned char> Scratch(
        static_cast<size_t>(std::max(Cursor->RecordBufferSize, RecordManager->RecordBufferSize)));
    TVDBRecordNavigation Current;
    Current.RecordID = Cursor->RecordID;
    Current.RecordBuffer = Scratch.data();
    // The index finds its entry from the record's contents as well as its ID, so the record is
    // read first.
    RecordManager->GetRecord(SessionID, Current);
    if (Current.Result != GetResultOK) return -1;
    TVDBIndex& Index = IndexManager->GetIndex(Cursor->IndexObjectID);
    if (!Cursor->IsFiltered())
        return Index.GetRecNoOfRecord(SessionID, Cursor->RecordID, Scratch.data());
    TVDBOwnedKeyPath Path(Index);
    // A record that the index does not hold has no number in index order.
    if (!Index.GetKeyPathOfRecord(SessionID, Cursor->RecordID, *Path, Scratch.data())) return -1;
    // The reverse of the filtered index branch in SetRecNo: from the key path back to the number
    // among the records that pass the filter.
    return Cursor->RecordBitmap->RecNoOfKeyPath(Cursor->IndexObjectID, *Path);
}
