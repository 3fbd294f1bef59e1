// Record keys: building them from record images and comparing them, with
// prefix ties settled on the records' full values.
#include "db/storage/btree/record_key_ref.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/containers/bits_array.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "db/storage/btree/btree_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

bool IsWideBase(uint8_t BaseType) {
    return BaseType == btWideChar || BaseType == btWideString;
}

bool IsTextBase(uint8_t BaseType) {
    return IsAnsiTextBaseType(BaseType) || IsWideBase(BaseType);
}

// A text without its terminator (a damaged page) is read no further than
// its column: Bound characters.
int32_t BoundedTextLength(int32_t Length, int32_t Bound) {
    // A negative Length means no limit was asked for and yields Bound. With Bound 31, -1 gives 31,
    // 3 stays 3 and 40 is cut to 31; 0 stays 0, an empty text to search by.
    return Length < 0 ? Bound : std::min(Length, Bound);
}

}  // namespace

// Lets a caller compare the leading column as a plain number. NULL values are not ruled out, so
// the flag byte ahead of the value still has to be looked at.
const TVDBKeyColumn* TVDBRecordKeyRef::LeadingWholeNumberColumn() const {
    if (ColumnCount < 1 || Columns.empty()) return nullptr;
    const TVDBKeyColumn& C = Columns.front();
    const uint8_t Zero[8] = {};
    int32_t Unused = 0;
    // The comparison of two zero buffers serves as a type test: its return value tells whether the
    // base type is handled, and the order it yields is ignored.
    return C.PrefixExtra == 0 && CompareWholeNumbers(C.BaseType, Zero, Zero, Unused) ? &C : nullptr;
}

// Unlike the number variants this also returns a prefix column, so equality over Length may still
// leave a tie that the records have to settle. Length is 0 when the result is null.
const TVDBKeyColumn* TVDBRecordKeyRef::LeadingAnsiTextColumn(int32_t& Length) const {
    Length = 0;
    if (ColumnCount < 1 || Columns.empty() || !IsAnsiTextBaseType(Columns.front().BaseType))
        return nullptr;
    const TVDBKeyColumn& C = Columns.front();
    const int32_t Wanted = CompareLengths.empty() ? -1 : CompareLengths.front();
    // Must give the same length as CompareColumnsFrom and CompareColumn together, or the two ways
    // of comparing would disagree. A string column with a 31-byte buffer kept whole has
    // KeyColumnSize 32: no limit gives 31, a wanted length of 3 gives 3.
    Length = BoundedTextLength(std::min(Wanted, C.KeyColumnSize - C.PrefixExtra),
                               C.KeyColumnSize - 1);
    return &C;
}

const TVDBKeyColumn* TVDBRecordKeyRef::SecondWholeNumber32Column() const {
    if (ColumnCount < 2 || Columns.size() < 2) return nullptr;
    const TVDBKeyColumn& C = Columns[1];
    const bool Width32 =
        C.BaseType == btInteger || C.BaseType == btDate || C.BaseType == btTime;
    return Width32 && C.PrefixExtra == 0 ? &C : nullptr;
}

void TVDBRecordKeyRef::SetColumnCount(int32_t Count) {
    TVDBBTreeKeyRef::SetColumnCount(Count);
    // Limits set for earlier columns are dropped; -1 compares a text over its whole length.
    CompareLengths.assign(Columns.size(), -1);
}

void TVDBRecordKeyRef::ClearColumns() {
    SetColumnCount(0);
    ColumnCount = 0;
    // AddColumn takes both sizes as the offsets of the next column, so they have to start again
    // from zero.
    KeySize = 0;
    FullKeySize = 0;
}

