// The bed table's calls, each the sequence the dataset components make.
#include "tests/vdbbed/bed_table.h"

#include <stdexcept>

#include "db/foundation/containers/index_position_cache.h"
#include "db/foundation/streams/stream.h"
#include "db/storage/btree/key_path.h"
#include "db/storage/table/scan_search_condition.h"

void AddBedField(TVDBCursor& Cursor, const char* Name, uint8_t Type, int32_t Size) {
    TVDBFieldDef& Def = Cursor.TableFieldDefs.Add();
    Def.Name = Name;
    Def.SetDataType(Type, Size);
}

void AddBedIndex(TVDBCursor& Cursor, const char* Name, bool Primary,
                 std::initializer_list<TBedColumn> Columns) {
    TVDBIndexDef& Def = Cursor.IndexDefs.Add();
    Def.Name = Name;
    Def.Primary = Def.Unique = Primary;
    Def.SetColumnCount(static_cast<int32_t>(Columns.size()));
    int32_t I = 0;
    for (const TBedColumn& Column : Columns) {
        TVDBIndexColumn& C = Def.GetColumn(I++);
        C.FieldName = Column.FieldName;
        C.Descending = Column.Descending;
        C.CaseInsensitive = Column.CaseInsensitive;
    }
}

TBedTable::TBedTable(std::unique_ptr<TTestCursor> Cursor, TBlobAccess Blobs,
                     std::function<void()> OnClose)
    : TableData(Cursor->Table),
      Blobs(std::move(Blobs)),
      OnClose(std::move(OnClose)),
      OwnCursor(std::move(Cursor)) {
    OwnCursor->KeyBuffer = &KeyBuffer;
    OwnCursor->KeyFieldCount = &KeyFields;
    // As the dataset's cursor has one: index walks go on from the last key
    // path instead of searching the tree for the current record each step.
    OwnCursor->PositionCache = new TVDBIndexPositionCache();
}

TBedTable::~TBedTable() {
    // What the table attached to the buffers (cached BLOB values) goes
    // before the cursor leaves, as the dataset does before it frees them.
    TableData.ReleaseRecordBuffer(OwnCursor->RecordBuffer);
    TableData.ReleaseRecordBuffer(OwnCursor->OldRecordBuffer);
    delete OwnCursor->PositionCache;
    OwnCursor->PositionCache = nullptr;
    OwnCursor.reset();
    if (OnClose) OnClose();
}

int32_t TBedTable::IndexID(const std::string& Name) const {
    const TVDBIndexDef* Def = TableData.IndexManager->IndexDefs.GetIndexDefByName(Name);
    if (Def == nullptr) throw std::logic_error("bed table: no index " + Name);
    return Def->ObjectID;
}

void TBedTable::UseIndex(const std::string& Name) {
    OwnCursor->IndexObjectID = Name.empty() ? -1 : IndexID(Name);
    OwnCursor->IndexName = Name;
    OwnCursor->ResetRecordBitmap();
}

// Cached BLOB values of the record the buffer held go before the buffer
// takes another record; they would stay cached until the table closes. A
// record read needs no call: the table frees them itself before it reads
// into the buffer, as it does for the dataset components' reads.
void TBedTable::ForgetBlobs() {
    TableData.ReleaseRecordBuffer(OwnCursor->RecordBuffer);
}

void TBedTable::BeginInsert() {
    ForgetBlobs();
    OwnCursor->BeginInsert();
}

bool TBedTable::Post() {
    return OwnCursor->Insert();
}

void TBedTable::BeginEdit() {
    OwnCursor->BeginEdit();
}

bool TBedTable::PostEdit() {
    return OwnCursor->Update();
}

bool TBedTable::Delete() {
    return TableData.DeleteRecord(OwnCursor.get());
}

bool TBedTable::FindKey(const void* Key, int32_t Fields, uint8_t ScanKind) {
    KeyBuffer = static_cast<unsigned char*>(const_cast<void*>(Key));
    KeyFields = Fields;
    const bool Found = TableData.FindKey(OwnCursor.get(), ScanKind);
    KeyBuffer = nullptr;
    KeyFields = 0;
    return Found && ReadCurrent();
}

void TBedTable::First() {
    OwnCursor->SetToBegin();
}

bool TBedTable::Next() {
    return OwnCursor->GetRecord(GetModeNext) == GetResultOK;
}

bool TBedTable::ReadCurrent() {
    return OwnCursor->GetRecord(GetModeCurrent) == GetResultOK;
}

int64_t TBedTable::RecordCount() {
    return OwnCursor->GetRecordCount();
}

void TBedTable::WriteBlob(int32_t FieldNo, const std::string& Data) {
    if (Blobs.WriteWhole && Blobs.WriteWhole(*OwnCursor, FieldNo, Data)) return;
    std::unique_ptr<TVDBStream> Stream = Blobs.Open(*OwnCursor, FieldNo, 0);
    Stream->SetSize(0);  // marks the value changed, also when it becomes empty
    const auto Size = static_cast<int64_t>(Data.size());
    if (Size > 0 && Stream->Write(Data.data(), Size) != Size)
        throw std::runtime_error("bed table: short BLOB write");
    Blobs.Save(*OwnCursor, FieldNo, *Stream);
}

std::string TBedTable::ReadBlob(int32_t FieldNo) {
    std::string Data;
    ReadBlob(FieldNo, Data);
    return Data;
}

void TBedTable::ReadBlob(int32_t FieldNo, std::string& Into) {
    if (IsFieldNull(OwnCursor->RecordBuffer, FieldNo)) {
        Into.clear();
        return;
    }
    TVDBBlobValueInto<std::string> Whole(Into);
    if (Blobs.ReadWhole && Blobs.ReadWhole(*OwnCursor, FieldNo, Whole)) return;
    std::unique_ptr<TVDBStream> Stream = Blobs.Open(*OwnCursor, FieldNo, 1);
    // Only growth past the string's size is cleared: the read overwrites
    // the rest.
    Into.resize(static_cast<size_t>(Stream->GetSize()));
    Stream->SetPosition(0);
    const auto Size = static_cast<int64_t>(Into.size());
    if (Size > 0 && Stream->Read(Into.data(), Size) != Size)
        throw std::runtime_error("bed table: short BLOB read");
}
