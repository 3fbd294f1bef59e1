// TMemoryDataSet: records in memory behind the dataset framework.
#include "platform/dataset/memory_dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage/codepage.h"
#include "platform/dataset/memory_filter.h"
#include "platform/dataset/stream.h"

namespace {
constexpr int kIdSize = 4;
constexpr int kBlobSlot = 4;
}  // namespace

// A BLOB value being read or written. Written bytes reach the record buffer
// when the stream is destroyed, as the framework's BLOB streams do.
class TMemoryDataSet::BlobStream : public TMemoryStream {
public:
    BlobStream(TMemoryDataSet& dataSet, TField& field, TBlobStreamMode mode, std::string bytes)
        : TMemoryStream(std::move(bytes)),
          dataSet_(dataSet),
          field_(field),
          mode_(mode),
          buffer_(dataSet.GetActiveRecordBuffer()) {}

    ~BlobStream() override {
        if (mode_ == bmRead || !written_) return;
        // The edit the stream was opened for may be over.
        if (dataSet_.GetActiveRecordBuffer() != buffer_ || buffer_ == nullptr) return;
        try {
            int index = field_.FieldNo() - 1;
            std::uint32_t handle = Bytes().empty() ? 0 : dataSet_.NewBlob(Bytes());
            std::memcpy(buffer_ + dataSet_.fieldOffsets_[static_cast<std::size_t>(index)], &handle,
                        sizeof handle);
            dataSet_.SetNullIn(buffer_, index, handle == 0);
            field_.Modified = true;
            dataSet_.DataEvent(deFieldChange, &field_);
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }

    std::int64_t Write(const void* buffer, std::int64_t count) override {
        written_ = true;
        return TMemoryStream::Write(buffer, count);
    }
    void SetSize(std::int64_t size) override {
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

TMemoryDataSet::TMemoryDataSet(TComponent* owner)
    : TDataSet(owner), masterLink_(std::make_unique<TMasterDataLink>(this)) {
    masterLink_->OnMasterChange = [this] { MasterChanged(); };
    masterLink_->OnMasterDisable = [this] { MasterDisabled(); };
}

TMemoryDataSet::~TMemoryDataSet() {
    BeginDestroy();
    try {
        Close();
    } catch (...) {
        // A destructor does not throw; the records go with the dataset anyway.
    }
    masterLink_.reset();
}

void TMemoryDataSet::SetActive(bool value) {
    // Closing in the middle of an edit drops the edit first.
    if (!value && (State() == dsEdit || State() == dsInsert)) InternalCancel();
    TDataSet::SetActive(value);
}

// ------------------------------------------------------------------ layout

void TMemoryDataSet::InternalInitFieldDefs() {
    if (FieldDefs().Count() > 0) return;
    for (TField* field : Fields())
        if (field->FieldKind() == fkData)
            FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required);
}

void TMemoryDataSet::ComputeLayout() {
    int count = FieldDefs().Count();
    fieldOffsets_.assign(static_cast<std::size_t>(count), 0);
    slotSizes_.assign(static_cast<std::size_t>(count), 0);
    fieldTypes_.assign(static_cast<std::size_t>(count), ftUnknown);
    nullBitmapSize_ = (count + 7) / 8;
    int offset = nullBitmapSize_;
    for (int i = 0; i < count; ++i) {
        const TFieldDef& def = FieldDefs()[i];
        int size = IsBlobType(def.DataType) ? kBlobSlot : NativeFieldSize(def.DataType, def.Size);
        if (size <= 0 && !IsBlobType(def.DataType))
            DatabaseError(std::string("Field type ") + FieldTypeName(def.DataType) + " of field '" +
                              def.Name + "' is not supported",
                          this);
        fieldOffsets_[static_cast<std::size_t>(i)] = offset;
        slotSizes_[static_cast<std::size_t>(i)] = size;
        fieldTypes_[static_cast<std::size_t>(i)] = def.DataType;
        offset += size;
    }
    recordSize_ = offset;
    storedSize_ = recordSize_ + kIdSize;
    calcOffset_ = storedSize_ + 1;
    bufferSize_ = calcOffset_ + CalcFieldsSize();
}

void TMemoryDataSet::InternalOpen() {
    UpdateFieldDefs();
    if (FieldDefs().Count() == 0) DatabaseError("The dataset has no field definitions", this);
    if (DefaultFields()) CreateFields();
    BindFields(true);
    ComputeLayout();
    SetBookmarkSize(kIdSize);
    records_.clear();
    idIndex_.clear();
    idIndexDirty_ = false;
    viewDirty_ = true;
    cursor_ = -1;
    filterScratch_ = AllocRecordBuffer();
    open_ = true;
    try {
        filter_.reset();
        if (Filtered()) ActivateFilters();
        CaptureMasterValues();
    } catch (...) {
        InternalClose();
        throw;
    }
}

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
    filterScratch_ = nullptr;
    rangeActive_ = false;
    open_ = false;
}

// ------------------------------------------------------------------ buffers

TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
    return new std::uint8_t[static_cast<std::size_t>(bufferSize_)]();
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer buffer) {
    delete[] buffer;
}

