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
    explicit TMemoryDataSet(TComponent* Owner = nullptr);
    ~TMemoryDataSet() override;

    void CreateDataSet() { Open(); }
    // Drops every record; the dataset stays open.
    void EmptyTable();
    // Stable sort by the fields "A;B"; null values first. The current record stays current.
    void SortOnFields(const std::string& fieldNames, bool CaseInsensitive = true,
                      bool Descending = false);

    void SetActive(bool Value) override;
    void SetOnFilterRecord(TFilterRecordEvent Handler) override;
    int RecordCount() override;
    int RecNo() override;
    void SetRecNo(int Value) override;
    bool BookmarkValid(const TBookmark& Bookmark) override;
    int CompareBookmarks(const TBookmark& A, const TBookmark& B) override;
    bool Locate(const std::string& KeyFields, const TVariant& KeyValues,
                TLocateOptions Options) override;
    TVariant Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                    const std::string& ResultFields) override;
    bool ReadRecordAt(int recNo, TRecordBuffer Buffer) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    bool GetFieldData(TField* Field, void* Buffer) override;
    void SetFieldData(TField* Field, const void* Buffer) override;

    // Master-detail: the visible records are those whose DetailFields (by
    // default the same names as MasterFields) equal the master's fields.
    TDataSource* MasterSource() const { return masterLink_->DataSource(); }
    void SetMasterSource(TDataSource* Source);
    const std::string& MasterFields() const { return masterLink_->FieldNames(); }
    void SetMasterFields(const std::string& Names) { masterLink_->SetFieldNames(Names); }
    std::string DetailFields;
    TDataSource* GetDataSource() const override { return MasterSource(); }

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer Buffer) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) override;
    int GetRecordSize() override { return recordSize_; }
    void InternalInitRecord(TRecordBuffer Buffer) override;
    void GetBookmarkData(TRecordBuffer Buffer, std::uint8_t* Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const std::uint8_t* Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) override;
    void ClearCalcFields(TRecordBuffer Buffer) override;

    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return open_; }
    void InternalInitFieldDefs() override;
    void InternalFirst() override { cursor_ = -1; }
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    void InternalGotoBookmark(const std::uint8_t* Bookmark) override;
    void InternalCancel() override;
    void InternalPost() override;
    void InternalDelete() override;
    void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
    void InternalRefresh() override { viewDirty_ = true; }
    void ActivateFilters() override;
    void DeactivateFilters() override;
    bool FindRecord(bool Restart, bool GoForward) override;
    void DoOnNewRecord() override;

private:
    class BlobStream;
    using Record = std::unique_ptr<std::uint8_t[]>;

    void ComputeLayout();
    std::uint32_t RecordId(const std::uint8_t* Image) const;
    void SetRecordId(std::uint8_t* Image, std::uint32_t Id) const;
    bool IsNullIn(const std::uint8_t* Image, int FieldIndex) const;
    void SetNullIn(std::uint8_t* Image, int FieldIndex, bool IsNull) const;
    std::uint32_t BlobHandle(const std::uint8_t* Image, int FieldIndex) const;

    // Storage index of a record id, -1 when there is none.
    int IndexOfId(std::uint32_t Id);
    int VisibleCount();
    int StorageIndexAt(int Position);
    // View position of a storage index; for an invisible record, the
    // position of the next visible one.
    int PositionOfIndex(int Index, bool* Visible = nullptr);
    void EnsureView();
    bool RecordPasses(int Index, bool ForceFilter);
    bool FilteringActive() const;
    void LoadRecord(int Index, TRecordBuffer Buffer);
    int FindMatch(const std::vector<TField*>& Fields, const std::vector<TVariant>& Values,
                  TLocateOptions Options);
    void MasterChanged();
    void MasterDisabled();
    void CaptureMasterValues();

    void StoreImage(int Index, TRecordBuffer Buffer);
    std::uint32_t NewBlob(std::string Bytes);
    void RetainBlobs(const std::uint8_t* Image);
    void ReleaseBlobs(const std::uint8_t* Image);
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
