// Tables of the "MEMORY" database: slot records, BLOB values in memory
// blocks, index pages in the table's own store.
#include "db/storage/databases/memory_table_data.h"

#include <cstring>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/temporary_stream.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/databases/memory_record_manager.h"
#include "db/storage/pages/memory_page_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/session.h"

namespace {

// Keeps a table in memory: records lie in a slot array, and a BLOB field holds a pointer to a
// block with a header (block count, then uncompressed size at byte 4) followed by the data. The
// data size is not in the header; it comes from the size of the allocation. Blocks lists the
// blocks the table owns, StoredBlocks those held by stored records. Saving a BLOB puts a new block
// into a record buffer, and writing the record marks it as stored. Unmarked blocks are freed when
// they are replaced, cancelled or dropped by an update.
int64_t BlockDataSize(const unsigned char* Block) {
    return MemoryManager.GetMemSize(Block) - MemoryBlobHeaderSize;
}

}  // namespace

TVDBMemoryTableData::TVDBMemoryTableData(TVDBDatabaseData* DatabaseData,
                                         const std::string& TableName,
                                         TVDBBaseIndexManager::TIndexFactory IndexFactory,
                                         int32_t GrowBy)
    : TVDBProcessTableData(DatabaseData, TableName, std::move(IndexFactory)), GrowBy(GrowBy) {
    // OpenBlob hands this flag to the temporary stream it creates for each BLOB.
    DisableTempFiles = true;
    Kind = TVDBTableKind::Memory;
    SetPageManager(std::make_unique<TVDBMemoryPageManager>());
}

TVDBMemoryTableData::~TVDBMemoryTableData() {
    try {
        EmptyTable(nullptr);
        CommitFor(nullptr);
    } catch (...) {
        // The table goes whatever it still held.
    }
    // What is left here are blocks that no stored record held, such as those of an unfinished
    // edit. Block is a copy of the set's element, so clearing it does not disturb the iteration,
    // and the try inside the loop lets the other blocks go when one free throws.
    for (unsigned char* Block : Blocks) {
        try {
            MemoryManager.FreeAndNillMem(Block);
        } catch (...) {
            // A damaged guard is not worth a throwing destructor.
        }
    }
}

// The cast is unchecked: it relies on CreateRecordManager having made the manager, and callers
// must first know that RecordManager is not null.
TVDBMemoryRecordManager& TVDBMemoryTableData::Records() const {
    return static_cast<TVDBMemoryRecordManager&>(*RecordManager);
}

void TVDBMemoryTableData::CreateRecordManager() {
    RecordManager = std::make_unique<TVDBMemoryRecordManager>(GetRecordDataSize(), GrowBy);
}

void TVDBMemoryTableData::SetConstraintDefs(TVDBConstraintDefs& Defs) {
    // All kinds are checked before the base class takes the definitions, so a refused kind leaves
    // the constraints as they were.
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        const uint8_t Kind = Defs.GetConstraintDef(I).ConstraintKind;
        if (Kind != 0 && Kind != 2 && Kind != 3 && Kind != 4) {
            throw EVDBException(VDBError::MemoryConstraintKind, VDBMsg::NotImplementedYet);
        }
    }
    TVDBProcessTableData::SetConstraintDefs(Defs);
}

void TVDBMemoryTableData::CreateTable(TVDBCursor* Cursor) {
    if (Cursor->TableFieldDefs.GetCount() == 0) {
        throw EVDBException(VDBError::MemoryCreateNoFields,
                            "Error creating table - no fields were specified");
    }
    TableName = Cursor->TableName;
    // The field definitions must be in place before CreateRecordManager, which fixes the slot size
    // from the record data size for the life of that manager.
    SetFieldDefs(Cursor->TableFieldDefs);
    SetIndexDefs(Cursor->IndexDefs);
    SetConstraintDefs(Cursor->ConstraintDefs);
    CreateRecordManager();
    PrepareCursor(Cursor);
    IndexManager->CreateAllIndexes(Cursor);
    CommitFor(Cursor);
}