std::uint32_t TMemoryDataSet::RecordId(const std::uint8_t* image) const {
    std::uint32_t id;
    std::memcpy(&id, image + recordSize_, sizeof id);
    return id;
}

void TMemoryDataSet::SetRecordId(std::uint8_t* image, std::uint32_t id) const {
    std::memcpy(image + recordSize_, &id, sizeof id);
}

bool TMemoryDataSet::IsNullIn(const std::uint8_t* image, int fieldIndex) const {
    return (image[fieldIndex / 8] & (1u << (fieldIndex % 8))) != 0;
}

void TMemoryDataSet::SetNullIn(std::uint8_t* image, int fieldIndex, bool isNull) const {
    auto bit = static_cast<std::uint8_t>(1u << (fieldIndex % 8));
    if (isNull)
        image[fieldIndex / 8] |= bit;
    else
        image[fieldIndex / 8] &= static_cast<std::uint8_t>(~bit);
}

std::uint32_t TMemoryDataSet::BlobHandle(const std::uint8_t* image, int fieldIndex) const {
    std::uint32_t handle;
    std::memcpy(&handle, image + fieldOffsets_[static_cast<std::size_t>(fieldIndex)],
                sizeof handle);
    return handle;
}

void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
    std::memset(buffer, 0, static_cast<std::size_t>(storedSize_));
    for (int i = 0; i < FieldDefs().Count(); ++i) SetNullIn(buffer, i, true);
}

void TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) {
    std::memcpy(data, buffer + recordSize_, kIdSize);
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) {
    std::memcpy(buffer + recordSize_, data, kIdSize);
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(buffer[storedSize_]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
    buffer[storedSize_] = flag;
}

void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
    if (CalcFieldsSize() > 0)
        std::memset(buffer + calcOffset_, 0, static_cast<std::size_t>(CalcFieldsSize()));
}

void TMemoryDataSet::LoadRecord(int index, TRecordBuffer buffer) {
    std::memcpy(buffer, records_[static_cast<std::size_t>(index)].get(),
                static_cast<std::size_t>(storedSize_));
    SetBookmarkFlag(buffer, bfCurrent);
}

// ------------------------------------------------------------------ the view

bool TMemoryDataSet::FilteringActive() const {
    return rangeActive_ || (Filtered() && (filter_ != nullptr || OnFilterRecord()));
}

bool TMemoryDataSet::RecordPasses(int index, bool forceFilter) {
    bool filtering = Filtered() || forceFilter;
    if (!rangeActive_ && !(filtering && (filter_ != nullptr || OnFilterRecord()))) return true;
    LoadRecord(index, filterScratch_);
    bool pass = true;
    {
        TFilterScope scope(*this, filterScratch_);
        if (rangeActive_) {
            std::string names = DetailFields.empty() ? MasterFields() : DetailFields;
            pass = RecordMatchesKeys(GetFieldList(names), masterValues_, 0);
        }
        if (pass && filtering && filter_ != nullptr) pass = filter_->Matches();
    }
    // The handler runs in its own dsFilter bracket (and must not see ours).
    if (pass && filtering && OnFilterRecord()) pass = RecordFilter(filterScratch_);
    return pass;
}

