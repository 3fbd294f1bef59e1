// TDataSet: the dataset framework's base class.
//
// It owns the state machine (dsInactive, dsBrowse, dsEdit, ...), a ring of
// record buffers around the current record, the field objects, the events,
// and the protocol that a concrete dataset fills in by overriding the
// Internal* and buffer hooks. The concrete dataset keeps the records (in
// memory, in an engine cursor) and knows its buffer layout; the framework
// only moves buffers and asks the dataset to fill them.
//
// The ring. Buffers()[0 .. BufferRecordCount-1] hold consecutive records of the
// dataset's order, ActiveRecord() is the one the fields show. The concrete
// dataset's cursor sits on the buffer CurrentRecord() (-1: unknown, it must
// be repositioned from a buffer's bookmark before the next read). GetRecord
// with gmNext or gmPrior reads the record after or before the cursor and
// moves the cursor onto it; GetNextRecord/GetPriorRecord put that record at
// the end or start of the ring, dropping one at the other end when full.
// Resync rebuilds the ring around the cursor's record.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dataset/component.h"
#include "platform/dataset/database_error.h"
#include "platform/dataset/dataset_types.h"
#include "platform/dataset/field.h"
#include "platform/dataset/field_defs.h"
#include "platform/variant/variant.h"

class TDataSource;
class TStream;

class TDataSet : public TComponent {
public:
    using TNotifyEvent = std::function<void(TDataSet&)>;
    using TFilterRecordEvent = std::function<void(TDataSet&, bool& Accept)>;
    using TErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;

    explicit TDataSet(TComponent* Owner = nullptr);
    ~TDataSet() override;

    // --- open and close
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Active() const { return state_ != dsInactive; }
    virtual void SetActive(bool Value);
    TDataSetState State() const { return state_; }

