// TDataSet: the ring of record buffers, navigation, bookmarks and editing.
#include <algorithm>

#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

// ------------------------------------------------------------------ the ring

void TDataSet::SetBufListSize(int count) {
    if (count == bufferCount_) return;
    if (count == 0) {
        for (TRecordBuffer b : buffers_) FreeRecordBuffer(b);
        buffers_.clear();
        if (tempBuffer_ != nullptr) FreeRecordBuffer(tempBuffer_);
        tempBuffer_ = nullptr;
        bufferCount_ = 0;
        ClearBuffers();
        return;
    }
    // The ring and its spare slot in one allocation, not grown to them.
    buffers_.reserve(static_cast<std::size_t>(count) + 1);
    if (buffers_.empty()) {
        buffers_.push_back(AllocRecordBuffer());  // the spare read slot
        tempBuffer_ = AllocRecordBuffer();
    }
    TRecordBuffer spare = buffers_.back();
    buffers_.pop_back();
    if (count < bufferCount_) {
        // Keep the active record: drop records from the front when it would fall out.
        int dropFront = std::max(0, activeRecord_ - (count - 1));
        if (dropFront > 0) {
            std::rotate(buffers_.begin(), buffers_.begin() + dropFront, buffers_.end());
            activeRecord_ -= dropFront;
            recordCount_ = std::max(0, recordCount_ - dropFront);
            currentRecord_ = currentRecord_ >= dropFront ? currentRecord_ - dropFront : -1;
        }
        recordCount_ = std::min(recordCount_, count);
        if (currentRecord_ >= count) currentRecord_ = -1;
        for (std::size_t i = static_cast<std::size_t>(count); i < buffers_.size(); ++i)
            FreeRecordBuffer(buffers_[i]);
        buffers_.resize(static_cast<std::size_t>(count));
    } else {
        while (static_cast<int>(buffers_.size()) < count) buffers_.push_back(AllocRecordBuffer());
    }
    buffers_.push_back(spare);
    bufferCount_ = count;
}

void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    CursorPosChanged();
    bof_ = true;
    eof_ = true;
}

void TDataSet::ActivateBuffers() {
    readAtRecNo_ = 0;
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

void TDataSet::MoveCursorToRecord(int index) {
    readAtRecNo_ = 0;
    TRecordBuffer buffer = buffers_[static_cast<std::size_t>(index)];
    switch (GetBookmarkFlag(buffer)) {
        case bfCurrent:
        case bfInserted:
            InternalSetToRecord(buffer);
            break;
        case bfBOF:
            InternalFirst();
            break;
        case bfEOF:
            InternalLast();
            break;
    }
    currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    // Read into the spare slot, so a failed read leaves the ring as it was.
    auto spare = static_cast<std::size_t>(bufferCount_);
    if (GetRecord(buffers_[spare], gmNext, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        std::swap(buffers_[0], buffers_[spare]);
        ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
        std::swap(buffers_[static_cast<std::size_t>(recordCount_)], buffers_[spare]);
        ++recordCount_;
    } else {
        // Full: the first record falls out and its buffer becomes the spare.
        // A ring of one record (a walk nobody shows) only trades two slots.
        if (buffers_.size() == 2) {
            std::swap(buffers_[0], buffers_[1]);
        } else {
            std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
        }
    }
    currentRecord_ = recordCount_ - 1;
    return true;
}

bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    auto spare = static_cast<std::size_t>(bufferCount_);
    if (GetRecord(buffers_[spare], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        std::swap(buffers_[0], buffers_[spare]);
        ActivateBuffers();
    } else {
        if (recordCount_ < bufferCount_) {
            std::swap(buffers_[static_cast<std::size_t>(recordCount_)], buffers_[spare]);
            std::rotate(buffers_.begin(), buffers_.begin() + recordCount_,
                        buffers_.begin() + recordCount_ + 1);
            ++recordCount_;
        } else {
            // Full: the last record falls out.
            std::rotate(buffers_.begin(), buffers_.begin() + bufferCount_, buffers_.end());
        }
    }
    currentRecord_ = 0;
    return true;
}

void TDataSet::GetNextRecords() {
    while (recordCount_ < bufferCount_ && GetNextRecord()) {
    }
}

void TDataSet::GetPriorRecords() {
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++activeRecord_;
}

void TDataSet::SetActiveRecord(int index) {
    if (index >= 0 && index < recordCount_) activeRecord_ = index;
}

void TDataSet::FillRingFromCursor(int wantBefore) {
    int before = 0;
    while (before < wantBefore && GetPriorRecord()) ++before;
    activeRecord_ = before;
    GetNextRecords();
    // At the end of the data the ring may still have room for records before.
    GetPriorRecords();
}

void TDataSet::Resync(TResyncMode mode) {
    if (bufferCount_ == 0) return;
    auto spare = static_cast<std::size_t>(bufferCount_);
    if ((mode & rmExact) != 0) {
        CursorPosChanged();
        if (GetRecord(buffers_[spare], gmCurrent, true) != grOK)
            DatabaseError("Record not found or changed by another user", this);
    } else if (GetRecord(buffers_[spare], gmCurrent, false) != grOK &&
               GetRecord(buffers_[spare], gmNext, false) != grOK &&
               GetRecord(buffers_[spare], gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    int wantBefore =
        (mode & rmCenter) != 0 ? (bufferCount_ - 1) / 2 : std::min(activeRecord_, bufferCount_ - 1);
    std::swap(buffers_[0], buffers_[spare]);
    ActivateBuffers();
    FillRingFromCursor(wantBefore);
    DataEvent(deDataSetChange);
}

// ------------------------------------------------------------------ navigation

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalFirst();
        GetNextRecords();
    } catch (...) {
        bof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    bof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    try {
        InternalLast();
        if (GetPriorRecord()) GetPriorRecords();
        activeRecord_ = std::max(recordCount_ - 1, 0);
    } catch (...) {
        eof_ = true;
        DataEvent(deDataSetChange);
        throw;
    }
    eof_ = true;
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
    // A dataset browsed with no data source, no scroll handler and controls
    // enabled (a query's own walk) has nothing to post first and nobody to
    // tell of the step: its events would reach no one, and they cost more
    // than an index step's own bookkeeping.
    const bool watched = !Unwatched();
    if (!watched && distance == 1 && OnOneRecordRing()) return StepOneRecordRing();
    if (watched) CheckBrowseMode();
    int moved = 0;
    if (watched) DoBeforeScroll();
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = false;
        eof_ = false;
        int oldRecordCount = recordCount_;
        try {
            for (; distance > 0; --distance, ++moved) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                    continue;
                }
                bool full = recordCount_ == bufferCount_;
                if (!GetNextRecord()) {
                    eof_ = true;
                    break;
                }
                if (!full) ++activeRecord_;
            }
            for (; distance < 0; ++distance, --moved) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                    continue;
                }
                if (!GetPriorRecord()) {
                    bof_ = true;
                    break;
                }
            }
        } catch (...) {
            DataEvent(deDataSetChange);
            throw;
        }
        if (watched) {
            DataEvent(recordCount_ != oldRecordCount ? deDataSetChange : deDataSetScroll);
            DoAfterScroll();
        }
    }
    return moved;
}

