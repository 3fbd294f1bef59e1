// The engine dataset: properties, use flags and the database they hold,
// opening and closing over the cursor, field definitions and the index
// field map.
#include "db/components/datasets/vdb_dataset.h"

#include <cstdio>

#include "db/components/database/database_component.h"
#include "db/components/database/session_component.h"
#include "db/components/local/definition_conversions.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/local_engine.h"
#include "db/components/local/quick_cast.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/pages/database_format.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field_defs.h"
#include "platform/scope/scope_exit.h"

// Ties the dataset's open state to a hold on a database and to an engine cursor running on it.
// OpenCursor sets the open use flag, which fetches the database when no other flag holds it, then
// obtains a cursor and passes on to the base class. InternalOpen reads definitions from that
// cursor, builds the fields and the index map, and sizes the record buffers. Closing runs
// backwards: lists and buffers go while the cursor still exists, then the cursor, then the flag.
TVDBDataSet::TVDBDataSet(TComponent* Owner) : TDataSet(Owner) {}

TVDBDataSet::~TVDBDataSet() {
    BeginDestroy();
    // No exception may leave a destructor, so a failing close is caught and teardown goes on to
    // the database. Virtual calls made from here reach this class's versions, as any derived part
    // is already destroyed.
    LogIfRaises([this] { Close(); });
    // A use flag other than the open one may still hold the database.
    if (Database != nullptr) {
        Database->RemoveDataSet(this);
        LogIfRaises([this] { CloseDatabase(Database); });
        Database = nullptr;
    }
}

std::string TVDBDataSet::GetCurrentVersion() const {
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.2f ", DatabaseFormatVersion);
    return Text;
}

void TVDBDataSet::SetDatabaseName(const std::string& Value) {
    // Assigning the present name returns before the checks, so it is accepted even on an open
    // dataset.
    if (Value == DatabaseName) return;
    CheckInactive();
    // An inactive dataset can still hold its database through another use flag, and a new name
    // would then no longer match the held one.
    if (Database != nullptr) {
        DatabaseError("Cannot perform this operation on an open database", this);
    }
    DatabaseName = Value;
    InMemory = SameText(Value, "MEMORY");
    DataEvent(dePropertyChange);
}

void TVDBDataSet::SetSessionName(const std::string& Value) {
    CheckInactive();
    SessionName = Value;
    DataEvent(dePropertyChange);
}

void TVDBDataSet::SetInMemory(bool Value) {
    CheckInactive();
    if (Value) SetDatabaseName("MEMORY");
    // Assigned even after SetDatabaseName, which returns early when the name is already MEMORY.
    // False changes the flag alone and leaves the name.
    InMemory = Value;
}

void TVDBDataSet::Disconnect() {
    Close();
}

// --- use flags and the database

void TVDBDataSet::SetDBFlag(int Flag, bool Value) {
    // Flags do not count: setting one twice needs a single clear, and a number outside 0-15 is
    // ignored.
    if (Flag < 0 || Flag > 15 || GetDBFlag(Flag) == Value) return;
    const auto Bit = static_cast<uint16_t>(1u << Flag);
    if (Value) {
        if (UseFlags == 0) {
            BindDatabaseSession();
            Database = OpenDatabase();
            Database->AddDataSet(this);
        }
        // Marked only after the database was obtained, so if opening raises, UseFlags stays 0 and
        // the next call tries again.
        UseFlags |= Bit;
        return;
    }
    UseFlags &= static_cast<uint16_t>(~Bit);
    // With Open (bit 0) and FieldDefs (bit 4) set, UseFlags is 0x0011. Clearing Open leaves 0x0010
    // and the database stays; clearing FieldDefs then gives 0 and releases it.
    if (UseFlags != 0 || Database == nullptr) return;
    // The member is cleared before the calls below, so code they reach, or a raise from them,
    // finds no database held here.
    TVDBDatabase* Held = Database;
    Database = nullptr;
    Held->RemoveDataSet(this);
    CloseDatabase(Held);
}

// A database component of that name in the default session moves into the
// session its SessionName names before the named session looks for it.
void TVDBDataSet::BindDatabaseSession() {
    if (SessionName.empty() || DatabaseName.empty()) return;
    TVDBSession* Named = Sessions().FindSession(SessionName);
    // A database already in the named session takes precedence, so nothing is moved from the
    // default one.
    if (Named == nullptr || Named->FindDatabase(DatabaseName) != nullptr) return;
    TVDBDatabase* InDefault = DefaultSession()->FindDatabase(DatabaseName);
    if (InDefault != nullptr) InDefault->ValidateSession(true);
}

TVDBDatabase* TVDBDataSet::OpenDatabase() {
    return Sessions().GetSession(SessionName)->OpenDatabase(DatabaseName, Owner());
}

