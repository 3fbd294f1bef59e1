// The record-buffer side of a disk table's BLOB store: the cache entries
// behind BLOB fields, storing a record's modified values around its write,
// and the table's BLOB slots.
#include <cstring>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/table/blob_work_stream.h"
#include "db/storage/table/field_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/table_errors.h"
#include "platform/scope/scope_exit.h"

const TVDBFieldDef& TVDBDiskBlobManager::BlobField(int32_t FieldNo) const {
    const TVDBFieldDefs& Defs = FieldManager->FieldDefs;
    if (FieldNo < 0 || FieldNo >= Defs.GetCount() || !Defs.GetFieldDef(FieldNo).IsBlob()) {
        throw EVDBException::CreateFmt(VDBError::GetFieldDataInvalidField,
                                       VDBMsg::InvalidFieldNumber, FieldNo, Defs.GetCount());
    }
    return Defs.GetFieldDef(FieldNo);
}

uint8_t* TVDBDiskBlobManager::FieldAt(const void* RecordBuffer, int32_t FieldNo) const {
    if (RecordBuffer == nullptr) throw EVDBException(VDBError::BlobCacheEntryNil, "Pointer is nil");
    return const_cast<uint8_t*>(static_cast<const uint8_t*>(RecordBuffer)) +
           BlobField(FieldNo).BufferOffset;
}

void TVDBDiskBlobManager::GetFieldBlob(const void* RecordBuffer, int32_t FieldNo,
                                       TVDBBlobCacheEntry*& Entry, TVDBBlobAddress& Address) const {
    const uint8_t* At = FieldAt(RecordBuffer, FieldNo);
    Address = LoadBlobAddress(At);
    Entry = Cache.Find(LoadUInt32(At + BlobAddressSize));
}

void TVDBDiskBlobManager::SetFieldBlobAddress(void* RecordBuffer, int32_t FieldNo,
                                              const TVDBBlobAddress& Address) {
    StoreBlobAddress(Address, FieldAt(RecordBuffer, FieldNo));
}

TVDBBlobCacheEntry* TVDBDiskBlobManager::NewCacheEntry(void* RecordBuffer, int32_t FieldNo) {
    uint8_t* At = FieldAt(RecordBuffer, FieldNo);
    TVDBBlobCacheEntry* Entry = nullptr;
    StoreUInt32(At + BlobAddressSize, Cache.NewEntry(Entry));
    return Entry;
}

void TVDBDiskBlobManager::FreeCacheEntry(void* RecordBuffer, int32_t FieldNo, bool Force) {
    FreeCacheEntryAt(FieldAt(RecordBuffer, FieldNo), Force);
}

void TVDBDiskBlobManager::FreeCacheEntryAt(uint8_t* At, bool Force) {
    if (!Cache.FreeUnlessModified(LoadUInt32(At + BlobAddressSize), !Force)) return;
    StoreUInt32(At + BlobAddressSize, NoBlobHandle);
}

void TVDBDiskBlobManager::FreeRecordBlobs(void* RecordBuffer, bool Force) {
    // Every record read asks, also of a table without BLOB fields: the
    // BLOB fields' offsets are listed with the layout, no definition is
    // walked.
    if (RecordBuffer == nullptr) return;
    std::vector<int32_t> Scratch;
    const std::vector<int32_t>& Offsets = FieldManager->BlobBufferOffsets(Scratch);
    auto* Bytes = static_cast<uint8_t*>(RecordBuffer);
    for (const int32_t Offset : Offsets) {
        // Every record read and every buffer given back comes here: a field
        // that holds no handle (a value never opened) has nothing to free.
        if (LoadUInt32(Bytes + Offset + BlobAddressSize) == NoBlobHandle) continue;
        FreeCacheEntryAt(Bytes + Offset, Force);
    }
}

