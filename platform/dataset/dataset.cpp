// TDataSet: open and close, state, events, field objects and field data.
// The buffer ring, navigation and editing are in dataset_ring.cpp, filters
// and search in dataset_search.cpp.
#include "platform/dataset/dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dataset/data_source.h"
#include "platform/dataset/stream.h"
#include "platform/datetime/datetime.h"

const char* DataSetStateName(TDataSetState state) {
    static const char* const names[] = {
        "dsInactive",   "dsBrowse",       "dsEdit",     "dsInsert",   "dsSetKey",
        "dsCalcFields", "dsFilter",       "dsNewValue", "dsOldValue", "dsCurValue",
        "dsBlockRead",  "dsInternalCalc", "dsOpening"};
    return names[state];
}

bool IsEditState(TDataSetState state) {
    return state == dsEdit || state == dsInsert || state == dsSetKey;
}

bool IsTemporaryState(TDataSetState state) {
    switch (state) {
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsOldValue:
        case dsCurValue:
        case dsInternalCalc:
            return true;
        default:
            return false;
    }
}

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
    // A concrete dataset closes itself in its destructor (the buffer hooks are
    // its own); here only the references others hold are cut.
    BeginDestroy();
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_)) source->SetDataSet(nullptr);
    for (TField* field : fields_.fields_) field->dataSet_ = nullptr;
    fields_.fields_.clear();
    ownedFields_.clear();
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive)
        DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive)
        DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckNotInTemporaryState() const {
    // A handler of OnCalcFields or OnFilterRecord runs while the framework is
    // between two buffer moves; moving or editing from there would corrupt the ring.
    if (IsTemporaryState(state_))
        DatabaseError(
            std::string("Cannot perform this operation in state ") + DataSetStateName(state_),
            this);
}

void TDataSet::CheckCanModify() {
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

// ------------------------------------------------------------------ open/close

void TDataSet::SetActive(bool value) {
    if (value == Active()) return;
    if (value) {
        Fire(BeforeOpen);
        try {
            state_ = dsOpening;
            defaultFields_ = fields_.Count() == 0;
            OpenCursor();
            UpdateBufferCount();
            state_ = dsBrowse;
            ClearBuffers();
            InternalFirst();
            GetNextRecords();
            bof_ = true;
            eof_ = recordCount_ == 0;
            modified_ = false;
        } catch (...) {
            CloseAfterOpenFailure();
            throw;
        }
        NotifyDataSources(deUpdateState, nullptr);
        Fire(AfterOpen);
        if (!IsEmpty()) DoAfterScroll();
    } else {
        CheckNotInTemporaryState();
        if (!Destroying()) Fire(BeforeClose);
        SetState(dsInactive);
        CloseCursor();
        if (!Destroying()) Fire(AfterClose);
    }
}

void TDataSet::CloseAfterOpenFailure() {
    state_ = dsInactive;
    try {
        CloseCursor();
    } catch (...) {
        // The open failure is the one worth reporting.
    }
}

void TDataSet::OpenCursor() {
    InternalOpen();
}

void TDataSet::CloseCursor() {
    SetBufListSize(0);
    if (IsCursorOpen()) InternalClose();
    BindFields(false);
    if (defaultFields_) DestroyFields();
    ClearBuffers();
}

void TDataSet::SetState(TDataSetState state) {
    if (state == state_) return;
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState);
}

TDataSetState TDataSet::SetTempState(TDataSetState state) {
    TDataSetState old = state_;
    state_ = state;
    return old;
}

void TDataSet::RestoreState(TDataSetState state) {
    state_ = state;
}

TDataSet::TBufferView::TBufferView(TDataSet& dataSet, TRecordBuffer buffer)
    : dataSet_(dataSet), savedCalcBuffer_(dataSet.calcBuffer_) {
    dataSet_.calcBuffer_ = buffer;
    savedState_ = dataSet_.SetTempState(dsInternalCalc);
}

TDataSet::TBufferView::~TBufferView() {
    dataSet_.RestoreState(savedState_);
    dataSet_.calcBuffer_ = savedCalcBuffer_;
}

