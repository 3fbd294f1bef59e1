// The engine dataset's record buffers, navigation, record numbers,
// bookmarks and field data.
#include <algorithm>
#include <cstring>

#include "db/components/datasets/vdb_dataset.h"
#include "db/components/datasets/vdb_dataset_read.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/values/engine_datetime.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/kept_position.h"
#include "platform/scope/scope_exit.h"

namespace {

// Serves the dataset's record buffers, navigation, bookmarks and field values from one storage
// cursor. At the cursor's RecordIDOffset a buffer holds the record ID, then a flag byte, then the
// calculated fields. The cursor reads into whatever its RecordBuffer points at, so code that
// probes other records swaps that pointer and puts it back with the position. Bookmarks are the
// raw record ID bytes: going to one only sets the cursor's position, and a later GetRecord fetches
// the record.
constexpr int32_t BookmarkFlagOffset = DataSetBookmarkFlagOffset;
// Follows directly on the flag byte at 6, which itself follows the record ID in bytes 0 to 5.
constexpr int32_t CalcAreaOffset = 7;
constexpr double MsPerDay = 86400000.0;
// Added to a date-time's day number to get the framework's native day count, and subtracted on the
// way back: day 1 is native 693595.
constexpr int64_t DateDelta = 693594;

// Copies a whole ID without a length check, so the caller must hold that many bytes;
// CompareBookmarks and BookmarkValid refuse shorter bookmarks first.
TVDBRecordID RecordIDOf(const std::uint8_t* Data) {
    TVDBRecordID ID{};
    std::copy_n(Data, ID.size(), ID.begin());
    return ID;
}

// The cursor's current record buffer is put back whatever happens.
class TCursorBufferScope {
public:
    // Buffer and position are both saved in the initialiser list, before the body puts the other
    // buffer in.
    TCursorBufferScope(TVDBCursor& Cursor, TRecordBuffer Buffer)
        : Cursor(Cursor), Saved(Cursor.RecordBuffer), Position(Cursor.SavePosition()) {
        Cursor.RecordBuffer = Buffer;
    }
    // The saved buffer goes back before the position, so the cursor no longer points at the
    // scratch buffer by then and the owner may free it after the scope.
    ~TCursorBufferScope() {
        Cursor.RecordBuffer = Saved;
        Cursor.RestorePosition(Position);
    }
    // A copy would restore the same cursor a second time, later than intended.
    TCursorBufferScope(const TCursorBufferScope&) = delete;
    TCursorBufferScope& operator=(const TCursorBufferScope&) = delete;

private:
    TVDBCursor& Cursor;
    unsigned char* Saved;
    TVDBCursorPosition Position;
};

}  // namespace

int32_t TVDBDataSet::RecordDataSize() const {
    return Cursor != nullptr ? Cursor->RecordDataSize : 0;
}

// Uses the cursor unchecked: callers run CheckCursor first.
uint8_t* TVDBDataSet::CalcArea(TRecordBuffer Buffer) const {
    return Buffer + Cursor->RecordIDOffset + CalcAreaOffset;
}

// --- buffers

TRecordBuffer TVDBDataSet::AllocRecordBuffer() {
    CheckCursor(10052);
    return static_cast<TRecordBuffer>(Cursor->AllocRecordBuffer());
}

void TVDBDataSet::FreeRecordBuffer(TRecordBuffer Buffer) {
    CheckCursor(10053);
    // The caller's own pointer is not reset, so it must not be used after this.
    void* Block = Buffer;
    Cursor->FreeRecordBuffer(Block);
}

int TVDBDataSet::GetRecordSize() {
    CheckCursor(10055);
    return Cursor->RecordDataSize;
}

void TVDBDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    CheckCursor(10054);
    Cursor->InitRecordBuffer(Buffer, true);
}

void TVDBDataSet::InitRecord(TRecordBuffer Buffer) {
    // The base initialisation runs first, so that it cannot overwrite the flag and ID set below.
    TDataSet::InitRecord(Buffer);
    // This call also checks the cursor, which the direct use below relies on.
    SetBookmarkFlag(Buffer, bfInserted);
    TVDBRecordID None;
    None.fill(0xFF);  // page -1, slot 0xFFFF
    Cursor->SetBufferRecordID(Buffer, None);
}

// Zeroes the calculated area alone and leaves data, ID and flag as they are. TakeRead calls it
// before GetCalcFields, so values of the record the buffer held before do not linger.
void TVDBDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    CheckBuffer(Buffer, 10039);
    CheckCursor(10040);
    if (CalcFieldsSize() > 0)
        std::memset(CalcArea(Buffer), 0, static_cast<size_t>(CalcFieldsSize()));
}