// Cursor may be null, as in the destructor. The BLOB walk has to come before DeleteAllRecords,
// because the block pointers are read from the record images.
void TVDBMemoryTableData::EmptyTable(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (FieldManager->FieldDefs.GetCount() > 0) TVDBTableData::EmptyTable(Cursor);
    if (!RecordManager) return;
    if (FieldManager->CheckBlobFields()) {
        // No stored record survives this call, so all marks are dropped at once; ReleaseBlock
        // would keep a block that is still marked.
        MarkStored(nullptr, false);
        std::vector<unsigned char> Buffer(static_cast<size_t>(RecordManager->RecordBufferSize));
        TVDBRecordNavigation Nav;
        Nav.AtBOF = true;
        Nav.GetMode = GetModeNext;
        Nav.RecordBuffer = Buffer.data();
        for (RecordManager->GetRecord(SystemSessionID, Nav); Nav.Result == GetResultOK;
             RecordManager->GetRecord(SystemSessionID, Nav)) {
            FreeRecordBlobs(Buffer.data());
        }
    }
    RecordManager->DeleteAllRecords(SystemSessionID);
    if (PageManager != nullptr) PageManager->Commit(SystemSessionID);
}

// Counts slots, not records: with slots 0 to 9 in use and slot 3 deleted it returns 10, while
// RecordCount is 9. A bitmap sized by RecordCount would have no bit for the last slot.
int64_t TVDBMemoryTableData::GetRecordCountUpToPage(int32_t) {
    if (!RecordManager || RecordManager->RecordCount == 0) return 0;
    // Bits are numbered by slot, and slots run to the last live one.
    return int64_t{Records().GetLastSlot()} + 1;
}

// This number is the 0-based slot, matching the bitmap's bits, and not the record number users
// see. With slots 3 and 4 deleted, slot 5 gives 5 here but 4 from InternalGetRecNo.
int64_t TVDBMemoryTableData::RecordIDToRecNo(const TVDBRecordID& RecordID) {
    return MemorySlotOf(RecordID);
}

void TVDBMemoryTableData::RecNoToRecordID(TVDBRecordID& RecordID, int64_t RecNo) {
    RecordID = MemoryRecordID(static_cast<int32_t>(RecNo));
}

// A null buffer clears every mark, whatever Stored says. Otherwise the marks of the blocks in the
// record's non-null BLOB fields are set or removed; pointers that are not in Blocks are skipped,
// so StoredBlocks gains only blocks the table owns.
void TVDBMemoryTableData::MarkStored(const void* RecordBuffer, bool Stored) {
    if (RecordBuffer == nullptr) {
        StoredBlocks.clear();
        return;
    }
    const TVDBFieldDefs& Defs = FieldManager->FieldDefs;
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        if (!Defs.GetFieldDef(I).IsBlob() || IsFieldNull(RecordBuffer, I)) continue;
        auto* Block = reinterpret_cast<unsigned char*>(LoadUInt64(
            static_cast<const unsigned char*>(RecordBuffer) + Defs.GetFieldDef(I).BufferOffset));
        if (Blocks.count(Block) == 0) continue;
        if (Stored) {
            StoredBlocks.insert(Block);
        } else {
            StoredBlocks.erase(Block);
        }
    }
}

// Frees a block only if no stored record holds it and the table still owns it. The tests run in
// that order, so a marked block is not erased from Blocks, and a second release of the same
// pointer finds nothing to erase and returns.
void TVDBMemoryTableData::ReleaseBlock(unsigned char* Block) {
    if (Block == nullptr || StoredBlocks.count(Block) != 0 || Blocks.erase(Block) == 0) return;
    MemoryManager.FreeAndNillMem(Block);
}

