// TVDBTemporaryRecordManager: the append-only record store of a "TEMP"
// table.
//
// Records are appended and never updated or deleted; a record's ID is its
// number (0 for the first) as a 48-bit little-endian integer. The first
// MemoryRecordLimit records live in one memory block (a mapped one once it
// is large, see TemporaryMappedBlockMin, and one that grows in place once
// it is larger still, see TemporaryReservedBlockMin); the rest go to an
// unlinked temporary file, collected in a write buffer and written a
// buffer at a time, so a spill costs one write per buffer, not per record.
// With DisableTempFiles every record stays in memory. Every byte the store
// takes, in memory or in its file, is charged to the result budget
// (result_budget.h) before it is taken, and given back as it goes.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/file_stream.h"
#include "db/storage/table/record_manager.h"

// The record number a temporary record ID holds, and back: the number's low
// 48 bits, least significant byte first, a 32-bit and a 16-bit
// little-endian word read and written whole. Every append and every step
// of a result's read makes one, so they are not calls.
inline int64_t TemporaryRecordNo(const TVDBRecordID& RecordID) {
    return static_cast<int64_t>(uint64_t{LoadUInt32(RecordID.data())} |
                                (uint64_t{LoadUInt16(RecordID.data() + 4)} << 32));
}
inline TVDBRecordID TemporaryRecordID(int64_t RecordNo) {
    const auto Bits = static_cast<uint64_t>(RecordNo);
    TVDBRecordID ID;
    StoreUInt32(ID.data(), static_cast<uint32_t>(Bits));
    StoreUInt16(ID.data() + 4, static_cast<uint16_t>(Bits >> 32));
    return ID;
}

// The records a memory budget holds: a tenth of AvailableMemory, at most
// what one memory block and an int32 count can hold, never negative.
int32_t TemporaryMemoryRecordLimit(int64_t AvailableMemory, int32_t RecordSize);

// The write buffer takes at least this many bytes of records.
inline constexpr int32_t TemporaryWriteBufferMinBytes = 65536;

// The memory block grows by GrowBy records, but by no more bytes than
// this in one step; from then on by half its size.
inline constexpr int64_t TemporaryGrowStepBytes = int64_t{1} << 20;
// A memory block of at least this many bytes is a mapped block, kept by the
// memory manager when it goes and taken again by the next large result.
inline constexpr int64_t TemporaryMappedBlockMin = int64_t{256} << 10;
// A block larger than the memory manager keeps for the next result grows in
// place, in a mapping reserved for the whole memory part: moving it to a
// larger block copied every record into fresh pages at each growth, and
// for a result of 80 MB those copies and first touches were half of the
// statement's time. The smaller ones move, and are taken from kept blocks,
// but for a mapped one made while the memory manager keeps a reserved block
// a large result left: it starts there and grows in place.
inline constexpr int64_t TemporaryReservedBlockMin = TVDBMemoryManager::KeptMappedMax;
// A block that grows in place grows by this many bytes of records a step:
// it copies nothing, so it need not grow by half, and what is charged to
// the result budget stays within a step of what the records take.
inline constexpr int64_t TemporaryInPlaceStepBytes = int64_t{8} << 20;

class TVDBTemporaryRecordManager : public TVDBBaseRecordManager {
public:
    // RecordSize 0 raises 10124; WriteBufferRecords 0 becomes 1. A negative
    // AvailableMemory asks the memory manager.
    TVDBTemporaryRecordManager(int32_t RecordSize, bool DisableTempFiles, int32_t GrowBy,
                               int32_t WriteBufferRecords, int64_t AvailableMemory = -1);
    ~TVDBTemporaryRecordManager() override;

