// The table component's key buffers, key search and ranges, and the shared
// table lock the record re-reads take.
#include <cstring>

#include "db/components/datasets/vdb_table.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "platform/dataset/field.h"
#include "platform/scope/scope_exit.h"

namespace {

// The cursor's comparison codes for a key search.
constexpr uint8_t SearchEqual = 1;
constexpr uint8_t SearchGreater = 3;
constexpr uint8_t SearchGreaterOrEqual = 5;

// The shared table lock of a re-read: lock type 1, 900 tries 100 ms apart.
constexpr uint8_t ReadLockType = 1;
// The tries add up to about 90 seconds (900 x 100 ms) for a local cursor before the lock counts as
// refused.
constexpr TVDBLockWait ReadLockWait{.Tries = 900, .DelayMs = 100};

}  // namespace

// --- key buffer layout

uint8_t* TVDBTable::KeyFlags(TVDBKeyIndex Index) {
    // Behind the record data each key buffer carries a small trailer. Byte 0 is the Modified mark.
    // Byte 1 makes a nearest search strictly greater and is passed on with each range bound. The
    // field count starts at byte 2.
    return KeyBufferOf(Index) + Cursor->RecordDataSize;
}

int32_t TVDBTable::GetKeyFieldCount(TVDBKeyIndex Index) {
    int32_t Count = 0;
    // The count sits at whatever offset the record size gives, so it is copied bytewise rather
    // than read through a possibly misaligned int32_t pointer.
    std::memcpy(&Count, KeyFlags(Index) + 2, sizeof Count);
    return Count;
}

void TVDBTable::SetKeyFieldCount(TVDBKeyIndex Index, int32_t Count) {
    std::memcpy(KeyFlags(Index) + 2, &Count, sizeof Count);
}

// --- the table lock

void TVDBTable::WithTableLock(const std::function<void()>& Step) {
    // A local cursor takes the long wait; another kind takes just the lock type. With no cursor at
    // all Locked is false.
    auto* Local = dynamic_cast<TVDBLocalCursor*>(Cursor);
    const bool Locked = Local != nullptr ? Local->LockTable(ReadLockType, ReadLockWait)
                                         : Cursor != nullptr && Cursor->LockTable(ReadLockType);
    // A refused lock does not stop the step: it runs unlocked, and there is nothing to give back
    // afterwards.
    if (!Locked) {
        Step();
        return;
    }
    const auto Unlock = [this, Local] {
        if (Local != nullptr) {
            Local->UnlockTable(ReadLockType, TVDBNotHeld::Raise);
        } else {
            Cursor->UnlockTable(ReadLockType);
        }
    };
    // If the step throws, the unlock runs during unwinding, so its own error is logged and the
    // step's exception survives. On success the guard is released first, which lets an unlock
    // error reach the caller and avoids a second unlock.
    TScopeExit UnlockAfterFailure([&Unlock] { LogIfRaises(Unlock); });
    Step();
    UnlockAfterFailure.Release();
    Unlock();
}

void TVDBTable::ResyncUnderLock(TResyncMode Mode) {
    WithTableLock([this, Mode] { Resync(Mode); });
}

// --- key fields

TField* TVDBTable::GetIndexField(int Index) {
    if (Index < 0 || Index >= IndexFieldCount) DatabaseError("Field index out of range", this);
    const int FieldNo = IndexFieldMap[static_cast<size_t>(Index)];
    // The match is by field number, not by position, since the data set's fields need not follow
    // the index order.
    for (TField* Field : Fields()) {
        if (Field->FieldNo() == FieldNo) return Field;
    }
    // Field numbers count from 1, so number 3 reads definition 2. A number outside the definitions
    // is reported as the number itself.
    const std::string Name = FieldNo >= 1 && FieldNo <= FieldDefs().Count()
                                 ? FieldDefs()[FieldNo - 1].Name
                                 : std::to_string(FieldNo);
    DatabaseError("Cannot access index field '" + Name + "'", this);
}