// MoveBy(1) of an unwatched ring of one record standing on it: the record
// after it read into the spare slot, the two slots traded. What the
// general loop does in that state, without its bookkeeping for longer
// rings and longer moves.
int TDataSet::StepOneRecordRing() {
    bof_ = false;
    try {
        SetCurrentRecord(0);
        if (GetRecord(BeginRingRead(), gmNext, true) != grOK) {
            RingReadEnded();
            return 0;
        }
    } catch (...) {
        RingReadFailed();
        throw;
    }
    RingReadTaken();
    return 1;
}

void TDataSet::Refresh() {
    CheckActive();
    Fire(BeforeRefresh);
    CheckBrowseMode();
    UpdateCursorPos();
    InternalRefresh();
    Resync(0);
    Fire(AfterRefresh);
}

// ------------------------------------------------------------------ bookmarks

TBookmark TDataSet::GetBookmark() {
    TBookmark bookmark;
    GetBookmarkInto(bookmark);
    return bookmark;
}

void TDataSet::GetBookmarkInto(TBookmark& bookmark) {
    TRecordBuffer buffer = IsEmpty() ? nullptr : ActiveBuffer();
    if (bookmarkSize_ <= 0 || buffer == nullptr || state_ == dsInactive ||
        GetBookmarkFlag(buffer) != bfCurrent) {
        bookmark.clear();
        return;
    }
    bookmark.resize(static_cast<std::size_t>(bookmarkSize_));
    GetBookmarkData(buffer, bookmark.data());
}

TBookmark TDataSet::BookmarkOfBuffer(TRecordBuffer buffer) {
    if (bookmarkSize_ <= 0 || buffer == nullptr || state_ == dsInactive ||
        GetBookmarkFlag(buffer) != bfCurrent)
        return {};
    TBookmark bookmark(static_cast<std::size_t>(bookmarkSize_));
    GetBookmarkData(buffer, bookmark.data());
    return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    CheckBrowseMode();
    if (static_cast<int>(bookmark.size()) != bookmarkSize_) DatabaseError("Invalid bookmark", this);
    DoBeforeScroll();
    InternalGotoBookmark(bookmark.data());
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
    if (a == b) return 0;
    return a < b ? -1 : 1;
}

// ------------------------------------------------------------------ editing

