// TMemoryDataSet: records in memory behind the dataset framework.
#include "platform/dataset/memory_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage/codepage.h"
#include "platform/dataset/memory_filter.h"
#include "platform/dataset/stream.h"
#include "platform/scope/scope_exit.h"

namespace {
// Keeps each record as one block of bytes: null bits, field slots, then a record id. Reading
// copies a stored image into a framework buffer through LoadRecord, and posting copies it back
// through StoreImage. cursor_ is a position among the visible records, -1 before the first and the
// count after the last; while a filter or master range is active, view_ maps such positions to
// storage indices. View and id index are rebuilt on demand, so code that moves records or changes
// what is visible must set their dirty flags. BLOB bytes live in a side table, reached by
// reference-counted handles.
constexpr int kIdSize = 4;
// A BLOB slot holds a 32-bit handle instead of the value; handle 0 stands for no value.
constexpr int kBlobSlot = 4;
}  // namespace

// A BLOB value being read or written. Written bytes reach the record buffer
// when the stream is destroyed, as the framework's BLOB streams do.
class TMemoryDataSet::BlobStream : public TMemoryStream {
public:
    BlobStream(TMemoryDataSet& DataSet, TField& Field, TBlobStreamMode Mode, std::string bytes)
        : TMemoryStream(std::move(bytes)),
          dataSet_(DataSet),
          field_(Field),
          mode_(Mode),
          buffer_(DataSet.GetActiveRecordBuffer()) {}

    ~BlobStream() override {
        // A stream opened for writing but never written or resized leaves the field as it was.
        if (mode_ == bmRead || !written_) return;
        // The edit the stream was opened for may be over.
        if (dataSet_.GetActiveRecordBuffer() != buffer_ || buffer_ == nullptr) return;
        try {
            int Index = field_.FieldNo() - 1;
            // An empty value is stored as handle 0 and becomes null below, so an empty BLOB and a
            // null one cannot be told apart.
            std::uint32_t Handle = Bytes().empty() ? 0 : dataSet_.NewBlob(Bytes());
            std::memcpy(buffer_ + dataSet_.fieldOffsets_[static_cast<std::size_t>(Index)], &Handle,
                        sizeof Handle);
            dataSet_.SetNullIn(buffer_, Index, Handle == 0);
            field_.Modified = true;
            dataSet_.DataEvent(deFieldChange, &field_);
        } catch (...) {
            // An exception leaving a destructor would end the program, and the event call above
            // can run handlers that throw, so the error is handed on here.
            HandleApplicationException(std::current_exception());
        }
    }

    std::int64_t Write(const void* Buffer, std::int64_t count) override {
        written_ = true;
        return TMemoryStream::Write(Buffer, count);
    }
    void SetSize(std::int64_t size) override {
        // Resizing counts as writing, so SetSize(0) alone is enough to clear the value.
        written_ = true;
        TMemoryStream::SetSize(size);
    }

private:
    TMemoryDataSet& dataSet_;
    TField& field_;
    TBlobStreamMode mode_;
    TRecordBuffer buffer_;
    bool written_ = false;
};

TMemoryDataSet::TMemoryDataSet(TComponent* Owner)
    : TDataSet(Owner), masterLink_(std::make_unique<TMasterDataLink>(this)) {
    masterLink_->OnMasterChange = [this] { MasterChanged(); };
    masterLink_->OnMasterDisable = [this] { MasterDisabled(); };
}

TMemoryDataSet::~TMemoryDataSet() {
    BeginDestroy();
    try {
        // Closing has to happen here: once the base destructor runs, virtual calls no longer reach
        // this class's InternalClose.
        Close();
    } catch (...) {
        // A destructor does not throw; the records go with the dataset anyway.
    }
    masterLink_.reset();
}

void TMemoryDataSet::SetActive(bool Value) {
    // Closing in the middle of an edit drops the edit first.
    if (!Value && (State() == dsEdit || State() == dsInsert)) InternalCancel();
    TDataSet::SetActive(Value);
}

// ------------------------------------------------------------------ layout

void TMemoryDataSet::InternalInitFieldDefs() {
    // Explicit definitions win. Without them the definitions are derived from the existing data
    // fields, leaving out calculated and lookup ones.
    if (FieldDefs().Count() > 0) return;
    for (TField* Field : Fields())
        if (Field->FieldKind() == fkData)
            FieldDefs().Add(Field->FieldName(), Field->DataType(), Field->Size(), Field->Required);
}

