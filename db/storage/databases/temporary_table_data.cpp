// Tables of the "TEMP" database: append-only records, index pages in the
// table's own store, BLOB values appended to one stream.
#include "db/storage/databases/temporary_table_data.h"

#include <cstring>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/streams/temporary_stream.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/databases/temporary_append_in_place.h"
#include "db/storage/databases/temporary_database_data.h"
#include "db/storage/databases/temporary_page_manager.h"
#include "db/storage/databases/temporary_record_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/session.h"

namespace {

// Keeps one table's rows, index pages and BLOB bytes in separate stores that live and die with the
// object. CreateTable sets the stores up for a cursor's definitions, taking over an unused page or
// record store where it fits. A record ID is just the record's number, so positioning by number is
// arithmetic. A record holds for each stored BLOB value the offset of its descriptor in
// BlobStream, and the value's bytes follow that descriptor. The methods that read or write records
// and BLOBs take the table lock, because they share the stores and the one stream position; the
// BLOB helpers rely on their callers holding it.
constexpr int32_t BlobStreamInitialCapacity = 1048576;

}  // namespace

TVDBTemporaryTableData::TVDBTemporaryTableData(TVDBDatabaseData* DatabaseData,
                                               const std::string& TableName,
                                               TVDBBaseIndexManager::TIndexFactory IndexFactory,
                                               int32_t GrowBy, int32_t WriteBufferRecords,
                                               int64_t AvailableMemory)
    : TVDBProcessTableData(DatabaseData, TableName, std::move(IndexFactory)),
      WriteBufferRecords(WriteBufferRecords),
      GrowBy(GrowBy),
      AvailableMemory(AvailableMemory) {
    Kind = TVDBTableKind::Temporary;
}

// Gives the stores back while the members they need still exist. An exception leaving a destructor
// would end the process, so a failing step is swallowed and the steps after it are skipped.
TVDBTemporaryTableData::~TVDBTemporaryTableData() {
    try {
        if (RecordManager) EmptyTable(nullptr);
        DeleteAllIndexes(nullptr);
        CommitFor(nullptr);
    } catch (...) {
        // The store goes with the object whatever it still held.
    }
}

// The cast is unchecked: it holds because CreateRecordManager installs this type. RecordManager
// must not be null here, so GetRecord tests it first.
TVDBTemporaryRecordManager& TVDBTemporaryTableData::Records() const {
    return static_cast<TVDBTemporaryRecordManager&>(*RecordManager);
}

void TVDBTemporaryTableData::CreateRecordManager() {
    // The old store goes before the new one is built, so the two never hold memory or a spill file
    // at the same time. If the constructor throws, for instance on a record size of zero,
    // RecordManager stays null.
    RecordManager.reset();
    RecordManager = std::make_unique<TVDBTemporaryRecordManager>(
        GetRecordDataSize(), DisableTempFiles, GrowBy, WriteBufferRecords, AvailableMemory);
}

// Leaves BlobStream null for a table without BLOB fields, which is why the BLOB methods test the
// pointer before they use it. Values written earlier are lost, so this belongs only where the
// records go too.
void TVDBTemporaryTableData::CreateBlobStream() {
    BlobStream.reset();
    if (!FieldManager->CheckBlobFields()) return;
    if (DisableTempFiles) {
        BlobStream = std::make_unique<TVDBMemoryStream>(nullptr, BlobStreamInitialCapacity);
    } else {
        BlobStream = std::make_unique<TVDBTemporaryStream>(false);
    }
}

