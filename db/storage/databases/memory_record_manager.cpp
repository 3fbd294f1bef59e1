// The slot array of "MEMORY" tables.
#include "db/storage/databases/memory_record_manager.h"

#include <algorithm>
#include <cstring>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_navigation.h"

namespace {

// Keeps fixed-size records in one growing array beside a bitmap of deleted slots, and converts
// between record IDs, slots and record numbers. An insert calls Grow when the array is full; a
// delete just sets a bit and pulls FirstSlot or LastSlot inwards, so while records exist both ends
// are live slots. Lookups, navigation and numbering use those ends to bound their walks over the
// bitmap. ChangeCounter rises with each successful insert, update and delete.
constexpr int64_t MaxMemoryBlock = INT32_MAX - MemoryBlockOverhead;

}  // namespace

int32_t MemorySlotOf(const TVDBRecordID& RecordID) {
    return LoadInt32(RecordID.data());
}

TVDBRecordID MemoryRecordID(int32_t Slot) {
    TVDBRecordID ID{};
    StoreInt32(ID.data(), Slot);
    return ID;
}

TVDBMemoryRecordManager::TVDBMemoryRecordManager(int32_t RecordSize, int32_t GrowBy)
    : RecordSize(RecordSize), GrowBy(std::max(GrowBy, 1)) {
    if (RecordSize <= 0) {
        throw EVDBException(VDBError::MemoryRecordSizeZero, "Invalid record size = 0");
    }
    RecordBufferSize = RecordSize + RecordBufferExtraSize;
    // Maps a bitmap byte to its number of live slots: a byte with just bit 3 set gives 8 - 1 = 7.
    for (int32_t Byte = 0; Byte < 256; ++Byte) {
        LiveBitCount[static_cast<size_t>(Byte)] =
            static_cast<uint8_t>(8 - __builtin_popcount(static_cast<unsigned>(Byte)));
    }
}

TVDBMemoryRecordManager::~TVDBMemoryRecordManager() {
    try {
        DeleteAllRecords(-2);
    } catch (...) {
        // A damaged block guard must not escape a destructor.
    }
}

void TVDBMemoryRecordManager::DeleteAllRecords(int32_t) {
    Capacity = 0;
    RecordCount = 0;
    if (Records != nullptr) MemoryManager.FreeAndNillMem(Records);
    if (DeletedSlots != nullptr) MemoryManager.FreeAndNillMem(DeletedSlots);
    Records = nullptr;
    DeletedSlots = nullptr;
    FirstSlot = 0;
    LastSlot = 0;
}

// There is no range check: Slot must lie within Capacity, so the bitmap must exist. Slot 10 is bit
// 2 of byte 1.
bool TVDBMemoryRecordManager::IsDeleted(int32_t Slot) const {
    return (DeletedSlots[Slot >> 3] >> (Slot & 7)) & 1;
}

void TVDBMemoryRecordManager::SetDeleted(int32_t Slot, bool Deleted) {
    const auto Bit = static_cast<unsigned char>(1u << (Slot & 7));
    if (Deleted) {
        DeletedSlots[Slot >> 3] |= Bit;
    } else {
        DeletedSlots[Slot >> 3] &= static_cast<unsigned char>(~Bit);
    }
}

// An empty table also has both ends at 0 and may have no bitmap, so RecordCount is tested first.
// The pointer holds only until Grow or DeleteAllRecords: growth keeps slot numbers but moves the
// array.
unsigned char* TVDBMemoryRecordManager::SlotImage(int32_t Slot) const {
    if (RecordCount == 0 || Slot < FirstSlot || Slot > LastSlot || IsDeleted(Slot)) return nullptr;
    return Records + static_cast<int64_t>(Slot) * RecordSize;
}

void TVDBMemoryRecordManager::Grow() {
    // The arithmetic is 64-bit so that a large table meets the limit instead of wrapping; a
    // capacity that passes also fits in 32 bits.
    const int64_t NewCapacity = int64_t{Capacity} + GrowBy;
    if (NewCapacity * RecordSize > MaxMemoryBlock) {
        throw EVDBException(VDBError::MemoryInsertNoManager, "Memory table is full");
    }
    // Both blocks are taken before either replaces the old one, so a
    // failure leaves the table as it was.
    TMemoryBlock NewRecords(MemoryManager.GetMem(NewCapacity * RecordSize));
    TMemoryBlock NewDeleted(MemoryManager.GetMem((NewCapacity + 7) / 8));
    if (Records != nullptr) {
        std::memcpy(NewRecords.get(), Records, static_cast<size_t>(Capacity) * RecordSize);
        std::memcpy(NewDeleted.get(), DeletedSlots, static_cast<size_t>(Capacity + 7) / 8);
        MemoryManager.FreeAndNillMem(Records);
        MemoryManager.FreeAndNillMem(DeletedSlots);
    }
    Records = static_cast<unsigned char*>(NewRecords.release());
    DeletedSlots = static_cast<unsigned char*>(NewDeleted.release());
    Capacity = static_cast<int32_t>(NewCapacity);
}