// Lays out null bits, slots, id, flag byte and calculated fields in that order. An integer, a
// largeint and a BLOB take one bitmap byte and slots at 1, 5 and 13; recordSize_ is then 17,
// storedSize_ 21, the flag sits at 21 and calculated values start at 22.
void TMemoryDataSet::ComputeLayout() {
    int count = FieldDefs().Count();
    fieldOffsets_.assign(static_cast<std::size_t>(count), 0);
    slotSizes_.assign(static_cast<std::size_t>(count), 0);
    fieldTypes_.assign(static_cast<std::size_t>(count), ftUnknown);
    // Rounds up to whole bytes: 8 fields need one byte, 9 need two.
    nullBitmapSize_ = (count + 7) / 8;
    int Offset = nullBitmapSize_;
    for (int I = 0; I < count; ++I) {
        const TFieldDef& Def = FieldDefs()[I];
        int size = IsBlobType(Def.DataType) ? kBlobSlot : NativeFieldSize(Def.DataType, Def.Size);
        if (size <= 0 && !IsBlobType(Def.DataType))
            DatabaseError(std::string("Field type ") + FieldTypeName(Def.DataType) + " of field '" +
                              Def.Name + "' is not supported",
                          this);
        // Slots follow each other without padding, so they may be unaligned; that is why values
        // are read and written with memcpy and not through typed pointers.
        fieldOffsets_[static_cast<std::size_t>(I)] = Offset;
        slotSizes_[static_cast<std::size_t>(I)] = size;
        fieldTypes_[static_cast<std::size_t>(I)] = Def.DataType;
        Offset += size;
    }
    recordSize_ = Offset;
    storedSize_ = recordSize_ + kIdSize;
    calcOffset_ = storedSize_ + 1;
    bufferSize_ = calcOffset_ + CalcFieldsSize();
}

void TMemoryDataSet::InternalOpen() {
    UpdateFieldDefs();
    if (FieldDefs().Count() == 0) DatabaseError("The dataset has no field definitions", this);
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // Must come before the scratch buffer is allocated, since AllocRecordBuffer takes its size
    // from bufferSize_.
    ComputeLayout();
    SetBookmarkSize(kIdSize);
    records_.clear();
    idIndex_.clear();
    idIndexDirty_ = false;
    viewDirty_ = true;
    cursor_ = -1;
    filterScratch_ = AllocRecordBuffer();
    open_ = true;
    // If building the filter or reading the master values throws, this frees the scratch buffer
    // again and leaves the dataset closed.
    TScopeFail CloseAgain([this] { InternalClose(); });
    filter_.reset();
    if (Filtered()) ActivateFilters();
    CaptureMasterValues();
}

// Drops records, BLOB table, filter and range together, because handles and indices mean nothing
// without the records. nextId_ is kept, so ids from before do not come back after reopening.
void TMemoryDataSet::InternalClose() {
    records_.clear();
    idIndex_.clear();
    view_.clear();
    blobs_.clear();
    blobRefs_.clear();
    freeBlobs_.clear();
    pendingBlobs_.clear();
    filter_.reset();
    if (filterScratch_ != nullptr) FreeRecordBuffer(filterScratch_);
    // Cleared so that a second call does not free the buffer twice.
    filterScratch_ = nullptr;
    rangeActive_ = false;
    open_ = false;
}

// ------------------------------------------------------------------ buffers

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
    // The trailing parentheses zero the whole buffer, including the flag byte and the calculated
    // fields.
    return new std::uint8_t[static_cast<std::size_t>(bufferSize_)]();
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer Buffer) {
    delete[] Buffer;
}

// The id follows the last slot at whatever offset that ends, so it is copied out bytewise. It
// stays with the record when sorting or inserting changes its index.
std::uint32_t TMemoryDataSet::RecordId(const std::uint8_t* Image) const {
    std::uint32_t Id;
    std::memcpy(&Id, Image + recordSize_, sizeof Id);
    return Id;
}

void TMemoryDataSet::SetRecordId(std::uint8_t* Image, std::uint32_t Id) const {
    std::memcpy(Image + recordSize_, &Id, sizeof Id);
}

bool TMemoryDataSet::IsNullIn(const std::uint8_t* Image, int FieldIndex) const {
    // A set bit means null. Field index 10 is bit 2 of byte 1, mask 4.
    return (Image[FieldIndex / 8] & (1u << (FieldIndex % 8))) != 0;
}

void TMemoryDataSet::SetNullIn(std::uint8_t* Image, int FieldIndex, bool IsNull) const {
    auto Bit = static_cast<std::uint8_t>(1u << (FieldIndex % 8));
    if (IsNull)
        Image[FieldIndex / 8] |= Bit;
    else
        Image[FieldIndex / 8] &= static_cast<std::uint8_t>(~Bit);
}

std::uint32_t TMemoryDataSet::BlobHandle(const std::uint8_t* Image, int FieldIndex) const {
    std::uint32_t Handle;
    std::memcpy(&Handle, Image + fieldOffsets_[static_cast<std::size_t>(FieldIndex)],
                sizeof Handle);
    return Handle;
}

// Zeroes slots and id, then marks each field null, since a cleared bit would make unset fields
// read as 0. The flag byte and calculated fields lie behind storedSize_ and are not touched.
void TMemoryDataSet::InternalInitRecord(TRecordBuffer Buffer) {
    std::memset(Buffer, 0, static_cast<std::size_t>(storedSize_));
    for (int I = 0; I < FieldDefs().Count(); ++I) SetNullIn(Buffer, I, true);
}