void TVDBTemporaryTableData::CreateTable(TVDBCursor* Cursor) {
    if (Cursor->TableFieldDefs.GetCount() == 0) {
        throw EVDBException(VDBError::TempCreateNoFields,
                            "Error creating table - no fields were specified");
    }
    TableName = Cursor->TableName;
    // A kept store was sized by the memory figure of its time; it serves
    // only a table made under the same one.
    const bool SameStores = DisableTempFiles == Cursor->InMemory && StoresMemory == AvailableMemory;
    // Both fields change only after SameStores has compared them with the request. From here they
    // describe the stores this table will use, kept or new.
    DisableTempFiles = Cursor->InMemory;
    StoresMemory = AvailableMemory;
    const auto* Pages = dynamic_cast<const TVDBTemporaryPageManager*>(OwnedPages.get());
    // Pages that have been used are replaced even under the same memory figure; only a page store
    // nothing has touched passes to the new table. The cast gives null where there is no page
    // store yet, which also leads to a new one.
    if (!SameStores || Pages == nullptr || !Pages->NeverUsed()) {
        SetPageManager(
            std::make_unique<TVDBTemporaryPageManager>(DisableTempFiles, AvailableMemory));
    }
    const auto* Kept = dynamic_cast<const TVDBTemporaryRecordManager*>(RecordManager.get());
    SetFieldDefs(Cursor->TableFieldDefs);
    SetIndexDefs(Cursor->IndexDefs);
    SetConstraintDefs(Cursor->ConstraintDefs);
    // The test comes after SetFieldDefs because the record size must be that of the new fields. A
    // store left over from 24-byte records serves another 24-byte table if it is empty and has no
    // file; for 32-byte records it is built anew.
    if (!SameStores || Kept == nullptr || Kept->RecordCount != 0 || Kept->HasTemporaryFile() ||
        Kept->GetRecordSize() != GetRecordDataSize()) {
        CreateRecordManager();
    }
    PrepareCursor(Cursor);
    // Has to follow SetFieldDefs, since the field definitions decide whether there is a stream at
    // all.
    CreateBlobStream();
    IndexManager->CreateAllIndexes(Cursor);
    CommitFor(Cursor);
}

// A forced delete with cursors still attached leaves the object alive for them. Otherwise the
// database may keep the object for a later table, and if it does not, the object deletes itself. A
// caller must not touch the table after this returns unless it knows which case applied.
void TVDBTemporaryTableData::DeleteTable(TVDBCursor* Cursor, bool Force) {
    TVDBTableData::DeleteTable(Cursor, Force);
    if (Force && !Cursors.empty()) return;
    auto* Database = dynamic_cast<TVDBTemporaryDatabaseData*>(DatabaseData);
    if (Database == nullptr || !Database->KeepDeleted(this)) delete this;
}

// Empties the table but leaves the record store object in place, so that the next CreateTable can
// take it over. Unlike EmptyTable it makes no new BLOB stream: whether one is needed depends on
// the next table's fields.
void TVDBTemporaryTableData::ClearForReuse() {
    TTableLock Guard(*this);
    MoveDefinitionsCount();
    FreeBlobStream();
    if (RecordManager) RecordManager->DeleteAllRecords(SystemSessionID);
    DeleteAllIndexes(nullptr);
    CommitFor(nullptr);
    TableName.clear();
}

// Only AvailableMemory changes here; StoresMemory keeps the figure the stores were made with. The
// next CreateTable sees the two differ and rebuilds the stores, or finds them equal and may keep
// them.
void TVDBTemporaryTableData::Reuse(const std::string& Name, int64_t Memory) {
    MoveDefinitionsCount();
    TableName = Name;
    AvailableMemory = Memory;
}

// Records and BLOB stream are dropped together, as an offset kept in a record means nothing in a
// new stream. Record numbers start at 0 again afterwards.
void TVDBTemporaryTableData::EmptyTable(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    FreeBlobStream();
    TVDBTableData::EmptyTable(Cursor);
    if (RecordManager) RecordManager->DeleteAllRecords(SystemSessionID);
    if (PageManager != nullptr) PageManager->Commit(SystemSessionID);
    // An emptied table takes new BLOB values like a new one.
    CreateBlobStream();
}

// The page number is ignored: the answer is the count of the whole table, or 0 before a record
// store exists.
int64_t TVDBTemporaryTableData::GetRecordCountUpToPage(int32_t) {
    return RecordManager ? RecordManager->RecordCount : 0;
}

// This number counts from 0, while InternalGetRecNo counts from 1: the fifth record gives 4 here
// and 5 there.
int64_t TVDBTemporaryTableData::RecordIDToRecNo(const TVDBRecordID& RecordID) {
    return TemporaryRecordNo(RecordID);
}

void TVDBTemporaryTableData::RecNoToRecordID(TVDBRecordID& RecordID, int64_t RecNo) {
    RecordID = TemporaryRecordID(RecNo);
}

bool TVDBTemporaryTableData::InsertRecord(TVDBCursor* Cursor) {
    return InsertCursorRecord(Cursor, VDBError::TempInsertNoManager, VDBError::TempInsertNoBuffer);
}

