// The field manager: layouts, comparison, defaults and AUTOINC counters.
#include "db/storage/table/field_manager.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_errors.h"

namespace {

// The largest and smallest value an AUTOINC base type holds.
void IntegerRange(uint8_t BaseType, int64_t& Low, int64_t& High) {
    // Types without a case of their own get the whole 64-bit range, so for those only the overflow
    // test in NextValueAfter can stop a counter at the type's end.
    switch (BaseType) {
        case btShortInt:
            Low = INT8_MIN, High = INT8_MAX;
            return;
        case btSmallInt:
            Low = INT16_MIN, High = INT16_MAX;
            return;
        case btInteger:
            Low = INT32_MIN, High = INT32_MAX;
            return;
        case btByte:
            Low = 0, High = UINT8_MAX;
            return;
        case btWord:
            Low = 0, High = UINT16_MAX;
            return;
        case btCardinal:
            Low = 0, High = UINT32_MAX;
            return;
        default:
            Low = INT64_MIN, High = INT64_MAX;
    }
}

// Text of CharSize-byte characters compared up to the terminator both hold.
bool TextEqual(const unsigned char* A, const unsigned char* B, int32_t Size, int CharSize) {
    // Two zero bytes, so the same memcmp finds the terminator of one-byte and two-byte characters.
    static const unsigned char Zero[2] = {0, 0};
    const size_t Char = static_cast<size_t>(CharSize);
    // Only whole characters are compared: with Size 7 and CharSize 2 the offsets are 0, 2 and 4,
    // and the odd last byte is not read.
    for (int32_t I = 0; I + CharSize <= Size; I += CharSize) {
        // Testing for a difference first means that a terminator found in A on the next line is in
        // B too. "ab" against "abc" already fails here, zero against 'c'.
        if (std::memcmp(A + I, B + I, Char) != 0) return false;
        if (std::memcmp(A + I, Zero, Char) == 0) return true;
    }
    // No terminator within Size: two texts that fill the field with the same characters are equal.
    return true;
}

[[noreturn]] void RaiseDamagedCounters() {
    throw EVDBException(VDBError::AutoincImageDamaged,
                        "AUTOINC counters of the table header are damaged");
}

}  // namespace

void TVDBBaseFieldManager::LoadFieldDefs(TVDBStream& Stream) {
    // Both following steps read the definitions just loaded. Without InitAutoincValues the
    // counters would keep the length and values of the previous definitions.
    FieldDefs.LoadFromStream(Stream);
    CalculateOffsets();
    InitAutoincValues();
}

void TVDBBaseFieldManager::SaveFieldDefs(TVDBStream& Stream) const {
    FieldDefs.SaveToStream(Stream);
}

void TVDBBaseFieldManager::InitAutoincValues() {
    // Every field gets a slot, AUTOINC or not, so a field number indexes the counters directly.
    // Values reached so far are lost here, so saved counters have to be loaded after this call,
    // not before it.
    LastAutoincValues.assign(static_cast<size_t>(FieldDefs.GetCount()), 0);
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        if (Def.IsAutoinc()) LastAutoincValues[static_cast<size_t>(I)] = Def.AutoincInitialValue;
    }
}

int32_t TVDBBaseFieldManager::GetAutoincValuesSize() const {
    // The size follows the counters held, not the field definitions: two counters take 4 + 16 = 20
    // bytes.
    return 4 + 8 * static_cast<int32_t>(LastAutoincValues.size());
}