bool TDataSet::ReadRecordAt(int recNo, TRecordBuffer buffer) {
    if (!IsCursorOpen() || state_ == dsInactive || IsTemporaryState(state_) || recNo < 1)
        return false;
    int count = RecordCount();
    if (count > 0 && recNo > count) return false;
    // Pick the nearest known place: the row read last, the start or the end.
    int from = readAtRecNo_;
    int distance = from > 0 ? std::abs(recNo - from) : recNo;
    if (from <= 0 || recNo < distance) {
        InternalFirst();
        from = 0;
        distance = recNo;
    }
    if (count > 0 && count + 1 - recNo < distance) {
        InternalLast();
        from = count + 1;
    }
    TGetResult result = grOK;
    if (from == recNo) result = GetRecord(buffer, gmCurrent, false);
    for (; from < recNo && result == grOK; ++from) result = GetRecord(buffer, gmNext, false);
    for (; from > recNo && result == grOK; --from) result = GetRecord(buffer, gmPrior, false);
    // The framework finds its own place again from the buffers' bookmarks.
    CursorPosChanged();
    if (result != grOK) return false;
    readAtRecNo_ = recNo;
    return true;
}

void TDataSet::InternalHandleException() {
    HandleApplicationException(std::current_exception());
}

// ------------------------------------------------------------------ events

void TDataSet::DataEvent(TDataEvent event, const void* info) {
    switch (event) {
        case deFieldChange: {
            auto* field = static_cast<TField*>(const_cast<void*>(info));
            if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
                modified_ = true;
            if (state_ != dsSetKey && !IsTemporaryState(state_)) {
                if (calcFieldsSize_ > 0 && AutoCalcFields && !field->IsCalcOrLookup() &&
                    ActiveBuffer() != nullptr)
                    CalculateFields(ActiveBuffer());
                field->Change();
            }
            break;
        }
        case dePropertyChange:
            fieldDefs_.Updated = false;
            break;
        default:
            break;
    }
    // Nothing leaves a temporary state: the buffer shown there is on loan.
    if (IsTemporaryState(state_)) return;
    bool always = event == deCheckBrowseMode || event == deUpdateRecord ||
                  (event == deUpdateState && state_ == dsInactive);
    if (disableCount_ == 0 || always) {
        NotifyDataSources(event, info);
    } else if (event != deUpdateState) {
        eventPending_ = true;
    }
}

void TDataSet::NotifyDataSources(TDataEvent event, const void* info) {
    // Every step of a walk sends two events; a dataset nobody shows has no
    // list to copy.
    if (dataSources_.empty()) return;
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
        if (std::find(dataSources_.begin(), dataSources_.end(), source) != dataSources_.end())
            source->DataEvent(event, info);
}

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) {
        stateWhenDisabled_ = state_;
        eventPending_ = false;
    }
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0 || --disableCount_ != 0) return;
    if (stateWhenDisabled_ != state_) NotifyDataSources(deUpdateState, nullptr);
    if (state_ != dsInactive && eventPending_) NotifyDataSources(deDataSetChange, nullptr);
    eventPending_ = false;
}

void TDataSet::AddDataSource(TDataSource* source) {
    dataSources_.push_back(source);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                       dataSources_.end());
    if (!Destroying()) UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(const TDataSource* source) const {
    // Walk the master chain from `source`; a chain that reaches this dataset is a circle.
    int guard = 0;
    for (const TDataSource* s = source; s != nullptr && guard < 1000; ++guard) {
        const TDataSet* ds = s->DataSet();
        if (ds == nullptr) return false;
        if (ds == this) return true;
        s = ds->GetDataSource();
    }
    return false;
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    int count = 1;
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->links_) count = std::max(count, link->BufferCount());
    if (count == bufferCount_) return;
    SetBufListSize(count);
    if (state_ == dsBrowse && recordCount_ > 0) {
        GetNextRecords();
        DataEvent(deDataSetChange);
    }
}

// ------------------------------------------------------------------ fields

TField* TDataSet::FieldByName(const std::string& name) const {
    TField* field = FindField(name);
    if (field == nullptr) DatabaseError("Field '" + name + "' not found", this);
    return field;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& names) const {
    std::vector<TField*> list;
    for (const std::string& name : SplitFieldNames(names)) list.push_back(FieldByName(name));
    return list;
}

TVariant TDataSet::FieldValues(const std::string& names) {
    std::vector<TField*> list = GetFieldList(names);
    if (list.size() == 1) return list[0]->AsVariant();
    std::vector<TVariant> values;
    for (TField* f : list) values.push_back(f->AsVariant());
    return TVariant(std::move(values));
}

void TDataSet::UpdateFieldDefs() {
    if (fieldDefs_.Updated) return;
    InitFieldDefs();
    fieldDefs_.Updated = true;
}

void TDataSet::AddField(TField* field) {
    if (field->FieldName().empty()) DatabaseError("Field name missing", this);
    if (FindField(field->FieldName()) != nullptr)
        DatabaseError("Duplicate field name '" + field->FieldName() + "'", this);
    AppendField(field);
}

void TDataSet::AppendField(TField* field) {
    fields_.fields_.push_back(field);
    field->dataSet_ = this;
    FieldListChanged();
}

