// TDataSource and the data links: how controls and detail datasets follow a
// dataset.
//
// A dataset tells each of its data sources about every change (DataEvent); a
// data source passes the events on to its links, translated into the link's
// virtual calls (ActiveChanged, RecordChanged, ...). A control, a grid model
// or a detail dataset is a link. A master data link resolves field names of
// the master and calls its detail back when the master record changes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/dataset_types.h"

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* Owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value);
    // Whether a control's change switches a browsing dataset to dsEdit.
    bool AutoEdit = true;
    TDataSetState State() const { return state_; }
    // dsEdit if AutoEdit allows and the dataset is browsing.
    void Edit();
    bool IsLinkedTo(const TDataSet* dataSet) const;

    std::function<void(TDataSource&)> OnStateChange;
    std::function<void(TDataSource&, TField*)> OnDataChange;
    std::function<void(TDataSource&)> OnUpdateData;

    // From the dataset.
    void DataEvent(TDataEvent Event, const void* Info);

protected:
    void Notification(TComponent* Component, TOperation Operation) override;

private:
    friend class TDataLink;
    friend class TDataSet;
    void UpdateState();
    void AddLink(TDataLink* Link);
    void RemoveLink(TDataLink* Link);

    TDataSet* dataSet_ = nullptr;
    bool enabled_ = true;
    TDataSetState state_ = dsInactive;
    std::vector<TDataLink*> links_;
};

class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return dataSource_; }
    void SetDataSource(TDataSource* Source);
    TDataSet* DataSet() const;
    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly = false;

    // How many records of the ring the link shows (a grid's visible rows).
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int Count);
    // The row of the link's window that is the dataset's active record.
    int ActiveRecord() const;
    void SetActiveRecord(int Row);
    int RecordCount() const;

    // Starts editing through the data source; true when the dataset edits.
    bool Edit();
    // Lets the control write its pending value into the field.
    void UpdateRecord();

    // From the data source.
    void DataEvent(TDataEvent Event, const void* Info);
    void NotifyActiveChanged();
    void NotifyEditingChanged();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField*) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void UpdateRange();

    TDataSource* dataSource_ = nullptr;
    bool active_ = false;
    bool editing_ = false;
    bool updating_ = false;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
};

class TDetailDataLink : public TDataLink {
public:
    virtual TDataSet* GetDetailDataSet() const { return nullptr; }
};

// The link of a detail dataset to its master: resolves FieldNames in the
// master and calls OnMasterChange when the master's record changes (and when
// the link becomes active), OnMasterDisable when it becomes inactive.
class TMasterDataLink : public TDetailDataLink {
public:
    explicit TMasterDataLink(TDataSet* Detail) : detail_(Detail) {}

    const std::string& FieldNames() const { return fieldNames_; }
    void SetFieldNames(const std::string& Names);
    const std::vector<TField*>& Fields() const { return fields_; }
    TDataSet* GetDetailDataSet() const override { return detail_; }

    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void LayoutChanged() override { ActiveChanged(); }
    void RecordChanged(TField* Field) override;

private:
    TDataSet* detail_;
    std::string fieldNames_;
    std::vector<TField*> fields_;
};
