// TVDBSmallRecordPage: a short-lived view over one record page of a disk
// table (page type 10).
//
// Every record of a table has the same stored size S, so the page data is a
// slot bitmap followed by N fixed slots:
//   0          B = ceil(N / 8)  bit i (bit i mod 8 of byte i div 8) set when
//                               slot i holds a record
//   B + i * S  S                slot i: the stored record image
// with N = trunc((P - 1) / (S + 0.125)) for page data size P. A cleared
// slot keeps its bytes. The view borrows the page; the caller releases it.
#pragma once

#include <cstdint>

#include "db/storage/pages/page.h"
#include "db/storage/system/table_locks.h"

// Records of size StoredRecordSize that fit a page data area of PageDataSize
// bytes (0 when none does).
int32_t RecordsPerPageFor(int32_t PageDataSize, int32_t StoredRecordSize);

inline int32_t RecordIDPageNo(const TVDBRecordID& RecordID) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(RecordID[0]) | static_cast<uint32_t>(RecordID[1]) << 8 |
        static_cast<uint32_t>(RecordID[2]) << 16 | static_cast<uint32_t>(RecordID[3]) << 24);
}
inline uint16_t RecordIDSlot(const TVDBRecordID& RecordID) {
    return static_cast<uint16_t>(RecordID[4] | RecordID[5] << 8);
}

class TVDBSmallRecordPage {
public:
    // 20140 when the page data cannot hold the bitmap and N slots of S bytes.
    // Inline, as RecordAt: every record read makes one.
    TVDBSmallRecordPage(TVDBPage* Page, int32_t RecordsPerPage, int32_t RecordSize)
        : Page(Page),
          RecordSize(RecordSize),
          RecordsPerPage(RecordsPerPage),
          BitmapSize((RecordsPerPage + 7) / 8),
          Data(Page->GetPageData()) {
        if (RecordsPerPage <= 0 || RecordSize <= 0 ||
            BitmapSize + static_cast<int64_t>(RecordsPerPage) * RecordSize >
                Page->GetPageDataSize()) {
            RaiseInvalidCount();
        }
    }

    bool FindFreeSlot(int32_t& Slot) const;
    int64_t GetUsedCount() const;
    // 20141 when no slot is free.
    void AddRecord(const void* Image, TVDBRecordID& RecordID);
    // False when the slot holds no record (or is outside the page).
    bool WriteRecord(const void* Image, const TVDBRecordID& RecordID);
    bool ClearSlot(const TVDBRecordID& RecordID);
    bool ReadRecord(const TVDBRecordID& RecordID, void* Image) const;
    // The slot's stored image in the page, nullptr when the slot is free.
    const uint8_t* RecordAt(int32_t Slot) const {
        return IsSlotUsed(Slot) ? SlotData(Slot) : nullptr;
    }
    // 20143 / 20144 on a page without records.
    void GetFirstRecord(TVDBRecordID& RecordID) const;
    void GetLastRecord(TVDBRecordID& RecordID) const;
    bool GetNextRecord(TVDBRecordID& RecordID) const;
    bool GetPriorRecord(TVDBRecordID& RecordID) const;
    // The Ordinal-th used slot from 0; 20146 when there are fewer.
    void GetRecordByOrdinal(int32_t Ordinal, TVDBRecordID& RecordID) const;
    void CountRecordsBefore(const TVDBRecordID& RecordID, int64_t& Count) const;

    bool IsSlotUsed(int32_t Slot) const {
        return Slot >= 0 && Slot < RecordsPerPage && (Data[Slot >> 3] >> (Slot & 7) & 1) != 0;
    }
    // The first used slot at or after From, the last at or before From; -1
    // when none.
    int32_t UsedSlotFrom(int32_t From) const;
    int32_t UsedSlotDownFrom(int32_t From) const;

    TVDBPage* Page;
    int32_t RecordSize;
    int32_t RecordsPerPage;
    int32_t BitmapSize;

private:
    uint8_t* SlotData(int32_t Slot) const {
        return Data + BitmapSize + static_cast<int64_t>(Slot) * RecordSize;
    }
    void SetSlotBit(int32_t Slot, bool Used);
    [[noreturn]] static void RaiseInvalidCount();

    uint8_t* Data;
};