// A bookmark is just the record id, so it still finds its record after a sort or an insert.
void TMemoryDataSet::GetBookmarkData(TRecordBuffer Buffer, std::uint8_t* Data) {
    std::memcpy(Data, Buffer + recordSize_, kIdSize);
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer Buffer, const std::uint8_t* Data) {
    std::memcpy(Buffer + recordSize_, Data, kIdSize);
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
    return static_cast<TBookmarkFlag>(Buffer[storedSize_]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) {
    Buffer[storedSize_] = Flag;
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    if (CalcFieldsSize() > 0)
        std::memset(Buffer + calcOffset_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// Copies the stored part only. The flag byte is not part of it and is set here; callers that need
// calculated fields must run GetCalcFields afterwards.
void TMemoryDataSet::LoadRecord(int Index, TRecordBuffer Buffer) {
    std::memcpy(Buffer, records_[static_cast<std::size_t>(Index)].get(),
                static_cast<std::size_t>(storedSize_));
    SetBookmarkFlag(Buffer, bfCurrent);
}

// ------------------------------------------------------------------ the view

bool TMemoryDataSet::FilteringActive() const {
    // While this is false view_ stays empty and positions equal storage indices. Filtered with
    // neither an expression nor a handler counts as no filter.
    return rangeActive_ || (Filtered() && (filter_ != nullptr || OnFilterRecord()));
}

// Tests one stored record against the master range, the filter expression and the handler, in that
// order, stopping at the first refusal. It works on filterScratch_, so the current record's buffer
// is not disturbed. ForceFilter applies the filter even while Filtered is off, as FindRecord
// needs.
bool TMemoryDataSet::RecordPasses(int Index, bool ForceFilter) {
    bool Filtering = Filtered() || ForceFilter;
    if (!rangeActive_ && !(Filtering && (filter_ != nullptr || OnFilterRecord()))) return true;
    LoadRecord(Index, filterScratch_);
    bool Pass = true;
    {
        TFilterScope Scope(*this, filterScratch_);
        if (rangeActive_) {
            // Without DetailFields the detail is assumed to use the same field names as the
            // master.
            std::string Names = DetailFields.empty() ? MasterFields() : DetailFields;
            Pass = RecordMatchesKeys(GetFieldList(Names), masterValues_, 0);
        }
        if (Pass && Filtering && filter_ != nullptr) Pass = filter_->Matches();
    }
    // The handler runs in its own dsFilter bracket (and must not see ours).
    if (Pass && Filtering && OnFilterRecord()) Pass = RecordFilter(filterScratch_);
    return Pass;
}

// Walks the records in storage order, which keeps view_ ascending as PositionOfIndex requires. The
// flag is cleared last, so if a handler throws, the next call builds the view again.
void TMemoryDataSet::EnsureView() {
    if (!viewDirty_) return;
    view_.clear();
    if (FilteringActive())
        for (int I = 0; I < static_cast<int>(records_.size()); ++I)
            if (RecordPasses(I, false)) view_.push_back(I);
    viewDirty_ = false;
}

int TMemoryDataSet::VisibleCount() {
    EnsureView();
    return FilteringActive() ? static_cast<int>(view_.size()) : static_cast<int>(records_.size());
}

// The position must lie between 0 and VisibleCount() - 1; without a filter it is already the
// index.
int TMemoryDataSet::StorageIndexAt(int Position) {
    EnsureView();
    return FilteringActive() ? view_[static_cast<std::size_t>(Position)] : Position;
}

// For a hidden record the result is the position of the next visible one. With view_ holding 1, 4,
// 6, index 4 gives position 1 and is visible, while index 5 gives position 2 and is not.
int TMemoryDataSet::PositionOfIndex(int Index, bool* Visible) {
    EnsureView();
    if (!FilteringActive()) {
        if (Visible != nullptr) *Visible = Index >= 0 && Index < static_cast<int>(records_.size());
        return Index;
    }
    auto It = std::lower_bound(view_.begin(), view_.end(), Index);
    if (Visible != nullptr) *Visible = It != view_.end() && *It == Index;
    return static_cast<int>(It - view_.begin());
}

// Inserts, deletes and sorts shift indices, so the map is rebuilt at the first lookup after them.
// The result is -1 for an id that no record has.
int TMemoryDataSet::IndexOfId(std::uint32_t Id) {
    if (idIndexDirty_) {
        idIndex_.clear();
        for (int I = 0; I < static_cast<int>(records_.size()); ++I)
            idIndex_[RecordId(records_[static_cast<std::size_t>(I)].get())] = I;
        idIndexDirty_ = false;
    }
    auto It = idIndex_.find(Id);
    return It == idIndex_.end() ? -1 : It->second;
}

// ------------------------------------------------------------------ navigation

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool) {
    int count = VisibleCount();
    switch (Mode) {
        case gmNext:
            if (cursor_ >= count - 1) {
                // Parking one past the end makes a following gmPrior return the last record: with
                // 3 records the cursor goes to 3 and then back to 2. The -1 below does the same
                // for gmNext at the start.
                cursor_ = count;
                return grEOF;
            }
            ++cursor_;
            break;
        case gmPrior:
            if (cursor_ <= 0) {
                cursor_ = -1;
                return grBOF;
            }
            --cursor_;
            break;
        case gmCurrent:
            if (cursor_ < 0) return grBOF;
            if (cursor_ >= count) return grEOF;
            break;
    }
    LoadRecord(StorageIndexAt(cursor_), Buffer);
    GetCalcFields(Buffer);
    return grOK;
}

void TMemoryDataSet::InternalLast() {
    // One past the end, so that the next gmPrior fetches the last record.
    cursor_ = VisibleCount();
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    int Index = IndexOfId(RecordId(Buffer));
    // A deleted record leaves the cursor where it was. A hidden one puts it on the next visible
    // record, whereas InternalGotoBookmark refuses both.
    if (Index >= 0) cursor_ = PositionOfIndex(Index);
}

void TMemoryDataSet::InternalGotoBookmark(const std::uint8_t* Bookmark) {
    std::uint32_t Id;
    std::memcpy(&Id, Bookmark, sizeof Id);
    int Index = IndexOfId(Id);
    bool Visible = false;
    int Position = Index >= 0 ? PositionOfIndex(Index, &Visible) : -1;
    if (!Visible) DatabaseError("Record not found", this);
    cursor_ = Position;
}

int TMemoryDataSet::RecordCount() {
    return Active() ? VisibleCount() : 0;
}

int TMemoryDataSet::RecNo() {
    // Numbers start at 1. A record being inserted has no place yet and gives -1, as does one that
    // the filter hides.
    if (!Active() || State() == dsInsert) return -1;
    TRecordBuffer Buffer = GetActiveRecordBuffer();
    if (Buffer == nullptr) return 0;
    int Index = IndexOfId(RecordId(Buffer));
    bool Visible = false;
    int Position = Index >= 0 ? PositionOfIndex(Index, &Visible) : -1;
    return Visible ? Position + 1 : -1;
}

void TMemoryDataSet::SetRecNo(int Value) {
    // Posting a pending edit can change what is visible, so this comes before the value is checked
    // against the count. Numbers out of range are ignored without an error.
    CheckBrowseMode();
    if (Value < 1 || Value > VisibleCount() || Value == RecNo()) return;
    DoBeforeScroll();
    cursor_ = Value - 1;
    Resync(rmCenter);
    DoAfterScroll();
}

// Reads by visible number into the caller's buffer without moving cursor_ or firing scroll events.
bool TMemoryDataSet::ReadRecordAt(int recNo, TRecordBuffer Buffer) {
    if (!Active() || recNo < 1 || recNo > VisibleCount()) return false;
    LoadRecord(StorageIndexAt(recNo - 1), Buffer);
    GetCalcFields(Buffer);
    return true;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& Bookmark) {
    if (!Active() || Bookmark.size() != kIdSize) return false;
    std::uint32_t Id;
    std::memcpy(&Id, Bookmark.data(), sizeof Id);
    // A record hidden by the filter or the master range cannot be gone to.
    int Index = IndexOfId(Id);
    bool Visible = false;
    if (Index >= 0) PositionOfIndex(Index, &Visible);
    return Visible;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) {
    if (A.empty() || B.empty() || A.size() != kIdSize || B.size() != kIdSize)
        return TDataSet::CompareBookmarks(A, B);
    std::uint32_t Ida, Idb;
    std::memcpy(&Ida, A.data(), sizeof Ida);
    std::memcpy(&Idb, B.data(), sizeof Idb);
    // A bookmark of a deleted record sorts first, at position -1.
    int Pa = IndexOfId(Ida), Pb = IndexOfId(Idb);
    // Order follows the current storage index and not the id, so it changes with a sort.
    return Pa < Pb ? -1 : Pa > Pb ? 1 : 0;
}

// ------------------------------------------------------------------ field data

bool TMemoryDataSet::GetFieldData(TField* Field, void* Buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) return false;
    // Calculated and lookup values sit in their own area behind the flag byte and have no slot or
    // null bit here.
    if (Field->IsCalcOrLookup()) return ReadCalcField(record + calcOffset_, Field, Buffer);
    int Index = Field->FieldNo() - 1;
    if (Index < 0 || Index >= static_cast<int>(fieldOffsets_.size())) return false;
    if (IsNullIn(record, Index)) return false;
    // A null Buffer only asks whether the field has a value. For a BLOB nothing is copied, since
    // the slot holds just a handle.
    if (Buffer != nullptr && !Field->IsBlob())
        std::memcpy(Buffer, record + fieldOffsets_[static_cast<std::size_t>(Index)],
                    static_cast<std::size_t>(slotSizes_[static_cast<std::size_t>(Index)]));
    return true;
}

void TMemoryDataSet::SetFieldData(TField* Field, const void* Buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) DatabaseError("Dataset not in edit or insert mode", this);
    if (Field->IsCalcOrLookup()) {
        WriteCalcField(record + calcOffset_, Field, Buffer);
    } else {
        int Index = Field->FieldNo() - 1;
        if (Index < 0 || Index >= static_cast<int>(fieldOffsets_.size()))
            DatabaseError("Field '" + Field->FieldName() + "' is not bound", this);
        // Runs before the slot is touched, so a handler that throws leaves the old value in place.
        Field->Validate(Buffer);
        std::uint8_t* Slot = record + fieldOffsets_[static_cast<std::size_t>(Index)];
        auto size = static_cast<std::size_t>(slotSizes_[static_cast<std::size_t>(Index)]);
        if (Field->IsBlob()) {
            // Only null reaches here; values go through the BLOB stream.
            if (Buffer == nullptr) std::memset(Slot, 0, size);
        } else if (Buffer != nullptr) {
            std::memcpy(Slot, Buffer, size);
        } else {
            std::memset(Slot, 0, size);
        }
        // The null bit is updated after the bytes, and a null value has its slot zeroed too; for a
        // BLOB that also removes the old handle from this buffer.
        SetNullIn(record, Index, Buffer == nullptr);
    }
    TDataSetState state = State();
    // Values written while calculating fields, filtering or filling NewValue raise no change
    // event.
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, Field);
}