    // --- navigation
    void First();
    void Last();
    // A walk nobody watches (an operator's source, a result read row by
    // row) takes the short step of its one-record ring here, without
    // MoveBy's general loop: it is made for every row.
    void Next() {
        if (Unwatched() && OnOneRecordRing()) {
            StepOneRecordRing();
            return;
        }
        MoveBy(1);
    }
    void Prior() { MoveBy(-1); }
    int MoveBy(int Distance);
    // A walk nobody watches stepped by its reader below the ring (an
    // operator's fill reading its source's records itself): while
    // CanStepRingBelow, the reader reads the record after the current one
    // into BeginRingRead's buffer and reports the read with one of the
    // RingRead calls; the ring then stands as Next leaves it.
    bool CanStepRingBelow() const {
        return Unwatched() && OnOneRecordRing() && currentRecord_ == 0;
    }
    TRecordBuffer BeginRingRead() {
        bof_ = false;
        return buffers_[1];
    }
    void RingReadTaken() {
        std::swap(buffers_[0], buffers_[1]);
        currentRecord_ = 0;
    }
    void RingReadEnded() {
        CursorPosChanged();
        eof_ = true;
    }
    // A read that raised: the ring keeps its record, its readers are told.
    void RingReadFailed() { DataEvent(deDataSetChange); }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return activeRecord_ >= recordCount_; }
    virtual int RecordCount() { return 0; }
    virtual int RecNo() { return -1; }
    virtual void SetRecNo(int) {}
    // Reads the records around the current one again (after changes the
    // framework did not make itself).
    void Refresh();
    void Resync(TResyncMode Mode);
    void UpdateCursorPos();
    // The concrete dataset's cursor no longer sits where the framework left it.
    void CursorPosChanged() {
        currentRecord_ = -1;
        readAtRecNo_ = 0;
    }

    // --- bookmarks (opaque byte blocks of BookmarkSize bytes)
    TBookmark GetBookmark();
    // GetBookmark's bookmark written into Bookmark's own storage: a caller
    // that marks a record on every step keeps one block instead of a new one
    // per step.
    void GetBookmarkInto(TBookmark& Bookmark);
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
    virtual bool BookmarkValid(const TBookmark&) { return false; }
    // -1, 0 or 1 in the dataset's order; an empty bookmark sorts after every other.
    virtual int CompareBookmarks(const TBookmark& A, const TBookmark& B);
    int BookmarkSize() const { return bookmarkSize_; }

    // --- editing
    void Insert();
    void Append();
    void Edit();
    // A table component extends these for its key buffers.
    virtual void Post();
    virtual void Cancel();
    void Delete();
    void InsertRecord(const std::vector<TVariant>& Values) { AddRecordWithValues(Values, false); }
    void AppendRecord(const std::vector<TVariant>& Values) { AddRecordWithValues(Values, true); }
    bool CanModify() { return GetCanModify(); }
    void CheckBrowseMode();
    bool Modified() const { return modified_; }
    // Controls push pending edits into the fields (deUpdateRecord).
    void UpdateRecord();

    // --- fields and definitions
    TFields& Fields() { return fields_; }
    TFieldDefs& FieldDefs() { return fieldDefs_; }
    TIndexDefs& IndexDefs() { return indexDefs_; }
    int FieldCount() const { return fields_.Count(); }
    TField* FindField(const std::string& Name) const { return fields_.FindField(Name); }
    TField* FieldByName(const std::string& Name) const;
    // The fields named in "A;B"; an unknown name raises.
    std::vector<TField*> GetFieldList(const std::string& Names) const;
    // Field values of the current record, a TVariant array for several names.
    TVariant FieldValues(const std::string& Names);
    bool DefaultFields() const { return defaultFields_; }
    void UpdateFieldDefs();  // loads the definitions (InitFieldDefs) unless already Updated
    // Loads the index definitions when they are out of date.
    virtual void UpdateIndexDefs() {}
    // Whether the field is a key field of the current index.
    virtual bool GetIsIndexField(TField*) { return false; }
    // The fields that link a detail dataset to its master (queries and tables).
    virtual void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                                     std::vector<TField*>& DetailFields) {
        MasterFields.clear();
        DetailFields.clear();
    }

    // Native field data of the state's buffer, converted from or to the
    // external form (TDateTime for dates) when nativeFormat is false.
    bool ReadFieldData(TField* Field, void* Buffer, bool NativeFormat);
    void WriteFieldData(TField* Field, const void* Buffer, bool NativeFormat);
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* Field, TBlobStreamMode Mode);
    // Called by a dataset's BLOB stream when it is closed.
    virtual void CloseBlob(TField*) {}
    // Reads the current record into `buffer` without moving; false when there is none.
    virtual bool GetCurrentRecord(TRecordBuffer) { return false; }

    // --- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }
    bool IsLinkedTo(const TDataSource* Source) const;
    // The master source of a detail dataset, if any.
    virtual TDataSource* GetDataSource() const { return nullptr; }

    // --- filters and search
    const std::string& Filter() const { return filterText_; }
    void SetFilter(const std::string& Text) { SetFilterData(Text, filterOptions_); }
    TFilterOptions FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(TFilterOptions Options) { SetFilterData(filterText_, Options); }
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool Value);
    const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
    virtual void SetOnFilterRecord(TFilterRecordEvent Handler);
    bool FindFirst() { return FindRecord(true, true); }
    bool FindLast() { return FindRecord(true, false); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool Found() const { return found_; }
    // Key fields "A;B" with one value each (a TVariant array for several).
    virtual bool Locate(const std::string& KeyFields, const TVariant& KeyValues,
                        TLocateOptions Options);
    virtual TVariant Lookup(const std::string& KeyFields, const TVariant& KeyValues,
                            const std::string& ResultFields);

    // --- reading a record without moving (grids)
    // Reads the record at 1-based position recNo into a scratch buffer that a
    // TBufferView then shows to the fields; the dataset's current record and
    // events stay as they are. This version walks the concrete cursor with
    // GetRecord from the last row it read (or from an end), so reading rows
    // in order costs one step each; it leaves the cursor to be repositioned
    // from the buffers (CursorPosChanged). Datasets that can go to a record
    // number directly override it.
    virtual bool ReadRecordAt(int recNo, TRecordBuffer Buffer);
    // The bookmark of the record ReadRecordAt read into `buffer`; empty when none.
    TBookmark BookmarkOfBuffer(TRecordBuffer Buffer);
    TRecordBuffer AllocScratchBuffer() { return AllocRecordBuffer(); }
    void FreeScratchBuffer(TRecordBuffer Buffer) { FreeRecordBuffer(Buffer); }
    // While the returned guard lives, the fields read `buffer` (in state
    // dsInternalCalc, or dsCalcFields while the calculated fields are made).
    class TBufferView {
    public:
        TBufferView(TDataSet& DataSet, TRecordBuffer Buffer, TDataSetState State = dsInternalCalc);
        ~TBufferView();
        TBufferView(const TBufferView&) = delete;
        TBufferView& operator=(const TBufferView&) = delete;

    private:
        TDataSet& dataSet_;
        TRecordBuffer savedCalcBuffer_;
        TDataSetState savedState_;
    };

    // --- temporary states, for reading a buffer the framework lends out
    TDataSetState SetTempState(TDataSetState state);
    void RestoreState(TDataSetState state);

    // --- properties
    bool AutoCalcFields = true;
    bool ReadOnly = false;

    // --- events
    TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TNotifyEvent BeforeRefresh, AfterRefresh;
    TNotifyEvent OnNewRecord, OnCalcFields;
    TErrorEvent OnEditError, OnPostError, OnDeleteError;

    // --- used by fields, data sources and links
    virtual void DataEvent(TDataEvent Event, const void* Info = nullptr);
    int ActiveRecord() const { return activeRecord_; }
    int BufferRecordCount() const { return recordCount_; }
    int BufferCount() const { return bufferCount_; }
    void SetActiveRecord(int Index);  // only for links reading other rows of the ring
    void CheckActive() const;
    void CheckInactive() const;
    void FieldListChanged();
    // Sizes the ring for the largest BufferCount of the linked controls.
    void UpdateBufferCount();

protected:
    // --- the concrete dataset's buffer hooks
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer Buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) = 0;
    virtual int GetRecordSize() = 0;
    virtual void InitRecord(TRecordBuffer Buffer);  // InternalInitRecord, then flag inserted
    virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
    virtual void GetBookmarkData(TRecordBuffer Buffer, std::uint8_t* Data) = 0;
    virtual void SetBookmarkData(TRecordBuffer Buffer, const std::uint8_t* Data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) = 0;
    virtual void ClearCalcFields(TRecordBuffer) {}
    // Computes calculated and lookup fields into `buffer` (state dsCalcFields).
    virtual void GetCalcFields(TRecordBuffer Buffer);
    virtual void CalculateFields(TRecordBuffer Buffer);

    // --- the concrete dataset's cursor and record hooks
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() = 0;
    // The framework's request for field definitions; InternalInitFieldDefs
    // unless a descendant can load them without opening.
    virtual void InitFieldDefs() { InternalInitFieldDefs(); }
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
    virtual void InternalGotoBookmark(const std::uint8_t* bookmark) = 0;
    virtual void InternalHandleException();
    virtual void InternalInsert() {}
    virtual void InternalEdit() {}
    virtual void InternalCancel() {}
    virtual void InternalPost();  // checks required fields
    virtual void InternalDelete() = 0;
    virtual void InternalAddRecord(TRecordBuffer Buffer, bool append);
    virtual void InternalRefresh() {}
    virtual bool GetCanModify() { return !ReadOnly; }
    virtual void OpenCursor();
    virtual void CloseCursor();
    // The key buffer of dsSetKey is the descendant's; leaving the state ends here.
    virtual void PostKeyBuffer(bool Commit);

    // --- field data in the native layout