// NotPlain means nothing was tried and the caller has to take the general path. Refused means the
// store did not take the record; the ID is received in a local, so the cursor still stands where
// it did. Only a successful append moves the cursor to the new record and clears its end marks.
TVDBTableData::TPlainAppend TVDBTemporaryTableData::AppendPlainly(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (Cursor->RecordBuffer == nullptr || !AppendsOnlyRecords(Cursor)) {
        return TPlainAppend::NotPlain;
    }
    TVDBRecordID ID{};
    if (!RecordManager->InsertRecord(SessionIDOf(Cursor), Cursor->RecordBuffer, ID)) {
        return TPlainAppend::Refused;
    }
    Cursor->RecordID = ID;
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
    return TPlainAppend::Appended;
}

uint8_t TVDBTemporaryTableData::GetRecord(TVDBCursor* Cursor, uint8_t GetMode) {
    TTableLock Guard(*this);
    // What the general search would find through a navigation request to
    // the record store (its missing-store and missing-buffer errors
    // included, which the general path raises).
    if (!RecordManager || !IndexManager || Cursor->RecordBuffer == nullptr ||
        Cursor->IndexObjectID != -1 || Cursor->IndexFieldCount > 0 || Cursor->IsFiltered()) {
        // An index order, a filter, or a missing store or buffer needs the general path. What
        // remains is a plain walk in record number order, which the store can answer by itself.
        return GetRecordUnderLock(Cursor, GetMode);
    }
    TVDBTemporaryRecordManager& Store = Records();
    // A false result here does not mean the end of the table. Step then decides, and it also
    // serves the other modes and records that lie in the spill file.
    if (GetMode == GetModeNext && Store.StepForwardInMemory(Cursor->RecordID, Cursor->AtBOF,
                                                            Cursor->AtEOF, Cursor->RecordBuffer)) {
        return GetResultOK;
    }
    return Store.Step(GetMode, Cursor->RecordID, Cursor->AtBOF, Cursor->AtEOF,
                      Cursor->RecordBuffer);
}

TVDBTableData::TPlainAppend TVDBTemporaryTableData::AppendInPlace(TVDBCursor* Cursor,
                                                                  int32_t RecordSize,
                                                                  TVDBRecordWriter Write,
                                                                  void* Context) {
    // Turns the function pointer and its context into the callable AppendInPlaceBy takes. The
    // wrapper is noexcept, so a Write that throws ends the process; a writer must deal with its
    // own failures.
    const auto ThroughPointer = [Write, Context](unsigned char* Record) noexcept {
        Write(Context, Record);
    };
    return AppendInPlaceBy(Cursor, RecordSize, ThroughPointer);
}

void TVDBTemporaryTableData::InternalSetRecNo(TVDBCursor* Cursor, int64_t RecNo) {
    if (!RecordManager) throw EVDBException(VDBError::TempSetRecNoNoManager, VDBMsg::NilPointer);
    // Record numbers from the cursor count from 1 and IDs from 0: 5 becomes ID 4, and 1, 0 or a
    // negative number becomes ID 0. There is no upper check, so a number past the last record
    // gives an ID without a record.
    Cursor->RecordID = TemporaryRecordID(RecNo < 2 ? 0 : RecNo - 1);
}

int64_t TVDBTemporaryTableData::InternalGetRecNo(TVDBCursor* Cursor) {
    if (!RecordManager) throw EVDBException(VDBError::TempGetRecNoNoManager, VDBMsg::NilPointer);
    return TemporaryRecordNo(Cursor->RecordID) + 1;
}

int64_t TVDBTemporaryTableData::InternalGetRecordCount(TVDBCursor*) {
    if (!RecordManager) {
        throw EVDBException(VDBError::TempRecordCountNoManager, VDBMsg::NilPointer);
    }
    return RecordManager->RecordCount;
}