void TMemoryDataSet::EnsureView() {
    if (!viewDirty_) return;
    view_.clear();
    if (FilteringActive())
        for (int i = 0; i < static_cast<int>(records_.size()); ++i)
            if (RecordPasses(i, false)) view_.push_back(i);
    viewDirty_ = false;
}

int TMemoryDataSet::VisibleCount() {
    EnsureView();
    return FilteringActive() ? static_cast<int>(view_.size()) : static_cast<int>(records_.size());
}

int TMemoryDataSet::StorageIndexAt(int position) {
    EnsureView();
    return FilteringActive() ? view_[static_cast<std::size_t>(position)] : position;
}

int TMemoryDataSet::PositionOfIndex(int index, bool* visible) {
    EnsureView();
    if (!FilteringActive()) {
        if (visible != nullptr) *visible = index >= 0 && index < static_cast<int>(records_.size());
        return index;
    }
    auto it = std::lower_bound(view_.begin(), view_.end(), index);
    if (visible != nullptr) *visible = it != view_.end() && *it == index;
    return static_cast<int>(it - view_.begin());
}

int TMemoryDataSet::IndexOfId(std::uint32_t id) {
    if (idIndexDirty_) {
        idIndex_.clear();
        for (int i = 0; i < static_cast<int>(records_.size()); ++i)
            idIndex_[RecordId(records_[static_cast<std::size_t>(i)].get())] = i;
        idIndexDirty_ = false;
    }
    auto it = idIndex_.find(id);
    return it == idIndex_.end() ? -1 : it->second;
}

// ------------------------------------------------------------------ navigation

TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
    int count = VisibleCount();
    switch (mode) {
        case gmNext:
            if (cursor_ >= count - 1) {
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
    LoadRecord(StorageIndexAt(cursor_), buffer);
    GetCalcFields(buffer);
    return grOK;
}

void TMemoryDataSet::InternalLast() {
    cursor_ = VisibleCount();
}

void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    int index = IndexOfId(RecordId(buffer));
    if (index >= 0) cursor_ = PositionOfIndex(index);
}

void TMemoryDataSet::InternalGotoBookmark(const std::uint8_t* bookmark) {
    std::uint32_t id;
    std::memcpy(&id, bookmark, sizeof id);
    int index = IndexOfId(id);
    bool visible = false;
    int position = index >= 0 ? PositionOfIndex(index, &visible) : -1;
    if (!visible) DatabaseError("Record not found", this);
    cursor_ = position;
}

int TMemoryDataSet::RecordCount() {
    return Active() ? VisibleCount() : 0;
}

int TMemoryDataSet::RecNo() {
    if (!Active() || State() == dsInsert) return -1;
    TRecordBuffer buffer = GetActiveRecordBuffer();
    if (buffer == nullptr) return 0;
    int index = IndexOfId(RecordId(buffer));
    bool visible = false;
    int position = index >= 0 ? PositionOfIndex(index, &visible) : -1;
    return visible ? position + 1 : -1;
}

void TMemoryDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    if (value < 1 || value > VisibleCount() || value == RecNo()) return;
    DoBeforeScroll();
    cursor_ = value - 1;
    Resync(rmCenter);
    DoAfterScroll();
}

bool TMemoryDataSet::ReadRecordAt(int recNo, TRecordBuffer buffer) {
    if (!Active() || recNo < 1 || recNo > VisibleCount()) return false;
    LoadRecord(StorageIndexAt(recNo - 1), buffer);
    GetCalcFields(buffer);
    return true;
}

bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
    if (!Active() || bookmark.size() != kIdSize) return false;
    std::uint32_t id;
    std::memcpy(&id, bookmark.data(), sizeof id);
    // A record hidden by the filter or the master range cannot be gone to.
    int index = IndexOfId(id);
    bool visible = false;
    if (index >= 0) PositionOfIndex(index, &visible);
    return visible;
}

int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() || b.empty() || a.size() != kIdSize || b.size() != kIdSize)
        return TDataSet::CompareBookmarks(a, b);
    std::uint32_t ida, idb;
    std::memcpy(&ida, a.data(), sizeof ida);
    std::memcpy(&idb, b.data(), sizeof idb);
    // A bookmark of a deleted record sorts first, at position -1.
    int pa = IndexOfId(ida), pb = IndexOfId(idb);
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// ------------------------------------------------------------------ field data

bool TMemoryDataSet::GetFieldData(TField* field, void* buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) return false;
    if (field->IsCalcOrLookup()) return ReadCalcField(record + calcOffset_, field, buffer);
    int index = field->FieldNo() - 1;
    if (index < 0 || index >= static_cast<int>(fieldOffsets_.size())) return false;
    if (IsNullIn(record, index)) return false;
    if (buffer != nullptr && !field->IsBlob())
        std::memcpy(buffer, record + fieldOffsets_[static_cast<std::size_t>(index)],
                    static_cast<std::size_t>(slotSizes_[static_cast<std::size_t>(index)]));
    return true;
}

void TMemoryDataSet::SetFieldData(TField* field, const void* buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr) DatabaseError("Dataset not in edit or insert mode", this);
    if (field->IsCalcOrLookup()) {
        WriteCalcField(record + calcOffset_, field, buffer);
    } else {
        int index = field->FieldNo() - 1;
        if (index < 0 || index >= static_cast<int>(fieldOffsets_.size()))
            DatabaseError("Field '" + field->FieldName() + "' is not bound", this);
        field->Validate(buffer);
        std::uint8_t* slot = record + fieldOffsets_[static_cast<std::size_t>(index)];
        auto size = static_cast<std::size_t>(slotSizes_[static_cast<std::size_t>(index)]);
        if (field->IsBlob()) {
            // Only null reaches here; values go through the BLOB stream.
            if (buffer == nullptr) std::memset(slot, 0, size);
        } else if (buffer != nullptr) {
            std::memcpy(slot, buffer, size);
        } else {
            std::memset(slot, 0, size);
        }
        SetNullIn(record, index, buffer == nullptr);
    }
    TDataSetState state = State();
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, field);
}

// ------------------------------------------------------------------ BLOBs

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    if (mode != bmRead) {
        if (State() != dsEdit && State() != dsInsert)
            DatabaseError("Dataset not in edit or insert mode", this);
        if (field->ReadOnly)
            DatabaseError("Field '" + field->DisplayName() + "' cannot be modified", this);
    }
    std::string bytes;
    TRecordBuffer record = GetActiveRecordBuffer();
    int index = field->FieldNo() - 1;
    if (record != nullptr && index >= 0 && index < static_cast<int>(fieldOffsets_.size()) &&
        mode != bmWrite && !IsNullIn(record, index)) {
        std::uint32_t handle = BlobHandle(record, index);
        if (handle > 0 && handle <= blobs_.size()) bytes = blobs_[handle - 1];
    }
    return std::make_unique<BlobStream>(*this, *field, mode, std::move(bytes));
}

std::uint32_t TMemoryDataSet::NewBlob(std::string bytes) {
    std::uint32_t handle;
    if (!freeBlobs_.empty()) {
        handle = freeBlobs_.back();
        freeBlobs_.pop_back();
        blobs_[handle - 1] = std::move(bytes);
        blobRefs_[handle - 1] = 0;
    } else {
        blobs_.push_back(std::move(bytes));
        blobRefs_.push_back(0);
        handle = static_cast<std::uint32_t>(blobs_.size());
    }
    pendingBlobs_.push_back(handle);
    return handle;
}

