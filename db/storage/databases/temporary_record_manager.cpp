// The append-only record store of temporary tables: memory first, then a
// spill file written a buffer at a time.
#include "db/storage/databases/temporary_record_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/databases/result_budget.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_navigation.h"

namespace {

// The largest block the memory manager hands out.
constexpr int64_t MaxTemporaryBlock = INT32_MAX - MemoryBlockOverhead;
constexpr int64_t MaxRecordNo = (int64_t{1} << 48) - 1;

}  // namespace

int32_t TemporaryMemoryRecordLimit(int64_t AvailableMemory, int32_t RecordSize) {
    if (RecordSize <= 0 || AvailableMemory <= 0) return 0;
    const int64_t Limit = std::min(AvailableMemory / 10, MaxTemporaryBlock) / RecordSize;
    return static_cast<int32_t>(std::min<int64_t>(Limit, INT32_MAX));
}

TVDBTemporaryRecordManager::TVDBTemporaryRecordManager(int32_t RecordSize, bool DisableTempFiles,
                                                       int32_t GrowBy, int32_t WriteBufferRecords,
                                                       int64_t AvailableMemory)
    : RecordSize(RecordSize), GrowBy(std::max(GrowBy, 1)), DisableTempFiles(DisableTempFiles) {
    if (RecordSize <= 0) {
        throw EVDBException(VDBError::TempRecordSizeZero, "Invalid record size = 0");
    }
    RecordBufferSize = RecordSize + RecordBufferExtraSize;
    // Small records would make a buffer of a few records a write per
    // handful of appends; the buffer takes at least 64 KiB of them.
    const int64_t Wanted = std::max<int64_t>(std::max(WriteBufferRecords, 1),
                                             TemporaryWriteBufferMinBytes / RecordSize);
    // Records declared wide take the buffer by the byte bound of a growth
    // step, down to one record: it is charged whole as it is taken.
    const int64_t Most = std::max<int64_t>(TemporaryGrowStepBytes / RecordSize, 1);
    WriteBufferCapacity = static_cast<int32_t>(
        std::min<int64_t>({Wanted, Most, MaxTemporaryBlock / RecordSize}));
    if (WriteBufferCapacity < 1) WriteBufferCapacity = 1;
    WriteBufferSize = WriteBufferCapacity * RecordSize;
    MemoryRecordLimit = TemporaryMemoryRecordLimit(
        AvailableMemory < 0 ? MemoryManager.GetAvailableMemory() : AvailableMemory, RecordSize);
}

TVDBTemporaryRecordManager::~TVDBTemporaryRecordManager() {
    try {
        DeleteAllRecords(-2);
        if (WriteBuffer != nullptr) MemoryManager.FreeAndNillMem(WriteBuffer);
    } catch (...) {
        // A damaged block guard must not escape a destructor.
    }
    GiveBack(BlockCharged, BlockCharged);
    GiveBack(BufferCharged, BufferCharged);
    GiveBack(FileCharged, FileCharged);
}

void TVDBTemporaryRecordManager::Take(int64_t& Charged, int64_t Bytes) {
    TVDBResultBudget::Charge(Bytes);
    Charged += Bytes;
}

void TVDBTemporaryRecordManager::GiveBack(int64_t& Charged, int64_t Bytes) noexcept {
    TVDBResultBudget::Release(Bytes);
    Charged -= Bytes;
}

void TVDBTemporaryRecordManager::FreeMemoryBlock() {
    if (Memory != nullptr) MemoryManager.FreeAndNillMem(Memory);
    Memory = nullptr;
    GiveBack(BlockCharged, BlockCharged);
}

void TVDBTemporaryRecordManager::DeleteAllRecords(int32_t) {
    RecordCount = 0;
    MemoryRecords = 0;
    MemoryCapacity = 0;
    BufferedRecords = 0;
    FreeMemoryBlock();
    TempFile.reset();
    GiveBack(FileCharged, FileCharged);
}

int64_t TVDBTemporaryRecordManager::CapacityBound() const {
    const int64_t Bound = MaxTemporaryBlock / RecordSize;
    return DisableTempFiles ? Bound : std::min<int64_t>(Bound, MemoryRecordLimit);
}

int64_t TVDBTemporaryRecordManager::CapacityAfter(int64_t Step) const {
    return std::min<int64_t>(int64_t{MemoryCapacity} + Step, CapacityBound());
}