// Columns are laid out in the order of the calls, which is also their order of significance in
// comparisons. The stored key and the full key get separate offsets, since a prefix column is
// shorter in the stored one.
void TVDBRecordKeyRef::AddColumn(uint32_t FieldNo, int32_t BufferOffset, int32_t BufferSize,
                                 uint8_t AdvancedType, int32_t MaxIndexedSize, bool Descending,
                                 bool CaseInsensitive) {
    TVDBKeyColumn Column;
    Column.KeyOffset = KeySize;
    Column.FullKeyOffset = FullKeySize;
    Column.RecordOffset = BufferOffset;
    Column.FieldNo = FieldNo;
    // A limit that is negative or not below the buffer size keeps the value whole. A 61-byte
    // buffer with limit 8 takes 11 key bytes: NULL flag, 8 value bytes and 2 extra bytes; its full
    // column takes 62. A 4-byte integer with limit 20 takes 5 in both.
    if (MaxIndexedSize >= 0 && MaxIndexedSize < BufferSize) {
        Column.PrefixExtra = 2;
        Column.KeyColumnSize = MaxIndexedSize + 3;
    } else {
        Column.PrefixExtra = 0;
        Column.KeyColumnSize = BufferSize + 1;
    }
    Column.FullColumnSize = BufferSize + 1;
    Column.DataType = AdvancedType;
    Column.BaseType = AdvancedTypeToBaseType(AdvancedType);
    Column.Descending = Descending ? 1 : 0;
    Column.CaseInsensitive = CaseInsensitive ? 1 : 0;
    Columns.push_back(Column);
    CompareLengths.push_back(-1);
    ColumnCount = static_cast<int32_t>(Columns.size());
    KeySize += Column.KeyColumnSize;
    FullKeySize += Column.FullColumnSize;
}

void TVDBRecordKeyRef::BuildKey(const uint8_t* RecordBuffer, uint8_t* Key) {
    for (const TVDBKeyColumn& C : Columns) {
        uint8_t* At = Key + C.KeyOffset;
        const bool Null = IsBitSet(static_cast<int32_t>(C.FieldNo), RecordBuffer);
        const int32_t ValueBytes = C.KeyColumnSize - C.PrefixExtra - 1;
        At[0] = Null ? 1 : 0;
        // A NULL column keeps no stale bytes of an earlier key: stored keys
        // depend on the record alone.
        if (Null) {
            std::memset(At + 1, 0, static_cast<size_t>(ValueBytes));
        } else {
            std::memcpy(At + 1, RecordBuffer + C.RecordOffset, static_cast<size_t>(ValueBytes));
        }
        // The extra bytes must be zero in a finished key: they end a text that fills the prefix,
        // and CompareColumnsFrom sets the first of them for a moment to detect such a text.
        std::memset(At + 1 + ValueBytes, 0, static_cast<size_t>(C.PrefixExtra));
    }
    // Only the pointer is kept. The record buffer must stay alive and unchanged while keys are
    // compared without a RecordID2, because a prefix tie then reads the values from it.
    CurrentRecord = RecordBuffer;
}

// Leaves CurrentRecord alone, so full keys can be built in the middle of a comparison without
// replacing the record being searched for.
void TVDBRecordKeyRef::BuildFullKey(const uint8_t* RecordBuffer, uint8_t* FullKey) const {
    for (const TVDBKeyColumn& C : Columns) {
        uint8_t* At = FullKey + C.FullKeyOffset;
        const bool Null = IsBitSet(static_cast<int32_t>(C.FieldNo), RecordBuffer);
        const int32_t ValueBytes = C.FullColumnSize - 1;
        At[0] = Null ? 1 : 0;
        if (Null) {
            std::memset(At + 1, 0, static_cast<size_t>(ValueBytes));
        } else {
            std::memcpy(At + 1, RecordBuffer + C.RecordOffset, static_cast<size_t>(ValueBytes));
        }
    }
}

void TVDBRecordKeyRef::BuildFullKeyOfRecord(const uint8_t* RecordID, uint8_t* FullKey,
                                            int32_t SessionID) {
    std::vector<uint8_t> Record(static_cast<size_t>(std::max(RecordBufferSize, 1)), 0);
    // A missing callback and a failed read both throw: without the record a prefix tie has no
    // answer, and a guessed order would misplace entries.
    if (!ReadRecord || !ReadRecord(SessionID, RecordID, Record.data())) {
        throw EVDBException(VDBError::IndexRecordNotRead, "Cannot retreive record for index");
    }
    BuildFullKey(Record.data(), FullKey);
}

