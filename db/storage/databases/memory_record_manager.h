// TVDBMemoryRecordManager: the record store of a "MEMORY" table.
//
// Records sit in one array of slots grown GrowBy slots at a time; a record
// never moves, and its ID is (slot, 0). A bitmap marks deleted slots (bit
// set = deleted). New records always go after the last live slot, so the
// physical order is insertion order. Until the first delete, slot n holds
// record number n + 1 and numbering costs nothing; afterwards it counts the
// live slots with a per-byte table.
#pragma once

#include <array>
#include <cstdint>

#include "db/storage/table/record_manager.h"

// The slot a memory record ID names, and back.
int32_t MemorySlotOf(const TVDBRecordID& RecordID);
TVDBRecordID MemoryRecordID(int32_t Slot);

class TVDBMemoryRecordManager : public TVDBBaseRecordManager {
public:
    // RecordSize 0 raises 10011.
    TVDBMemoryRecordManager(int32_t RecordSize, int32_t GrowBy);
    ~TVDBMemoryRecordManager() override;

    void DeleteAllRecords(int32_t SessionID) override;
    // False instead of any error.
    bool InsertRecord(int32_t SessionID, const void* RecordBuffer, TVDBRecordID& RecordID) override;
    bool UpdateRecord(int32_t SessionID, const void* RecordBuffer,
                      const TVDBRecordID& RecordID) override;
    bool DeleteRecord(int32_t SessionID, const TVDBRecordID& RecordID) override;
    void GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation) override;
    int32_t ReadImageSize() const override { return RecordSize; }
    int32_t CompareRecordIDs(const TVDBRecordID& RecordID1, const TVDBRecordID& RecordID2) override;
    int64_t GetApproximateRecNo(int32_t SessionID, const TVDBRecordID& RecordID) override;

    // The slot of the record with Position (0-based) live records before
    // it; -1 outside 0 .. RecordCount.
    int32_t RecNoToSlot(int64_t Position) const;
    // Live slots from 0 to Slot inclusive; -1 outside the array.
    int64_t SlotToRecNo(int32_t Slot) const;

    bool IsDeleted(int32_t Slot) const;
    // The stored image of a live slot, nil otherwise.
    unsigned char* SlotImage(int32_t Slot) const;

    int32_t GetCapacity() const { return Capacity; }
    int32_t GetFirstSlot() const { return FirstSlot; }
    int32_t GetLastSlot() const { return LastSlot; }
    int32_t GetRecordSize() const { return RecordSize; }

private:
    void Grow();
    void SetDeleted(int32_t Slot, bool Deleted);

    int32_t RecordSize;
    unsigned char* Records = nullptr;
    unsigned char* DeletedSlots = nullptr;
    int32_t Capacity = 0;
    int32_t GrowBy;
    int32_t FirstSlot = 0;
    int32_t LastSlot = 0;
    std::array<uint8_t, 256> LiveBitCount{};
    bool NoDeletes = true;
};