bool TVDBTemporaryRecordManager::GrowInPlace(int64_t NewCapacity) {
    if (Memory == nullptr || !MemoryManager.IsReservedMem(Memory)) return false;
    const int64_t Bytes = NewCapacity * RecordSize;
    const int64_t More = Bytes - MemoryManager.GetMemSize(Memory);
    int64_t NewCharged = 0;
    Take(NewCharged, More);
    try {
        if (!MemoryManager.GrowReservedMem(Memory, Bytes)) {
            GiveBack(NewCharged, NewCharged);
            return false;
        }
    } catch (...) {
        GiveBack(NewCharged, NewCharged);
        throw;
    }
    BlockCharged += NewCharged;
    MemoryCapacity = static_cast<int32_t>(NewCapacity);
    return true;
}

void TVDBTemporaryRecordManager::ResizeMemory(int64_t NewCapacity) {
    // A large block copied into a larger one holds both at once, charged
    // and resident: a DISTINCT of a million rows of 400 bytes, its kept
    // rows beside its result, was refused at the result's last growth (the
    // old block of 335 MiB and the new one of 503 MiB). Past the size whose
    // freed blocks are kept for the next result, the block grows where it
    // lies instead, in the mapping reserved for it.
    const int64_t Bytes = NewCapacity * RecordSize;
    if (Bytes >= TemporaryMappedBlockMin && GrowInPlace(NewCapacity)) return;
    // Once a large result has left its block, the next mapped one starts
    // in it: the growths below the reserved size would copy it again.
    const bool Reserved = Bytes > TemporaryReservedBlockMin ||
                          (Bytes >= TemporaryMappedBlockMin && MemoryManager.HasKeptReserved());
    // The new block is charged whole before it is taken: the old one is
    // held until its records are copied over.
    int64_t NewCharged = 0;
    Take(NewCharged, Bytes);
    try {
        if (Bytes < TemporaryMappedBlockMin) {
            if (Memory == nullptr) {
                Memory = static_cast<unsigned char*>(MemoryManager.GetMem(Bytes));
            } else {
                MemoryManager.ReallocMem(Memory, Bytes, false);
            }
            MemoryCapacity = static_cast<int32_t>(NewCapacity);
            GiveBack(BlockCharged, BlockCharged);
            BlockCharged = NewCharged;
            return;
        }
    } catch (...) {
        GiveBack(NewCharged, NewCharged);
        throw;
    }
    // A large result's block is taken from the mapped blocks kept from
    // earlier ones (up to twice its size), whose pages are touched already:
    // fresh pages cost a fault each at first touch, and a result of
    // 100,000 rows spent more time in those than in its join. A kept block
    // larger than asked gives its whole room, and is charged whole.
    unsigned char* Larger = nullptr;
    try {
        if (Reserved) {
            Larger = static_cast<unsigned char*>(
                MemoryManager.GetReservedMem(Bytes, CapacityBound() * RecordSize));
        }
        if (Larger == nullptr) {
            Larger = static_cast<unsigned char*>(MemoryManager.GetMappedMem(Bytes, 2 * Bytes, Bytes));
        }
        Take(NewCharged, MemoryManager.GetMemSize(Larger) - Bytes);
    } catch (...) {
        if (Larger != nullptr) MemoryManager.FreeAndNillMem(Larger);
        GiveBack(NewCharged, NewCharged);
        throw;
    }
    const int64_t Room = std::min(MemoryManager.GetMemSize(Larger) / RecordSize, CapacityBound());
    if (MemoryRecords > 0) {
        std::memcpy(Larger, Memory, static_cast<size_t>(int64_t{MemoryRecords} * RecordSize));
    }
    // The new block takes over before the old one goes: an overrun found as
    // it goes is reported with the records kept, as a moved block's is.
    unsigned char* Before = Memory;
    Memory = Larger;
    MemoryCapacity = static_cast<int32_t>(std::max(Room, NewCapacity));
    int64_t BeforeCharged = std::exchange(BlockCharged, NewCharged);
    GiveBack(BeforeCharged, BeforeCharged);
    if (Before != nullptr) MemoryManager.FreeAndNillMem(Before);
}