// Writes the descriptor at the end of the stream and returns where it starts. The stream is left
// just behind it, so the caller must write the value's bytes next, before anything moves the
// position. With 100 bytes in the stream the descriptor lands at 100, and 100 is what the record
// stores.
int64_t TVDBTemporaryTableData::AppendBlob(const TVDBBlobDescriptor& Descriptor, int32_t SeekCode,
                                           int32_t DescriptorCode) {
    const int64_t Offset = BlobStream->GetSize();
    SetStreamPosition(*BlobStream, SeekCode, Offset);
    unsigned char Header[BlobDescriptorSize];
    StoreBlobDescriptor(Descriptor, Header);
    SaveDataToStream(Header, BlobDescriptorSize, *BlobStream, DescriptorCode);
    return Offset;
}

// A changed value is always appended; the bytes of the old one stay in the stream, unreferenced,
// until the stream is dropped. An empty value only sets the field to NULL and leaves the old
// offset in the record.
void TVDBTemporaryTableData::SaveBlobStream(TVDBCursor* Cursor, int32_t FieldNo,
                                            TVDBTableBlobStream& Stream) {
    TTableLock Guard(*this);
    if (!BlobStream) throw EVDBException(VDBError::TempSaveBlobNoStream, VDBMsg::NilPointer);
    if (!Stream.Modified) return;
    unsigned char* Reference = BlobReference(Cursor->RecordBuffer, FieldNo);
    const bool HasValue = Stream.GetSize() > 0;
    if (HasValue) {
        const int64_t Offset = AppendBlob(Stream.GetDescriptor(), VDBError::TempSaveBlobSeekEnd,
                                          VDBError::TempSaveBlobWriteDescriptor);
        Stream.GetWorkStream().SaveToStream(*BlobStream);
        // The offset goes into the record only once descriptor and bytes are written, so an
        // exception on the way leaves the record pointing at its earlier value.
        StoreInt64(Reference, Offset);
    }
    SetFieldNull(Cursor->RecordBuffer, FieldNo, !HasValue);
}

// On return the stream stands at the first byte of the value, and both callers read on from there.
// BlobStream must exist, and the callers save and restore the position around the call.
TVDBBlobDescriptor TVDBTemporaryTableData::ReadBlobDescriptor(const void* RecordBuffer,
                                                              int32_t FieldNo, int32_t SeekCode,
                                                              int32_t ReadCode) {
    const int64_t Offset = LoadInt64(BlobReference(const_cast<void*>(RecordBuffer), FieldNo));
    const int64_t Size = BlobStream->GetSize();
    // The descriptor size is subtracted from the stream size, not added to the offset, so a huge
    // offset cannot overflow the sum. In a stream shorter than one descriptor the right side is
    // negative and every offset is refused.
    if (Offset < 0 || Offset > Size - BlobDescriptorSize) {
        throw EVDBException::CreateFmt(SeekCode, VDBMsg::CannotSetStreamPosition, Offset,
                                       BlobStream->GetPosition(), Size);
    }
    SetStreamPosition(*BlobStream, SeekCode, Offset);
    unsigned char Header[BlobDescriptorSize];
    LoadDataFromStream(Header, BlobDescriptorSize, *BlobStream, ReadCode);
    const TVDBBlobDescriptor Descriptor = LoadBlobDescriptor(Header);
    // A reference into the stream decides how much is read: a descriptor
    // that claims more than the stream holds is refused before any copy.
    if (Descriptor.StoredSize < 0 || Descriptor.BlockCount < 0 ||
        Descriptor.StoredSize > Size - Offset - BlobDescriptorSize) {
        throw EVDBException::CreateFmt(ReadCode, VDBMsg::CannotReadFromStream,
                                       Offset + BlobDescriptorSize, Size, Descriptor.StoredSize,
                                       Size - Offset - BlobDescriptorSize);
    }
    return Descriptor;
}