void TDataSet::CheckBrowseMode() {
    CheckActive();
    CheckNotInTemporaryState();
    DataEvent(deCheckBrowseMode);
    switch (state_) {
        case dsEdit:
        case dsInsert:
            UpdateRecord();
            if (modified_)
                Post();
            else
                Cancel();
            break;
        case dsSetKey:
            Post();
            break;
        default:
            break;
    }
}

void TDataSet::UpdateRecord() {
    if (!IsEditState(state_)) DatabaseError("Dataset not in edit or insert mode", this);
    DataEvent(deUpdateRecord);
}

void TDataSet::CheckOperation(const std::function<void()>& operation, const TErrorEvent& onError) {
    for (;;) {
        try {
            UpdateCursorPos();
            operation();
            return;
        } catch (EDatabaseError& error) {
            TDataAction action = daFail;
            if (onError) onError(*this, error, action);
            if (action == daFail) throw;
            if (action == daAbort) throw EAbort();
        }
    }
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::FreeFieldBuffers() {
    for (TField* field : fields_) field->Modified = false;
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    CheckBrowseMode();
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckCanModify();
    Fire(BeforeEdit);
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Fire(AfterEdit);
}

void TDataSet::Insert() {
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    DoBeforeScroll();
    TBookmark before = GetBookmark();
    // Open a slot at the active row; when the ring is full the last record falls out.
    int freeSlot = std::min(recordCount_, bufferCount_);
    std::rotate(buffers_.begin() + activeRecord_, buffers_.begin() + freeSlot,
                buffers_.begin() + freeSlot + 1);
    bool wasEmpty = recordCount_ == 0;
    if (recordCount_ < bufferCount_) ++recordCount_;
    if (currentRecord_ >= activeRecord_) ++currentRecord_;
    if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (wasEmpty || before.empty())
        SetBookmarkFlag(buffer, wasEmpty ? bfBOF : bfEOF);
    else
        SetBookmarkData(buffer, before.data());
    bof_ = false;
    eof_ = false;
    InternalInsert();
    SetState(dsInsert);
    EndInsertAppend();
}

void TDataSet::Append() {
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    DoBeforeScroll();
    ClearBuffers();
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    eof_ = false;
    GetPriorRecords();
    InternalInsert();
    SetState(dsInsert);
    EndInsertAppend();
}

void TDataSet::EndInsertAppend() {
    try {
        DoOnNewRecord();
    } catch (...) {
        // The new record never existed: drop it and show the records as they are.
        try {
            UpdateCursorPos();
            InternalCancel();
        } catch (...) {
        }
        FreeFieldBuffers();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    modified_ = false;
    DataEvent(deDataSetChange);
    Fire(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Post() {
    UpdateRecord();
    if (state_ == dsSetKey) {
        PostKeyBuffer(true);
        return;
    }
    DataEvent(deCheckBrowseMode);
    Fire(BeforePost);
    CheckOperation([this] { InternalPost(); }, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterPost);
}

void TDataSet::InternalPost() {
    for (TField* field : fields_) {
        if (field->Required && !field->ReadOnly && field->FieldKind() == fkData &&
            field->IsNull()) {
            field->FocusControl();
            DatabaseError("Field '" + field->DisplayName() + "' must have a value", this);
        }
    }
}

void TDataSet::Cancel() {
    switch (state_) {
        case dsEdit:
        case dsInsert: {
            DataEvent(deCheckBrowseMode);
            Fire(BeforeCancel);
            bool inserting = state_ == dsInsert;
            if (inserting) DoBeforeScroll();
            UpdateCursorPos();
            InternalCancel();
            FreeFieldBuffers();
            SetState(dsBrowse);
            Resync(0);
            Fire(AfterCancel);
            if (inserting) DoAfterScroll();
            break;
        }
        case dsSetKey:
            PostKeyBuffer(false);
            break;
        default:
            break;
    }
}

void TDataSet::PostKeyBuffer(bool) {
    SetState(dsBrowse);
}

void TDataSet::Delete() {
    CheckActive();
    CheckNotInTemporaryState();
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    Fire(BeforeDelete);
    DoBeforeScroll();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(0);
    Fire(AfterDelete);
    DoAfterScroll();
}

void TDataSet::AddRecordWithValues(const std::vector<TVariant>& values, bool append) {
    if (append)
        Append();
    else
        Insert();
    try {
        std::size_t n = std::min(values.size(), static_cast<std::size_t>(fields_.Count()));
        for (std::size_t i = 0; i < n; ++i) {
            TField* field = fields_[static_cast<int>(i)];
            if (field->FieldKind() == fkData && !field->ReadOnly) field->SetAsVariant(values[i]);
        }
        Post();
    } catch (...) {
        if (state_ == dsInsert) Cancel();
        throw;
    }
}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) {
    DatabaseError("Adding a whole record is not supported by this dataset", this);
}