void TMemoryDataSet::RetainBlobs(const std::uint8_t* image) {
    for (int i = 0; i < static_cast<int>(fieldTypes_.size()); ++i)
        if (IsBlobType(fieldTypes_[static_cast<std::size_t>(i)]) && !IsNullIn(image, i))
            if (std::uint32_t h = BlobHandle(image, i); h > 0) ++blobRefs_[h - 1];
}

void TMemoryDataSet::ReleaseBlobs(const std::uint8_t* image) {
    for (int i = 0; i < static_cast<int>(fieldTypes_.size()); ++i) {
        if (!IsBlobType(fieldTypes_[static_cast<std::size_t>(i)]) || IsNullIn(image, i)) continue;
        std::uint32_t h = BlobHandle(image, i);
        if (h == 0 || --blobRefs_[h - 1] > 0) continue;
        blobs_[h - 1].clear();
        blobs_[h - 1].shrink_to_fit();
        freeBlobs_.push_back(h);
    }
}

void TMemoryDataSet::DropPendingBlobs() {
    // Values written by an edit that no stored record took up.
    for (std::uint32_t h : pendingBlobs_) {
        if (blobRefs_[h - 1] > 0) continue;
        blobs_[h - 1].clear();
        blobs_[h - 1].shrink_to_fit();
        freeBlobs_.push_back(h);
    }
    pendingBlobs_.clear();
}

// ------------------------------------------------------------------ editing

void TMemoryDataSet::StoreImage(int index, TRecordBuffer buffer) {
    std::uint8_t* stored = records_[static_cast<std::size_t>(index)].get();
    RetainBlobs(buffer);
    ReleaseBlobs(stored);
    std::uint32_t id = RecordId(stored);
    std::memcpy(stored, buffer, static_cast<std::size_t>(recordSize_));
    SetRecordId(stored, id);
}

void TMemoryDataSet::InternalPost() {
    TDataSet::InternalPost();
    TRecordBuffer buffer = ActiveBuffer();
    int index;
    if (State() == dsEdit) {
        index = IndexOfId(RecordId(buffer));
        if (index < 0) DatabaseError("Record not found", this);
        StoreImage(index, buffer);
    } else {
        TBookmarkFlag flag = GetBookmarkFlag(buffer);
        int before = flag == bfBOF ? 0 : flag == bfEOF ? -1 : IndexOfId(RecordId(buffer));
        index = before < 0 ? static_cast<int>(records_.size()) : before;
        Record record(new std::uint8_t[static_cast<std::size_t>(storedSize_)]());
        SetRecordId(record.get(), nextId_++);
        records_.insert(records_.begin() + index, std::move(record));
        StoreImage(index, buffer);
        SetRecordId(buffer, RecordId(records_[static_cast<std::size_t>(index)].get()));
        if (index == static_cast<int>(records_.size()) - 1 && !idIndexDirty_)
            idIndex_[RecordId(buffer)] = index;
        else
            idIndexDirty_ = true;
    }
    DropPendingBlobs();
    viewDirty_ = true;
    cursor_ = PositionOfIndex(index);
}

void TMemoryDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
    int index =
        append ? static_cast<int>(records_.size())
               : std::clamp(cursor_ < 0 ? 0 : StorageIndexAt(std::min(cursor_, VisibleCount() - 1)),
                            0, static_cast<int>(records_.size()));
    Record record(new std::uint8_t[static_cast<std::size_t>(storedSize_)]());
    SetRecordId(record.get(), nextId_++);
    records_.insert(records_.begin() + index, std::move(record));
    StoreImage(index, buffer);
    DropPendingBlobs();
    idIndexDirty_ = true;
    viewDirty_ = true;
    cursor_ = PositionOfIndex(index);
}

void TMemoryDataSet::InternalCancel() {
    DropPendingBlobs();
}