void TVDBTemporaryRecordManager::GrowMemory() {
    // A step of GrowBy records at most TemporaryGrowStepBytes: the block is
    // charged whole, and GrowBy records of a row declared megabytes wide
    // (a long VARCHAR) were refused as a result of two rows.
    const int64_t Step = std::clamp<int64_t>(TemporaryGrowStepBytes / RecordSize, 1, GrowBy);
    const int64_t NewCapacity = CapacityAfter(Step);
    if (NewCapacity <= MemoryCapacity) {
        throw EVDBException(VDBError::TempWriteBufferOverfull, "Temporary table is full");
    }
    // Grown by half, the last step of a million rows of 400 bytes asked the
    // budget for 200 MB the rows never took, and a statement that fitted
    // was refused.
    const int64_t InPlace = CapacityAfter(std::max<int64_t>(Step, TemporaryInPlaceStepBytes / RecordSize));
    if (InPlace > MemoryCapacity && GrowInPlace(InPlace)) return;
    // Each growth copies the whole block: by GrowBy records alone a large
    // result would copy its records over and over (the square of its
    // size). The block grows by half its size instead where that is more;
    // where the larger block is refused (the memory limit, the system), the
    // GrowBy step is tried as before, so no record that fitted is refused.
    // The result budget's refusal stands: the small steps would copy the
    // block again for every few records until the budget refused them too.
    const int64_t Larger = CapacityAfter(std::max<int64_t>(Step, MemoryCapacity / 2));
    if (Larger > NewCapacity) {
        unsigned char* const Before = Memory;
        try {
            ResizeMemory(Larger);
            return;
        } catch (const EVDBException& E) {
            if (E.NativeError == VDBError::ResultLimitExceeded || Memory != Before) throw;
        } catch (const std::exception&) {
            // Refused before anything changed: the plain step below. A
            // block that moved and still failed (an overrun found as the
            // old one went) is the insert's error, as before.
            if (Memory != Before) throw;
        }
    }
    ResizeMemory(NewCapacity);
}

void TVDBTemporaryRecordManager::AppendToMemory(const void* RecordBuffer) {
    if (MemoryRecords >= MemoryCapacity) GrowMemory();
    std::memcpy(Memory + static_cast<int64_t>(MemoryRecords) * RecordSize, RecordBuffer,
                static_cast<size_t>(RecordSize));
    ++MemoryRecords;
}

void TVDBTemporaryRecordManager::AppendToFile(const void* RecordBuffer) {
    if (!TempFile) TempFile = TVDBFileStream::CreateTemporaryFile("VDB");
    // Most tables never spill; the buffer (at least 64 KiB) is taken by the
    // first record that goes to the file.
    if (WriteBuffer == nullptr) {
        Take(BufferCharged, WriteBufferSize);
        try {
            WriteBuffer = static_cast<unsigned char*>(MemoryManager.GetMem(WriteBufferSize));
        } catch (...) {
            GiveBack(BufferCharged, WriteBufferSize);
            throw;
        }
    }
    if (BufferedRecords >= WriteBufferCapacity) FlushWriteBuffer();
    std::memcpy(WriteBuffer + static_cast<int64_t>(BufferedRecords) * RecordSize, RecordBuffer,
                static_cast<size_t>(RecordSize));
    ++BufferedRecords;
}

void TVDBTemporaryRecordManager::FlushWriteBuffer() {
    if (BufferedRecords == 0) return;
    if (BufferedRecords > WriteBufferCapacity) {
        throw EVDBException::CreateFmt(VDBError::TempWriteBufferOverfull,
                                       "Invalid record count = %d. Limit is %d", BufferedRecords,
                                       WriteBufferCapacity);
    }
    const int64_t Position =
        (RecordCount - MemoryRecordLimit - BufferedRecords) * static_cast<int64_t>(RecordSize);
    const int64_t Reached = TempFile->Seek(Position, TSeekOrigin::soBeginning);
    if (Reached != Position) {
        throw EVDBException::CreateFmt(VDBError::TempWriteSeek, VDBMsg::CannotSetStreamPosition,
                                       Position, Reached, TempFile->GetSize());
    }
    const int64_t Bytes = static_cast<int64_t>(BufferedRecords) * RecordSize;
    Take(FileCharged, Bytes);
    ++FileWrites;
    if (TempFile->Write(WriteBuffer, Bytes) != Bytes) {
        throw EVDBException(VDBError::TempWriteBufferWrite, "Error writing to stream");
    }
    BufferedRecords = 0;
}

bool TVDBTemporaryRecordManager::InsertRecord(int32_t, const void* RecordBuffer,
                                              TVDBRecordID& RecordID) {
    try {
        if (RecordBuffer == nullptr || RecordCount >= MaxRecordNo) return false;
        if (InMemory(RecordCount)) {
            AppendToMemory(RecordBuffer);
        } else {
            AppendToFile(RecordBuffer);
        }
        RecordID = TemporaryRecordID(RecordCount);
        ++RecordCount;
        ++ChangeCounter;
        return true;
    } catch (const EVDBException& E) {
        // Past the budget the statement is refused with the budget's own
        // error, not as a record that could not be stored.
        if (E.NativeError == VDBError::ResultLimitExceeded) throw;
        return false;
    } catch (...) {
        return false;
    }
}

