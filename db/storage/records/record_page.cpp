// Record pages: the slot bitmap and the fixed slots of a disk table's page.
#include "db/storage/records/record_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/foundation/errors/exception.h"
#include "db/storage/records/records_errors.h"

namespace {

// Keeps fixed-size records in the slots of one page, with a bitmap at the front of the page data
// that alone decides whether a slot holds a record. Adding takes the lowest free slot;
// overwriting, clearing and reading first test the slot's bit and give up if it is not set.
// Navigation and lookup by ordinal scan the bitmap a byte at a time and turn the slot they find
// into a record ID with this page's number. The methods that change the page mark it dirty and
// leave writing it out to others.
[[noreturn]] void RaiseNotFound(int32_t Code) {
    throw EVDBException(Code, "Record not found");
}

}  // namespace

int32_t RecordsPerPageFor(int32_t PageDataSize, int32_t StoredRecordSize) {
    if (PageDataSize <= 1 || StoredRecordSize <= 0) return 0;
    // Each record costs its bytes and one bitmap bit; the 1 keeps room for
    // the bitmap's last, partly used byte. Computed in floating point as the
    // file format defines it, then checked, so a rounding edge can never
    // hand out a slot past the page.
    auto Fits = [&](int64_t N) {
        // The bitmap's bytes are rounded up, so 9 slots cost 2 bytes. N is 64 bits wide, so the
        // product cannot overflow.
        return (N + 7) / 8 + N * StoredRecordSize <= PageDataSize && N <= 65535;
    };
    // For 1000 bytes and records of 100, 999 / 100.125 is 9.98, cut to 9; the check then finds 2 +
    // 900 bytes, which fit.
    int64_t N = static_cast<int64_t>((PageDataSize - 1.0) / (StoredRecordSize + 0.125));
    // A record ID holds its slot number in 16 bits, which bounds the count.
    if (N > 65535) N = 65535;
    while (N > 0 && !Fits(N)) --N;
    return static_cast<int32_t>(N);
}

void TVDBSmallRecordPage::RaiseInvalidCount() {
    throw EVDBException(VDBError::RecordPageInvalidCount, "Invalid number of records on page");
}

void TVDBSmallRecordPage::SetSlotBit(int32_t Slot, bool Used) {
    const uint8_t Mask = static_cast<uint8_t>(1u << (Slot & 7));
    if (Used) {
        Data[Slot >> 3] |= Mask;
    } else {
        Data[Slot >> 3] &= static_cast<uint8_t>(~Mask);
    }
}

bool TVDBSmallRecordPage::FindFreeSlot(int32_t& Slot) const {
    for (int32_t Byte = 0; Byte < BitmapSize; ++Byte) {
        if (Data[Byte] == 0xFF) continue;
        // The run of ones from bit 0 ends at the lowest free slot: 0x17 in byte 1 has three,
        // giving slot 11. In a partly used last byte the result can lie past the last slot, which
        // means the page is full.
        const int32_t Found = Byte * 8 + std::countr_one(Data[Byte]);
        if (Found >= RecordsPerPage) return false;
        Slot = Found;
        return true;
    }
    return false;
}

int64_t TVDBSmallRecordPage::GetUsedCount() const {
    int64_t Count = 0;
    const int32_t Whole = RecordsPerPage / 8;
    for (int32_t Byte = 0; Byte < Whole; ++Byte) Count += std::popcount(Data[Byte]);
    // With no slots left over, Data[Whole] would already be the first slot's byte, not bitmap.
    // With 42 slots, Rest is 2 and the mask 3 keeps the two real bits.
    if (const int32_t Rest = RecordsPerPage % 8; Rest != 0) {
        Count += std::popcount(static_cast<uint8_t>(Data[Whole] & ((1u << Rest) - 1)));
    }
    return Count;
}

int32_t TVDBSmallRecordPage::UsedSlotFrom(int32_t From) const {
    if (From < 0) From = 0;
    while (From < RecordsPerPage) {
        // The shift drops the slots below From, so the trailing zeros are the distance to the next
        // used one. From 10 with 0x20 in byte 1 gives 0x08, three zeros and slot 13.
        const uint8_t Bits = static_cast<uint8_t>(Data[From >> 3] >> (From & 7));
        if (Bits != 0) {
            const int32_t Found = From + std::countr_zero(Bits);
            return Found < RecordsPerPage ? Found : -1;
        }
        From = (From | 7) + 1;
    }
    return -1;
}

int32_t TVDBSmallRecordPage::UsedSlotDownFrom(int32_t From) const {
    if (From >= RecordsPerPage) From = RecordsPerPage - 1;
    while (From >= 0) {
        // The mirror of the upward search: slots above From are shifted out at the top, and
        // leading zeros count downwards. From 10 with 0x02 in byte 1 gives 0x40, one zero and slot
        // 9.
        const uint8_t Bits = static_cast<uint8_t>(Data[From >> 3] << (7 - (From & 7)));
        if (Bits != 0) return From - std::countl_zero(Bits);
        From = (From & ~7) - 1;
    }
    return -1;
}

