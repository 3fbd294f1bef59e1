// The table component: its properties, the table cursor, the field and
// index definitions and the current index.
#include "db/components/datasets/vdb_table.h"

#include <memory>

#include "db/components/database/database_component.h"
#include "db/components/datasets/use_flag_scope.h"
#include "db/components/local/definition_conversions.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/local_engine.h"
#include "db/components/local/quick_cast.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "platform/dataset/field.h"
#include "platform/scope/scope_exit.h"

// Opens a local cursor on a stored table and keeps the definition lists and the current index in
// step with it. CreateHandle takes BorrowedCursor or a cursor from CreateLocalCursor, reads the
// index definitions through it and selects the index; DestroyHandle ends that. InitFieldDefs and
// UpdateIndexDefs also serve a closed table, through a short-lived cursor of their own.
// IndexString and FieldsIndex hold the chosen index between openings, and each opening resolves
// them to an index name again.
TVDBTable::TVDBTable(TComponent* Owner)
    : TVDBDataSet(Owner) {}

TVDBTable::~TVDBTable() {
    BeginDestroy();
    // Closed here, while virtual calls still reach this class's DestroyHandle; from the base
    // destructor they no longer would. An exception must not leave a destructor, so it is logged.
    LogIfRaises([this] { Close(); });
    // The link must not call back into a table that is going away.
    if (MasterLink) {
        MasterLink->OnMasterChange = nullptr;
        MasterLink->OnMasterDisable = nullptr;
        MasterLink.reset();
    }
    WaitForm.reset();
}

// --- properties

void TVDBTable::SetTableName(const std::string& Value) {
    if (Value == TableName) return;
    CheckInactive();
    TableName = Value;
    // Comes back through DataEvent below, which marks the index definitions stale: they describe
    // the table of the former name.
    DataEvent(dePropertyChange);
}

void TVDBTable::SetExclusive(bool Value) {
    CheckInactive();
    Exclusive = Value;
}

void TVDBTable::SetTemporary(bool Value) {
    CheckInactive();
    // Setting False later clears only the flag; the database name stays "TEMP".
    if (Value) SetDatabaseName("TEMP");
    Temporary = Value;
}

void TVDBTable::SetIndexDefs(const TIndexDefs& Value) {
    IndexDefs().Clear();
    for (int I = 0; I < Value.Count(); ++I) {
        const TIndexDef& Source = Value[I];
        // Add takes only the name, fields and options, so the descending and case-insensitive
        // lists are copied separately.
        TIndexDef& Copy = IndexDefs().Add(Source.Name, Source.Fields, Source.Options);
        Copy.DescFields = Source.DescFields;
        Copy.CaseInsFields = Source.CaseInsFields;
    }
    IndexDefs().Updated = Value.Updated;
    DefChanged();
}

void TVDBTable::SetIndexName(const std::string& Value) {
    SetIndex(Value, false);
}

void TVDBTable::SetIndexFieldNames(const std::string& Value) {
    // An empty value counts as an index name, so clearing either property ends in the same state:
    // empty IndexString, FieldsIndex false.
    SetIndex(Value, !Value.empty());
}

bool TVDBTable::GetExists() {
    if (GetDatabaseName().empty()) return false;
    try {
        TVDBDatabase* Held = GetDatabase();
        // A database already held is asked and left open; only one opened here is closed again.
        if (Held != nullptr) return Held->TableExists(TableName);
        TVDBDatabase* Asked = OpenDatabase();
        // Any failure here answers false, that of the close as well.
        TScopeExit CloseAsked(
            [this, Asked] { LogIfRaises([this, Asked] { CloseDatabase(Asked); }); });
        const bool Answer = Asked->TableExists(TableName);
        // The guard covers a raise in TableExists. Released here, it leaves the close to the next
        // line, so the database is closed once.
        CloseAsked.Release();
        CloseDatabase(Asked);
        return Answer;
    } catch (...) {
        return false;
    }
}

int64_t TVDBTable::GetLastAutoincValue(const std::string& FieldName) {
    TField* Field = FieldByName(FieldName);
    CheckActive();
    return Cursor->GetLastAutoincValue(Fields().IndexOf(Field));
}

void TVDBTable::SortByFields(const TVDBFieldOrder& Order) {
    if (Cursor == nullptr) throw EVDBException(VDBError::SortNoCursor, VDBMsg::NilPointer);
    Cursor->SetIndexFieldNames(Order);
    // Goes through SetIndexName so that IndexString records the cursor's choice and the table
    // resyncs; IndexFieldNames reads empty afterwards.
    SetIndexName(Cursor->IndexName);
}

void TVDBTable::CopySortFrom(TVDBTable& OtherTable) {
    if (Cursor == nullptr || OtherTable.Cursor == nullptr) {
        throw EVDBException(VDBError::SortNoCursor, VDBMsg::NilPointer);
    }
    SetIndexName(OtherTable.Cursor->IndexName);
    // SetIndexName returns early when that index is already current, so the sort field count and
    // the bitmap are dealt with here in either case.
    Cursor->IndexFieldCount = OtherTable.Cursor->IndexFieldCount;
    Cursor->ResetRecordBitmap();
}