// The lengths stay in force for later comparisons until they are set again, so a partial search
// has to be followed by a call with Partial false. A probe text "Abg" gives 3 and then equals
// "Abgas"; NULL and non-text columns get -1.
void TVDBRecordKeyRef::SetCompareLengths(const uint8_t* RecordBuffer, bool Partial) {
    CompareLengths.resize(Columns.size());
    for (size_t I = 0; I < Columns.size(); ++I) {
        const TVDBKeyColumn& C = Columns[I];
        const bool Text = IsStringAdvancedType(C.DataType) || C.DataType == adtGuid;
        if (!Partial || !Text || IsBitSet(static_cast<int32_t>(C.FieldNo), RecordBuffer)) {
            CompareLengths[I] = -1;
            continue;
        }
        const uint8_t* Value = RecordBuffer + C.RecordOffset;
        const int32_t Bytes = C.FullColumnSize - 1;
        // Lengths count characters, not bytes, so the byte size is halved for wide text.
        CompareLengths[I] = static_cast<int32_t>(
            IsWideBase(C.BaseType) ? WideTextLength(Value, static_cast<size_t>(Bytes / 2))
                                   : AnsiTextLength(Value, static_cast<size_t>(Bytes)));
    }
}

// Value1 and Value2 point past the NULL flag. The result is in ascending order; callers apply
// Descending. ValueBytes is the most that may be read, and differs between stored and full keys.
int32_t TVDBRecordKeyRef::CompareColumn(const TVDBKeyColumn& Column, const uint8_t* Value1,
                                        const uint8_t* Value2, bool Null1, bool Null2,
                                        int32_t Length, int32_t ValueBytes) {
    if (IsTextBase(Column.BaseType)) {
        Length = BoundedTextLength(Length,
                                   IsWideBase(Column.BaseType) ? ValueBytes / 2 : ValueBytes);
        // ANSI text goes straight to the collation the value comparison would
        // reach for it: text keys are compared in every probe of an index
        // page search, and the layers between cost three times the collation.
        if (!IsWideBase(Column.BaseType) && !Null1 && !Null2)
            return CompareKeyAnsiTexts(Column, Value1, Value2, Length);
    }
    return CompareValues(Value1, Value2, Column.BaseType, Column.BaseType, Null1, Null2, Length,
                         Column.CaseInsensitive != 0, LOCALE_USER_DEFAULT);
}

int32_t TVDBRecordKeyRef::CompareKeys(uint8_t* Key1, const uint8_t* Key2, const uint8_t* RecordID1,
                                      const uint8_t* RecordID2, int32_t SessionID,
                                      bool ResolvePrefix) {
    return CompareColumnsFrom(0, Key1, Key2, RecordID1, RecordID2, SessionID, ResolvePrefix);
}

// The caller vouches that the columns before FirstColumn are equal. A prefix tie that goes to the
// records still compares from the first column.
int32_t TVDBRecordKeyRef::CompareKeysFrom(int32_t FirstColumn, uint8_t* Key1, const uint8_t* Key2,
                                          const uint8_t* RecordID1, const uint8_t* RecordID2,
                                          int32_t SessionID, bool ResolvePrefix) {
    return CompareColumnsFrom(std::max(FirstColumn, 0), Key1, Key2, RecordID1, RecordID2,
                              SessionID, ResolvePrefix);
}