// Data needs room for the whole ID; the flag byte is not part of a bookmark.
void TVDBDataSet::GetBookmarkData(TRecordBuffer Buffer, std::uint8_t* Data) {
    CheckBuffer(Buffer, 10034);
    CheckBuffer(Data, 10035);
    CheckCursor(10036);
    const TVDBRecordID ID = Cursor->GetBufferRecordID(Buffer);
    std::copy(ID.begin(), ID.end(), Data);
}

void TVDBDataSet::SetBookmarkData(TRecordBuffer Buffer, const std::uint8_t* Data) {
    CheckBuffer(Buffer, 10061);
    CheckCursor(10058);
    // Null Data leaves the buffer's ID unchanged.
    if (Data != nullptr) Cursor->SetBufferRecordID(Buffer, RecordIDOf(Data));
}

TBookmarkFlag TVDBDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
    CheckBuffer(Buffer, 10059);
    CheckCursor(10060);
    return static_cast<TBookmarkFlag>(Buffer[Cursor->RecordIDOffset + BookmarkFlagOffset]);
}

void TVDBDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) {
    CheckCursor(10057);
    Buffer[Cursor->RecordIDOffset + BookmarkFlagOffset] = static_cast<uint8_t>(Flag);
}

// --- reading and moving

TGetResult TVDBDataSet::GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) {
    CheckCursor(10041);
    // The cursor stays before its first record, as InternalFirst left it,
    // but holds the buffer: a count or a scan before the first read (a
    // join counting its sides) reads into it.
    Cursor->RecordBuffer = Buffer;
    // While this is set, the answer is end of file with no read made, though the cursor already
    // holds Buffer.
    if (SkipOpeningRead) return grEOF;
    FirstReadSkipped = false;
    return TakeRead(Buffer, Cursor->GetRecord(static_cast<uint8_t>(Mode)), DoCheck);
}

// TakeRead comes here only for a result other than OK, BOF or EOF, and only with DoCheck set;
// otherwise its caller gets grError.
void TVDBDataSet::RaiseCannotRetrieve() {
    throw EVDBException(VDBError::CannotRetrieveRecord, "Cannot retreive record");
}

bool TVDBDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
    // A record still being inserted is flagged bfInserted and has no stored record to read, so it
    // gives false.
    if (Cursor == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) {
        return false;
    }
    // GetModeCurrent reads where the cursor stands, which need not be the active record until this
    // call.
    UpdateCursorPos();
    unsigned char* Saved = Cursor->RecordBuffer;
    Cursor->RecordBuffer = Buffer;
    // Only the buffer pointer is put back; the cursor stays on the active record.
    TScopeExit Restore([this, Saved] { Cursor->RecordBuffer = Saved; });
    return Cursor->GetRecord(GetModeCurrent) == GetResultOK;
}

// Sets the position only; the first record is read by the GetRecord that follows.
void TVDBDataSet::InternalFirst() {
    CheckCursor(10044);
    Cursor->SetToBegin();
}

void TVDBDataSet::InternalLast() {
    CheckCursor(10045);
    Cursor->SetToEnd();
}

void TVDBDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    CheckCursor(10046);
    CheckBuffer(Buffer, 10047);
    std::uint8_t Bookmark[7] = {};
    GetBookmarkData(Buffer, Bookmark);
    InternalGotoBookmark(Bookmark);
}

// Nothing is read here, so a bookmark whose record is gone shows only at the next GetRecord.
void TVDBDataSet::InternalGotoBookmark(const std::uint8_t* Bookmark) {
    CheckBuffer(Bookmark, 10037);
    CheckCursor(10038);
    Cursor->RecordID = RecordIDOf(Bookmark);
    // Both end marks are cleared, or the cursor would still count as standing before the first or
    // after the last record.
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
}

// --- record numbers and bookmarks

int TVDBDataSet::RecordCount() {
    // A closed dataset counts 0 instead of failing the cursor check.
    if (!Active()) return 0;
    CheckCursor(10056);
    return static_cast<int>(Cursor->GetRecordCount());
}

void TVDBDataSet::SetRecNo(int Value) {
    CheckCursor(10042);
    DoBeforeScroll();
    Cursor->SetRecNo(Value);
    // The cursor has moved on its own; Resync refills the dataset's buffers around its new place
    // before the after-scroll event runs.
    Resync(rmCenter);
    DoAfterScroll();
}