void TVDBBaseFieldManager::LoadAutoincValues(const void* Buffer, int32_t BufferSize,
                                             int32_t& Offset) {
    const auto* Bytes = static_cast<const unsigned char*>(Buffer);
    // The count itself must fit before it is read. The sum is made in 64 bits because an Offset
    // near INT32_MAX would overflow a 32-bit one.
    if (Offset < 0 || int64_t{Offset} + 4 > BufferSize) RaiseDamagedCounters();
    const int32_t Count = LoadInt32(Bytes + Offset);
    // With BufferSize 40 and Offset 3, a count of 4 ends at 39 and is taken, while 5 would end at
    // 47 and is refused. The count is not compared with the number of fields; CounterField deals
    // with a shorter list.
    if (Count < 0 || int64_t{Offset} + 4 + 8 * int64_t{Count} > BufferSize) {
        RaiseDamagedCounters();
    }
    // The whole shape is checked above, so nothing below can stop half-way;
    // the counters keep their block from one header read to the next.
    LastAutoincValues.resize(static_cast<size_t>(Count));
    for (int32_t I = 0; I < Count; ++I)
        LastAutoincValues[static_cast<size_t>(I)] = LoadInt64(Bytes + Offset + 4 + 8 * I);
    // Reached only on success, so after an exception the caller's Offset still points at the
    // count.
    Offset += 4 + 8 * Count;
}

void TVDBBaseFieldManager::SaveAutoincValues(void* Buffer, int32_t BufferSize,
                                             int32_t& Offset) const {
    auto* Bytes = static_cast<unsigned char*>(Buffer);
    // Checked for the whole block before the first store, so a buffer that is too small is left
    // unwritten.
    if (Offset < 0 || int64_t{Offset} + GetAutoincValuesSize() > BufferSize) {
        RaiseDamagedCounters();
    }
    StoreInt32(Bytes + Offset, static_cast<int32_t>(LastAutoincValues.size()));
    for (size_t I = 0; I < LastAutoincValues.size(); ++I) {
        StoreInt64(Bytes + Offset + 4 + 8 * I, LastAutoincValues[I]);
    }
    Offset += GetAutoincValuesSize();
}

// Callers index LastAutoincValues right after this call without a check of their own, so both
// bounds have to hold here. Whether the field is an AUTOINC field is not asked.
const TVDBFieldDef& TVDBBaseFieldManager::CounterField(int32_t FieldNo) const {
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::AutoincFieldNotFound, VDBMsg::FieldNumberNotFound,
                                       FieldNo);
    }
    // The counters can be fewer than the fields, since LoadAutoincValues takes the count the image
    // gives.
    if (static_cast<size_t>(FieldNo) >= LastAutoincValues.size()) {
        throw EVDBException::CreateFmt(VDBError::AutoincCounterNotFound,
                                       VDBMsg::FieldNumberNotFound, FieldNo);
    }
    return FieldDefs.GetFieldDef(FieldNo);
}

int64_t TVDBBaseFieldManager::NextValueAfter(int32_t FieldNo, int64_t Counter) const {
    const TVDBFieldDef& Def = CounterField(FieldNo);
    int64_t Low = 0, High = 0;
    IntegerRange(Def.BaseType, Low, High);
    // The field's own type is a limit as well: a value it cannot hold
    // would be stored cut to a number some record already has.
    const int64_t Max = Def.AutoincMaxValue != 0 ? std::min(Def.AutoincMaxValue, High) : High;
    // An increment of 0 would hand out the same number again and again, so it counts as 1.
    const int64_t Step = Def.AutoincIncrement != 0 ? Def.AutoincIncrement : 1;
    int64_t Next = 0;
    // The builtin reports the overflow that plain signed addition leaves undefined. For a 64-bit
    // field at INT64_MAX the wrapped sum lies inside Low..Max, so only this flag catches it.
    const bool Overflow = __builtin_add_overflow(Counter, Step, &Next);
    // With maximum 3, minimum 0 and cycling, a counter of 3 gives 4, which is past Max, and the
    // result is 0. Next < Low can come from a negative increment.
    if (Overflow || Next > Max || Next < Low) {
        // The restart value must fit as well: a Byte field with AutoincMinValue 300 raises even
        // when cycling, because 300 is above its Max of 255 or less.
        if (!Def.AutoincCycled || Def.AutoincMinValue < Low || Def.AutoincMinValue > Max) {
            throw EVDBException::CreateFmt(VDBError::AutoincMaxValueExceeded,
                                           "Autoinc max value exceeded for field '%s'", Def.Name);
        }
        Next = Def.AutoincMinValue;
    }
    return Next;
}