void TMemoryDataSet::InternalDelete() {
    int index = IndexOfId(RecordId(ActiveBuffer()));
    if (index < 0) DatabaseError("Record not found", this);
    ReleaseBlobs(records_[static_cast<std::size_t>(index)].get());
    records_.erase(records_.begin() + index);
    idIndexDirty_ = true;
    viewDirty_ = true;
    cursor_ = PositionOfIndex(index);
}

void TMemoryDataSet::EmptyTable() {
    CheckActive();
    CheckBrowseMode();
    records_.clear();
    idIndex_.clear();
    idIndexDirty_ = false;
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
        std::vector<TField*> detail =
            GetFieldList(DetailFields.empty() ? MasterFields() : DetailFields);
        for (std::size_t i = 0; i < detail.size() && i < masterValues_.size(); ++i)
            detail[i]->SetAsVariant(masterValues_[i]);
    }
    TDataSet::DoOnNewRecord();
}

// ------------------------------------------------------------------ sorting

void TMemoryDataSet::SortOnFields(const std::string& fieldNames, bool caseInsensitive,
                                  bool descending) {
    CheckBrowseMode();
    std::vector<int> keys;
    for (TField* field : GetFieldList(fieldNames)) {
        if (field->IsCalcOrLookup() || field->IsBlob())
            DatabaseError("Cannot sort on field '" + field->FieldName() + "'", this);
        keys.push_back(field->FieldNo() - 1);
    }
    auto compare = [&](const Record& ra, const Record& rb) {
        const std::uint8_t* a = ra.get();
        const std::uint8_t* b = rb.get();
        for (int k : keys) {
            bool na = IsNullIn(a, k), nb = IsNullIn(b, k);
            int c = 0;
            if (na || nb) {
                c = na == nb ? 0 : na ? -1 : 1;
            } else {
                const std::uint8_t* pa = a + fieldOffsets_[static_cast<std::size_t>(k)];
                const std::uint8_t* pb = b + fieldOffsets_[static_cast<std::size_t>(k)];
                auto cmp = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
                auto load = [](const std::uint8_t* p, auto v) {
                    std::memcpy(&v, p, sizeof v);
                    return v;
                };
                switch (fieldTypes_[static_cast<std::size_t>(k)]) {
                    case ftSmallint:
                        c = cmp(load(pa, std::int16_t{}), load(pb, std::int16_t{}));
                        break;
                    case ftWord:
                    case ftBoolean:
                        c = cmp(load(pa, std::uint16_t{}), load(pb, std::uint16_t{}));
                        break;
                    case ftInteger:
                    case ftAutoInc:
                    case ftDate:
                    case ftTime:
                        c = cmp(load(pa, std::int32_t{}), load(pb, std::int32_t{}));
                        break;
                    case ftLargeint:
                        c = cmp(load(pa, std::int64_t{}), load(pb, std::int64_t{}));
                        break;
                    case ftFloat:
                    case ftCurrency:
                    case ftBCD:
                    case ftDateTime:
                    case ftTimeStamp:
                        c = cmp(load(pa, 0.0), load(pb, 0.0));
                        break;
                    default: {
                        auto size =
                            static_cast<std::size_t>(slotSizes_[static_cast<std::size_t>(k)]);
                        std::string x(reinterpret_cast<const char*>(pa),
                                      strnlen(reinterpret_cast<const char*>(pa), size));
                        std::string y(reinterpret_cast<const char*>(pb),
                                      strnlen(reinterpret_cast<const char*>(pb), size));
                        if (caseInsensitive) {
                            x = Cp1252UpperCase(x);
                            y = Cp1252UpperCase(y);
                        }
                        c = x.compare(y) < 0 ? -1 : x.compare(y) > 0 ? 1 : 0;
                    }
                }
            }
            if (c != 0) return descending ? c > 0 : c < 0;
        }
        return false;
    };
    TBookmark current = GetBookmark();
    std::stable_sort(records_.begin(), records_.end(), compare);
    idIndexDirty_ = true;
    viewDirty_ = true;
    if (!current.empty()) InternalGotoBookmark(current.data());
    Resync(0);
}