TVDBBlobCacheEntry* TVDBDiskBlobManager::LoadFieldEntry(int32_t SessionID, void* RecordBuffer,
                                                        int32_t FieldNo) {
    uint8_t* At = FieldAt(RecordBuffer, FieldNo);
    TVDBBlobCacheEntry* Entry = Cache.Find(LoadUInt32(At + BlobAddressSize));
    const TVDBBlobAddress Address = LoadBlobAddress(At);
    if (Entry != nullptr || !Address.IsStored()) return Entry;
    StoreUInt32(At + BlobAddressSize, Cache.NewEntry(Entry));
    TScopeFail Forget([&] { FreeCacheEntry(RecordBuffer, FieldNo, true); });
    ReadBlob(SessionID, *Entry, Address);
    return Entry;
}

void TVDBDiskBlobManager::LoadFieldBlob(int32_t SessionID, void* RecordBuffer, int32_t FieldNo) {
    LoadFieldEntry(SessionID, RecordBuffer, FieldNo);
}

void TVDBDiskBlobManager::StoreFieldBlob(int32_t SessionID, void* RecordBuffer, int32_t FieldNo) {
    TVDBBlobCacheEntry* Entry = nullptr;
    TVDBBlobAddress Address;
    GetFieldBlob(RecordBuffer, FieldNo, Entry, Address);
    if (Entry == nullptr || !Entry->Modified) return;
    // The new value is written before the old one goes: a failed write
    // leaves the field as it was.
    const TVDBBlobAddress New =
        Entry->StoredSize > 0 ? WriteBlob(SessionID, *Entry) : TVDBBlobAddress{-1, -1};
    TVDBBlobAddress Old = Address;
    DeleteBlob(SessionID, Old);
    SetFieldBlobAddress(RecordBuffer, FieldNo, New);
    Entry->Modified = false;
    FreeCacheEntry(RecordBuffer, FieldNo, false);
}

void TVDBDiskBlobManager::StoreRecordBlobs(int32_t SessionID, void* RecordBuffer) {
    TVDBRecordBlobsStore Store(*this, SessionID, RecordBuffer, false);
    Store.Commit();
}

void TVDBDiskBlobManager::DeleteFieldBlob(int32_t SessionID, void* RecordBuffer, int32_t FieldNo) {
    if (IsFieldNull(RecordBuffer, FieldNo)) return;
    TVDBBlobCacheEntry* Entry = nullptr;
    TVDBBlobAddress Address;
    GetFieldBlob(RecordBuffer, FieldNo, Entry, Address);
    DeleteBlob(SessionID, Address);
    SetFieldBlobAddress(RecordBuffer, FieldNo, Address);
    if (Entry != nullptr) Entry->Modified = false;
}

void TVDBDiskBlobManager::DeleteRecordBlobs(int32_t SessionID, void* RecordBuffer) {
    const TVDBFieldDefs& Defs = FieldManager->FieldDefs;
    for (int32_t I = 0; I < Defs.GetCount(); ++I) {
        if (Defs.GetFieldDef(I).IsBlob()) DeleteFieldBlob(SessionID, RecordBuffer, I);
    }
}

void TVDBDiskBlobManager::DeleteAllBlobs(int32_t SessionID) {
    if (!FieldManager->CheckBlobFields()) return;
    const int64_t Size =
        std::max<int64_t>(RecordManager->RecordBufferSize,
                          FieldManager->FieldDefs.GetRecordBufferSize() + RecordBufferExtraSize);
    TMemoryBlock Buffer(MemoryManager.AllocMem(Size));
    TVDBRecordNavigation Navigation;
    Navigation.GetMode = GetModeNext;
    Navigation.AtBOF = true;
    Navigation.RecordBuffer = static_cast<unsigned char*>(Buffer.get());
    for (;;) {
        RecordManager->GetRecord(SessionID, Navigation);
        if (Navigation.Result != GetResultOK) break;
        DeleteRecordBlobs(SessionID, Buffer.get());
    }
    if (PageIndex.GetRootPageNo() != -1) PageIndex.Empty(SessionID);
    FreeMemoryBlock(Buffer);
}

void TVDBDiskBlobManager::DeleteAllBlobsAndIndex(int32_t SessionID) {
    DeleteAllBlobs(SessionID);
    PageIndex.Drop(SessionID);
}

// --- The table's BLOB slots -------------------------------------------------