void TVDBTable::SetKeyFields(TVDBKeyIndex Index, const std::vector<TVariant>& Values) {
    if (Cursor == nullptr) throw EVDBException(VDBError::SetKeyFieldsNoCursor, VDBMsg::NilPointer);
    if (IndexFieldCount == 0) DatabaseError("No index currently active", this);
    const TDataSetState SavedState = SetTempState(dsSetKey);
    const bool SavedModified = Modified();
    TRecordBuffer SavedKey = KeyBuffer;
    // Runs on return and on a throw alike, so a value the field refuses still leaves the data set
    // in its former state, with its former key buffer and Modified mark.
    TScopeExit Restore([&] {
        KeyBuffer = SavedKey;
        RestoreState(SavedState);
        SetModified(SavedModified);
    });
    KeyBuffer = KeyBufferOf(Index);
    Cursor->InitKeyBuffer(KeyBuffer);
    // Starting from false makes Modified tell, after the loop, whether a value was assigned. An
    // empty list leaves it false, and such a key bounds nothing in a range.
    SetModified(false);
    for (size_t I = 0; I < Values.size(); ++I) {
        GetIndexField(static_cast<int>(I))->SetAsVariant(Values[I]);
    }
    // The count limits the comparison to the leading fields: {1} on windowID;ID stores 1 and
    // matches on windowID alone. The trailer must be written before Restore brings the old
    // Modified mark back.
    SetKeyFieldCount(Index, static_cast<int32_t>(Values.size()));
    KeyFlags(Index)[0] = Modified() ? 1 : 0;
}

void TVDBTable::SetKeyBuffer(TVDBKeyIndex Index, bool Clear) {
    CheckBrowseMode();
    if (Cursor == nullptr) throw EVDBException(VDBError::SetKeyBufferNoCursor, VDBMsg::NilPointer);
    KeyBuffer = KeyBufferOf(Index);
    // The copy for a later cancel has to be taken before the buffer is cleared.
    std::memcpy(KeyBufferOf(kiSave), KeyBuffer, static_cast<size_t>(Cursor->KeyBufferSize));
    if (Clear) Cursor->InitKeyBuffer(KeyBuffer);
    SetState(dsSetKey);
    // Takes the mark from the key itself, so reopening a filled key without clearing it and
    // posting it untouched keeps it marked as given.
    SetModified(KeyBuffer[Cursor->RecordDataSize] != 0);
    DataEvent(deDataSetChange);
}

void TVDBTable::PostKeyBuffer(bool Commit) {
    if (Cursor == nullptr) throw EVDBException(VDBError::PostKeyBufferNoCursor, VDBMsg::NilPointer);
    // Sent before Modified is read, so that edits written in response to the event still count.
    DataEvent(deCheckBrowseMode);
    if (Commit) {
        KeyBuffer[Cursor->RecordDataSize] = Modified() ? 1 : 0;
    } else {
        // Cancelling puts back the whole buffer, trailer included, as SetKeyBuffer found it.
        std::memcpy(KeyBuffer, KeyBufferOf(kiSave), static_cast<size_t>(Cursor->KeyBufferSize));
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange);
}

// --- key search

void TVDBTable::PrepareSearchKey() {
    SearchKey = KeyBufferOf(kiLookup);
    SearchFieldCount = GetKeyFieldCount(kiLookup);
    // A zero count stands for every index field, as with a key filled through the fields rather
    // than from a value list.
    if (SearchFieldCount == 0) SearchFieldCount = IndexFieldCount;
    // The cursor is given addresses, so both values live in members that outlast this call.
    Cursor->KeyBuffer = &SearchKey;
    Cursor->KeyFieldCount = &SearchFieldCount;
}

bool TVDBTable::FindKey(const std::vector<TVariant>& KeyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, KeyValues);
    return GotoKey();
}

void TVDBTable::FindNearest(const std::vector<TVariant>& KeyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, KeyValues);
    GotoNearest();
}

