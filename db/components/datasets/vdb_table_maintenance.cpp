// The table component's operations on the stored table itself: create,
// delete, empty, rename, rename a field, add and delete an index, and the
// repair open. Each runs on a cursor of its own (or the open table's) and
// holds the database through a use flag while it works.
#include <memory>

#include "db/components/database/database_component.h"
#include "db/components/datasets/create_table_defs.h"
#include "db/components/datasets/table_maintenance_errors.h"
#include "db/components/datasets/use_flag_scope.h"
#include "db/components/datasets/vdb_table.h"
#include "db/components/local/definition_conversions.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/system/table_locks.h"
#include "platform/dataset/field.h"
#include "platform/scope/scope_exit.h"

namespace {

// Refuses a structural change while the session's transaction is open: a
// rollback could not take the change back.
void CheckNoTransaction(TVDBTable& Table, const char* Operation, int32_t Code) {
    TVDBDatabase* Db = Table.GetDatabase();
    // A table without a database has no transaction to conflict with and passes.
    if (Db == nullptr || !Db->GetInTransaction()) return;
    throw EVDBException::CreateFmt(
        Code, "Cannot perform '%s' operation on a database in transaction", Operation);
}

// A cursor of the operation's own on the table, not opened: the table's
// session, name and database kind, writable and exclusive.
std::unique_ptr<TVDBLocalCursor> WorkCursor(TVDBTable& Table, bool TakeTempFileSetting) {
    TVDBDatabase* Db = Table.GetDatabase();
    // The work cursor borrows the database's session handle, so an operation cannot start before
    // that handle exists.
    if (Db == nullptr || Db->GetHandle() == nullptr) {
        throw EVDBException(VDBError::ErrorCreatingTableHandle, "Error creating table handle");
    }
    auto Work = std::make_unique<TVDBLocalCursor>();
    Work->Session = Db->GetHandle();
    Work->TableName = Table.GetTableName();
    Work->InMemory = Table.GetInMemory();
    Work->Temporary = Table.GetTemporary();
    Work->ReadOnly = false;
    Work->Exclusive = true;
    // An in-memory table always goes without temporary files. Otherwise the table's own setting
    // counts when the database created its session, and the database's setting when it did not.
    if (TakeTempFileSetting) {
        Work->DisableTempFiles =
            Table.GetInMemory() ||
            (Db->GetSessionCreated() ? Table.DisableTempFiles : Db->DisableTempFiles);
    }
    return Work;
}

TVDBLocalCursor* AsLocal(TVDBCursor* Cursor) {
    // Gives null for a cursor of another kind, which callers use to choose between the two forms
    // of the lock calls.
    return dynamic_cast<TVDBLocalCursor*>(Cursor);
}

}  // namespace