void TVDBTemporaryRecordManager::ReadRecord(int64_t RecordNo, void* Buffer) {
    if (InMemory(RecordNo)) {
        if (RecordNo < 0 || RecordNo >= MemoryRecords || Buffer == nullptr) {
            throw EVDBException(VDBError::TempReadMemoryRecord, "Error retreiving record");
        }
        std::memcpy(Buffer, Memory + RecordNo * RecordSize, static_cast<size_t>(RecordSize));
        return;
    }
    // The last appends may still wait in the write buffer: they are read
    // from there, and the file is only asked for what it already holds.
    const int64_t FirstBuffered = RecordCount - BufferedRecords;
    if (RecordNo >= FirstBuffered && RecordNo < RecordCount) {
        std::memcpy(Buffer, WriteBuffer + (RecordNo - FirstBuffered) * RecordSize,
                    static_cast<size_t>(RecordSize));
        return;
    }
    const int64_t Position = (RecordNo - MemoryRecordLimit) * static_cast<int64_t>(RecordSize);
    const int64_t Reached = TempFile ? TempFile->Seek(Position, TSeekOrigin::soBeginning) : -1;
    if (Reached != Position) {
        throw EVDBException::CreateFmt(VDBError::TempReadSeek, VDBMsg::CannotSetStreamPosition,
                                       Position, Reached, TempFile ? TempFile->GetSize() : 0);
    }
    const int64_t Read = TempFile->Read(Buffer, RecordSize);
    if (Read != RecordSize) {
        throw EVDBException::CreateFmt(VDBError::TempReadFileRecord, VDBMsg::CannotReadFromStream,
                                       Position, TempFile->GetSize(), RecordSize, Read);
    }
}

void TVDBTemporaryRecordManager::GetRecord(int32_t, TVDBRecordNavigation& Navigation) {
    Navigation.Result = Step(Navigation.GetMode, Navigation.RecordID, Navigation.AtBOF,
                             Navigation.AtEOF, Navigation.RecordBuffer);
}

uint8_t TVDBTemporaryRecordManager::Step(uint8_t Mode, TVDBRecordID& RecordID, bool& AtBOF,
                                         bool& AtEOF, void* Buffer) {
    if (RecordCount == 0) return GetResultEOF;
    int64_t Target = -1;
    uint8_t Result = GetResultError;
    if (AtBOF) {
        if (Mode == GetModeNext) {
            Target = 0;
        } else if (Mode == GetModePrior) {
            Result = GetResultBOF;
        }
    } else if (AtEOF) {
        if (Mode == GetModePrior) {
            Target = RecordCount - 1;
        } else if (Mode == GetModeNext) {
            Result = GetResultEOF;
        }
    } else {
        const int64_t Current = TemporaryRecordNo(RecordID);
        if (Mode == GetModeNext) {
            if (Current >= RecordCount - 1) {
                Result = GetResultEOF;
            } else {
                Target = Current + 1;
            }
        } else if (Mode == GetModePrior) {
            if (Current < 1) {
                Result = GetResultBOF;
            } else {
                Target = std::min(Current, RecordCount) - 1;
            }
        } else if (Mode == GetModeCurrent && Current < RecordCount) {
            Target = Current;
        }
    }
    if (Target < 0) return Result;
    // The position moves only once the record is read: a failed read
    // leaves it where it was. A record in memory, as a result's usually
    // is, is copied here without ReadRecord's other cases.
    if (InMemory(Target) && Target < MemoryRecords && Buffer != nullptr) {
        std::memcpy(Buffer, Memory + Target * RecordSize, static_cast<size_t>(RecordSize));
    } else {
        ReadRecord(Target, Buffer);
    }
    if (AtBOF) {
        AtBOF = false;
    } else if (AtEOF) {
        AtEOF = false;
    }
    RecordID = TemporaryRecordID(Target);
    return GetResultOK;
}

int32_t TVDBTemporaryRecordManager::CompareRecordIDs(const TVDBRecordID& RecordID1,
                                                     const TVDBRecordID& RecordID2) {
    const int64_t A = TemporaryRecordNo(RecordID1);
    const int64_t B = TemporaryRecordNo(RecordID2);
    return A < B ? -1 : A > B ? 1 : 0;
}

int64_t TVDBTemporaryRecordManager::GetApproximateRecNo(int32_t, const TVDBRecordID& RecordID) {
    const int64_t Number = TemporaryRecordNo(RecordID);
    return Number < RecordCount ? Number + 1 : -1;
}