int64_t TVDBBaseFieldManager::GetNextAutoincValue(int32_t FieldNo) {
    // Called for its checks alone; they must come before the reference below is formed.
    CounterField(FieldNo);
    int64_t& Counter = LastAutoincValues[static_cast<size_t>(FieldNo)];
    // NextValueAfter raises before the assignment takes place, which is what leaves the counter
    // where it was.
    Counter = NextValueAfter(FieldNo, Counter);
    return Counter;
}

void TVDBBaseFieldManager::RecordSessionValue(TVDBBaseSession* Session, int32_t FieldNo,
                                              int64_t Value) const {
    // Without a session the counter has still moved; the value is just not remembered for anyone.
    if (Session == nullptr) return;
    // Session objects are found by the field's ObjectID, not by its position in the table.
    const int32_t ID = FieldDefs.GetFieldDef(FieldNo).ObjectID;
    // Every insert records its AUTOINC value: the session's object for the
    // field takes it in place rather than being made and freed per record.
    if (auto* Known =
            dynamic_cast<TVDBSessionNamedObjectSequenceValue*>(Session->FindNamedObjectByID(ID))) {
        Known->Value = Value;
        return;
    }
    // Also reached when the ID belongs to an object of another type, for which the dynamic_cast
    // gives null.
    Session->AddNamedObject(std::make_unique<TVDBSessionNamedObjectSequenceValue>(ID, Value));
}

int64_t TVDBBaseFieldManager::NextAutoincValueForSession(TVDBBaseSession* Session,
                                                         int32_t FieldNo) {
    // If this raises, the session keeps the last value it had.
    const int64_t Value = GetNextAutoincValue(FieldNo);
    RecordSessionValue(Session, FieldNo, Value);
    return Value;
}

void TVDBBaseFieldManager::UpdateAutoincValue(TVDBBaseSession* Session, int32_t FieldNo,
                                              int64_t Value) {
    CounterField(FieldNo);
    int64_t& Counter = LastAutoincValues[static_cast<size_t>(FieldNo)];
    // A value at or below the counter changes neither the counter nor the session: with the
    // counter at 102, a 5 leaves both alone.
    if (Value <= Counter) return;
    Counter = Value;
    RecordSessionValue(Session, FieldNo, Value);
}

void TVDBBaseFieldManager::AssignAutoincValues(TVDBBaseSession* Session, void* RecordBuffer) {
    // Most tables (every query result) have no counter: nothing to copy.
    if (!HasAutoincFields()) return;
    // A table of one counter (an ID) has no earlier field to leave
    // untouched when its value fails.
    if (StoredCopyFieldCount == FieldDefs.GetCount() && AutoincFieldCount == 1) {
        // The matching field count vouches for FirstAutoincFieldNo too, and a count of one means
        // it is not -1.
        AssignOneAutoincValue(Session, RecordBuffer, FirstAutoincFieldNo);
        return;
    }
    // Every value is worked out on a copy of the counters first, so a field
    // that fails leaves the earlier ones untouched.
    std::vector<int64_t>& Counters = AutoincScratch;
    Counters.assign(LastAutoincValues.begin(), LastAutoincValues.end());
    std::vector<TPlannedAutoinc>& Planned = PlannedAutoinc;
    // A call that raised leaves its entries behind; without this the next insert would store them
    // into its own record.
    Planned.clear();
    auto* Bytes = static_cast<unsigned char*>(RecordBuffer);
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        if (!Def.IsAutoinc()) continue;
        // Counters has the length of LastAutoincValues, so this check covers the index used on the
        // copy.
        CounterField(I);
        int64_t& Counter = Counters[static_cast<size_t>(I)];
        if (IsFieldNull(RecordBuffer, I)) {
            // Counters 10 (Byte) and 127 (ShortInt), both fields Null: the first plans 11, the
            // second raises at 128, and neither the buffer nor the real counters have been
            // touched.
            Counter = NextValueAfter(I, Counter);
            Planned.push_back({I, Counter, true});
        } else {
            // The base type gives the width and sign, so a given -1 stays below the counter
            // instead of becoming a large positive number.
            const int64_t Given = LoadIntegerField(Bytes + Def.BufferOffset, Def.BaseType);
            if (Given > Counter) {
                Counter = Given;
                // Planned for the session's sake only: the buffer already holds a given value, so
                // the store loop skips it.
                Planned.push_back({I, Given, false});
            }
        }
    }
    // From here on the values are final. Storing waits until the loop above has passed every
    // field, because NextValueAfter can raise on the last one.
    for (const TPlannedAutoinc& Item : Planned) {
        if (!Item.Generated) continue;
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(Item.FieldNo);
        StoreIntegerField(Bytes + Def.BufferOffset, Def.BaseType, Item.Value);
        SetFieldNull(RecordBuffer, Item.FieldNo, false);
    }
    // A swap exchanges the two blocks without copying. The old counters end up in the scratch
    // vector, where the next call overwrites them.
    LastAutoincValues.swap(Counters);
    for (const TPlannedAutoinc& Item : Planned)
        RecordSessionValue(Session, Item.FieldNo, Item.Value);
}