void TVDBTable::DataEvent(TDataEvent Event, const void* Info) {
    if (Event == dePropertyChange) IndexDefs().Updated = false;
    TVDBDataSet::DataEvent(Event, Info);
}

// --- the table cursor

void TVDBTable::CheckTableName() const {
    // A name of blanks only is refused like an empty one.
    if (TableName.find_first_not_of(" \t\r\n") == std::string::npos) {
        DatabaseError("Missing TableName property", this);
    }
}

TVDBCursor* TVDBTable::CreateHandle() {
    CheckTableName();
    IndexDefs().Updated = false;
    // Set before the steps below, which read through Cursor; while it is null, UpdateIndexDefs
    // would open a second cursor.
    Cursor = BorrowedCursor != nullptr ? BorrowedCursor : CreateLocalCursor();
    {
        // A failure in this block undoes the half-made opening. An error of the cleanup is only
        // logged, so the first exception reaches the caller.
        TScopeFail Destroy([this] { LogIfRaises([this] { DestroyHandle(); }); });
        // The index definitions need the field definitions of this cursor;
        // read here, they serve the opening that follows as well.
        FieldDefs().Updated = false;
        if (!TakeKeptOpening()) UpdateIndexDefs();
        const std::string Index = ResolveIndexName(IndexString, FieldsIndex);
        if (!Index.empty()) Cursor->SetIndexName(Index);
    }
    FieldDefsReadFromCursor = FieldDefs().Updated;
    return Cursor;
}

// The caller owns the cursor returned: CreateHandle keeps it in Cursor, the definition readers put
// it in a unique_ptr.
TVDBLocalCursor* TVDBTable::CreateLocalCursor() {
    TVDBDatabase* Db = GetDatabase();
    if (Db == nullptr || Db->GetHandle() == nullptr) {
        throw EVDBException(VDBError::ErrorCreatingTableHandle, "Error creating table handle");
    }
    auto Made = std::make_unique<TVDBLocalCursor>();
    Made->Session = Db->GetHandle();
    Made->TableName = TableName;
    Made->Exclusive = Exclusive;
    Made->ReadOnly = ReadOnly || Db->GetReadOnly();
    Made->InMemory = GetInMemory();
    Made->Temporary = Temporary;
    if (GetInMemory()) {
        Made->DisableTempFiles = true;
    } else {
        Made->DisableTempFiles = Db->GetSessionCreated() ? DisableTempFiles : Db->DisableTempFiles;
    }
    Made->DesignMode = GetDesignTimeMode();
    Made->RepairOnOpen = RepairOpen;
    if (NewTable != nullptr) {
        // Swapped, not copied: the caller's lists are given up to the cursor.
        Made->TableFieldDefs.Swap(NewTable->Fields);
        Made->IndexDefs.Swap(NewTable->Indexes);
        Made->ConstraintDefs.Swap(NewTable->Constraints);
        Made->CreateTableAtOpen = true;
        NewTable = nullptr;  // one table made
        Made->Open();
        // The mode the cursor has after opening replaces the one asked for.
        ReadOnly = Made->ReadOnly;
        return Made.release();
    }
    // Persistent data fields without a definition of their own get one.
    for (TField* Field : Fields()) {
        if (Field->FieldKind() != fkData || FieldDefExists(FieldDefs(), Field->FieldName())) {
            continue;
        }
        FieldDefs().Add(Field->FieldName(), Field->DataType(), Field->Size(), Field->Required);
    }
    // A table of the memory or temporary database that is missing is made
    // from these when it opens, which only a cursor in design mode does:
    // any other opening reads the definitions from the table it finds.
    if ((Temporary || GetInMemory()) && Made->DesignMode) {
        // Field definitions come first, because the index conversion below is given FieldDefs().
        if (FieldDefs().Count() == 0) AdvFieldDefsToFieldDefs(AdvFieldDefs, FieldDefs());
        if (IndexDefs().Count() > 0) IndexDefsToAdvIndexDefs(IndexDefs(), AdvIndexDefs);
        FieldDefsToEngineFieldDefs(FieldDefs(), EngineFieldDefs);
        if (IndexDefs().Count() > 0) {
            AdvIndexDefsToEngineIndexDefs(AdvIndexDefs, EngineIndexDefs, FieldDefs());
        }
    }
    if (Made->DesignMode) {
        // Assign copies, so this table's own lists remain for a later opening.
        Made->TableFieldDefs.Assign(EngineFieldDefs);
        Made->IndexDefs.Assign(EngineIndexDefs);
        Made->ConstraintDefs.Assign(ConstraintDefs);
    }
    Made->Open();
    ReadOnly = Made->ReadOnly;
    return Made.release();
}