// Hands out a private copy of the value, so edits do not reach the table until SaveBlobStream
// appends them. Block size and compression come from the field definition; block count and
// uncompressed size come from the stored value and stay at their defaults for a new one.
std::unique_ptr<TVDBTableBlobStream> TVDBTemporaryTableData::OpenBlob(TVDBCursor* Cursor, bool Flag,
                                                                      uint8_t Mode,
                                                                      int32_t FieldNo) {
    TTableLock Guard(*this);
    if (!BlobStream) throw EVDBException(VDBError::TempOpenBlobNoStream, VDBMsg::NilPointer);
    const TVDBFieldDef& Field = BlobField(FieldNo);
    TVDBCompressedBLOBDescriptor Descriptor;
    Descriptor.BlockSize = Field.BlobBlockSize;
    Descriptor.CompressionAlgorithm = Field.BlobCompressionAlgorithm;
    Descriptor.CompressionMode = Field.BlobCompressionMode;
    auto Work = std::make_unique<TVDBTemporaryStream>(DisableTempFiles);
    const bool IsNew = Flag || Mode == 0 || Cursor->RecordBuffer == nullptr ||
                       IsFieldNull(Cursor->RecordBuffer, FieldNo);
    if (!IsNew) {
        const int64_t Position = BlobStream->GetPosition();
        const TVDBBlobDescriptor Stored =
            ReadBlobDescriptor(Cursor->RecordBuffer, FieldNo, VDBError::TempOpenBlobSeek,
                               VDBError::TempOpenBlobReadDescriptor);
        // The position read here is the one ReadBlobDescriptor left, directly behind the
        // descriptor.
        Work->LoadFromStreamPart(*BlobStream,
                                 {.Offset = BlobStream->GetPosition(), .Count = Stored.StoredSize});
        Work->SetPosition(0);
        BlobStream->SetPosition(Position);
        Descriptor.BlockCount = Stored.BlockCount;
        Descriptor.UncompressedSize = Stored.UncompressedSize;
    }
    return std::make_unique<TVDBTableBlobStream>(std::move(Work), IsNew, Descriptor, FieldNo, Mode,
                                                 Cursor);
}

// On success the caller owns the block in Data and has to free it through the memory manager. A
// NULL field gives a null pointer and an empty descriptor, and needs no stream.
void TVDBTemporaryTableData::GetBlobData(int32_t, int32_t FieldNo, void*& Data,
                                         TVDBBlobDescriptor& Descriptor, const void* RecordBuffer) {
    TTableLock Guard(*this);
    Data = nullptr;
    Descriptor = {};
    if (IsFieldNull(RecordBuffer, FieldNo)) return;
    if (!BlobStream) throw EVDBException(VDBError::TempOpenBlobNoStream, VDBMsg::NilPointer);
    const int64_t Position = BlobStream->GetPosition();
    const TVDBBlobDescriptor Stored =
        ReadBlobDescriptor(RecordBuffer, FieldNo, VDBError::TempGetBlobDataSeek,
                           VDBError::TempGetBlobDataReadDescriptor);
    // The holder frees the block if the read throws. Data and Descriptor are set only after the
    // read, so a failure leaves both empty.
    TMemoryBlock Bytes(MemoryManager.GetMem(Stored.StoredSize));
    LoadDataFromStream(Bytes.get(), static_cast<int32_t>(Stored.StoredSize), *BlobStream,
                       VDBError::TempGetBlobDataReadDescriptor);
    BlobStream->SetPosition(Position);
    Data = Bytes.release();
    Descriptor = Stored;
}

// An uncompressed size of 0 stands for NULL: nothing is appended and Data is not looked at.
void TVDBTemporaryTableData::SetBlobData(int32_t, int32_t FieldNo, const void* Data,
                                         const TVDBBlobDescriptor& Descriptor, void* RecordBuffer) {
    TTableLock Guard(*this);
    if (!BlobStream) throw EVDBException(VDBError::TempSetBlobDataNoStream, VDBMsg::NilPointer);
    unsigned char* Reference = BlobReference(RecordBuffer, FieldNo);
    const bool HasValue = Descriptor.UncompressedSize != 0;
    if (HasValue) {
        // Checked before the append, so a refused value adds nothing to the stream. The upper
        // bound is there because the size is passed on as an int32_t below.
        if (Descriptor.StoredSize < 0 || Descriptor.StoredSize > INT32_MAX ||
            (Data == nullptr && Descriptor.StoredSize > 0)) {
            throw EVDBException(VDBError::TempSetBlobDataNoStream, VDBMsg::NilPointer);
        }
        const int64_t Offset = AppendBlob(Descriptor, VDBError::TempSetBlobDataSeekEnd,
                                          VDBError::TempSetBlobDataWriteDescriptor);
        SaveDataToStream(Data, static_cast<int32_t>(Descriptor.StoredSize), *BlobStream,
                         VDBError::TempSetBlobDataWriteDescriptor);
        StoreInt64(Reference, Offset);
    }
    SetFieldNull(RecordBuffer, FieldNo, !HasValue);
}