// ------------------------------------------------------------------ BLOBs

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    if (Mode != bmRead) {
        if (State() != dsEdit && State() != dsInsert)
            DatabaseError("Dataset not in edit or insert mode", this);
        if (Field->ReadOnly)
            DatabaseError("Field '" + Field->DisplayName() + "' cannot be modified", this);
    }
    std::string bytes;
    TRecordBuffer record = GetActiveRecordBuffer();
    int Index = Field->FieldNo() - 1;
    // bmWrite starts from an empty stream; the other modes start from the present value. The
    // stream gets its own copy, so later changes to blobs_ do not reach it.
    if (record != nullptr && Index >= 0 && Index < static_cast<int>(fieldOffsets_.size()) &&
        Mode != bmWrite && !IsNullIn(record, Index)) {
        std::uint32_t Handle = BlobHandle(record, Index);
        // Handles start at 1 because 0 means none, hence the subtraction.
        if (Handle > 0 && Handle <= blobs_.size()) bytes = blobs_[Handle - 1];
    }
    return std::make_unique<BlobStream>(*this, *Field, Mode, std::move(bytes));
}

// Stores a value under a freed handle if there is one, else under a new one. The count starts at 0
// and the handle is listed as pending until a post takes it up or DropPendingBlobs frees it.
std::uint32_t TMemoryDataSet::NewBlob(std::string bytes) {
    std::uint32_t Handle;
    if (!freeBlobs_.empty()) {
        Handle = freeBlobs_.back();
        freeBlobs_.pop_back();
        blobs_[Handle - 1] = std::move(bytes);
        blobRefs_[Handle - 1] = 0;
    } else {
        blobs_.push_back(std::move(bytes));
        blobRefs_.push_back(0);
        Handle = static_cast<std::uint32_t>(blobs_.size());
    }
    pendingBlobs_.push_back(Handle);
    return Handle;
}