void TVDBBaseFieldManager::AssignOneAutoincValue(TVDBBaseSession* Session, void* RecordBuffer,
                                                 int32_t FieldNo) {
    // As the general way goes for this field: the counter and the field
    // change only once the value was found.
    const TVDBFieldDef& Def = CounterField(FieldNo);
    int64_t& Counter = LastAutoincValues[static_cast<size_t>(FieldNo)];
    auto* Bytes = static_cast<unsigned char*>(RecordBuffer);
    if (IsFieldNull(RecordBuffer, FieldNo)) {
        // The only step here that works out a value and may refuse it, so it precedes the writes
        // to the record and the counter.
        const int64_t Value = NextValueAfter(FieldNo, Counter);
        StoreIntegerField(Bytes + Def.BufferOffset, Def.BaseType, Value);
        SetFieldNull(RecordBuffer, FieldNo, false);
        Counter = Value;
        RecordSessionValue(Session, FieldNo, Value);
        return;
    }
    const int64_t Given = LoadIntegerField(Bytes + Def.BufferOffset, Def.BaseType);
    // An explicit value that is not above the counter stays in the record as given, and the
    // session's last value is kept.
    if (Given <= Counter) return;
    Counter = Given;
    RecordSessionValue(Session, FieldNo, Given);
}

int64_t TVDBBaseFieldManager::GetLastAutoincValue(TVDBBaseSession* Session, int32_t FieldNo) const {
    const TVDBFieldDef& Def = CounterField(FieldNo);
    if (Session != nullptr) {
        if (const auto* Last = dynamic_cast<const TVDBSessionNamedObjectSequenceValue*>(
                Session->FindNamedObjectByID(Def.ObjectID))) {
            // The session's own value wins even if the counter has moved on: after this session
            // took 42 and another insert took 43, the answer is still 42.
            return Last->Value;
        }
        // With several users the shared counter may come from someone else's insert, so it is no
        // substitute for a missing session value. This applies to fields that are not AUTOINC as
        // well.
        if (Session->MultiUser) {
            throw EVDBException::CreateFmt(
                VDBError::NoSequenceLastValue,
                "No SequenceLastValue in session for sequence '%s'. Call GetNextVal first",
                Def.Name);
        }
    }
    return Def.IsAutoinc() ? LastAutoincValues[static_cast<size_t>(FieldNo)] : 0;
}

void TVDBBaseFieldManager::ApplyDefaultValues(TVDBBaseSession*, void* RecordBuffer) const {
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        // The field's present null bit is not looked at, so a default overwrites a value already
        // in the buffer; call this before the record's own values are filled in.
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        // A BLOB field's bytes are a reference into BLOB storage, never a value.
        if (Def.DefaultValue.IsNull() || Def.IsBlob()) continue;
        const TVDBVariant* Value = &Def.DefaultValue;
        // An expression is reached only when DefaultValue itself is not Null, as the test above
        // skips the field otherwise.
        if (Def.DefaultExpression) {
            Value = Def.DefaultExpression->GetValue(true);
            if (Value == nullptr) continue;
        }
        // The null bit is cleared only when the store reports success; otherwise it stays as it
        // was.
        if (StoreValueInField(*Value, Def, RecordBuffer)) SetFieldNull(RecordBuffer, I, false);
    }
}