public:
    virtual bool GetFieldData(TField* Field, void* Buffer) = 0;
    virtual void SetFieldData(TField* Field, const void* Buffer) = 0;
    // Converts between the native layout and the external one (TDateTime for
    // date and time fields; other types are copied).
    virtual void DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative);
    // The record buffer that field access uses in the current state.
    virtual TRecordBuffer GetActiveRecordBuffer();

protected:
    // Calculated and lookup values live in the descendant's calculated area:
    // per field one byte "has a value" at Offset(), then the native value.
    int CalcFieldsSize() const { return calcFieldsSize_; }
    bool ReadCalcField(const std::uint8_t* CalcArea, TField* Field, void* Dest) const;
    void WriteCalcField(std::uint8_t* CalcArea, TField* Field, const void* Source) const;

    // --- filters and search hooks
    virtual void SetFilterData(const std::string& Text, TFilterOptions Options);
    // The concrete dataset applies Filter, FilterOptions and OnFilterRecord
    // (Activate) or stops filtering (Deactivate); called while open.
    virtual void ActivateFilters() {}
    virtual void DeactivateFilters() {}
    virtual bool FindRecord(bool Restart, bool GoForward);
    // Runs OnFilterRecord for `buffer` in state dsFilter; exceptions go to the
    // application handler and the record counts by the accept value so far.
    bool RecordFilter(TRecordBuffer Buffer);
    bool HasFilterRecordHandler() const { return filtered_ && static_cast<bool>(onFilterRecord_); }
    // True when the record in FilterBuffer matches the keys (state dsFilter).
    bool RecordMatchesKeys(const std::vector<TField*>& fields, const std::vector<TVariant>& Values,
                           TLocateOptions Options);
    static std::vector<TVariant> KeyValueList(const TVariant& KeyValues, std::size_t count);

    // While it lives, field reads see `buffer` in state dsFilter.
    class TFilterScope {
    public:
        TFilterScope(TDataSet& DataSet, TRecordBuffer Buffer)
            : dataSet_(DataSet),
              savedBuffer_(DataSet.filterBuffer_),
              savedState_(DataSet.SetTempState(dsFilter)) {
            dataSet_.filterBuffer_ = Buffer;
        }
        ~TFilterScope() {
            dataSet_.RestoreState(savedState_);
            dataSet_.filterBuffer_ = savedBuffer_;
        }
        TFilterScope(const TFilterScope&) = delete;
        TFilterScope& operator=(const TFilterScope&) = delete;

    private:
        TDataSet& dataSet_;
        TRecordBuffer savedBuffer_;
        TDataSetState savedState_;
    };

    // --- pieces of the protocol descendants reuse
    void SetState(TDataSetState state);
    void SetBookmarkSize(int Size) { bookmarkSize_ = Size; }
    void CreateFields();   // one field object per definition
    void DestroyFields();  // the ones CreateFields made
    void BindFields(bool Binding);
    TRecordBuffer ActiveBuffer() const {
        if (activeRecord_ < 0 || activeRecord_ >= static_cast<int>(buffers_.size())) return nullptr;
        return buffers_[static_cast<std::size_t>(activeRecord_)];
    }
    TRecordBuffer TempBuffer() const { return tempBuffer_; }
    TRecordBuffer CalcBuffer() const { return calcBuffer_; }
    const std::vector<TRecordBuffer>& Buffers() const { return buffers_; }
    int CurrentRecord() const { return currentRecord_; }
    void ClearBuffers();
    void DoBeforeScroll() { Fire(BeforeScroll); }
    void DoAfterScroll() { Fire(AfterScroll); }
    virtual void DoOnNewRecord() { Fire(OnNewRecord); }
    void SetModified(bool Value) { modified_ = Value; }
    void SetFound(bool Value) { found_ = Value; }
    void Fire(const TNotifyEvent& Event) {
        if (Event) Event(*this);
    }
    void CheckNotInTemporaryState() const;