int TVDBDataSet::RecNo() {
    if (State() == dsInsert) return -1;
    CheckCursor(10043);
    // While fields are being calculated, the record in question is in CalcBuffer, not in the
    // active buffer.
    TRecordBuffer Buffer = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    if (Buffer == nullptr || IsEmpty()) return -1;
    // Made before the cursor is moved to the buffer's record to ask for its number, so the old
    // position can return.
    TKeptPosition Kept(Cursor);
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
    Cursor->RecordID = Cursor->GetBufferRecordID(Buffer);
    return static_cast<int>(Cursor->GetRecNo());
}

// Leaves the cursor on the bookmark's record with Scratch as its buffer, so callers wrap it in a
// TCursorBufferScope. A record that cannot be read gives -1.
int64_t TVDBDataSet::PositionOfBookmark(const TBookmark& Bookmark, TRecordBuffer Scratch) {
    Cursor->RecordBuffer = Scratch;
    Cursor->RecordID = RecordIDOf(Bookmark.data());
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
    if (Cursor->GetRecord(GetModeCurrent) != GetResultOK) return -1;
    return Cursor->GetRecNo();
}

// Orders bookmarks by record number: records 2 and 5 give -1. An empty bookmark sorts after a
// filled one, while one whose record cannot be read counts as -1 and sorts first; two such compare
// equal.
int TVDBDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) {
    if (A.empty() && B.empty()) return 0;
    if (A.empty()) return 1;
    if (B.empty()) return -1;
    CheckCursor(10063);
    if (A.size() < 6 || B.size() < 6) DatabaseError("Invalid bookmark", this);
    TRecordBuffer Scratch = AllocRecordBuffer();
    // Frees the buffer when an exception leaves the function; a second error from the freeing is
    // logged and does not replace the first.
    TScopeExit Free(
        [this, Scratch] { LogIfRaises([this, Scratch] { FreeRecordBuffer(Scratch); }); });
    int64_t First = -1;
    int64_t Second = -1;
    {
        // The inner block ends before the buffer is freed, so the cursor is never left pointing at
        // freed memory.
        TCursorBufferScope Scope(*Cursor, Scratch);
        First = PositionOfBookmark(A, Scratch);
        Second = PositionOfBookmark(B, Scratch);
    }
    // Without the release the buffer would be freed twice. The plain call lets an error from
    // freeing reach the caller.
    Free.Release();
    FreeRecordBuffer(Scratch);
    return First < Second ? -1 : (First > Second ? 1 : 0);
}

bool TVDBDataSet::BookmarkValid(const TBookmark& Bookmark) {
    if (Cursor == nullptr || Bookmark.size() < 6) return false;
    // The dataset must not assume afterwards that the cursor stands on its active record.
    CursorPosChanged();
    TRecordBuffer Scratch = AllocRecordBuffer();
    TScopeExit Free(
        [this, Scratch] { LogIfRaises([this, Scratch] { FreeRecordBuffer(Scratch); }); });
    bool Valid = false;
    {
        TCursorBufferScope Scope(*Cursor, Scratch);
        Cursor->RecordID = RecordIDOf(Bookmark.data());
        Cursor->AtBOF = false;
        Cursor->AtEOF = false;
        // Valid means that the record can be read now, not merely that the bytes are well formed.
        Valid = Cursor->GetRecord(GetModeCurrent) == GetResultOK;
    }
    Free.Release();
    FreeRecordBuffer(Scratch);
    return Valid;
}

// --- field data

TRecordBuffer TVDBDataSet::GetActiveRecordBuffer() {
    switch (State()) {
        case dsSetKey:
            // Field reads and writes in this state go to the search key, leaving the active record
            // alone.
            return KeyBuffer;
        case dsOldValue:
            return OldRecordBuffer;
        default:
            return TDataSet::GetActiveRecordBuffer();
    }
}