void TVDBTable::CreateTable() {
    // The definitions are rebuilt below, so the table must be closed.
    CheckInactive();
    CheckTableName();
    // Declared before the work cursor and therefore destroyed after it: the database stays in use
    // until the cursor is gone.
    TVDBUseFlagScope Flag(*this, VDBUseFlag::TableOperation);
    std::unique_ptr<TVDBLocalCursor> Work = WorkCursor(*this, true);
    // Fields set up on the component but absent from the definitions are added, so that they
    // become columns. Calculated and other non-data fields are passed over, as are names already
    // defined.
    for (TField* Field : Fields()) {
        if (Field->FieldKind() != fkData || FieldDefExists(FieldDefs(), Field->FieldName())) {
            continue;
        }
        FieldDefs().Add(Field->FieldName(), Field->DataType(), Field->Size(), Field->Required);
    }
    // The advanced definitions win when there are any, and the plain ones are rewritten from them.
    // When there are none, the conversion runs the other way, so both lists agree afterwards.
    if (AdvFieldDefs.GetCount() == 0) {
        for (int I = 0; I < FieldDefs().Count(); ++I) {
            // Has to precede the conversion, which would otherwise carry over whatever size the
            // definition came with.
            if (FieldDefs()[I].DataType == ftGuid) FieldDefs()[I].Size = GuidFieldSize;
        }
        FieldDefsToAdvFieldDefs(FieldDefs(), AdvFieldDefs);
        CheckAdvFieldDefs(AdvFieldDefs, TableName);
    } else {
        NormalizeAdvFieldDefs(AdvFieldDefs);
        CheckAdvFieldDefs(AdvFieldDefs, TableName);
        AdvFieldDefsToFieldDefs(AdvFieldDefs, FieldDefs());
    }
    // Indexes follow the same rule as fields: a filled advanced list overrides the plain one.
    if (AdvIndexDefs.GetCount() == 0) {
        IndexDefsToAdvIndexDefs(IndexDefs(), AdvIndexDefs);
    } else {
        AdvIndexDefsToIndexDefs(AdvIndexDefs, IndexDefs());
    }
    // Column sizes are settled against the finished field definitions, so this comes after both
    // field branches. The engine's index definitions come next because the field conversion below
    // takes them as an argument.
    NormalizeIndexColumnSizes(AdvIndexDefs, AdvFieldDefs, FieldDefs());
    AdvIndexDefsToEngineIndexDefs(AdvIndexDefs, EngineIndexDefs, FieldDefs());
    // A temporary table checks no field values: it only carries results.
    AdvFieldDefsToEngineFieldDefs(AdvFieldDefs, EngineFieldDefs, EngineIndexDefs, Temporary,
                                  ConstraintDefs);
    // Refused before the cursor touches storage, but after the conversions: the component's
    // definition lists stay converted even when this throws.
    CheckNoTransaction(*this, "CreateTable", VDBError::CreateTableInTransaction);
    Work->TableFieldDefs.Assign(EngineFieldDefs);
    Work->IndexDefs.Assign(EngineIndexDefs);
    Work->ConstraintDefs.Assign(ConstraintDefs);
    Work->CreateTable();
}

void TVDBTable::DeleteTable() {
    // An open table is closed here, where the create, empty and rename operations insist on
    // finding it closed.
    if (Active()) Close();
    CheckTableName();
    TVDBUseFlagScope Flag(*this, VDBUseFlag::TableOperation);
    std::unique_ptr<TVDBLocalCursor> Work = WorkCursor(*this, false);
    CheckNoTransaction(*this, "DeleteTable", VDBError::DeleteTableInTransaction);
    Work->DeleteTable();
}

void TVDBTable::EmptyTable() {
    CheckInactive();
    TVDBUseFlagScope Flag(*this, VDBUseFlag::TableOperation);
    // The temporary cursor lives to the end of this statement, so it is gone before the use flag
    // drops.
    WorkCursor(*this, false)->EmptyTable();
}

void TVDBTable::RenameTable(const std::string& NewName) {
    CheckInactive();
    CheckTableName();
    {
        // The block ends the cursor and then the use flag before the component's name changes.
        TVDBUseFlagScope Flag(*this, VDBUseFlag::TableOperation);
        std::unique_ptr<TVDBLocalCursor> Work = WorkCursor(*this, false);
        CheckNoTransaction(*this, "RenameTable", VDBError::RenameTableInTransaction);
        Work->RenameTable(NewName);
    }
    // Reached only when the stored table was renamed; after an exception the component still names
    // the old table.
    SetTableName(NewName);
}

void TVDBTable::RenameField(const std::string& OldName, const std::string& NewName) {
    CheckInactive();
    const bool WasExclusive = Exclusive;
    // Set before Open so that the table is opened exclusively for the change.
    Exclusive = true;
    // On failure the table is closed and the exclusive setting put back. A close error is logged,
    // because a second exception during unwinding would end the program.
    TScopeExit Undo([this, WasExclusive] {
        LogIfRaises([this] { Close(); });
        Exclusive = WasExclusive;
    });
    Open();
    CheckNoTransaction(*this, "RenameField", VDBError::RenameFieldInTransaction);
    GetCursor()->RenameField(OldName, NewName);
    Undo.Release();
    Close();
    Exclusive = WasExclusive;
}