// Counts one more stored image using each handle. StoreImage calls it for the buffer before that
// becomes the stored record.
void TMemoryDataSet::RetainBlobs(const std::uint8_t* Image) {
    for (int I = 0; I < static_cast<int>(fieldTypes_.size()); ++I)
        if (IsBlobType(fieldTypes_[static_cast<std::size_t>(I)]) && !IsNullIn(Image, I))
            if (std::uint32_t H = BlobHandle(Image, I); H > 0) ++blobRefs_[H - 1];
}

void TMemoryDataSet::ReleaseBlobs(const std::uint8_t* Image) {
    for (int I = 0; I < static_cast<int>(fieldTypes_.size()); ++I) {
        if (!IsBlobType(fieldTypes_[static_cast<std::size_t>(I)]) || IsNullIn(Image, I)) continue;
        std::uint32_t H = BlobHandle(Image, I);
        // Only the last user frees the bytes; the handle then goes to freeBlobs_ for NewBlob to
        // reuse.
        if (H == 0 || --blobRefs_[H - 1] > 0) continue;
        blobs_[H - 1].clear();
        blobs_[H - 1].shrink_to_fit();
        freeBlobs_.push_back(H);
    }
}

void TMemoryDataSet::DropPendingBlobs() {
    // Values written by an edit that no stored record took up.
    for (std::uint32_t H : pendingBlobs_) {
        // Writing one field twice in an edit makes two handles, and the record takes up only the
        // second. The first still counts 0 and is freed here, so this must run after StoreImage.
        if (blobRefs_[H - 1] > 0) continue;
        blobs_[H - 1].clear();
        blobs_[H - 1].shrink_to_fit();
        freeBlobs_.push_back(H);
    }
    pendingBlobs_.clear();
}

// ------------------------------------------------------------------ editing