TVDBBlobCacheEntry& TVDBDiskBlobManager::LoadedEntry(int32_t SessionID, void* RecordBuffer,
                                                     int32_t FieldNo, int32_t ErrorCode) {
    TVDBBlobCacheEntry* Entry = LoadFieldEntry(SessionID, RecordBuffer, FieldNo);
    if (Entry == nullptr) throw EVDBException(ErrorCode, "Cannot read BLOB field value");
    return *Entry;
}

void TVDBDiskBlobManager::SaveFieldStream(void* RecordBuffer, int32_t FieldNo,
                                          TVDBTableBlobStream& BlobStream) {
    if (!BlobStream.Modified) return;
    TVDBStream& Work = BlobStream.GetWorkStream();
    const int64_t Size = Work.GetSize();
    if (Size < 0 || Size > INT32_MAX - 64) {
        throw EVDBException(VDBError::BlobInvalidSize, "Invalid blob field size");
    }
    // The bytes are taken before anything changes, so a failure leaves the
    // field's old entry in place. A work stream in memory hands its block
    // over and reads on from it; one in a file is copied.
    TVDBSharedBlobBytes Bytes;
    TVDBBlobWorkStream* Shareable = BlobStream.GetSharedWorkStream();
    if (Shareable == nullptr || !Shareable->Share(Bytes)) {
        TMemoryBlock Copy(Size > 0 ? MemoryManager.GetMem(Size) : nullptr);
        if (Size > 0) {
            Work.SetPosition(0);
            LoadDataFromStream(Copy.get(), static_cast<int32_t>(Size), Work,
                               VDBError::BlobStreamNotRead);
        }
        Bytes = ShareMemoryBlock(Copy);
    }
    const TVDBBlobDescriptor Descriptor = BlobStream.GetDescriptor();
    PutModifiedEntry(RecordBuffer, FieldNo, Descriptor, std::move(Bytes), Size);
    SetFieldNull(RecordBuffer, FieldNo, !(BlobStream.GetSize() > 0));
}

void TVDBDiskBlobManager::PutModifiedEntry(void* RecordBuffer, int32_t FieldNo,
                                           const TVDBBlobDescriptor& Descriptor,
                                           TVDBSharedBlobBytes Bytes, int64_t Size,
                                           int32_t Capacity) {
    PutModifiedEntryAt(FieldAt(RecordBuffer, FieldNo), Descriptor, std::move(Bytes), Size,
                       Capacity);
}

void TVDBDiskBlobManager::PutModifiedEntryAt(uint8_t* At, const TVDBBlobDescriptor& Descriptor,
                                             TVDBSharedBlobBytes Bytes, int64_t Size,
                                             int32_t Capacity) {
    FreeCacheEntryAt(At, true);
    TVDBBlobCacheEntry* Entry = nullptr;
    StoreUInt32(At + BlobAddressSize, Cache.NewEntry(Entry));
    Entry->BlockCount = Descriptor.BlockCount;
    Entry->UncompressedSize = Descriptor.UncompressedSize;
    Entry->Modified = true;
    TVDBBlobCache::ShareData(*Entry, std::move(Bytes), Size);
    Entry->Capacity = Capacity;
}

bool TVDBDiskBlobManager::WriteFieldWhole(void* RecordBuffer, int32_t FieldNo, const void* Data,
                                          int64_t Size) {
    // The field's checks first, in OpenFieldBlob's order and with its codes.
    const TVDBFieldDef& Field = BlobField(FieldNo);
    if (Field.BlobBlockSize == 0) NewFieldBlobDescriptor(Field, VDBError::BlobStreamBlockSizeZero);
    // A compressed field's stream stores the compressed blocks; a stream
    // keeps a longer value in a temporary file and copies it at the save.
    if (Field.BlobCompressionAlgorithm != 0 || RecordBuffer == nullptr || Size < 0 ||
        Size > MaxWholeWriteSize || (Size > 0 && Data == nullptr)) {
        return false;
    }
    // The copy is made before the old entry goes, so a failed allocation
    // leaves the field as it was. A value of up to a page goes into a block a
    // freed entry left, and its block serves the next value once stored:
    // without it every small value written made and freed two heap blocks.
    TVDBBlobCache::TBlock Block = Cache.TakeBlock(Size);
    if (Size > 0) std::memcpy(Block.Data(), Data, static_cast<size_t>(Size));
    // The field is checked: its place in the buffer is taken as it is.
    PutModifiedEntryAt(static_cast<uint8_t*>(RecordBuffer) + Field.BufferOffset, {0, Size, Size},
                       std::move(Block.Bytes), Size, Block.Capacity);
    SetFieldNull(RecordBuffer, FieldNo, Size == 0);
    return true;
}