bool TVDBTable::GotoKey() {
    CheckBrowseMode();
    if (Cursor == nullptr) throw EVDBException(VDBError::GotoKeyNoCursor, VDBMsg::NilPointer);
    DoBeforeScroll();
    CursorPosChanged();
    PrepareSearchKey();
    // A miss returns before the re-read and the after-scroll event, though the before-scroll event
    // has already gone out.
    if (!Cursor->FindKey(SearchEqual)) return false;
    ResyncUnderLock(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

void TVDBTable::GotoNearest() {
    CheckBrowseMode();
    if (Cursor == nullptr) throw EVDBException(VDBError::GotoNearestNoCursor, VDBMsg::NilPointer);
    CursorPosChanged();
    PrepareSearchKey();
    // With keys (1,3) and (2,1), a search for (1,4) finds no equal key and stops at (2,1).
    const uint8_t Mode = KeyFlags(kiLookup)[1] != 0 ? SearchGreater : SearchGreaterOrEqual;
    // Search and re-read share one lock, so while it is held the position found still fits the
    // records read around it.
    WithTableLock([this, Mode] {
        // No key is high enough, as with (99,99) above a last key of (4,1), so the table goes to
        // its last record.
        if (!Cursor->FindKey(Mode)) Last();
        Resync(rmCenter);
    });
}

// --- ranges

void TVDBTable::SetRange(const std::vector<TVariant>& StartValues,
                         const std::vector<TVariant>& EndValues) {
    CheckBrowseMode();
    SetKeyFields(kiRangeStart, StartValues);
    SetKeyFields(kiRangeEnd, EndValues);
    ApplyRange();
}

void TVDBTable::SetRangeStart() {
    SetKeyBuffer(kiRangeStart, true);
}

void TVDBTable::SetRangeEnd() {
    SetKeyBuffer(kiRangeEnd, true);
}

void TVDBTable::ApplyRange() {
    CheckBrowseMode();
    // An unchanged range returns false and leaves the current record alone; a new one starts at
    // its first record.
    if (SetCursorRange()) WithTableLock([this] { First(); });
}

void TVDBTable::CancelRange() {
    CheckBrowseMode();
    // Brings the cursor to the current record before the range goes, so the re-read stays around
    // that record.
    UpdateCursorPos();
    if (ResetCursorRange()) ResyncUnderLock(0);
}

// A key that was never given a value (its Modified byte is 0) bounds
// nothing: a range end left empty must not cut every record off.
bool TVDBTable::SetCursorRange() {
    if (Cursor == nullptr) {
        throw EVDBException(VDBError::SetCursorRangeNoCursor, VDBMsg::NilPointer);
    }
    // The keys are compared byte by byte below, so leftovers behind a string's end would make
    // equal keys look different.
    for (TVDBKeyIndex Index : {kiRangeStart, kiCurRangeStart, kiRangeEnd, kiCurRangeEnd}) {
        Cursor->ClearStringTails(KeyBufferOf(Index));
    }
    const auto Size = static_cast<size_t>(Cursor->KeyBufferSize);
    if (std::memcmp(KeyBufferOf(kiRangeStart), KeyBufferOf(kiCurRangeStart), Size) == 0 &&
        std::memcmp(KeyBufferOf(kiRangeEnd), KeyBufferOf(kiCurRangeEnd), Size) == 0) {
        return false;
    }
    // The kiCur pair holds the range in force. Later key edits touch the other pair, which is how
    // the next call notices a change.
    std::memcpy(KeyBufferOf(kiCurRangeStart), KeyBufferOf(kiRangeStart), Size);
    std::memcpy(KeyBufferOf(kiCurRangeEnd), KeyBufferOf(kiRangeEnd), Size);
    const auto Bound = [this](TVDBKeyIndex Index) -> void* {
        return KeyFlags(Index)[0] != 0 ? KeyBufferOf(Index) : nullptr;
    };
    // SetRange({2}, {2}) on windowID;ID passes 1 for both ends and so takes in all records with
    // windowID 2, whatever their ID.
    const auto Count = [this](TVDBKeyIndex Index) {
        const int32_t Given = GetKeyFieldCount(Index);
        return Given == 0 ? IndexFieldCount : Given;
    };
    Cursor->SetRange(Bound(kiCurRangeStart), Bound(kiCurRangeEnd),
                     KeyFlags(kiCurRangeStart)[1] != 0, KeyFlags(kiCurRangeEnd)[1] != 0,
                     Count(kiCurRangeStart), Count(kiCurRangeEnd));
    return true;
}