bool TVDBMemoryRecordManager::InsertRecord(int32_t, const void* RecordBuffer,
                                           TVDBRecordID& RecordID) {
    try {
        if (RecordBuffer == nullptr) return false;
        // Holes before LastSlot are not refilled: with slots 0, 1 and 3 live, the next record gets
        // slot 4. An empty table starts again at slot 0.
        const int32_t Slot = RecordCount > 0 ? LastSlot + 1 : 0;
        if (Slot < 0) return false;
        if (Slot >= Capacity) Grow();
        std::memcpy(Records + static_cast<int64_t>(Slot) * RecordSize, RecordBuffer,
                    static_cast<size_t>(RecordSize));
        // The bit may still be set from an earlier record that was deleted at the end of the
        // array.
        SetDeleted(Slot, false);
        if (RecordCount == 0) FirstSlot = Slot;
        ++RecordCount;
        LastSlot = Slot;
        ++ChangeCounter;
        RecordID = MemoryRecordID(Slot);
        return true;
    } catch (...) {
        return false;
    }
}

bool TVDBMemoryRecordManager::UpdateRecord(int32_t, const void* RecordBuffer,
                                           const TVDBRecordID& RecordID) {
    unsigned char* Image = SlotImage(MemorySlotOf(RecordID));
    if (Image == nullptr || RecordBuffer == nullptr) return false;
    std::memcpy(Image, RecordBuffer, static_cast<size_t>(RecordSize));
    ++ChangeCounter;
    return true;
}

bool TVDBMemoryRecordManager::DeleteRecord(int32_t, const TVDBRecordID& RecordID) {
    const int32_t Slot = MemorySlotOf(RecordID);
    if (SlotImage(Slot) == nullptr) return false;
    SetDeleted(Slot, true);
    --RecordCount;
    if (RecordCount == 0) {
        FirstSlot = 0;
        LastSlot = 0;
    } else {
        // At least one live slot remains here, so both scans stop inside the array. With 1 and 5
        // to 8 live, deleting 1 moves FirstSlot to 5.
        if (Slot == FirstSlot) {
            while (IsDeleted(FirstSlot)) ++FirstSlot;
        }
        if (Slot == LastSlot) {
            while (IsDeleted(LastSlot)) --LastSlot;
        }
    }
    // Nothing in the class sets this back, so from here on record numbers come from counting bits,
    // even after the table empties.
    NoDeletes = false;
    ++ChangeCounter;
    return true;
}

// Result stays GetResultError unless a branch sets it, as for the current mode on a deleted slot.
// Running off either end leaves RecordID and both flags unchanged.
void TVDBMemoryRecordManager::GetRecord(int32_t, TVDBRecordNavigation& Navigation) {
    Navigation.Result = GetResultError;
    if (RecordCount == 0) {
        Navigation.Result = GetResultEOF;
        return;
    }
    const uint8_t Mode = Navigation.GetMode;
    int32_t Slot = -1;
    if (Navigation.AtBOF) {
        if (Mode == GetModeNext) {
            Slot = FirstSlot;
            Navigation.AtBOF = false;
        } else if (Mode == GetModePrior) {
            Navigation.Result = GetResultBOF;
        }
    } else if (Navigation.AtEOF) {
        if (Mode == GetModePrior) {
            Slot = LastSlot;
            Navigation.AtEOF = false;
        } else if (Mode == GetModeNext) {
            Navigation.Result = GetResultEOF;
        }
    } else {
        const int32_t Current = MemorySlotOf(Navigation.RecordID);
        if (Mode == GetModeCurrent) {
            if (SlotImage(Current) != nullptr) Slot = Current;
        } else if (Mode == GetModeNext) {
            // The clamp makes a position before the first live slot start at FirstSlot. Stepping
            // from a deleted slot works too: from 3, with 4 also deleted, it lands on 5.
            int32_t S = std::max(Current, FirstSlot - 1) + 1;
            while (S <= LastSlot && IsDeleted(S)) ++S;
            if (S > LastSlot) {
                Navigation.Result = GetResultEOF;
            } else {
                Slot = S;
            }
        } else if (Mode == GetModePrior) {
            int32_t S = std::min(Current, LastSlot + 1) - 1;
            while (S >= FirstSlot && IsDeleted(S)) --S;
            if (S < FirstSlot) {
                Navigation.Result = GetResultBOF;
            } else {
                Slot = S;
            }
        }
    }
    if (Slot < 0) return;
    if (Navigation.RecordBuffer == nullptr) {
        throw EVDBException(VDBError::MemoryReadRecord, "Error retreiving record");
    }
    std::memcpy(Navigation.RecordBuffer, Records + static_cast<int64_t>(Slot) * RecordSize,
                static_cast<size_t>(RecordSize));
    Navigation.RecordID = MemoryRecordID(Slot);
    Navigation.Result = GetResultOK;
}