// NilCode lets each caller report its own error code for a missing or unknown block. The
// const_cast only serves BlobReference; the record is just read.
unsigned char* TVDBMemoryTableData::BlockOf(const void* RecordBuffer, int32_t FieldNo,
                                            int32_t NilCode) const {
    const unsigned char* Reference = BlobReference(const_cast<void*>(RecordBuffer), FieldNo);
    auto* Block = reinterpret_cast<unsigned char*>(LoadUInt64(Reference));
    // A pointer this table did not hand out is never followed.
    if (Block == nullptr || Blocks.count(Block) == 0) {
        throw EVDBException(NilCode, VDBMsg::NilPointer);
    }
    return Block;
}

// The pointer and the null flag change together, so a field set to a null block also reads as
// null.
void TVDBMemoryTableData::PutBlock(void* RecordBuffer, int32_t FieldNo, unsigned char* Block) {
    StoreUInt64(BlobReference(RecordBuffer, FieldNo), reinterpret_cast<uint64_t>(Block));
    SetFieldNull(RecordBuffer, FieldNo, Block == nullptr);
}

// The old pointer is read before PutBlock overwrites it. Say the stored record holds A: saving B
// keeps A, since it is marked; saving C then frees B at once, since it never was; UpdateRecord
// later frees A. A null Block empties the field.
void TVDBMemoryTableData::ReplaceBlock(void* RecordBuffer, int32_t FieldNo, unsigned char* Block) {
    unsigned char* Old = nullptr;
    if (!IsFieldNull(RecordBuffer, FieldNo)) {
        Old = reinterpret_cast<unsigned char*>(LoadUInt64(BlobReference(RecordBuffer, FieldNo)));
    }
    PutBlock(RecordBuffer, FieldNo, Block);
    // The stored record may still point at the old block: it goes only
    // when that record is written without it.
    ReleaseBlock(Old);
}

void TVDBMemoryTableData::FreeBlob(void* RecordBuffer, int32_t FieldNo) {
    TTableLock Guard(*this);
    if (!FieldManager->CheckBlobFields() || IsFieldNull(RecordBuffer, FieldNo)) return;
    unsigned char* Block = BlockOf(RecordBuffer, FieldNo, VDBError::MemoryFreeBlobNilBlock);
    // Removing the mark first makes ReleaseBlock free even a block that a stored record holds, so
    // this is only for records that are themselves going away or giving up the value.
    StoredBlocks.erase(Block);
    ReleaseBlock(Block);
    SetFieldNull(RecordBuffer, FieldNo, true);
}

void TVDBMemoryTableData::SaveBlobStream(TVDBCursor* Cursor, int32_t FieldNo,
                                         TVDBTableBlobStream& Stream) {
    TTableLock Guard(*this);
    BlobField(FieldNo);
    if (!Stream.Modified) return;
    // An empty stream is kept as a null field, not as a block without data.
    if (Stream.GetSize() == 0) return ReplaceBlock(Cursor->RecordBuffer, FieldNo, nullptr);
    TVDBStream& Work = Stream.GetWorkStream();
    const int64_t Size = Work.GetSize();
    // Owned frees the block if the read below comes up short; until then the record buffer is
    // untouched and keeps its old value.
    TMemoryBlock Owned(MemoryManager.GetMem(MemoryBlobHeaderSize + Size));
    auto* Block = static_cast<unsigned char*>(Owned.get());
    const TVDBBlobDescriptor Descriptor = Stream.GetDescriptor();
    StoreInt32(Block, Descriptor.BlockCount);
    StoreInt64(Block + 4, Descriptor.UncompressedSize);
    Work.SetPosition(0);
    const int64_t Read = Work.Read(Block + MemoryBlobHeaderSize, Size);
    if (Read != Size) {
        throw EVDBException::CreateFmt(VDBError::MemorySaveBlobRead, VDBMsg::CannotReadFromStream,
                                       0, Size, Size, Read);
    }
    // The table's block list frees it from here on.
    Blocks.insert(Block);
    // Released only after the insert, so that a failing insert still leaves Owned to free the
    // block.
    Owned.release();
    ReplaceBlock(Cursor->RecordBuffer, FieldNo, Block);
}

