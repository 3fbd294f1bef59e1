// Key path bookkeeping, order, relative position and number form.
#include "db/storage/btree/key_path.h"

#include <cmath>

#include "db/foundation/errors/exception.h"
#include "db/storage/btree/btree_errors.h"

namespace {

// Keeps a stack of levels in a fixed array, with Count as the number of filled levels and Level as
// a cursor over them. Push and Pop move both together, while LevelUp and LevelDown move only the
// cursor, so a caller can visit a parent without losing the levels below. Compare,
// GetRelativePosition and ToNumber read the filled levels and ignore the cursor. Broken bounds and
// mismatched paths end in an exception.
[[noreturn]] void RaiseInvalidPath(int32_t Code) {
    throw EVDBException(Code, "Invalid index key path");
}

// R = Base + 1 keeps every digit (EntryNo + 1) of a page of at most Base
// entries below R.
int64_t Radix(int32_t Base) {
    if (Base < 1) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    return int64_t{Base} + 1;
}

}  // namespace

// Tag and Extra survive a Clear, and so do the old entries, which no longer count as levels.
void TVDBKeyPath::Clear() {
    Count = 0;
    Level = 0;
}

void TVDBKeyPath::Assign(const TVDBKeyPath& Source) {
    Count = Source.Count;
    Level = Source.Level;
    Tag = Source.Tag;
    Extra = Source.Extra;
    for (int32_t I = 0; I < Count; ++I)
        Entries[static_cast<size_t>(I)] = Source.Entries[static_cast<size_t>(I)];
}

void TVDBKeyPath::Push(int32_t PageNo, int32_t EntryNo, int32_t EntryCount) {
    if (Level < 0 || Level >= MaxKeyPathLevels) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    Entries[static_cast<size_t>(Level)] = TVDBKeyPathEntry{PageNo, EntryNo, EntryCount};
    ++Level;
    ++Count;
}

void TVDBKeyPath::Pop() {
    if (Count <= 0 || Level <= 0) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    --Level;
    --Count;
}

void TVDBKeyPath::LevelUp() {
    if (Level <= 0) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    --Level;
}

void TVDBKeyPath::LevelDown() {
    if (Level >= MaxKeyPathLevels) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    ++Level;
}

// Right after a Push, Level equals Count and there is no current entry, so this raises until
// LevelUp steps back onto a filled level.
TVDBKeyPathEntry& TVDBKeyPath::CurrentEntry() {
    if (Level < 0 || Level >= Count) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    return Entries[static_cast<size_t>(Level)];
}

int32_t TVDBKeyPath::CurrentPageNo() const {
    if (Level < 0 || Level >= Count) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    return Entries[static_cast<size_t>(Level)].PageNo;
}

bool TVDBKeyPath::ContainsPage(int32_t PageNo) const {
    for (int32_t I = 0; I < Count; ++I) {
        if (Entries[static_cast<size_t>(I)].PageNo == PageNo) return true;
    }
    return false;
}

int32_t TVDBKeyPath::Compare(const TVDBKeyPath& Other) const {
    if (Count != Other.Count) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    for (int32_t I = 0; I < Count; ++I) {
        const TVDBKeyPathEntry& A = Entries[static_cast<size_t>(I)];
        const TVDBKeyPathEntry& B = Other.Entries[static_cast<size_t>(I)];
        // Entry numbers are comparable only within one page, so the page is checked first. Levels
        // below the first differing entry are never looked at.
        if (A.PageNo != B.PageNo) RaiseInvalidPath(VDBError::KeyPathPagesDiffer);
        if (A.EntryNo < B.EntryNo) return -1;
        if (A.EntryNo > B.EntryNo) return 1;
    }
    return 0;
}

double TVDBKeyPath::GetRelativePosition() const {
    int64_t A = 1;
    int64_t B = 0;
    for (int32_t N = Count - 1; N >= 0; --N) {
        const TVDBKeyPathEntry& E = Entries[static_cast<size_t>(N)];
        // A must still be the entry product of the deeper levels here. Entry 1 of 2 above entry 5
        // of 10 gives B = 5, A = 10, then B = 15, A = 20, hence 0.75.
        B += int64_t{E.EntryNo} * A;
        A *= E.EntryCount;
        // A page counted empty leaves no place to estimate from.
        if (A <= 0) return 0.0;
    }
    return static_cast<double>(B) / static_cast<double>(A);
}

int64_t TVDBKeyPath::ToNumber(int32_t Base) const {
    const double R = static_cast<double>(Radix(Base));
    int64_t Sum = 0;
    for (int32_t I = 0; I < Count; ++I) {
        const double Power = std::round(std::pow(R, Count - 1 - I));
        // Beyond 2^63 the number no longer names a position.
        if (!(Power < 9.2e18)) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
        int64_t Digit = 0;
        if (__builtin_mul_overflow(int64_t{Entries[static_cast<size_t>(I)].EntryNo} + 1,
                                   static_cast<int64_t>(Power), &Digit) ||
            __builtin_add_overflow(Sum, Digit, &Sum)) {
            RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
        }
    }
    return Sum;
}

// Reverses ToNumber when given the same Base. With Base 9, entries 0 and 3 become 14, which splits
// back into digits 1 and 4; the added one keeps a leading entry 0 visible as a digit. Zero or a
// negative number gives an empty path. Pages come back as -1, so Compare against a walked path
// raises.
void TVDBKeyPath::FromNumber(int64_t Number, int32_t Base) {
    const int64_t R = Radix(Base);
    Clear();
    int32_t Digits = 0;
    for (int64_t Rest = Number; Rest > 0; Rest /= R) ++Digits;
    if (Digits > MaxKeyPathLevels) RaiseInvalidPath(VDBError::KeyPathLevelsDiffer);
    Count = Digits;
    Level = Digits;
    int64_t Rest = Number;
    for (int32_t I = Digits - 1; I >= 0; --I) {
        Entries[static_cast<size_t>(I)] =
            TVDBKeyPathEntry{-1, static_cast<int32_t>(Rest % R) - 1, 0};
        Rest /= R;
    }
}