void TMemoryDataSet::StoreImage(int Index, TRecordBuffer Buffer) {
    std::uint8_t* Stored = records_[static_cast<std::size_t>(Index)].get();
    // Retaining must come first. An unchanged BLOB goes from 1 to 2 and back to 1; the other way
    // round it would reach 0 and lose its bytes.
    RetainBlobs(Buffer);
    // A freshly created image is all zero: its fields do not look null, but their handles are 0
    // and are skipped.
    ReleaseBlobs(Stored);
    std::uint32_t Id = RecordId(Stored);
    std::memcpy(Stored, Buffer, static_cast<std::size_t>(recordSize_));
    // The record keeps its own id whatever the buffer carries, so existing bookmarks remain valid.
    SetRecordId(Stored, Id);
}

void TMemoryDataSet::InternalPost() {
    // If the base step throws, nothing has been stored yet and the edit is still open.
    TDataSet::InternalPost();
    TRecordBuffer Buffer = ActiveBuffer();
    int Index;
    if (State() == dsEdit) {
        Index = IndexOfId(RecordId(Buffer));
        if (Index < 0) DatabaseError("Record not found", this);
        StoreImage(Index, Buffer);
    } else {
        TBookmarkFlag Flag = GetBookmarkFlag(Buffer);
        // The buffer's flag says where the insert goes: at the start, at the end, or before the
        // record whose id the buffer still carries. If that record is gone, the new one goes to
        // the end.
        int Before = Flag == bfBOF ? 0 : Flag == bfEOF ? -1 : IndexOfId(RecordId(Buffer));
        Index = Before < 0 ? static_cast<int>(records_.size()) : Before;
        Record record = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(storedSize_));
        SetRecordId(record.get(), nextId_++);
        records_.insert(records_.begin() + Index, std::move(record));
        StoreImage(Index, Buffer);
        // The buffer takes the new id, so that later lookups from it find the new record and not
        // the one it was inserted before.
        SetRecordId(Buffer, RecordId(records_[static_cast<std::size_t>(Index)].get()));
        // Appending moves no other record, so the map can be extended in place and a run of
        // appends needs no rebuild. An insert further up shifts each index behind it.
        if (Index == static_cast<int>(records_.size()) - 1 && !idIndexDirty_)
            idIndex_[RecordId(Buffer)] = Index;
        else
            idIndexDirty_ = true;
    }
    DropPendingBlobs();
    viewDirty_ = true;
    // The posted record may now fail the filter or leave the master range; the cursor then stands
    // on the next visible one.
    cursor_ = PositionOfIndex(Index);
}

void TMemoryDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
    int Index =
        Append ? static_cast<int>(records_.size())
               : std::clamp(cursor_ < 0 ? 0 : StorageIndexAt(std::min(cursor_, VisibleCount() - 1)),
                            0, static_cast<int>(records_.size()));
    Record record = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(storedSize_));
    SetRecordId(record.get(), nextId_++);
    records_.insert(records_.begin() + Index, std::move(record));
    StoreImage(Index, Buffer);
    DropPendingBlobs();
    // Set for appends as well, so the next id lookup after this call rebuilds the map.
    idIndexDirty_ = true;
    viewDirty_ = true;
    cursor_ = PositionOfIndex(Index);
}

// The edit changed only the buffer, as stored images are written on posting. What remains to undo
// is the BLOB values it created.
void TMemoryDataSet::InternalCancel() {
    DropPendingBlobs();
}

void TMemoryDataSet::InternalDelete() {
    int Index = IndexOfId(RecordId(ActiveBuffer()));
    if (Index < 0) DatabaseError("Record not found", this);
    // The handles are in the stored image, so they are released before it is erased.
    ReleaseBlobs(records_[static_cast<std::size_t>(Index)].get());
    records_.erase(records_.begin() + Index);
    idIndexDirty_ = true;
    viewDirty_ = true;
    // After the erase this index belongs to the following record, so the cursor moves on to the
    // next visible one, or to the end if none follows.
    cursor_ = PositionOfIndex(Index);
}

void TMemoryDataSet::EmptyTable() {
    CheckActive();
    // Ends a pending edit before its record disappears.
    CheckBrowseMode();
    records_.clear();
    idIndex_.clear();
    idIndexDirty_ = false;
    // The BLOB table is dropped whole; no record is left to hold a handle.
    blobs_.clear();
    blobRefs_.clear();
    freeBlobs_.clear();
    pendingBlobs_.clear();
    viewDirty_ = true;
    cursor_ = -1;
    Resync(0);
}

void TMemoryDataSet::DoOnNewRecord() {
    if (rangeActive_) {
        std::vector<TField*> Detail =
            GetFieldList(DetailFields.empty() ? MasterFields() : DetailFields);
        // The master's key values go in before the base call, so whatever that runs sees them and
        // can still change them. Setting variants also handles a null key.
        for (std::size_t I = 0; I < Detail.size() && I < masterValues_.size(); ++I)
            Detail[I]->SetAsVariant(masterValues_[I]);
    }
    TDataSet::DoOnNewRecord();
}