// ------------------------------------------------------------------ filters and search

void TMemoryDataSet::ActivateFilters() {
    filter_.reset();
    if (!Filter().empty())
        filter_ = std::make_unique<TMemoryFilter>(*this, Filter(), FilterOptions());
    viewDirty_ = true;
}

void TMemoryDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
    // The visible records are kept; one handler replacing another must
    // decide them afresh (a pending edit is posted under the old one first).
    if (Active()) CheckBrowseMode();
    viewDirty_ = true;
    TDataSet::SetOnFilterRecord(std::move(handler));
}

void TMemoryDataSet::DeactivateFilters() {
    filter_.reset();
    viewDirty_ = true;
}

int TMemoryDataSet::FindMatch(const std::vector<TField*>& fields,
                              const std::vector<TVariant>& values, TLocateOptions options) {
    int count = VisibleCount();
    TRecordBuffer scratch = TempBuffer();
    TFilterScope scope(*this, scratch);
    for (int position = 0; position < count; ++position) {
        LoadRecord(StorageIndexAt(position), scratch);
        if (RecordMatchesKeys(fields, values, options)) return position;
    }
    return -1;
}

bool TMemoryDataSet::Locate(const std::string& keyFields, const TVariant& keyValues,
                            TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<TVariant> values = KeyValueList(keyValues, fields.size());
    DoBeforeScroll();
    int position = FindMatch(fields, values, options);
    SetFound(position >= 0);
    if (position < 0) return false;
    cursor_ = position;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

TVariant TMemoryDataSet::Lookup(const std::string& keyFields, const TVariant& keyValues,
                                const std::string& resultFields) {
    CheckActive();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<TVariant> values = KeyValueList(keyValues, fields.size());
    int position = FindMatch(fields, values, 0);
    if (position < 0) return {};
    TRecordBuffer scratch = TempBuffer();
    LoadRecord(StorageIndexAt(position), scratch);
    GetCalcFields(scratch);
    TBufferView view(*this, scratch);
    return FieldValues(resultFields);
}

bool TMemoryDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    UpdateCursorPos();
    CursorPosChanged();
    // The find operations honour the filter even while Filtered is off.
    bool ownFilter = !Filtered() && !Filter().empty();
    if (ownFilter) filter_ = std::make_unique<TMemoryFilter>(*this, Filter(), FilterOptions());
    int count = VisibleCount();
    int position = restart ? (goForward ? 0 : count - 1) : (goForward ? cursor_ + 1 : cursor_ - 1);
    int found = -1;
    try {
        for (; position >= 0 && position < count; position += goForward ? 1 : -1)
            if (RecordPasses(StorageIndexAt(position), true)) {
                found = position;
                break;
            }
    } catch (...) {
        if (ownFilter) filter_.reset();
        throw;
    }
    if (ownFilter) filter_.reset();
    if (found < 0) return false;
    cursor_ = found;
    Resync(rmExact | rmCenter);
    SetFound(true);
    DoAfterScroll();
    return true;
}

// ------------------------------------------------------------------ master-detail

void TMemoryDataSet::SetMasterSource(TDataSource* source) {
    if (source != nullptr && IsLinkedTo(source))
        DatabaseError("Circular datalinks are not allowed", this);
    masterLink_->SetDataSource(source);
}

void TMemoryDataSet::CaptureMasterValues() {
    masterValues_.clear();
    rangeActive_ = masterLink_->Active() && !masterLink_->Fields().empty();
    if (rangeActive_)
        for (TField* field : masterLink_->Fields()) masterValues_.push_back(field->AsVariant());
    viewDirty_ = true;
}

void TMemoryDataSet::MasterChanged() {
    CheckBrowseMode();
    CaptureMasterValues();
    First();
}

void TMemoryDataSet::MasterDisabled() {
    rangeActive_ = false;
    masterValues_.clear();
    viewDirty_ = true;
    if (Active() && State() == dsBrowse) First();
}