void TVDBDiskBlobManager::GetFieldData(int32_t SessionID, void* RecordBuffer, const void*& Data,
                                       TVDBBlobDescriptor& Descriptor, int32_t FieldNo) {
    Data = nullptr;
    Descriptor = {};
    BlobField(FieldNo);
    if (IsFieldNull(RecordBuffer, FieldNo)) return;
    const TVDBBlobCacheEntry& Entry =
        LoadedEntry(SessionID, RecordBuffer, FieldNo, VDBError::BlobDataNotRead);
    Descriptor = {Entry.BlockCount, Entry.UncompressedSize, Entry.StoredSize};
    Data = Entry.Data;
}

void TVDBDiskBlobManager::SetFieldData(void* RecordBuffer, const void* Data,
                                       const TVDBBlobDescriptor& Descriptor, int32_t FieldNo) {
    BlobField(FieldNo);
    if (Descriptor.StoredSize > INT32_MAX - 64 || (Descriptor.StoredSize > 0 && Data == nullptr)) {
        throw EVDBException(VDBError::BlobInvalidSize, "Invalid blob field size");
    }
    TVDBBlobCacheEntry Fresh;
    TVDBBlobCache::SetData(Fresh, Data, Descriptor.StoredSize);
    PutModifiedEntry(RecordBuffer, FieldNo, Descriptor, std::move(Fresh.Bytes), Fresh.StoredSize);
    SetFieldNull(RecordBuffer, FieldNo, !(Descriptor.StoredSize > 0));
}

std::unique_ptr<TVDBTableBlobStream> TVDBDiskBlobManager::OpenFieldBlob(
    int32_t SessionID, TVDBCursor* Cursor, void* RecordBuffer, uint8_t Mode, int32_t FieldNo,
    bool DisableTempFiles) {
    TVDBCompressedBLOBDescriptor Descriptor =
        NewFieldBlobDescriptor(BlobField(FieldNo), VDBError::BlobStreamBlockSizeZero);
    const bool IsNew = Mode == 0 || RecordBuffer == nullptr || IsFieldNull(RecordBuffer, FieldNo);
    if (IsNew) {
        return std::make_unique<TVDBTableBlobStream>(DisableTempFiles, Descriptor, FieldNo, Mode,
                                                     Cursor);
    }
    const TVDBBlobCacheEntry* Entry = nullptr;
    {
        TScopeFail Forget([&] { FreeCacheEntry(RecordBuffer, FieldNo, true); });
        Entry = &LoadedEntry(SessionID, RecordBuffer, FieldNo, VDBError::BlobStreamNotRead);
        if (Entry->UncompressedSize < 0) {
            throw EVDBException(VDBError::BlobInvalidSize, "Invalid blob field size");
        }
    }
    Descriptor.BlockCount = Entry->BlockCount;
    Descriptor.UncompressedSize = Entry->UncompressedSize;
    // The stream reads the cached bytes themselves; a change through it
    // copies them first.
    return std::make_unique<TVDBTableBlobStream>(Entry->Bytes, Entry->StoredSize, DisableTempFiles,
                                                 Descriptor, FieldNo, Mode, Cursor);
}