// ------------------------------------------------------------------ sorting

void TMemoryDataSet::SortOnFields(const std::string& FieldNames, bool CaseInsensitive,
                                  bool descending) {
    CheckBrowseMode();
    std::vector<int> keys;
    for (TField* Field : GetFieldList(FieldNames)) {
        // Only fields with a comparable value in the stored image can be keys: calculated values
        // are not stored, and a BLOB slot holds just a handle.
        if (Field->IsCalcOrLookup() || Field->IsBlob())
            DatabaseError("Cannot sort on field '" + Field->FieldName() + "'", this);
        keys.push_back(Field->FieldNo() - 1);
    }
    auto Compare = [&](const Record& Ra, const Record& Rb) {
        const std::uint8_t* A = Ra.get();
        const std::uint8_t* B = Rb.get();
        for (int K : keys) {
            bool Na = IsNullIn(A, K), Nb = IsNullIn(B, K);
            int C = 0;
            if (Na || Nb) {
                // Nulls count as less than any value: first when ascending, last when descending.
                C = Na == Nb ? 0 : Na ? -1 : 1;
            } else {
                const std::uint8_t* Pa = A + fieldOffsets_[static_cast<std::size_t>(K)];
                const std::uint8_t* Pb = B + fieldOffsets_[static_cast<std::size_t>(K)];
                auto Cmp = [](auto X, auto Y) { return X < Y ? -1 : X > Y ? 1 : 0; };
                // V only passes the type to read; its initial value is overwritten by the copy
                // from the unaligned slot.
                auto Load = [](const std::uint8_t* P, auto V) {
                    std::memcpy(&V, P, sizeof V);
                    return V;
                };
                switch (fieldTypes_[static_cast<std::size_t>(K)]) {
                    case ftSmallint:
                        C = Cmp(Load(Pa, std::int16_t{}), Load(Pb, std::int16_t{}));
                        break;
                    case ftWord:
                    case ftBoolean:
                        C = Cmp(Load(Pa, std::uint16_t{}), Load(Pb, std::uint16_t{}));
                        break;
                    case ftInteger:
                    case ftAutoInc:
                    case ftDate:
                    case ftTime:
                        C = Cmp(Load(Pa, std::int32_t{}), Load(Pb, std::int32_t{}));
                        break;
                    case ftLargeint:
                        C = Cmp(Load(Pa, std::int64_t{}), Load(Pb, std::int64_t{}));
                        break;
                    case ftFloat:
                    case ftCurrency:
                    case ftBCD:
                    case ftDateTime:
                    case ftTimeStamp:
                        C = Cmp(Load(Pa, 0.0), Load(Pb, 0.0));
                        break;
                    default: {
                        auto size =
                            static_cast<std::size_t>(slotSizes_[static_cast<std::size_t>(K)]);
                        // The text ends at the first zero byte or, if it fills the slot, at the
                        // slot's end, so leftover bytes behind the terminator do not affect the
                        // order.
                        std::string X(reinterpret_cast<const char*>(Pa),
                                      strnlen(reinterpret_cast<const char*>(Pa), size));
                        std::string Y(reinterpret_cast<const char*>(Pb),
                                      strnlen(reinterpret_cast<const char*>(Pb), size));
                        if (CaseInsensitive) {
                            X = Cp1252UpperCase(X);
                            Y = Cp1252UpperCase(Y);
                        }
                        C = X.compare(Y) < 0 ? -1 : X.compare(Y) > 0 ? 1 : 0;
                    }
                }
            }
            // Descending turns the comparison round instead of negating the result; a negated one
            // would report equal records as less than each other, which std::stable_sort does not
            // allow.
            if (C != 0) return descending ? C > 0 : C < 0;
        }
        return false;
    };
    // Taken before the sort because indices change and ids do not. The dirty flags must be set
    // before the bookmark is looked up again.
    TBookmark Current = GetBookmark();
    // Records with equal keys keep their order, so sorting by name and then by city leaves the
    // names in order within each city.
    std::stable_sort(records_.begin(), records_.end(), Compare);
    idIndexDirty_ = true;
    viewDirty_ = true;
    if (!Current.empty()) InternalGotoBookmark(Current.data());
    Resync(0);
}

// ------------------------------------------------------------------ filters and search

void TMemoryDataSet::ActivateFilters() {
    // Dropped first, so if the new expression throws, no old filter stays in force. An empty
    // expression leaves filter_ null, and a handler can still filter alone.
    filter_.reset();
    if (!Filter().empty())
        filter_ = std::make_unique<TMemoryFilter>(*this, Filter(), FilterOptions());
    viewDirty_ = true;
}

void TMemoryDataSet::SetOnFilterRecord(TFilterRecordEvent Handler) {
    // The visible records are kept; one handler replacing another must
    // decide them afresh (a pending edit is posted under the old one first).
    if (Active()) CheckBrowseMode();
    viewDirty_ = true;
    TDataSet::SetOnFilterRecord(std::move(Handler));
}

