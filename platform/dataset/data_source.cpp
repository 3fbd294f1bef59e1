// TDataSource and the data links.
#include "platform/dataset/data_source.h"

#include <algorithm>

#include "platform/dataset/dataset.h"

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
    BeginDestroy();
    SetDataSet(nullptr);
    while (!links_.empty()) links_.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet != nullptr && dataSet->IsLinkedTo(this))
        DatabaseError("Circular datalinks are not allowed", this);
    if (dataSet_ != nullptr) {
        dataSet_->RemoveDataSource(this);
        RemoveFreeNotification(dataSet_);
    }
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) {
        dataSet_->AddDataSource(this);
        FreeNotification(dataSet_);
    }
    UpdateState();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::opRemove && component == dataSet_) {
        dataSet_ = nullptr;
        UpdateState();
    }
}

void TDataSource::SetEnabled(bool value) {
    enabled_ = value;
    UpdateState();
}

void TDataSource::Edit() {
    if (AutoEdit && state_ == dsBrowse) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    return dataSet != nullptr && dataSet->IsLinkedTo(this);
}

void TDataSource::AddLink(TDataLink* link) {
    links_.push_back(link);
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    if (dataSet_ != nullptr && !dataSet_->Destroying()) dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState() {
    TDataSetState newState = (enabled_ && dataSet_ != nullptr) ? dataSet_->State() : dsInactive;
    if (newState == state_) return;
    bool activeChanged = (state_ == dsInactive) != (newState == dsInactive);
    state_ = newState;
    // Links may leave while we tell them; work on a copy and skip the departed.
    std::vector<TDataLink*> links = links_;
    auto stillLinked = [this](TDataLink* l) {
        return std::find(links_.begin(), links_.end(), l) != links_.end();
    };
    for (TDataLink* link : links)
        if (stillLinked(link)) {
            if (activeChanged) link->NotifyActiveChanged();
            link->NotifyEditingChanged();
        }
    if (OnStateChange) OnStateChange(*this);
    if (activeChanged && state_ != dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, const void* info) {
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (state_ == dsInactive) return;
    std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->DataEvent(event, info);
    switch (event) {
        case deFieldChange:
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange)
                OnDataChange(*this, event == deFieldChange
                                        ? static_cast<TField*>(const_cast<void*>(info))
                                        : nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(*this);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == dataSource_) return;
    if (dataSource_ != nullptr) dataSource_->RemoveLink(this);
    dataSource_ = source;
    if (dataSource_ != nullptr) dataSource_->AddLink(this);
    NotifyActiveChanged();
    NotifyEditingChanged();
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

void TDataLink::NotifyActiveChanged() {
    bool active = dataSource_ != nullptr && dataSource_->State() != dsInactive;
    if (active == active_) return;
    active_ = active;
    firstRecord_ = 0;
    if (active_) UpdateRange();
    ActiveChanged();
}

void TDataLink::NotifyEditingChanged() {
    bool editing = dataSource_ != nullptr && !ReadOnly &&
                   (dataSource_->State() == dsEdit || dataSource_->State() == dsInsert);
    if (editing == editing_) return;
    editing_ = editing;
    EditingChanged();
}

void TDataLink::SetBufferCount(int count) {
    bufferCount_ = std::max(count, 1);
    if (TDataSet* ds = DataSet()) ds->UpdateBufferCount();
    if (active_) UpdateRange();
}

void TDataLink::UpdateRange() {
    TDataSet* ds = DataSet();
    if (ds == nullptr) return;
    int active = ds->ActiveRecord();
    if (active < firstRecord_) firstRecord_ = active;
    if (active >= firstRecord_ + bufferCount_) firstRecord_ = active - bufferCount_ + 1;
    firstRecord_ = std::clamp(firstRecord_, 0, std::max(0, ds->BufferRecordCount() - bufferCount_));
    firstRecord_ = std::min(firstRecord_, std::max(active, 0));
}

int TDataLink::ActiveRecord() const {
    TDataSet* ds = DataSet();
    return active_ && ds != nullptr ? ds->ActiveRecord() - firstRecord_ : 0;
}

void TDataLink::SetActiveRecord(int row) {
    if (TDataSet* ds = DataSet(); active_ && ds != nullptr) ds->SetActiveRecord(row + firstRecord_);
}

int TDataLink::RecordCount() const {
    TDataSet* ds = DataSet();
    if (!active_ || ds == nullptr) return 0;
    return std::min(bufferCount_, ds->BufferRecordCount() - firstRecord_);
}

bool TDataLink::Edit() {
    if (!ReadOnly && dataSource_ != nullptr) dataSource_->Edit();
    return editing_;
}

void TDataLink::UpdateRecord() {
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, const void* info) {
    switch (event) {
        case deFieldChange:
        case deRecordChange:
            if (!updating_) RecordChanged(static_cast<TField*>(const_cast<void*>(info)));
            break;
        case deDataSetChange:
            UpdateRange();
            DataSetChanged();
            break;
        case deDataSetScroll:
            UpdateRange();
            DataSetScrolled(0);
            break;
        case deLayoutChange:
            UpdateRange();
            LayoutChanged();
            break;
        case deUpdateRecord:
            UpdateRecord();
            break;
        case deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case deFocusControl:
            FocusControl(static_cast<TField*>(const_cast<void*>(info)));
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------- TMasterDataLink

void TMasterDataLink::SetFieldNames(const std::string& names) {
    if (names == fieldNames_) return;
    fieldNames_ = names;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    fields_.clear();
    if (Active()) {
        try {
            fields_ = DataSet()->GetFieldList(fieldNames_);
        } catch (...) {
            fields_.clear();
            throw;
        }
    }
    if (detail_ == nullptr || !detail_->Active() || detail_->Destroying()) return;
    if (Active() && !fields_.empty()) {
        if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (detail_ != nullptr && detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
    if (detail_ == nullptr || !detail_->Active() || fields_.empty()) return;
    if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end())
        return;
    if (OnMasterChange) OnMasterChange();
}