void TVDBTable::OpenNewTable(TVDBFieldDefs& Fields, TVDBIndexDefs& Indexes,
                             TVDBConstraintDefs& Constraints) {
    CheckInactive();
    if (!Temporary) DatabaseError("Only a temporary table is made by its opening", this);
    TNewTable Lists{Fields, Indexes, Constraints};
    NewTable = &Lists;
    // Lists lives on this stack frame, so the pointer must go even when Open raises before a
    // cursor has taken the definitions.
    TScopeExit Forget([this] { NewTable = nullptr; });
    Open();
}

bool TVDBTable::CloseDeletingTable() {
    auto* Local = QuickCast<TVDBLocalCursor>(Cursor);
    // DestroyHandle writes this only when a deletion was asked for; without the reset an earlier
    // true would be returned again.
    TableDeletedAtClose = false;
    if (Temporary && Local != nullptr && BorrowedCursor == nullptr) Local->DeleteTableAtClose = true;
    Close();
    return TableDeletedAtClose;
}

void TVDBTable::DestroyHandle() {
    auto* Local = BorrowedCursor == nullptr ? QuickCast<TVDBLocalCursor>(Cursor) : nullptr;
    if (Local != nullptr && Local->DeleteTableAtClose) {
        // Closed here rather than as it is freed, to learn whether the
        // table went with it.
        LogIfRaises([Local] { Local->Close(); });
        // Kept in the table, since the cursor may be gone once Close returns to
        // CloseDeletingTable.
        TableDeletedAtClose = Local->TableDeletedAtClose;
    }
    TVDBDataSet::DestroyHandle();
}

void TVDBTable::InitFieldDefs() {
    if (Cursor != nullptr) {
        InternalInitFieldDefs();
        return;
    }
    // Declared before Work, so the working cursor is destroyed before the flag is dropped.
    TVDBUseFlagScope Flag(*this, VDBUseFlag::FieldDefs);
    CheckTableName();
    std::unique_ptr<TVDBLocalCursor> Work(CreateLocalCursor());
    Work->InitFieldDefs();
    EngineFieldDefs.Assign(Work->FieldDefs);
    // CreateLocalCursor may itself have added definitions for persistent fields; uncleared, those
    // would stand beside the ones read from the table.
    FieldDefs().Clear();
    EngineFieldDefsToFieldDefs(Work->FieldDefs, Work->ConstraintDefs, FieldDefs());
    EngineFieldDefsToAdvFieldDefs(Work->FieldDefs, Work->TableFieldDefs, Work->ConstraintDefs,
                                  AdvFieldDefs);
    if (RestructureTargets) RestructureFieldDefs.Assign(AdvFieldDefs);
}

void TVDBTable::UpdateIndexDefs() {
    if (IndexDefs().Updated) return;
    TVDBUseFlagScope Flag(*this, VDBUseFlag::IndexDefs);
    UpdateFieldDefs();
    std::unique_ptr<TVDBLocalCursor> Work;
    TVDBCursor* Source = Cursor;
    if (Source == nullptr) {
        Work.reset(CreateLocalCursor());
        Source = Work.get();
    }
    // Taken before the definitions are read, so a change during the reading is not counted as
    // seen. A working cursor records 0.
    const uint64_t ReadAt = Source == Cursor ? DefinitionsCountOf(Source, false) : 0;
    EngineIndexDefsToAdvIndexDefs(Source->GetIndexDefs(), AdvIndexDefs);
    AdvIndexDefsToIndexDefs(AdvIndexDefs, IndexDefs());
    if (RestructureTargets) RestructureIndexDefs.Assign(AdvIndexDefs, false);
    // Set only after the conversions succeeded; if one raises, the next call reads again.
    IndexDefs().Updated = true;
    IndexDefsReadAt = ReadAt;
}

// --- the current index

std::string TVDBTable::ResolveIndexName(const std::string& Value, bool IsFieldList) {
    if (Value.empty()) return std::string();
    // Forces a fresh reading, so an index made since the last one is found. A plain name is then
    // returned as given, without a lookup here.
    IndexDefs().Updated = false;
    UpdateIndexDefs();
    if (IsFieldList) return IndexDefs().FindIndexForFields(Value).Name;
    return Value;
}

void TVDBTable::SetIndex(const std::string& Value, bool IsFieldList) {
    // Runs before the comparison, so a pending edit is settled even when the index stays the same.
    if (Active()) CheckBrowseMode();
    // Both parts count: "KndNr" as an index name and "KndNr" as a field list are different
    // choices.
    if (IndexString == Value && FieldsIndex == IsFieldList) return;
    if (Active()) {
        // Switched before the new choice is stored: if this raises, IndexString and FieldsIndex
        // still name the former index. A closed table skips this, and CreateHandle resolves the
        // choice at the next opening.
        SwitchToIndex(ResolveIndexName(Value, IsFieldList));
        CheckMasterRange();
    }
    IndexString = Value;
    FieldsIndex = IsFieldList;
    // An opening that has read nothing yet stays so, its cursor before the
    // first record of the new order: its owner reads from First or Last,
    // and a record read here would be read again.
    if (Active() && !FirstReadPending()) Resync(0);
}
