// TDataSource and the data links.
#include "platform/dataset/data_source.h"

#include <algorithm>

#include "platform/dataset/dataset.h"
#include "platform/scope/scope_exit.h"

// Connects a dataset to the links that follow it. The source registers with its dataset, keeps its
// own copy of the dataset's state, and hands state changes and data events to its links. Each link
// derives its active and editing flags from that copy and keeps a window of bufferCount_ rows,
// starting at firstRecord_, over the dataset's record ring. Master links use the same path to call
// a detail dataset back.
TDataSource::TDataSource(TComponent* Owner) : TComponent(Owner) {}

TDataSource::~TDataSource() {
    BeginDestroy();
    // The dataset goes first, so the links turn inactive while still attached. The loop after it
    // ends because each detached link removes itself from links_ through RemoveLink.
    SetDataSet(nullptr);
    while (!links_.empty()) links_.back()->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) return;
    // This check runs before anything changes, so a refusal leaves the old dataset attached.
    if (dataSet != nullptr && dataSet->IsLinkedTo(this))
        DatabaseError("Circular datalinks are not allowed", this);
    if (dataSet_ != nullptr) {
        dataSet_->RemoveDataSource(this);
        RemoveFreeNotification(dataSet_);
    }
    // Set before AddDataSource, which may resize the ring and send deDataSetChange back here,
    // where links ask for DataSet().
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) {
        dataSet_->AddDataSource(this);
        FreeNotification(dataSet_);
    }
    UpdateState();
}

void TDataSource::Notification(TComponent* Component, TOperation Operation) {
    if (Operation == TOperation::opRemove && Component == dataSet_) {
        // The dataset is going away, so the pointer is dropped without calling into it, and
        // UpdateState then reports dsInactive.
        dataSet_ = nullptr;
        UpdateState();
    }
}

void TDataSource::SetEnabled(bool Value) {
    enabled_ = Value;
    UpdateState();
}

void TDataSource::Edit() {
    // Without a dataset UpdateState yields dsInactive, so dsBrowse implies there is one to call.
    if (AutoEdit && state_ == dsBrowse) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    return dataSet != nullptr && dataSet->IsLinkedTo(this);
}