// Dates, times and date-times are stored in the engine's layout and read in
// the framework's native one.
bool TVDBDataSet::GetFieldData(TField* Field, void* Buffer) {
    if (!Active()) return false;
    TRecordBuffer Record = GetActiveRecordBuffer();
    if (Record == nullptr) return false;
    CheckCursor(10050);
    if (Field->IsCalcOrLookup()) return ReadCalcField(CalcArea(Record), Field, Buffer);
    // Field numbers count from 1 in the framework and from 0 in the cursor.
    if (!Cursor->GetFieldData(Field->FieldNo() - 1, Buffer, Record)) return false;
    // Without a Buffer the caller asks only whether the field has a value, so there is nothing to
    // convert.
    if (Buffer == nullptr) return true;
    switch (Field->DataType()) {
        case ftDate: {
            int32_t Day;
            std::memcpy(&Day, Buffer, sizeof Day);
            const double DateTime = EngineDateToDateTime(Day);
            // The inner cast drops any time of day: 1.0 becomes 1 + 693594 = 693595.
            const auto Native = static_cast<int32_t>(static_cast<int64_t>(DateTime) + DateDelta);
            std::memcpy(Buffer, &Native, sizeof Native);
            break;
        }
        case ftTime: {
            int32_t Ms;
            std::memcpy(&Ms, Buffer, sizeof Ms);
            const auto Native = DateTimeToEngineTime(EngineTimeToDateTime(Ms));
            std::memcpy(Buffer, &Native, sizeof Native);
            break;
        }
        case ftDateTime: {
            const double DateTime = EngineTimeStampToDateTime(LoadEngineTimeStamp(Buffer));
            // The native value is milliseconds as a double: 1.5 becomes 693595.5 days, or
            // 59926651200000.
            const double Native = (DateTime + static_cast<double>(DateDelta)) * MsPerDay;
            std::memcpy(Buffer, &Native, sizeof Native);
            break;
        }
        default:
            break;
    }
    return true;
}

void TVDBDataSet::SetFieldData(TField* Field, const void* Buffer) {
    switch (State()) {
        case dsEdit:
        case dsInsert:
        case dsSetKey:
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsInternalCalc:
            break;
        default:
            throw EVDBException(VDBError::DatasetNotInEditMode,
                                "Dataset not in edit or insert mode");
    }
    CheckCursor(10051);
    // A key may be set only on index fields. With IndexFieldCount at 0, any field whose number is
    // not negative passes.
    if (State() == dsSetKey &&
        (Field->FieldNo() < 0 || (IndexFieldCount > 0 && !GetIsIndexField(Field)))) {
        throw EVDBException::CreateFmt(VDBError::FieldNotInCurrentIndex,
                                       "Field %s is not in the current index",
                                       Field->DisplayName());
    }
    TRecordBuffer Record = GetActiveRecordBuffer();
    CheckBuffer(Record, 10051);
    if (Field->IsCalcOrLookup()) {
        WriteCalcField(CalcArea(Record), Field, Buffer);
    } else {
        // The record image holds only the BLOB's reference; copying a caller's
        // bytes over it would corrupt the record.
        if (Field->IsBlob() && Buffer != nullptr) {
            throw EVDBException(VDBError::BlobNeedsStream,
                                "BLOB values are written through a BLOB stream");
        }
        // Validation sees the native value, before conversion, and if it raises, the record is
        // still untouched.
        Field->Validate(Buffer);
        uint8_t Converted[8];
        // Stays on the caller's bytes for types that need no conversion, and stays null for a null
        // Buffer, which reaches the cursor as such.
        const void* Source = Buffer;
        if (Buffer != nullptr) {
            switch (Field->DataType()) {
                case ftDate: {
                    int32_t Native;
                    std::memcpy(&Native, Buffer, sizeof Native);
                    const int32_t Day =
                        DateTimeToEngineDate(static_cast<double>(Native - DateDelta));
                    std::memcpy(Converted, &Day, sizeof Day);
                    Source = Converted;
                    break;
                }
                case ftTime: {
                    int32_t Native;
                    std::memcpy(&Native, Buffer, sizeof Native);
                    // MsPerDay is a double, so the fraction survives: 43200000 gives 0.5, which is
                    // noon.
                    const int32_t Ms = DateTimeToEngineTime(Native / MsPerDay);
                    std::memcpy(Converted, &Ms, sizeof Ms);
                    Source = Converted;
                    break;
                }
                case ftDateTime: {
                    double Native;
                    std::memcpy(&Native, Buffer, sizeof Native);
                    // Undoes the sum made in GetFieldData: 59926651200000 / 86400000 - 693594 =
                    // 1.5.
                    StoreEngineTimeStamp(Converted,
                                         DateTimeToEngineTimeStamp(Native / MsPerDay - DateDelta));
                    Source = Converted;
                    break;
                }
                default:
                    break;
            }
        }
        Cursor->SetFieldData(Field->FieldNo() - 1, Source, Record);
    }
    // Writes made while calculating, filtering or setting new values announce no field change.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue) {
        DataEvent(deFieldChange, Field);
    }
}