std::unique_ptr<TVDBTableBlobStream> TVDBMemoryTableData::OpenBlob(TVDBCursor* Cursor, bool,
                                                                   uint8_t Mode, int32_t FieldNo) {
    TTableLock Guard(*this);
    TVDBCompressedBLOBDescriptor Descriptor =
        NewFieldBlobDescriptor(BlobField(FieldNo), VDBError::MemoryOpenBlobBlockSizeZero);
    auto Work = std::make_unique<TVDBTemporaryStream>(DisableTempFiles);
    // A new value starts from an empty stream; otherwise the block's data is copied into it. Edits
    // therefore work on the copy and reach the record only through SaveBlobStream.
    const bool IsNew =
        Mode == 0 || Cursor->RecordBuffer == nullptr || IsFieldNull(Cursor->RecordBuffer, FieldNo);
    if (!IsNew) {
        const unsigned char* Block =
            BlockOf(Cursor->RecordBuffer, FieldNo, VDBError::MemoryOpenBlobNilBlock);
        SaveDataToStream(Block + MemoryBlobHeaderSize, static_cast<int32_t>(BlockDataSize(Block)),
                         *Work, VDBError::MemorySaveBlobRead);
        // The copy leaves the stream at its end, so it is rewound for the reader.
        Work->SetPosition(0);
        Descriptor.BlockCount = LoadInt32(Block);
        Descriptor.UncompressedSize = LoadInt64(Block + 4);
    }
    return std::make_unique<TVDBTableBlobStream>(std::move(Work), IsNew, Descriptor, FieldNo, Mode,
                                                 Cursor);
}

void TVDBMemoryTableData::GetBlobData(int32_t, int32_t FieldNo, void*& Data,
                                      TVDBBlobDescriptor& Descriptor, const void* RecordBuffer) {
    TTableLock Guard(*this);
    // Both results are cleared first, so a null field returns no data and an empty descriptor.
    Data = nullptr;
    Descriptor = {};
    BlobField(FieldNo);
    if (IsFieldNull(RecordBuffer, FieldNo)) return;
    const unsigned char* Block =
        BlockOf(RecordBuffer, FieldNo, VDBError::MemoryGetBlobDataNilBlock);
    const int64_t Size = BlockDataSize(Block);
    // The copy is not entered in Blocks and the table keeps no pointer to it, so freeing it is up
    // to the receiver.
    void* Copy = MemoryManager.GetMem(Size);
    std::memcpy(Copy, Block + MemoryBlobHeaderSize, static_cast<size_t>(Size));
    Data = Copy;
    Descriptor = {.BlockCount = LoadInt32(Block),
                  .UncompressedSize = LoadInt64(Block + 4),
                  .StoredSize = Size};
}

void TVDBMemoryTableData::SetBlobData(int32_t, int32_t FieldNo, const void* Data,
                                      const TVDBBlobDescriptor& Descriptor, void* RecordBuffer) {
    TTableLock Guard(*this);
    BlobField(FieldNo);
    // Tested before Data, so a null Data with size 0 is valid and sets the field to null.
    if (Descriptor.StoredSize == 0) return ReplaceBlock(RecordBuffer, FieldNo, nullptr);
    // Size and pointer are checked before anything is allocated, so a refused value leaves the
    // record buffer as it was.
    if (Descriptor.StoredSize < 0 || Descriptor.StoredSize > INT32_MAX - 64 || Data == nullptr) {
        throw EVDBException(VDBError::MemoryGetBlobDataNilBlock, VDBMsg::NilPointer);
    }
    auto* Block = static_cast<unsigned char*>(
        MemoryManager.GetMem(MemoryBlobHeaderSize + Descriptor.StoredSize));
    StoreInt32(Block, Descriptor.BlockCount);
    StoreInt64(Block + 4, Descriptor.UncompressedSize);
    std::memcpy(Block + MemoryBlobHeaderSize, Data, static_cast<size_t>(Descriptor.StoredSize));
    Blocks.insert(Block);
    ReplaceBlock(RecordBuffer, FieldNo, Block);
}