void TVDBDataSet::CloseDatabase(TVDBDatabase* Db) {
    if (Db != nullptr && Db->GetSession() != nullptr) Db->GetSession()->CloseDatabase(Db);
}

// --- open and close

void TVDBDataSet::OpenCursor() {
    if (DatabaseName.empty()) DatabaseError("DatabaseName property is blank", this);
    SetDBFlag(VDBUseFlag::Open, true);
    // If a later step raises, the cursor is destroyed before the flag is cleared, because it runs
    // on the database's handle. Each step is guarded separately so that a failure in the first
    // does not skip the second.
    TScopeFail Undo([this] {
        LogIfRaises([this] {
            if (Cursor != nullptr) DestroyHandle();
        });
        LogIfRaises([this] { SetDBFlag(VDBUseFlag::Open, false); });
    });
    // A cursor already present is kept, then a borrowed one is preferred, and CreateHandle is the
    // last resort.
    if (Cursor == nullptr) Cursor = BorrowedCursor != nullptr ? BorrowedCursor : CreateHandle();
    if (Cursor == nullptr) {
        throw EVDBException(VDBError::ErrorCreatingTableHandle, "Error creating table handle");
    }
    TDataSet::OpenCursor();
}

void TVDBDataSet::InternalOpen() {
    if (Cursor == nullptr) return;
    // Six bytes of record ID plus the flag byte.
    SetBookmarkSize(7);
    // Clearing Updated makes UpdateFieldDefs read the definitions again. It is left alone when
    // CreateHandle has just read them, and the mark is dropped at once so that it serves one
    // opening only.
    if (!FieldDefsReadFromCursor) FieldDefs().Updated = false;
    FieldDefsReadFromCursor = false;
    UpdateFieldDefs();
    UpdateIndexFieldMap();
    if (OldRecordBuffer != nullptr) FreeRecordBuffer(OldRecordBuffer);
    OldRecordBuffer = nullptr;
    // A GUID is shown in its 38-character text form.
    for (int I = 0; I < FieldDefs().Count(); ++I) {
        if (FieldDefs()[I].DataType == ftGuid) FieldDefs()[I].Size = 38;
    }
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // The cursor's buffers carry the calculated area behind the bookmark.
    Cursor->RecordBufferSize = Cursor->RecordIDOffset + 7 + CalcFieldsSize();
    if (Filtered()) {
        ActivateFilters();
    } else {
        DeactivateFilters();
    }
    ResetCursorRange();
    PrepareCursor();
}

void TVDBDataSet::CloseCursor() {
    // The base close comes first because InternalClose frees its buffers through the cursor.
    TDataSet::CloseCursor();
    if (Cursor != nullptr) DestroyHandle();
    SetDBFlag(VDBUseFlag::Open, false);
}

void TVDBDataSet::InternalClose() {
    // Must precede the clearing below, since the hand-over takes these lists.
    if (HandOverAtClose) StartHandOver();
    FieldDefsReadFromCursor = false;
    FieldDefsReadAt = 0;
    IndexDefsReadAt = 0;
    if (Cursor != nullptr) {
        if (OldRecordBuffer != nullptr) FreeRecordBuffer(OldRecordBuffer);
        OldRecordBuffer = nullptr;
        FreeKeyBuffers();
    }
    AdvFieldDefs.Clear();
    EngineFieldDefs.Clear();
    AdvIndexDefs.Clear();
    EngineIndexDefs.Clear();
    IndexFieldMap.clear();
    IndexFieldCount = 0;
}

void TVDBDataSet::DestroyHandle() {
    FieldDefsReadFromCursor = false;
    // A borrowed cursor is only let go of; freeing it is left to whoever lent it.
    if (BorrowedCursor == nullptr) {
        Cursor->Projected = false;
        auto* Local = QuickCast<TVDBLocalCursor>(Cursor);
        // Read before the delete, because FinishHandOver needs the session after the cursor is
        // gone.
        TVDBBaseSession* Session = Local != nullptr ? Local->Session : nullptr;
        delete Cursor;
        // The cursor's lists went into the opening as it closed.
        if (HandingOver) FinishHandOver(Session);
    }
    HandingOver.reset();
    Cursor = nullptr;
    BorrowedCursor = nullptr;
}