void TVDBTable::AddIndex(const std::string& Name, const std::string& Fields,
                         const std::string& CaseInsFields, const std::string& DescFields,
                         TIndexOptions Options) {
    // BuildEngineIndexDef resolves the column names against FieldDefs, so the list has to be
    // current first.
    UpdateFieldDefs();
    TVDBUseFlagScope Flag(*this, VDBUseFlag::IndexDefs);
    std::unique_ptr<TVDBLocalCursor> Work;
    TVDBCursor* Target = GetCursor();
    // An open table is changed through its own cursor, after leaving any edit. A closed one gets a
    // local cursor that lasts for this call.
    if (Target != nullptr) {
        CheckBrowseMode();
        CursorPosChanged();
    } else {
        Work.reset(CreateLocalCursor());
        Target = Work.get();
    }
    if (Name.empty()) {
        throw EVDBException::CreateFmt(VDBError::AddIndexNameInvalid, "Invalid index name '%s'",
                                       Name);
    }
    if (Fields.empty()) {
        throw EVDBException::CreateFmt(VDBError::AddIndexNoFields, "Cannot find index field '%s'",
                                       Fields);
    }
    CheckNoTransaction(*this, "AddIndex", VDBError::AddIndexInTransaction);
    TVDBIndexDef Index;
    BuildEngineIndexDef(Index, Name, Fields, Options, false, DescFields, CaseInsFields,
                        std::string(), FieldDefs());
    Target->InitFieldDefs();
    // Building the index needs the table to itself; another user's open
    // would see a half-built index.
    TVDBLocalCursor* Local = AsLocal(Target);
    // A local cursor tries for about 5 seconds (50 x 100 ms).
    const bool Locked = Local != nullptr
                            ? Local->LockTable(TableExclusiveLock, {.Tries = 50, .DelayMs = 100})
                            : Target->LockTable(TableExclusiveLock);
    // Unlike the re-reads, which go on without their lock, the build stops here before anything is
    // written.
    if (!Locked) {
        throw EVDBException::CreateFmt(
            VDBError::AddIndexTableInUse,
            "Cannot access table '%s' in exclusive mode. Probably the table is open by another "
            "user",
            TableName);
    }
    const auto Unlock = [Local, Target] {
        if (Local != nullptr) {
            Local->UnlockTable(TableExclusiveLock, TVDBNotHeld::Raise);
        } else {
            Target->UnlockTable(TableExclusiveLock);
        }
    };
    // Declared after Work, so on an exception the unlock runs while the cursor Target points to
    // still exists. Its error is logged and the build's own exception goes on to the caller.
    TScopeExit UnlockAfterFailure([&Unlock] { LogIfRaises(Unlock); });
    Target->AddIndex(Index);
    UnlockAfterFailure.Release();
    Unlock();
    // Marks the component's index list as out of date, so the new index is picked up when the list
    // is next refreshed.
    IndexDefs().Updated = false;
}

void TVDBTable::DeleteIndex(const std::string& Name) {
    TVDBUseFlagScope Flag(*this, VDBUseFlag::IndexDefs);
    std::unique_ptr<TVDBLocalCursor> Work;
    TVDBCursor* Target = GetCursor();
    // The cursor is chosen as in AddIndex: the open table's own, or a local one that goes at the
    // end of the call.
    if (Target != nullptr) {
        CheckBrowseMode();
    } else {
        Work.reset(CreateLocalCursor());
        Target = Work.get();
    }
    // Checked before the cursor is asked to do anything, so a refusal leaves the stored table as
    // it was.
    CheckNoTransaction(*this, "DeleteIndex", VDBError::DeleteIndexInTransaction);
    Target->InitFieldDefs();
    Target->DeleteIndex(Name);
    // The list still names the deleted index until it is read again.
    IndexDefs().Updated = false;
}

void TVDBTable::RepairTable() {
    TVDBUseFlagScope Flag(*this, VDBUseFlag::RepairOpen);
    // Must be set before the cursor is created, since creating it is the whole operation: no
    // further call is made on it.
    RepairOpen = true;
    // The flag drops before the repairing cursor goes.
    std::unique_ptr<TVDBLocalCursor> Work;
    // Also resets the mark when creating the cursor throws, so a failed repair does not turn later
    // opens into repairing ones.
    TScopeExit Opened([this] { RepairOpen = false; });
    Work.reset(CreateLocalCursor());
}
