// TMemoryDataSet: a dataset that keeps its records in memory.
//
// The fuel list works on it (append, edit, post, cancel, delete, sort by a
// field, BOF/EOF), and it is the test bed of the framework. Records stay in
// the order they were added (Insert puts a record before the current one)
// until SortOnFields reorders them. Closing the dataset drops its records.
//
// Record buffer: the record image (null bitmap, one bit per field, set =
// null; then every field's native value at its offset; BLOB fields hold a
// 4-byte handle into the dataset's BLOB store), the 4-byte record id (the
// bookmark), one bookmark-flag byte, then the calculated area.
//
// Filtering: OnFilterRecord, the Filter text (see memory_filter.h) and a
// master range (MasterSource/MasterFields/DetailFields) select which records
// are visible; navigation, RecordCount, RecNo, Locate and Lookup only see
// visible records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/data_source.h"
#include "platform/dataset/dataset.h"

class TMemoryFilter;

class TMemoryDataSet : public TDataSet {
public:
    explicit TMemoryDataSet(TComponent* owner = nullptr);
    ~TMemoryDataSet() override;

    void CreateDataSet() { Open(); }
    // Drops every record; the dataset stays open.
    void EmptyTable();
    // Stable sort by the fields "A;B"; null values first. The current record stays current.
    void SortOnFields(const std::string& fieldNames, bool caseInsensitive = true,
                      bool descending = false);

    void SetActive(bool value) override;
    void SetOnFilterRecord(TFilterRecordEvent handler) override;
    int RecordCount() override;
    int RecNo() override;
    void SetRecNo(int value) override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool Locate(const std::string& keyFields, const TVariant& keyValues,
                TLocateOptions options) override;
    TVariant Lookup(const std::string& keyFields, const TVariant& keyValues,
                    const std::string& resultFields) override;
    bool ReadRecordAt(int recNo, TRecordBuffer buffer) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;

    // Master-detail: the visible records are those whose DetailFields (by
    // default the same names as MasterFields) equal the master's fields.
    TDataSource* MasterSource() const { return masterLink_->DataSource(); }
    void SetMasterSource(TDataSource* source);
    const std::string& MasterFields() const { return masterLink_->FieldNames(); }
    void SetMasterFields(const std::string& names) { masterLink_->SetFieldNames(names); }
    std::string DetailFields;
    TDataSource* GetDataSource() const override { return MasterSource(); }

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    int GetRecordSize() override { return recordSize_; }
    void InternalInitRecord(TRecordBuffer buffer) override;
    void GetBookmarkData(TRecordBuffer buffer, std::uint8_t* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const std::uint8_t* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    void ClearCalcFields(TRecordBuffer buffer) override;

    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return open_; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const std::uint8_t* bookmark) override;
    void InternalCancel() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalRefresh() override { viewDirty_ = true; }
    void ActivateFilters() override;
    void DeactivateFilters() override;
    bool FindRecord(bool restart, bool goForward) override;
    void DoOnNewRecord() override;

private:
    class BlobStream;
    using Record = std::unique_ptr<std::uint8_t[]>;

    void ComputeLayout();
    std::uint32_t RecordId(const std::uint8_t* image) const;
    void SetRecordId(std::uint8_t* image, std::uint32_t id) const;
    bool IsNullIn(const std::uint8_t* image, int fieldIndex) const;
    void SetNullIn(std::uint8_t* image, int fieldIndex, bool isNull) const;
    std::uint32_t BlobHandle(const std::uint8_t* image, int fieldIndex) const;

    // Storage index of a record id, -1 when there is none.
    int IndexOfId(std::uint32_t id);
    int VisibleCount();
    int StorageIndexAt(int position);
    // View position of a storage index; for an invisible record, the
    // position of the next visible one.
    int PositionOfIndex(int index, bool* visible = nullptr);
    void EnsureView();
    bool RecordPasses(int index, bool forceFilter);
    bool FilteringActive() const;
    void LoadRecord(int index, TRecordBuffer buffer);
    int FindMatch(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                  TLocateOptions options);
    void MasterChanged();
    void MasterDisabled();
    void CaptureMasterValues();

    void StoreImage(int index, TRecordBuffer buffer);
    std::uint32_t NewBlob(std::string bytes);
    void RetainBlobs(const std::uint8_t* image);
    void ReleaseBlobs(const std::uint8_t* image);
    void DropPendingBlobs();

    bool open_ = false;
    std::vector<Record> records_;
    std::uint32_t nextId_ = 1;
    std::unordered_map<std::uint32_t, int> idIndex_;
    bool idIndexDirty_ = true;
    std::vector<int> view_;  // storage indexes of the visible records while filtering
    bool viewDirty_ = true;
    int cursor_ = -1;  // view position; -1 before the first, VisibleCount() after the last

    std::vector<int> fieldOffsets_;  // by FieldNo - 1
    std::vector<int> slotSizes_;
    std::vector<TFieldType> fieldTypes_;
    int nullBitmapSize_ = 0;
    int recordSize_ = 0;  // null bitmap and values
    int storedSize_ = 0;  // plus the record id
    int calcOffset_ = 0;
    int bufferSize_ = 0;
    TRecordBuffer filterScratch_ = nullptr;

    std::vector<std::string> blobs_;
    std::vector<int> blobRefs_;
    std::vector<std::uint32_t> freeBlobs_;
    std::vector<std::uint32_t> pendingBlobs_;

    std::unique_ptr<TMemoryFilter> filter_;
    std::unique_ptr<TMasterDataLink> masterLink_;
    std::vector<TVariant> masterValues_;
    bool rangeActive_ = false;
};