void TDataSet::RemoveField(TField* field) {
    auto& list = fields_.fields_;
    list.erase(std::remove(list.begin(), list.end(), field), list.end());
    field->dataSet_ = nullptr;
    if (!Destroying()) FieldListChanged();
}

void TDataSet::FieldListChanged() {
    // Only a data source hears of a new field list, or the pending event of
    // disabled controls (no override of DataEvent heeds this one): a
    // dataset nobody shows (a statement's tables, made and freed with their
    // fields every time) raises none for each field made and each freed.
    if (Destroying() || (dataSources_.empty() && disableCount_ == 0)) return;
    DataEvent(deFieldListChange);
}

void TDataSet::CreateFields() {
    // Both lists take every field at once: grown one field at a time they
    // were allocated and copied three times over for a table of four.
    fields_.fields_.reserve(fields_.fields_.size() + static_cast<size_t>(fieldDefs_.Count()));
    ownedFields_.reserve(ownedFields_.size() + static_cast<size_t>(fieldDefs_.Count()));
    for (int i = 0; i < fieldDefs_.Count(); ++i) {
        const TFieldDef& def = fieldDefs_[i];
        if (FindField(def.Name) != nullptr) continue;
        std::unique_ptr<TField> field = CreateFieldForType(def.DataType);
        if (field == nullptr)
            DatabaseError(std::string("Field type ") + FieldTypeName(def.DataType) + " of field '" +
                              def.Name + "' is not supported",
                          this);
        field->fieldName_ = def.Name;
        if (def.Size > 0 || field->DataType() == ftString) field->size_ = def.Size;
        field->Required = def.Required;
        field->ReadOnly = def.ReadOnly;
        // The name was looked for above: only an empty one is left to refuse.
        if (def.Name.empty()) DatabaseError("Field name missing", this);
        AppendField(field.get());
        ownedFields_.push_back(std::move(field));
    }
}

void TDataSet::DestroyFields() {
    for (auto& field : ownedFields_) RemoveField(field.get());
    ownedFields_.clear();
}

void TDataSet::BindFields(bool binding) {
    calcFieldsSize_ = 0;
    int calcNo = 0;
    for (TField* field : fields_) {
        if (!binding) {
            field->fieldNo_ = 0;
            continue;
        }
        if (field->IsCalcOrLookup()) {
            field->fieldNo_ = -(++calcNo);
            if (field->IsBlob())
                DatabaseError("Calculated field '" + field->FieldName() + "' cannot be a BLOB",
                              this);
            field->offset_ = calcFieldsSize_;
            calcFieldsSize_ += 1 + field->DataSize();
            continue;
        }
        const TFieldDef* def = fieldDefs_.Find(field->FieldName());
        if (def == nullptr) DatabaseError("Field '" + field->FieldName() + "' not found", this);
        bool compatible = def->DataType == field->DataType() ||
                          (def->DataType == ftFixedChar && field->DataType() == ftString) ||
                          (def->DataType == ftTimeStamp && field->DataType() == ftDateTime);
        if (!compatible)
            DatabaseError("Type mismatch for field '" + field->FieldName() +
                              "', expecting: " + FieldTypeName(field->DataType()) +
                              " actual: " + FieldTypeName(def->DataType),
                          this);
        field->fieldNo_ = def->FieldNo;
        if (def->Size > 0) field->size_ = def->Size;
    }
}

bool TDataSet::ReadCalcField(const std::uint8_t* calcArea, TField* field, void* dest) const {
    const std::uint8_t* slot = calcArea + field->Offset();
    if (slot[0] == 0) return false;
    if (dest != nullptr) std::memcpy(dest, slot + 1, static_cast<std::size_t>(field->DataSize()));
    return true;
}

void TDataSet::WriteCalcField(std::uint8_t* calcArea, TField* field, const void* source) const {
    std::uint8_t* slot = calcArea + field->Offset();
    slot[0] = source != nullptr ? 1 : 0;
    if (source != nullptr)
        std::memcpy(slot + 1, source, static_cast<std::size_t>(field->DataSize()));
    else
        std::memset(slot + 1, 0, static_cast<std::size_t>(field->DataSize()));
}

TRecordBuffer TDataSet::GetActiveRecordBuffer() {
    switch (state_) {
        case dsBrowse:
            return IsEmpty() ? nullptr : ActiveBuffer();
        case dsEdit:
        case dsInsert:
        case dsNewValue:
            return ActiveBuffer();
        case dsCalcFields:
        case dsInternalCalc:
            return calcBuffer_;
        case dsFilter:
            return filterBuffer_;
        default:
            return nullptr;
    }
}