bool TVDBDiskBlobManager::ReadFieldWhole(int32_t SessionID, void* RecordBuffer, int32_t FieldNo,
                                         TVDBBlobValueSink& Into) {
    // The field's checks first, in OpenFieldBlob's order and with its codes.
    const TVDBFieldDef& Field = BlobField(FieldNo);
    if (Field.BlobBlockSize == 0) NewFieldBlobDescriptor(Field, VDBError::BlobStreamBlockSizeZero);
    if (RecordBuffer == nullptr || IsFieldNull(RecordBuffer, FieldNo)) {
        Into.Room(0);
        return true;
    }
    // A compressed value is the compressed stream's to expand.
    if (Field.BlobCompressionAlgorithm != 0) return false;
    const uint8_t* At = static_cast<const uint8_t*>(RecordBuffer) + Field.BufferOffset;
    if (const TVDBBlobCacheEntry* Entry = Cache.Find(LoadUInt32(At + BlobAddressSize))) {
        // A value set through the cursor and not yet stored, or one a stream
        // read: the entry holds it.
        if (Entry->UncompressedSize < 0 || Entry->StoredSize < Entry->UncompressedSize) {
            return false;
        }
        uint8_t* To = Into.Room(Entry->StoredSize);
        if (Entry->StoredSize > 0) {
            std::memcpy(To, Entry->Data, static_cast<size_t>(Entry->StoredSize));
        }
        return true;
    }
    const TVDBBlobAddress Address = LoadBlobAddress(At);
    if (!Address.IsStored()) return false;
    if (Address.Slot == LargeBlobSlot) return ReadLargeBlobWhole(SessionID, Address, Into);
    // A slot-255 value may be either form: the stream's read tries both.
    if (static_cast<uint16_t>(Address.Slot) == AmbiguousBlobID) return false;
    return ReadSmallBlobWhole(SessionID, Address, Into);
}

// --- Storing around a record write -------------------------------------------

TVDBRecordBlobsStore::TVDBRecordBlobsStore(TVDBDiskBlobManager& Manager, int32_t SessionID,
                                           void* RecordBuffer, bool NewRecord)
    : Manager(Manager), SessionID(SessionID), RecordBuffer(RecordBuffer), NewRecord(NewRecord) {
    const TVDBFieldDefs& Defs = Manager.GetFieldManager()->FieldDefs;
    {
        TScopeFail Undo([this] { Rollback(); });
        for (int32_t I = 0; I < Defs.GetCount(); ++I) {
            if (!Defs.GetFieldDef(I).IsBlob()) continue;
            TVDBBlobCacheEntry* Entry = nullptr;
            TVDBBlobAddress Address;
            Manager.GetFieldBlob(RecordBuffer, I, Entry, Address);
            if (Entry != nullptr && Entry->Modified) {
                const TVDBBlobAddress New = Entry->StoredSize > 0
                                                ? Manager.WriteBlob(SessionID, *Entry)
                                                : TVDBBlobAddress{-1, -1};
                Stored.Add({I, Address, New, false});
            } else if (NewRecord && Address.IsStored() && !IsFieldNull(RecordBuffer, I)) {
                // A copied buffer: the new record gets a value of its own
                // (the copy's bytes go with it).
                TVDBBlobCacheEntry Copy;
                Manager.ReadBlob(SessionID, Copy, Address);
                const TVDBBlobAddress New = Manager.WriteBlob(SessionID, Copy);
                Stored.Add({I, Address, New, true});
            }
        }
    }
    for (const TStored& S : Stored.All())
        Manager.SetFieldBlobAddress(RecordBuffer, S.FieldNo, S.NewAddress);
}

TVDBRecordBlobsStore::~TVDBRecordBlobsStore() {
    if (!Done) LogIfRaises([this] { Rollback(); });
}

void TVDBRecordBlobsStore::Commit() {
    if (Done) return;
    Done = true;
    for (const TStored& S : Stored.All()) {
        if (!NewRecord && S.OldAddress.IsStored()) {
            // The record is written: an old value that cannot go now only
            // leaks its room; the record is whole either way.
            TVDBBlobAddress Old = S.OldAddress;
            LogIfRaises([&] { Manager.DeleteBlob(SessionID, Old); });
        }
        // The value is stored: its entry goes, modified or not.
        Manager.FreeCacheEntry(RecordBuffer, S.FieldNo, true);
    }
}

void TVDBRecordBlobsStore::Rollback() {
    if (Done) return;
    Done = true;
    for (const TStored& S : Stored.All()) {
        TVDBBlobAddress New = S.NewAddress;
        LogIfRaises([&] { Manager.DeleteBlob(SessionID, New); });
        Manager.SetFieldBlobAddress(RecordBuffer, S.FieldNo, S.OldAddress);
    }
}