int32_t TVDBMemoryRecordManager::CompareRecordIDs(const TVDBRecordID& RecordID1,
                                                  const TVDBRecordID& RecordID2) {
    const int32_t A = MemorySlotOf(RecordID1);
    const int32_t B = MemorySlotOf(RecordID2);
    return A < B ? -1 : A > B ? 1 : 0;
}

int64_t TVDBMemoryRecordManager::GetApproximateRecNo(int32_t, const TVDBRecordID& RecordID) {
    const int32_t Slot = MemorySlotOf(RecordID);
    if (RecordCount == 0 || Slot < FirstSlot || Slot > LastSlot) return -1;
    // With one record both ends are equal, and the division below would be by zero.
    if (RecordCount == 1) return 1;
    // Estimates the number from the slot's share of the live range, without counting bits. For
    // slots 0 to 9 with 9 records, slot 5 gives 5 / 9 * 8 + 0.5 = 4.94, cut to 4, plus 1 = 5.
    const double Share =
        static_cast<double>(Slot - FirstSlot) / static_cast<double>(LastSlot - FirstSlot);
    return static_cast<int64_t>(Share * static_cast<double>(RecordCount - 1) + 0.5) + 1;
}

int32_t TVDBMemoryRecordManager::RecNoToSlot(int64_t Position) const {
    if (Position < 0 || Position > RecordCount) return -1;
    if (Position == RecordCount) return RecordCount > 0 ? LastSlot + 1 : 0;
    // Without deletes the slots fill from 0 with no holes, so position and slot are the same
    // number.
    if (NoDeletes) return static_cast<int32_t>(Position);
    // Whole bitmap bytes are skipped while their live slots stay within
    // the count; the byte that holds the record is then walked bit by bit.
    int64_t Live = 0;
    int32_t Byte = 0;
    const int32_t Bytes = (LastSlot >> 3) + 1;
    // With 10 records and slot 3 deleted, position 7 skips byte 0, whose 7 live slots fall short
    // of 8; the walk then starts at slot 8 with Live at 7 and returns 8. Position 4 stays in byte
    // 0 and gives slot 5.
    while (Byte < Bytes && Live + LiveBitCount[DeletedSlots[Byte]] < Position + 1) {
        Live += LiveBitCount[DeletedSlots[Byte]];
        ++Byte;
    }
    for (int32_t Slot = Byte * 8; Slot <= LastSlot; ++Slot) {
        if (IsDeleted(Slot)) continue;
        if (Live == Position) return Slot;
        ++Live;
    }
    return -1;
}

int64_t TVDBMemoryRecordManager::SlotToRecNo(int32_t Slot) const {
    if (Slot < 0 || Slot >= Capacity) return -1;
    if (NoDeletes) return int64_t{Slot} + 1;
    const int32_t Last = std::min(Slot, LastSlot);
    int64_t Live = 0;
    // Bytes before the slot's own are added from the table, and its own byte is counted bit by
    // bit: with slot 3 of 10 deleted, slot 9 gives 7 + 2 = 9.
    for (int32_t Byte = 0; Byte < (Last >> 3); ++Byte) Live += LiveBitCount[DeletedSlots[Byte]];
    for (int32_t S = (Last >> 3) * 8; S <= Last; ++S) {
        if (!IsDeleted(S)) ++Live;
    }
    return Live;
}