void TVDBBaseFieldManager::CalculateOffsets() {
    // Must come first: the copy plan and the BLOB offset list are built from the offsets set here.
    FieldDefs.CalculateOffsets();
    StoredCopyPlan = PlanStoredCopy();
    // This marks the layout the cached plan, offsets, count and first fields belong to. Readers
    // compare only the number of fields, so replacing a field by another without changing the
    // count goes unnoticed unless this method runs again.
    StoredCopyFieldCount = FieldDefs.GetCount();
    ListBlobOffsets(BlobOffsets);
    AutoincFieldCount = CountFields(false);
    FirstBlobFieldNo = FirstField(true);
    FirstAutoincFieldNo = FirstField(false);
}

int32_t TVDBBaseFieldManager::FirstField(bool Blobs) const {
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        if (Blobs ? Def.IsBlob() : Def.IsAutoinc()) return I;
    }
    return -1;
}

int32_t TVDBBaseFieldManager::CountFields(bool Blobs) const {
    int32_t Count = 0;
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        if (Blobs ? Def.IsBlob() : Def.IsAutoinc()) ++Count;
    }
    return Count;
}

void TVDBBaseFieldManager::ListBlobOffsets(std::vector<int32_t>& Offsets) const {
    // The vector may be a caller's scratch list still holding offsets from an earlier use.
    Offsets.clear();
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        if (Def.IsBlob()) Offsets.push_back(Def.BufferOffset);
    }
}

const std::vector<int32_t>& TVDBBaseFieldManager::BlobBufferOffsets(
    std::vector<int32_t>& Scratch) const {
    // The answer refers either to the member or to Scratch, so it is good only while Scratch lives
    // and until the list is next rebuilt.
    if (StoredCopyFieldCount == FieldDefs.GetCount()) return BlobOffsets;
    ListBlobOffsets(Scratch);
    return Scratch;
}

std::vector<TVDBBaseFieldManager::TCopyRun> TVDBBaseFieldManager::PlanStoredCopy() const {
    std::vector<TCopyRun> Plan;
    const int32_t Count = FieldDefs.GetCount();
    // The first run starts as the null bitmap, at offset 0 in both forms, and the fields right
    // behind it join this run.
    TCopyRun Run{0, 0, NullBitmapSize(Count), 0};
    for (int32_t I = 0; I < Count; ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        // A BLOB with 6 stored and 10 buffer bytes copies 6 and zeros 4.
        const int32_t Copy = std::min(Def.StoredSize, Def.BufferSize);
        const int32_t Zero = Def.BufferSize - Copy;
        // A run zeros only behind its copied bytes, so once it has zeros to write no further field
        // can join it. Both offsets must also continue exactly where the run ends.
        if (Run.Zero == 0 && Def.BufferOffset == Run.To + Run.Size &&
            Def.StoredOffset == Run.From + Run.Size) {
            Run.Size += Copy;
            Run.Zero = Zero;
            continue;
        }
        // Packed example: a 1-byte bitmap, a 4-byte INTEGER, a BLOB of 6 stored and 10 buffer
        // bytes, and a 5-byte text. The first run copies 11 bytes and zeros 4, ending at 15; the
        // text then opens a run from stored offset 11 to buffer offset 15.
        const int32_t End = Run.To + Run.Size + Run.Zero;
        if (Def.BufferOffset > End) Run.Zero += Def.BufferOffset - End;
        Plan.push_back(Run);
        Run = {Def.BufferOffset, Def.StoredOffset, Copy, Zero};
    }
    // The loop pushes a run only when the next one starts, so the last is still open here. Without
    // fields it is the bitmap run alone.
    Plan.push_back(Run);
    return Plan;
}