// Drops the blocks an abandoned edit created. Blocks the stored record also holds are marked, so
// ReleaseBlock leaves them alone.
void TVDBMemoryTableData::CancelRecordBlobs(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    const TVDBFieldDefs& Defs = FieldManager->FieldDefs;
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        if (!Defs.GetFieldDef(I).IsBlob() || IsFieldNull(Cursor->RecordBuffer, I)) continue;
        ReleaseBlock(
            reinterpret_cast<unsigned char*>(LoadUInt64(BlobReference(Cursor->RecordBuffer, I))));
    }
}

// Once marked, the blocks survive a later ReplaceBlock or CancelRecordBlobs on a buffer that still
// points to them.
void TVDBMemoryTableData::RecordStored(TVDBCursor* Cursor) {
    MarkStored(Cursor->RecordBuffer, true);
}

bool TVDBMemoryTableData::InsertRecord(TVDBCursor* Cursor) {
    return InsertCursorRecord(Cursor, VDBError::MemoryInsertNoManager,
                              VDBError::MemoryInsertNoBuffer);
}

bool TVDBMemoryTableData::UpdateRecord(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!RecordManager) throw EVDBException(VDBError::MemoryUpdateNoManager, VDBMsg::NilPointer);
    if (Cursor->RecordBuffer == nullptr) {
        throw EVDBException(VDBError::MemoryUpdateNoBuffer, VDBMsg::NilPointer);
    }
    const unsigned char* Stored = Records().SlotImage(MemorySlotOf(Cursor->RecordID));
    if (Stored == nullptr) return false;
    // Stored points into the slot that is about to be overwritten, so the old image is copied
    // while its block pointers can still be read.
    const std::vector<unsigned char> Old(Stored, Stored + Records().GetRecordSize());
    IndexManager->UpdateKeys(Cursor, true);
    if (!RecordManager->UpdateRecord(SessionIDOf(Cursor), Cursor->RecordBuffer, Cursor->RecordID)) {
        return false;
    }
    IndexManager->UpdateKeys(Cursor, false);
    // Blocks of the old image that the new one no longer holds go now.
    MarkStored(Old.data(), false);
    // The order matters for a block in both images. If the old record held A and B and the new one
    // holds A and C, A is unmarked and marked again, so the loop below frees only B. Marking first
    // would leave A unmarked and free it under the new record.
    MarkStored(Cursor->RecordBuffer, true);
    const TVDBFieldDefs& Defs = FieldManager->FieldDefs;
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        if (!Defs.GetFieldDef(I).IsBlob() || IsFieldNull(Old.data(), I)) continue;
        ReleaseBlock(reinterpret_cast<unsigned char*>(
            LoadUInt64(Old.data() + Defs.GetFieldDef(I).BufferOffset)));
    }
    MarkInBitmap(Cursor);
    CommitFor(Cursor);
    return true;
}