void TMemoryDataSet::DeactivateFilters() {
    filter_.reset();
    viewDirty_ = true;
}

// Scans the visible records in order and returns the position of the first match, not its storage
// index, or -1. Records are loaded into a temporary buffer, so neither the cursor nor the current
// record changes.
int TMemoryDataSet::FindMatch(const std::vector<TField*>& fields,
                              const std::vector<TVariant>& Values, TLocateOptions Options) {
    int count = VisibleCount();
    TRecordBuffer Scratch = TempBuffer();
    TFilterScope Scope(*this, Scratch);
    for (int Position = 0; Position < count; ++Position) {
        LoadRecord(StorageIndexAt(Position), Scratch);
        if (RecordMatchesKeys(fields, Values, Options)) return Position;
    }
    return -1;
}

bool TMemoryDataSet::Locate(const std::string& KeyFields, const TVariant& KeyValues,
                            TLocateOptions Options) {
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(KeyFields);
    std::vector<TVariant> Values = KeyValueList(KeyValues, fields.size());
    DoBeforeScroll();
    int Position = FindMatch(fields, Values, Options);
    SetFound(Position >= 0);
    // On failure cursor_ has not moved, so the current record stays.
    if (Position < 0) return false;
    cursor_ = Position;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

// Returns field values of the first match without moving the cursor or firing scroll events; no
// match gives an empty variant.
TVariant TMemoryDataSet::Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                                const std::string& ResultFields) {
    CheckActive();
    std::vector<TField*> fields = GetFieldList(KeyFields);
    std::vector<TVariant> Values = KeyValueList(KeyValues, fields.size());
    int Position = FindMatch(fields, Values, 0);
    if (Position < 0) return {};
    TRecordBuffer Scratch = TempBuffer();
    LoadRecord(StorageIndexAt(Position), Scratch);
    // The result may include calculated fields, which LoadRecord does not fill.
    GetCalcFields(Scratch);
    // Field reads come from the scratch record while this object lives, which is until the return
    // value has been built.
    TBufferView View(*this, Scratch);
    return FieldValues(ResultFields);
}

bool TMemoryDataSet::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    // Reading ahead may have moved cursor_, so it is first brought back to the active record,
    // where a search without Restart begins.
    UpdateCursorPos();
    CursorPosChanged();
    // The find operations honour the filter even while Filtered is off.
    bool OwnFilter = !Filtered() && !Filter().empty();
    // Creating the filter does not narrow the view, since FilteringActive also asks for Filtered.
    // The loop therefore passes over the other records and tests each one.
    if (OwnFilter) filter_ = std::make_unique<TMemoryFilter>(*this, Filter(), FilterOptions());
    int count = VisibleCount();
    // With 5 visible records and the cursor at 2, a search forwards starts at 3 and one backwards
    // at 1; Restart begins at 0 or 4.
    int Position = Restart ? (GoForward ? 0 : count - 1) : (GoForward ? cursor_ + 1 : cursor_ - 1);
    int Found = -1;
    {
        // The temporary filter goes even if a handler throws during the search.
        TScopeExit DropOwnFilter([this, OwnFilter] {
            if (OwnFilter) filter_.reset();
        });
        for (; Position >= 0 && Position < count; Position += GoForward ? 1 : -1)
            if (RecordPasses(StorageIndexAt(Position), true)) {
                Found = Position;
                break;
            }
    }
    if (Found < 0) return false;
    cursor_ = Found;
    Resync(rmExact | rmCenter);
    SetFound(true);
    DoAfterScroll();
    return true;
}

// ------------------------------------------------------------------ master-detail

void TMemoryDataSet::SetMasterSource(TDataSource* Source) {
    // A null source unlinks and skips the check. Otherwise a source that already depends on this
    // dataset is refused, as each scroll would lead back to itself.
    if (Source != nullptr && IsLinkedTo(Source))
        DatabaseError("Circular datalinks are not allowed", this);
    masterLink_->SetDataSource(Source);
}

// Copies the master's key values, so the range stays fixed until the next capture. The values keep
// the order of the master fields, which RecordPasses and DoOnNewRecord match by position with the
// detail fields.
void TMemoryDataSet::CaptureMasterValues() {
    masterValues_.clear();
    rangeActive_ = masterLink_->Active() && !masterLink_->Fields().empty();
    if (rangeActive_)
        for (TField* Field : masterLink_->Fields()) masterValues_.push_back(Field->AsVariant());
    viewDirty_ = true;
}

void TMemoryDataSet::MasterChanged() {
    // A pending edit is posted while the old range still holds; capturing first would judge it by
    // the new master record.
    CheckBrowseMode();
    CaptureMasterValues();
    First();
}

void TMemoryDataSet::MasterDisabled() {
    rangeActive_ = false;
    masterValues_.clear();
    viewDirty_ = true;
    // The link can also go while the dataset is closed or in an edit; then only the range is
    // lifted and the cursor is left alone.
    if (Active() && State() == dsBrowse) First();
}