void TDataSource::AddLink(TDataLink* Link) {
    links_.push_back(Link);
    // The ring is sized for the largest link: with links of 1 and 10 rows it holds 10.
    if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* Link) {
    links_.erase(std::remove(links_.begin(), links_.end(), Link), links_.end());
    if (dataSet_ != nullptr && !dataSet_->Destroying()) dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState() {
    // A disabled source looks closed to its links, whatever the dataset's real state.
    TDataSetState NewState = (enabled_ && dataSet_ != nullptr) ? dataSet_->State() : dsInactive;
    if (NewState == state_) return;
    // True only when dsInactive is entered or left: dsInactive to dsBrowse counts, dsBrowse to
    // dsEdit does not.
    bool activeChanged = (state_ == dsInactive) != (NewState == dsInactive);
    // Stored before the calls below, because the links read State() to work out their flags.
    state_ = NewState;
    // Links may leave while we tell them; work on a copy and skip the departed.
    std::vector<TDataLink*> Links = links_;
    auto StillLinked = [this](TDataLink* L) {
        return std::find(links_.begin(), links_.end(), L) != links_.end();
    };
    for (TDataLink* Link : Links)
        if (StillLinked(Link)) {
            if (activeChanged) Link->NotifyActiveChanged();
            Link->NotifyEditingChanged();
        }
    if (OnStateChange) OnStateChange(*this);
    if (activeChanged && state_ != dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::DataEvent(TDataEvent Event, const void* Info) {
    // Handled before the inactive check, since this event is how a closed source learns that its
    // dataset has opened.
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (state_ == dsInactive) return;
    std::vector<TDataLink*> Links = links_;
    for (TDataLink* Link : Links)
        if (std::find(links_.begin(), links_.end(), Link) != links_.end())
            Link->DataEvent(Event, Info);
    switch (Event) {
        case deFieldChange:
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            // Info is read as a field only for deFieldChange; for the other events the handler
            // gets null.
            if (OnDataChange)
                OnDataChange(*this, Event == deFieldChange
                                        ? static_cast<TField*>(const_cast<void*>(Info))
                                        : nullptr);
            break;
        case deUpdateRecord:
            // The links have had the event already, so their pending values are written before
            // this handler runs.
            if (OnUpdateData) OnUpdateData(*this);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
    // The derived part is already destroyed here, so ActiveChanged and EditingChanged run as the
    // empty base versions. A subclass that needs them must detach in its own destructor.
    SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* Source) {
    if (Source == dataSource_) return;
    if (dataSource_ != nullptr) dataSource_->RemoveLink(this);
    dataSource_ = Source;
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
    // The window is reset and placed before ActiveChanged, so an override can already ask for its
    // rows.
    firstRecord_ = 0;
    if (active_) UpdateRange();
    ActiveChanged();
}

void TDataLink::NotifyEditingChanged() {
    bool Editing = dataSource_ != nullptr && !ReadOnly &&
                   (dataSource_->State() == dsEdit || dataSource_->State() == dsInsert);
    if (Editing == editing_) return;
    editing_ = Editing;
    EditingChanged();
}

void TDataLink::SetBufferCount(int Count) {
    bufferCount_ = std::max(Count, 1);
    // The ring is resized first, because UpdateRange fits the window to the records the ring then
    // holds.
    if (TDataSet* Ds = DataSet()) Ds->UpdateBufferCount();
    if (active_) UpdateRange();
}

void TDataLink::UpdateRange() {
    TDataSet* Ds = DataSet();
    if (Ds == nullptr) return;
    int active = Ds->ActiveRecord();
    if (active < firstRecord_) firstRecord_ = active;
    // Scrolls just far enough: with 5 rows from 0 and active record 7, firstRecord_ becomes 3 and
    // the window covers 3 to 7.
    if (active >= firstRecord_ + bufferCount_) firstRecord_ = active - bufferCount_ + 1;
    // Pulls the window back when the ring has shrunk: 4 records under 5 rows give 0.
    firstRecord_ = std::clamp(firstRecord_, 0, std::max(0, Ds->BufferRecordCount() - bufferCount_));
    firstRecord_ = std::min(firstRecord_, std::max(active, 0));
}

int TDataLink::ActiveRecord() const {
    TDataSet* Ds = DataSet();
    // Ring record 7 with firstRecord_ 3 is row 4; SetActiveRecord adds the offset back.
    return active_ && Ds != nullptr ? Ds->ActiveRecord() - firstRecord_ : 0;
}

void TDataLink::SetActiveRecord(int Row) {
    if (TDataSet* Ds = DataSet(); active_ && Ds != nullptr) Ds->SetActiveRecord(Row + firstRecord_);
}

int TDataLink::RecordCount() const {
    TDataSet* Ds = DataSet();
    if (!active_ || Ds == nullptr) return 0;
    return std::min(bufferCount_, Ds->BufferRecordCount() - firstRecord_);
}

bool TDataLink::Edit() {
    if (!ReadOnly && dataSource_ != nullptr) dataSource_->Edit();
    // The dataset's state change comes back through UpdateState and sets editing_, so the answer
    // is false if AutoEdit is off.
    return editing_;
}

void TDataLink::UpdateRecord() {
    updating_ = true;
    // A field written in UpdateData comes back as deFieldChange; updating_ keeps that echo from
    // reaching RecordChanged. The guard clears the flag even when UpdateData throws.
    TScopeExit Done([this] { updating_ = false; });
    UpdateData();
}

void TDataLink::DataEvent(TDataEvent Event, const void* Info) {
    switch (Event) {
        case deFieldChange:
        case deRecordChange:
            if (!updating_) RecordChanged(static_cast<TField*>(const_cast<void*>(Info)));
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
            FocusControl(static_cast<TField*>(const_cast<void*>(Info)));
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------- TMasterDataLink

void TMasterDataLink::SetFieldNames(const std::string& Names) {
    if (Names == fieldNames_) return;
    fieldNames_ = Names;
    ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
    // Cleared first, because an unknown name makes GetFieldList throw and old field pointers must
    // not remain.
    fields_.clear();
    if (Active()) {
        TScopeFail Forget([this] { fields_.clear(); });
        fields_ = DataSet()->GetFieldList(fieldNames_);
    }
    if (detail_ == nullptr || !detail_->Active() || detail_->Destroying()) return;
    // An open master with no link fields is treated like a closed one.
    if (Active() && !fields_.empty()) {
        if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (detail_ != nullptr && detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
    if (detail_ == nullptr || !detail_->Active() || fields_.empty()) return;
    // A null Field means the whole record and passes; a single field matters only if it is a link
    // field.
    if (Field != nullptr && std::find(fields_.begin(), fields_.end(), Field) == fields_.end())
        return;
    if (OnMasterChange) OnMasterChange();
}