int32_t TVDBRecordKeyRef::CompareColumnsFrom(int32_t FirstColumn, uint8_t* Key1,
                                             const uint8_t* Key2, const uint8_t* RecordID1,
                                             const uint8_t* RecordID2, int32_t SessionID,
                                             bool ResolvePrefix) {
    // ColumnCount may be set below the number of columns to compare by the leading ones alone.
    const int32_t Count = std::min<int32_t>(ColumnCount, static_cast<int32_t>(Columns.size()));
    for (int32_t I = FirstColumn; I < Count; ++I) {
        const TVDBKeyColumn& C = Columns[static_cast<size_t>(I)];
        uint8_t* A = Key1 + C.KeyOffset;
        const uint8_t* B = Key2 + C.KeyOffset;
        const bool Null1 = A[0] == 1;
        const bool Null2 = B[0] == 1;
        int32_t Direct = 0;
        // NULL values must not come this way: their bytes are zero and would compare as the number
        // 0.
        if (!Null1 && !Null2 && C.PrefixExtra == 0 &&
            CompareWholeNumbers(C.BaseType, A + 1, B + 1, Direct)) {
            if (C.Descending != 0) Direct = -Direct;
            if (Direct != 0) return Direct;
            continue;
        }
        const int32_t Limit = C.KeyColumnSize - C.PrefixExtra;
        const int32_t Wanted = static_cast<size_t>(I) < CompareLengths.size()
                                   ? CompareLengths[static_cast<size_t>(I)]
                                   : -1;
        // Limit is one byte more than the stored prefix, so a longer search text still takes in
        // the mark set below. With prefix 8, a wanted 12 becomes 9, while -1 passes through as no
        // limit.
        const int32_t Length = std::min(Wanted, Limit);
        const int32_t ValueBytes = C.KeyColumnSize - 1;
        int32_t R = CompareColumn(C, A + 1, B + 1, Null1, Null2, Length, ValueBytes);
        if (R == 0 && C.PrefixExtra != 0) {
            // Later columns are not looked at, as they count only once the full values of this one
            // are known to be equal.
            if (!ResolvePrefix) return 0;
            if (RecordID1 != nullptr) {
                // The mark tells whether the text fills the prefix. With prefix 8, "Abgastemp1" is
                // stored as "Abgastem" and now runs on into the mark, so the tie breaks and the
                // records are read. "Abgast5" ends before the mark, stays equal and needs no read.
                // This is why Key1 must be writable.
                uint8_t& Mark = A[Limit];
                Mark = 1;
                int32_t Again = 0;
                {
                    // The byte goes back to zero even if the comparison throws, so the key can
                    // still be stored or compared again.
                    TScopeExit Unmark([&] { Mark = 0; });
                    Again = CompareColumn(C, A + 1, B + 1, Null1, Null2, Length, ValueBytes);
                }
                if (Again != 0) {
                    TKeyBuffer FullA = AllocFullKey();
                    TKeyBuffer FullB = AllocFullKey();
                    // The IDs are crossed: the left side, Key1, takes its record from RecordID2
                    // or, when that is null, from the last BuildKey; RecordID1 names the record of
                    // Key2.
                    if (RecordID2 != nullptr) {
                        BuildFullKeyOfRecord(RecordID2, FullA.data(), SessionID);
                    } else if (CurrentRecord != nullptr) {
                        BuildFullKey(CurrentRecord, FullA.data());
                    } else {
                        throw EVDBException(VDBError::IndexRecordNotRead,
                                            "Cannot retreive record for index");
                    }
                    BuildFullKeyOfRecord(RecordID1, FullB.data(), SessionID);
                    // Returned as it is, even when 0: the full comparison has covered the later
                    // columns and applied Descending itself, so negating here would turn the order
                    // round twice.
                    return CompareFullKeys(FullA.data(), FullB.data());
                }
            }
        }
        if (C.Descending != 0) R = -R;
        if (R != 0) return R;
    }
    return 0;
}

int32_t TVDBRecordKeyRef::CompareFullKeys(const uint8_t* FullKey1, const uint8_t* FullKey2) {
    const int32_t Count = std::min<int32_t>(ColumnCount, static_cast<int32_t>(Columns.size()));
    for (int32_t I = 0; I < Count; ++I) {
        const TVDBKeyColumn& C = Columns[static_cast<size_t>(I)];
        const uint8_t* A = FullKey1 + C.FullKeyOffset;
        const uint8_t* B = FullKey2 + C.FullKeyOffset;
        const int32_t Length = static_cast<size_t>(I) < CompareLengths.size()
                                   ? CompareLengths[static_cast<size_t>(I)]
                                   : -1;
        int32_t R =
            CompareColumn(C, A + 1, B + 1, A[0] == 1, B[0] == 1, Length, C.FullColumnSize - 1);
        if (C.Descending != 0) R = -R;
        if (R != 0) return R;
    }
    return 0;
}