void TVDBDataSet::InternalInitFieldDefs() {
    FieldDefs().Clear();
    if (Cursor == nullptr) return;
    if (auto* Local = QuickCast<TVDBLocalCursor>(Cursor)) Local->DesignMode = GetDesignTimeMode();
    // Taken before the read: a change meanwhile leaves it behind.
    const uint64_t ReadAt = DefinitionsCountOf(Cursor, true);
    Cursor->InitFieldDefs();
    FieldDefsReadAt = ReadAt;
    if (EngineFieldsCopy) {
        EngineFieldDefs.Assign(Cursor->FieldDefs);
    } else {
        EngineFieldDefs.Clear();
    }
    EngineFieldDefsToFieldDefs(Cursor->FieldDefs, Cursor->ConstraintDefs, FieldDefs());
    EngineFieldDefsToAdvFieldDefs(Cursor->FieldDefs, Cursor->TableFieldDefs, Cursor->ConstraintDefs,
                                  AdvFieldDefs);
    if (RestructureTargets) RestructureFieldDefs.Assign(AdvFieldDefs);
}

void TVDBDataSet::InternalHandleException() {
    // Only meaningful inside a handler; elsewhere std::current_exception returns null.
    HandleApplicationException(std::current_exception());
}

// --- key buffers and the index

TRecordBuffer TVDBDataSet::KeyBufferOf(TVDBKeyIndex Index) {
    TRecordBuffer& Key = KeyBuffers[Index];
    if (Key != nullptr) return Key;
    CheckCursor(10281);
    auto* Made = static_cast<TRecordBuffer>(Cursor->AllocKeyBuffer());
    {
        // The slot is filled only after initialization succeeds. If that raises, the new buffer is
        // freed and the slot stays null for another try.
        TScopeFail Free([this, Made] {
            LogIfRaises([this, Made] {
                void* Block = Made;
                Cursor->FreeRecordBuffer(Block);
            });
        });
        Cursor->InitKeyBuffer(Made);
    }
    Key = Made;
    return Key;
}

bool TVDBDataSet::KeySet(TVDBKeyIndex Index) const {
    const TRecordBuffer Key = KeyBuffers[Index];
    // The Modified byte lies directly behind the record image. A buffer not yet made answers false
    // before Cursor is touched.
    return Key != nullptr && Key[Cursor->RecordDataSize] != 0;
}

void TVDBDataSet::FreeKeyBuffers() {
    for (TRecordBuffer& Key : KeyBuffers) {
        if (Key == nullptr) continue;
        void* Block = Key;
        Cursor->FreeRecordBuffer(Block);
        Key = nullptr;
    }
    KeyBuffer = nullptr;
}

void TVDBDataSet::UpdateIndexFieldMap() {
    // Emptied first, so having no cursor, no index name or an unknown index leaves no entries of a
    // former index.
    IndexFieldMap.clear();
    IndexFieldCount = 0;
    if (Cursor == nullptr || Cursor->IndexName.empty()) return;
    const TVDBIndexDefs& Indexes = Cursor->IndexDefs;
    const TVDBIndexDef* Index = Indexes.GetIndexDefByName(Cursor->IndexName);
    if (Index == nullptr) {
        throw EVDBException::CreateFmt(VDBError::IndexNotFound, "Cannot find index %s",
                                       Cursor->IndexName);
    }
    IndexFieldCount = Index->GetColumnCount();
    for (int32_t I = 0; I < IndexFieldCount; ++I) {
        const int Position = Cursor->TableFieldDefs.IndexOfName(Index->GetColumn(I).FieldName);
        // Positions count from 0 and field numbers from 1: an index on the third and then the
        // first table field gives 3, 1.
        IndexFieldMap.push_back(static_cast<uint16_t>(Position + 1));
    }
}

bool TVDBDataSet::GetIsIndexField(TField* Field) {
    if (Field == nullptr || Field->FieldNo() <= 0) return false;
    for (uint16_t No : IndexFieldMap) {
        if (No == Field->FieldNo()) return true;
    }
    return false;
}

bool TVDBDataSet::ResetCursorRange() {
    CheckCursor(10287);
    // KeySet makes no buffers, so a dataset that never had a range allocates none here.
    if (!KeySet(kiCurRangeStart) && !KeySet(kiCurRangeEnd)) {
        Cursor->CancelRange();
        return false;
    }
    // Clearing both buffers makes KeySet answer false afterwards, keeping them in step with the
    // cancelled range.
    Cursor->InitKeyBuffer(KeyBufferOf(kiCurRangeStart));
    Cursor->InitKeyBuffer(KeyBufferOf(kiCurRangeEnd));
    Cursor->CancelRange();
    return true;
}

void TVDBDataSet::SwitchToIndex(const std::string& IndexName) {
    // The range holds keys of the old index, so it goes before the switch. The map is rebuilt last
    // because it reads the cursor's new index name.
    ResetCursorRange();
    UpdateCursorPos();
    Cursor->SetIndexName(IndexName);
    UpdateIndexFieldMap();
}

void TVDBDataSet::RaiseNilPointer(int32_t Code) {
    throw EVDBException(Code, VDBMsg::NilPointer);
}