namespace {

bool HasExternalForm(TFieldType type) {
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

}  // namespace

bool TDataSet::ReadFieldData(TField* field, void* buffer, bool nativeFormat) {
    if (nativeFormat || !HasExternalForm(field->DataType())) return GetFieldData(field, buffer);
    std::uint8_t native[8] = {};
    bool present = GetFieldData(field, buffer != nullptr ? native : nullptr);
    if (present && buffer != nullptr) DataConvert(field, native, buffer, false);
    return present;
}

void TDataSet::WriteFieldData(TField* field, const void* buffer, bool nativeFormat) {
    switch (state_) {
        case dsEdit:
        case dsInsert:
        case dsSetKey:
        case dsCalcFields:
        case dsFilter:
        case dsNewValue:
        case dsInternalCalc:
            break;
        default:
            DatabaseError("Dataset not in edit or insert mode", this);
    }
    if (state_ == dsEdit || state_ == dsInsert) {
        if (field->IsCalcOrLookup() || field->ReadOnly)
            DatabaseError("Field '" + field->DisplayName() + "' cannot be modified", this);
    }
    if (buffer == nullptr || nativeFormat || !HasExternalForm(field->DataType())) {
        SetFieldData(field, buffer);
        return;
    }
    std::uint8_t native[8] = {};
    DataConvert(field, buffer, native, true);
    SetFieldData(field, native);
}

void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
    constexpr double msPerDay = MSecsPerDay;
    constexpr std::int64_t dateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30
    switch (field->DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp:
            break;
        default:
            std::memcpy(dest, source, static_cast<std::size_t>(field->DataSize()));
            return;
    }
    if (toNative) {
        double dt;
        std::memcpy(&dt, source, sizeof dt);
        // Days and the time of day apart, so that dates before 1899 keep their
        // time counting forwards from midnight.
        std::int64_t day = Trunc(dt) + dateDelta;
        std::int64_t ms = Round(std::abs(dt - static_cast<double>(Trunc(dt))) * msPerDay);
        if (ms >= MSecsPerDay) ms = MSecsPerDay - 1;
        if (field->DataType() == ftDate) {
            auto v = static_cast<std::int32_t>(day);
            std::memcpy(dest, &v, sizeof v);
        } else if (field->DataType() == ftTime) {
            auto v = static_cast<std::int32_t>(ms);
            std::memcpy(dest, &v, sizeof v);
        } else {
            double v = static_cast<double>(day) * msPerDay + static_cast<double>(ms);
            std::memcpy(dest, &v, sizeof v);
        }
        return;
    }
    double dt = 0;
    if (field->DataType() == ftDate) {
        std::int32_t v;
        std::memcpy(&v, source, sizeof v);
        dt = static_cast<double>(v - dateDelta);
    } else if (field->DataType() == ftTime) {
        std::int32_t v;
        std::memcpy(&v, source, sizeof v);
        dt = static_cast<double>(v) / msPerDay;
    } else {
        double v;
        std::memcpy(&v, source, sizeof v);
        double days = std::floor(v / msPerDay);
        double time = (v - days * msPerDay) / msPerDay;
        double date = days - static_cast<double>(dateDelta);
        dt = date < 0 ? date - time : date + time;
    }
    std::memcpy(dest, &dt, sizeof dt);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode) {
    DatabaseError("BLOB field '" + field->FieldName() + "' has no stream in this dataset", this);
}

// ------------------------------------------------------------------ calculated fields

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (calcFieldsSize_ > 0) CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    TRecordBuffer savedCalc = calcBuffer_;
    calcBuffer_ = buffer;
    TDataSetState saved = SetTempState(dsCalcFields);
    try {
        ClearCalcFields(buffer);
        for (TField* field : fields_) {
            if (field->FieldKind() != fkLookup || field->LookupDataSet == nullptr ||
                !field->LookupDataSet->Active())
                continue;
            std::vector<TField*> keys = GetFieldList(field->KeyFields);
            std::vector<TVariant> values;
            bool anyNull = false;
            for (TField* key : keys) {
                values.push_back(key->AsVariant());
                anyNull = anyNull || values.back().IsNull();
            }
            if (anyNull || keys.empty()) continue;
            TVariant value = field->LookupDataSet->Lookup(
                field->LookupKeyFields, values.size() == 1 ? values[0] : TVariant(values),
                field->LookupResultField);
            if (!value.IsNull()) field->SetAsVariant(value);
        }
        Fire(OnCalcFields);
    } catch (...) {
        RestoreState(saved);
        calcBuffer_ = savedCalc;
        throw;
    }
    RestoreState(saved);
    calcBuffer_ = savedCalc;
}