bool TVDBMemoryTableData::DeleteRecord(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!RecordManager) throw EVDBException(VDBError::MemoryDeleteNoManager, VDBMsg::NilPointer);
    const int32_t SessionID = SessionIDOf(Cursor);
    const unsigned char* Stored = Records().SlotImage(MemorySlotOf(Cursor->RecordID));
    if (Stored == nullptr) return false;
    // The copy keeps the block pointers for FreeRecordBlobs, which runs after the slot has been
    // deleted.
    std::vector<unsigned char> Image(Stored, Stored + Records().GetRecordSize());
    // The record the cursor stands on afterwards: the next one, else the
    // prior one, in the cursor's own order.
    const TVDBCursorPosition Position = Cursor->SavePosition();
    std::vector<unsigned char> Kept(Cursor->RecordBuffer,
                                    Cursor->RecordBuffer + Cursor->RecordBufferSize);
    // The neighbour is looked up while the record still exists, since the cursor steps from it.
    // With slots 0 to 2 in physical order, deleting 2 finds no next record and settles on 1.
    bool HasNeighbour = GetRecord(Cursor, GetModeNext) == GetResultOK;
    if (!HasNeighbour) {
        Cursor->RestorePosition(Position);
        HasNeighbour = GetRecord(Cursor, GetModePrior) == GetResultOK;
    }
    const TVDBRecordID Neighbour = Cursor->RecordID;
    // The search moved the cursor and may have overwritten its buffer. Both are put back because
    // DeleteKeys and the delete itself take the record from this cursor.
    Cursor->RestorePosition(Position);
    std::memcpy(Cursor->RecordBuffer, Kept.data(), Kept.size());

    // Must be read before the delete, which raises ChangeCounter and would make a current bitmap
    // look out of date.
    const bool BitmapCurrent =
        Cursor->RecordBitmap && Cursor->RecordBitmap->Built && !Cursor->RecordBitmap->IsStale();
    IndexManager->DeleteKeys(Cursor);
    if (!RecordManager->DeleteRecord(SessionID, Cursor->RecordID)) return false;
    MarkStored(Image.data(), false);
    FreeRecordBlobs(Image.data());
    if (Cursor->RecordBitmap) {
        Cursor->RecordBitmap->ClearRecord(Cursor->RecordID);
        // Clearing one bit keeps a current bitmap correct, so its stamp follows the counter. A
        // bitmap that was already stale keeps its old stamp.
        if (BitmapCurrent && Cursor->IndexFieldCount == 0) {
            Cursor->RecordBitmap->ChangeStamp = RecordManager->ChangeCounter;
        }
    }
    // With no record on either side the cursor goes to the start, and Neighbour is not used.
    if (!HasNeighbour) {
        Cursor->AtBOF = true;
        Cursor->AtEOF = false;
    } else {
        Cursor->AtBOF = false;
        Cursor->AtEOF = false;
        Cursor->RecordID = Neighbour;
    }
    CommitFor(Cursor);
    return true;
}

void TVDBMemoryTableData::InternalSetRecNo(TVDBCursor* Cursor, int64_t RecNo) {
    TTableLock Guard(*this);
    if (!RecordManager) throw EVDBException(VDBError::MemorySetRecNoNoManager, VDBMsg::NilPointer);
    // RecNo is 1-based and RecNoToSlot counts from 0: with slot 3 deleted, record 5 is position 4,
    // which is slot 5. One past the last record gives the slot after it; numbers further out leave
    // the cursor where it was.
    const int32_t Slot = Records().RecNoToSlot(RecNo - 1);
    if (Slot != -1) Cursor->RecordID = MemoryRecordID(Slot);
}

int64_t TVDBMemoryTableData::InternalGetRecNo(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!RecordManager) throw EVDBException(VDBError::MemoryGetRecNoNoManager, VDBMsg::NilPointer);
    // The reverse of InternalSetRecNo: with slot 3 deleted, slot 5 is record 5.
    return Records().SlotToRecNo(MemorySlotOf(Cursor->RecordID));
}

int64_t TVDBMemoryTableData::InternalGetRecordCount(TVDBCursor*) {
    TTableLock Guard(*this);
    if (!RecordManager) {
        throw EVDBException(VDBError::MemoryRecordCountNoManager, VDBMsg::NilPointer);
    }
    // The count is kept up to date by inserts and deletes, so no slots are walked here.
    return RecordManager->RecordCount;
}

int64_t TVDBMemoryTableData::GetLastAutoincValue(int32_t FieldNo, TVDBBaseSession* Session) {
    return FieldManager->GetLastAutoincValue(Session, FieldNo);
}