    void DeleteAllRecords(int32_t SessionID) override;
    // Appends; false instead of any error.
    bool InsertRecord(int32_t SessionID, const void* RecordBuffer, TVDBRecordID& RecordID) override;
    bool UpdateRecord(int32_t, const void*, const TVDBRecordID&) override { return false; }
    bool DeleteRecord(int32_t, const TVDBRecordID&) override { return false; }
    void GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation) override;
    // GetRecord on the position's own fields (a cursor's): the record the
    // step Mode from RecordID, or from an end, names read into Buffer, and
    // the result. The position changes as GetRecord changes the request's.
    uint8_t Step(uint8_t Mode, TVDBRecordID& RecordID, bool& AtBOF, bool& AtEOF, void* Buffer);
    // Step's most common case, a result read row by row: the next record
    // from a position on a record, the next one in memory, read into
    // Buffer. False, with nothing changed, for any other step (Step's).
    bool StepForwardInMemory(TVDBRecordID& RecordID, bool AtBOF, bool AtEOF, void* Buffer) {
        if (AtBOF || AtEOF || Buffer == nullptr) return false;
        const int64_t Target = TemporaryRecordNo(RecordID) + 1;
        if (Target >= RecordCount || Target >= MemoryRecords || !InMemory(Target)) return false;
        std::memcpy(Buffer, Memory + Target * RecordSize, static_cast<size_t>(RecordSize));
        RecordID = TemporaryRecordID(Target);
        return true;
    }
    int32_t ReadImageSize() const override { return RecordSize; }
    int32_t CompareRecordIDs(const TVDBRecordID& RecordID1, const TVDBRecordID& RecordID2) override;
    int64_t GetApproximateRecNo(int32_t SessionID, const TVDBRecordID& RecordID) override;

    // The place of the next record where the memory block already has room
    // for it: a caller that writes the record there itself counts it with
    // CountWrittenRecord, the append InsertRecord makes without the copy.
    // nullptr where the next record grows the block or goes to the file,
    // which InsertRecord does and whose errors it reports.
    unsigned char* FreeMemoryRoom() const {
        if (!InMemory(RecordCount) || MemoryRecords >= MemoryCapacity) return nullptr;
        return Memory + static_cast<int64_t>(MemoryRecords) * RecordSize;
    }
    // The record written at FreeMemoryRoom appended; its ID.
    TVDBRecordID CountWrittenRecord() {
        const TVDBRecordID ID = TemporaryRecordID(RecordCount);
        ++MemoryRecords;
        ++RecordCount;
        ++ChangeCounter;
        return ID;
    }

    // Record RecordNo (below RecordCount) into Buffer.
    void ReadRecord(int64_t RecordNo, void* Buffer);

    int32_t GetRecordSize() const { return RecordSize; }
    // Records the memory block has room for now.
    int32_t GetMemoryCapacity() const { return MemoryCapacity; }
    int32_t GetMemoryRecordLimit() const { return MemoryRecordLimit; }
    int32_t GetWriteBufferCapacity() const { return WriteBufferCapacity; }
    bool HasTemporaryFile() const { return TempFile != nullptr; }
    // Writes to the temporary file so far (each one a whole buffer).
    int64_t GetFileWriteCount() const { return FileWrites; }

private:
    bool InMemory(int64_t RecordNo) const {
        return DisableTempFiles || RecordNo < MemoryRecordLimit;
    }
    // The most records the memory block may hold: the memory part, and what
    // one block can hold.
    int64_t CapacityBound() const;
    // The capacity Step more records give, within that bound.
    int64_t CapacityAfter(int64_t Step) const;
    void ResizeMemory(int64_t NewCapacity);
    // The block grown to NewCapacity where it is a reserved one with room;
    // false, with nothing changed, where it is not.
    bool GrowInPlace(int64_t NewCapacity);
    // Room for at least one more record in memory, or the error that none
    // can be made.
    void GrowMemory();
    void AppendToMemory(const void* RecordBuffer);
    void AppendToFile(const void* RecordBuffer);
    void FlushWriteBuffer();
    void FreeMemoryBlock();
    // Charges Bytes to the result budget (30613 past it) and adds them to
    // Charged, or gives them back.
    static void Take(int64_t& Charged, int64_t Bytes);
    static void GiveBack(int64_t& Charged, int64_t Bytes) noexcept;

    int32_t RecordSize;
    int32_t WriteBufferCapacity;
    int32_t WriteBufferSize;
    int32_t MemoryRecords = 0;
    unsigned char* Memory = nullptr;
    int32_t MemoryCapacity = 0;
    unsigned char* WriteBuffer = nullptr;
    int32_t BufferedRecords = 0;
    std::unique_ptr<TVDBFileStream> TempFile;
    int32_t MemoryRecordLimit;
    int32_t GrowBy;
    bool DisableTempFiles;
    int64_t FileWrites = 0;
    // What is charged to the result budget for the memory block, the write
    // buffer and the records in the file.
    int64_t BlockCharged = 0;
    int64_t BufferCharged = 0;
    int64_t FileCharged = 0;
};