void TVDBBaseFieldManager::StoredToRecordBuffer(const void* StoredRecord,
                                                void* RecordBuffer) const {
    // Every record read comes through here: each buffer byte is written
    // once, a table of plain fields in one copy.
    auto* To = static_cast<unsigned char*>(RecordBuffer);
    const auto* From = static_cast<const unsigned char*>(StoredRecord);
    const auto Run = [&](const std::vector<TCopyRun>& Plan) {
        for (const TCopyRun& R : Plan) {
            // memcpy requires that the stored record and the record buffer do not overlap.
            std::memcpy(To + R.To, From + R.From, static_cast<size_t>(R.Size));
            if (R.Zero > 0) std::memset(To + R.To + R.Size, 0, static_cast<size_t>(R.Zero));
        }
    };
    if (StoredCopyFieldCount == FieldDefs.GetCount()) {
        Run(StoredCopyPlan);
    } else {
        Run(PlanStoredCopy());
    }
}

void TVDBBaseFieldManager::RecordBufferToStored(const void* RecordBuffer,
                                                void* StoredRecord) const {
    auto* To = static_cast<unsigned char*>(StoredRecord);
    const auto* From = static_cast<const unsigned char*>(RecordBuffer);
    // Bytes of the stored form that no field covers become zero instead of keeping what the memory
    // held before.
    std::memset(To, 0, static_cast<size_t>(FieldDefs.GetStoredRecordSize()));
    std::memcpy(To, From, static_cast<size_t>(NullBitmapSize(FieldDefs.GetCount())));
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        // StoredSize bounds the copy, so what the buffer keeps behind a BLOB's reference is not
        // written. The bytes of Null fields are copied like any others.
        std::memcpy(To + Def.StoredOffset, From + Def.BufferOffset,
                    static_cast<size_t>(Def.StoredSize));
    }
}

bool TVDBBaseFieldManager::RecordBuffersEqual(const void* Buffer1, const void* Buffer2) const {
    // Comparing the bitmaps first lets the loop ask only Buffer1 whether a field is Null.
    if (!BuffersEqual(Buffer1, Buffer2, NullBitmapSize(FieldDefs.GetCount()))) return false;
    const auto* A = static_cast<const unsigned char*>(Buffer1);
    const auto* B = static_cast<const unsigned char*>(Buffer2);
    for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
        // Both Null (the bitmaps agree): the bytes behind are leftovers.
        if (IsFieldNull(Buffer1, I)) continue;
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        const unsigned char* P1 = A + Def.BufferOffset;
        const unsigned char* P2 = B + Def.BufferOffset;
        // Types other than text are compared as bytes, not as numbers: floating-point 0.0 and -0.0
        // count as different. For a BLOB this compares the stored reference, not the content it
        // refers to.
        const bool Equal =
            IsStringType(Def.BaseType)
                ? TextEqual(P1, P2, Def.StoredSize, IsWideStringType(Def.BaseType) ? 2 : 1)
                : std::memcmp(P1, P2, static_cast<size_t>(Def.StoredSize)) == 0;
        if (!Equal) return false;
    }
    return true;
}

bool TVDBBaseFieldManager::CheckBlobFields() const {
    // Every change of a record asks: the first BLOB field is known.
    const int32_t First =
        StoredCopyFieldCount == FieldDefs.GetCount() ? FirstBlobFieldNo : FirstField(true);
    if (First < 0) return false;
    for (int32_t I = First; I < FieldDefs.GetCount(); ++I) {
        const TVDBFieldDef& Def = FieldDefs.GetFieldDef(I);
        if (!Def.IsBlob()) continue;
        // Only the first BLOB field is judged, as the method returns or raises on it: a zero block
        // size in a later one is not reported here.
        if (Def.BlobBlockSize == 0) {
            throw EVDBException::CreateFmt(VDBError::BlobBlockSizeZero,
                                           "BLOB block size should be > 0 for field %s", Def.Name);
        }
        return true;
    }
    return false;
}