void TVDBSmallRecordPage::AddRecord(const void* Image, TVDBRecordID& RecordID) {
    int32_t Slot = 0;
    // A full page is refused before anything on it changes.
    if (!FindFreeSlot(Slot)) {
        throw EVDBException(VDBError::RecordPageFull, "Cannot add record to page. Page is full");
    }
    SetSlotBit(Slot, true);
    std::memcpy(SlotData(Slot), Image, static_cast<size_t>(RecordSize));
    Page->Dirty = true;
    // The new bit must not reach the file before the slot's bytes do.
    Page->NewMarksEnd = static_cast<uint16_t>(Page->GetPageHeaderSize() + BitmapSize);
    RecordID = MakeRecordID(Page->PageNo, static_cast<uint16_t>(Slot));
}

bool TVDBSmallRecordPage::WriteRecord(const void* Image, const TVDBRecordID& RecordID) {
    const int32_t Slot = RecordIDSlot(RecordID);
    if (!IsSlotUsed(Slot)) return false;
    // The slot is already marked, so the bitmap and NewMarksEnd stay as they are.
    std::memcpy(SlotData(Slot), Image, static_cast<size_t>(RecordSize));
    Page->Dirty = true;
    return true;
}

bool TVDBSmallRecordPage::ClearSlot(const TVDBRecordID& RecordID) {
    const int32_t Slot = RecordIDSlot(RecordID);
    if (!IsSlotUsed(Slot)) return false;
    SetSlotBit(Slot, false);
    Page->Dirty = true;
    return true;
}

bool TVDBSmallRecordPage::ReadRecord(const TVDBRecordID& RecordID, void* Image) const {
    const int32_t Slot = RecordIDSlot(RecordID);
    if (!IsSlotUsed(Slot)) return false;
    std::memcpy(Image, SlotData(Slot), static_cast<size_t>(RecordSize));
    return true;
}

void TVDBSmallRecordPage::GetFirstRecord(TVDBRecordID& RecordID) const {
    const int32_t Slot = UsedSlotFrom(0);
    if (Slot < 0) {
        throw EVDBException::CreateFmt(VDBError::RecordPageNoFirst,
                                       "Record not found. PageNo=%d, PageRecordCount=%d",
                                       Page->PageNo, static_cast<int32_t>(GetUsedCount()));
    }
    RecordID = MakeRecordID(Page->PageNo, static_cast<uint16_t>(Slot));
}

void TVDBSmallRecordPage::GetLastRecord(TVDBRecordID& RecordID) const {
    const int32_t Slot = UsedSlotDownFrom(RecordsPerPage - 1);
    if (Slot < 0) RaiseNotFound(VDBError::RecordPageNoLast);
    RecordID = MakeRecordID(Page->PageNo, static_cast<uint16_t>(Slot));
}

bool TVDBSmallRecordPage::GetNextRecord(TVDBRecordID& RecordID) const {
    // The search starts behind the given slot without testing it, so stepping on from a record
    // just cleared still works. RecordID keeps its value when there is no next one.
    const int32_t Slot = UsedSlotFrom(RecordIDSlot(RecordID) + 1);
    if (Slot < 0) return false;
    RecordID = MakeRecordID(Page->PageNo, static_cast<uint16_t>(Slot));
    return true;
}

bool TVDBSmallRecordPage::GetPriorRecord(TVDBRecordID& RecordID) const {
    const int32_t Slot = UsedSlotDownFrom(static_cast<int32_t>(RecordIDSlot(RecordID)) - 1);
    if (Slot < 0) return false;
    RecordID = MakeRecordID(Page->PageNo, static_cast<uint16_t>(Slot));
    return true;
}

void TVDBSmallRecordPage::GetRecordByOrdinal(int32_t Ordinal, TVDBRecordID& RecordID) const {
    if (Ordinal >= 0) {
        int32_t Seen = 0;
        for (int32_t Byte = 0; Byte < BitmapSize; ++Byte) {
            uint8_t Bits = Data[Byte];
            if (Byte * 8 + 8 > RecordsPerPage) {
                Bits &= static_cast<uint8_t>((1u << (RecordsPerPage - Byte * 8)) - 1);
            }
            const int32_t Here = std::popcount(Bits);
            if (Seen + Here > Ordinal) {
                // Each step clears the lowest set bit. With 0x07 and 0x2C in the first two bytes,
                // ordinal 4 has Seen at 3, so one bit is dropped, 0x28 remains and the slot is 11.
                for (int32_t Skip = Ordinal - Seen; Skip > 0; --Skip) Bits &= Bits - 1;
                const int32_t Slot = Byte * 8 + std::countr_zero(Bits);
                RecordID = MakeRecordID(Page->PageNo, static_cast<uint16_t>(Slot));
                return;
            }
            Seen += Here;
        }
    }
    RaiseNotFound(VDBError::RecordNextPage);
}

void TVDBSmallRecordPage::CountRecordsBefore(const TVDBRecordID& RecordID, int64_t& Count) const {
    // The record itself is not counted and its slot need not be in use. A slot past the end is
    // clamped, which gives the count of the whole page.
    const int32_t Slot = std::min<int32_t>(RecordIDSlot(RecordID), RecordsPerPage);
    int64_t Sum = 0;
    for (int32_t Byte = 0; Byte < Slot / 8; ++Byte) Sum += std::popcount(Data[Byte]);
    if (Slot % 8 != 0) {
        Sum += std::popcount(static_cast<uint8_t>(Data[Slot / 8] & ((1u << (Slot % 8)) - 1)));
    }
    Count = Sum;
}