private:
    friend class TField;
    friend class TDataSource;

    void SetBufListSize(int count);
    void ActivateBuffers();
    bool GetNextRecord();
    // Browsed with no data source, no scroll handler and controls enabled:
    // a step has nothing to post first and nobody to tell.
    bool Unwatched() const {
        return state_ == dsBrowse && dataSources_.empty() && disableCount_ == 0 &&
               !BeforeScroll && !AfterScroll;
    }
    // Standing on the only record of a ring of one, with more to come.
    bool OnOneRecordRing() const { return bufferCount_ == 1 && recordCount_ == 1 && !eof_; }
    // MoveBy(1) of an unwatched ring of one record (an operator's walk).
    int StepOneRecordRing();
    bool GetPriorRecord();
    void GetNextRecords();
    void GetPriorRecords();
    // The concrete cursor put on the ring's record `index`; a walk's step
    // finds it there already.
    void SetCurrentRecord(int Index) {
        if (currentRecord_ != Index) MoveCursorToRecord(Index);
    }
    void MoveCursorToRecord(int Index);
    void FillRingFromCursor(int WantBefore);
    void AddRecordWithValues(const std::vector<TVariant>& Values, bool append);
    void EndInsertAppend();
    void CheckCanModify();
    void CheckOperation(const std::function<void()>& Operation, const TErrorEvent& OnError);
    void FreeFieldBuffers();
    void AddField(TField* Field);
    // AddField past its checks, for a field whose name is known to be new.
    void AppendField(TField* Field);
    void RemoveField(TField* Field);
    void ComputeCalcFieldLayout();
    void NotifyDataSources(TDataEvent Event, const void* Info);
    void AddDataSource(TDataSource* Source);
    void RemoveDataSource(TDataSource* Source);
    void CloseAfterOpenFailure();

    TDataSetState state_ = dsInactive;
    std::vector<TRecordBuffer> buffers_;  // bufferCount_ slots plus one spare read slot
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    int readAtRecNo_ = 0;  // where ReadRecordAt left the concrete cursor; 0: unknown
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    bool found_ = false;
    int bookmarkSize_ = 0;
    TRecordBuffer tempBuffer_ = nullptr;
    TRecordBuffer calcBuffer_ = nullptr;
    TRecordBuffer filterBuffer_ = nullptr;
    int disableCount_ = 0;
    TDataEvent pendingEvent_ = deDataSetChange;
    bool eventPending_ = false;
    bool stateChangedWhileDisabled_ = false;
    TDataSetState stateWhenDisabled_ = dsInactive;
    int calcFieldsSize_ = 0;
    TFields fields_;
    std::vector<std::unique_ptr<TField>> ownedFields_;
    bool defaultFields_ = false;
    TFieldDefs fieldDefs_;
    TIndexDefs indexDefs_;
    std::vector<TDataSource*> dataSources_;
    std::string filterText_;
    TFilterOptions filterOptions_ = 0;
    bool filtered_ = false;
    TFilterRecordEvent onFilterRecord_;
};
