// TDataSet: the ring of record buffers, navigation, bookmarks and editing.
#include <algorithm>

#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"

// ------------------------------------------------------------------ the ring

void TDataSet::SetBufListSize(int count) {
    // While the ring exists, buffers_ holds bufferCount_ slots plus one spare at the end that
    // reads go into. The first recordCount_ slots hold consecutive records, activeRecord_ is the
    // row the user stands on, and currentRecord_ is the row the cursor stands on, or -1 when that
    // is not known. Resizing has to keep these in step. Growing adds slots but reads no records
    // into them.
    if (count == bufferCount_) return;
    if (count == 0) {
        for (TRecordBuffer B : buffers_) FreeRecordBuffer(B);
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
    // Take the spare off the end while the ring is resized, so that it is neither freed nor
    // counted as a record slot; it goes back last.
    TRecordBuffer Spare = buffers_.back();
    buffers_.pop_back();
    if (count < bufferCount_) {
        // Keep the active record: drop records from the front when it would fall out.
        int DropFront = std::max(0, activeRecord_ - (count - 1));
        if (DropFront > 0) {
            // With five records, the active one at index 4 and a new count of 3, DropFront is 2.
            // The rotation moves records 2 to 4 to the front, the active index becomes 2, and the
            // two dropped slots land at the end to be freed.
            std::rotate(buffers_.begin(), buffers_.begin() + DropFront, buffers_.end());
            activeRecord_ -= DropFront;
            recordCount_ = std::max(0, recordCount_ - DropFront);
            currentRecord_ = currentRecord_ >= DropFront ? currentRecord_ - DropFront : -1;
        }
        recordCount_ = std::min(recordCount_, count);
        // The cursor's record was cut off the end, so no row in the ring matches the cursor any
        // more.
        if (currentRecord_ >= count) currentRecord_ = -1;
        for (std::size_t I = static_cast<std::size_t>(count); I < buffers_.size(); ++I)
            FreeRecordBuffer(buffers_[I]);
        buffers_.resize(static_cast<std::size_t>(count));
    } else {
        while (static_cast<int>(buffers_.size()) < count) buffers_.push_back(AllocRecordBuffer());
    }
    buffers_.push_back(Spare);
    bufferCount_ = count;
}

// Forgets the records but keeps the buffers for reuse. An empty ring is at both ends at once,
// hence both flags.
void TDataSet::ClearBuffers() {
    recordCount_ = 0;
    activeRecord_ = 0;
    CursorPosChanged();
    bof_ = true;
    eof_ = true;
}

// Called once slot 0 holds a freshly read record that the cursor stands on. It clears bof_ and
// eof_, so callers that know they are at an end set the flag afterwards.
void TDataSet::ActivateBuffers() {
    readAtRecNo_ = 0;
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

void TDataSet::MoveCursorToRecord(int Index) {
    readAtRecNo_ = 0;
    TRecordBuffer Buffer = buffers_[static_cast<std::size_t>(Index)];
    // A stored record is found through its buffer. A new record flagged as standing before the
    // first or after the last has no position of its own, so the cursor goes to that end of the
    // data.
    switch (GetBookmarkFlag(Buffer)) {
        case bfCurrent:
        case bfInserted:
            InternalSetToRecord(Buffer);
            break;
        case bfBOF:
            InternalFirst();
            break;
        case bfEOF:
            InternalLast();
            break;
    }
    currentRecord_ = Index;
}

void TDataSet::UpdateCursorPos() {
    // Editing operations work on the record under the cursor, while loading the ring may have left
    // the cursor on another row.
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
    // Reading continues from the last record held, wherever the cursor was left.
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    // Read into the spare slot, so a failed read leaves the ring as it was.
    auto Spare = static_cast<std::size_t>(bufferCount_);
    if (GetRecord(buffers_[Spare], gmNext, true) != grOK) {
        // The failed read may have moved the cursor off the ring's records, so its old row can't
        // be relied on.
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        std::swap(buffers_[0], buffers_[Spare]);
        ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
        std::swap(buffers_[static_cast<std::size_t>(recordCount_)], buffers_[Spare]);
        ++recordCount_;
    } else {
        // Full: the first record falls out and its buffer becomes the spare.
        // A ring of one record (a walk nobody shows) only trades two slots.
        if (buffers_.size() == 2) {
            std::swap(buffers_[0], buffers_[1]);
        } else {
            // The spare holds the new record and sits behind the last slot. Turning by one makes
            // it the last record: slots A B C with spare D become B C D with spare A.
            std::rotate(buffers_.begin(), buffers_.begin() + 1, buffers_.end());
        }
    }
    // activeRecord_ is left to the caller: in a full ring the same index now names the next
    // record, otherwise it still names the same one.
    currentRecord_ = recordCount_ - 1;
    return true;
}

// Mirror of GetNextRecord, reading before the first record held. The new record becomes row 0 and
// the others move up one, so a caller that wants to stay on the same record must raise
// activeRecord_ itself, as GetPriorRecords does.
bool TDataSet::GetPriorRecord() {
    if (recordCount_ > 0) SetCurrentRecord(0);
    auto Spare = static_cast<std::size_t>(bufferCount_);
    if (GetRecord(buffers_[Spare], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    if (recordCount_ == 0) {
        std::swap(buffers_[0], buffers_[Spare]);
        ActivateBuffers();
    } else {
        if (recordCount_ < bufferCount_) {
            std::swap(buffers_[static_cast<std::size_t>(recordCount_)], buffers_[Spare]);
            // The new record was put behind the last one; turning this part of the ring brings it
            // to the front. A B with C read before them go from A B C to C A B.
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

// Stops when the ring is full or the data ends, and leaves activeRecord_ where it was.
void TDataSet::GetNextRecords() {
    while (recordCount_ < bufferCount_ && GetNextRecord()) {
    }
}

void TDataSet::GetPriorRecords() {
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++activeRecord_;
}

void TDataSet::SetActiveRecord(int Index) {
    // An index outside the loaded records is ignored, so activeRecord_ can't point at a slot
    // without a record.
    if (Index >= 0 && Index < recordCount_) activeRecord_ = Index;
}

// Starts from one record in slot 0 and loads up to WantBefore records ahead of it, then fills the
// rest after it. Near the start of the data fewer are found, and the record then sits on a higher
// row than asked.
void TDataSet::FillRingFromCursor(int WantBefore) {
    int Before = 0;
    while (Before < WantBefore && GetPriorRecord()) ++Before;
    // Must follow the reads before it: each put a record in front, so the starting record is now
    // at index Before.
    activeRecord_ = Before;
    GetNextRecords();
    // At the end of the data the ring may still have room for records before.
    GetPriorRecords();
}

// Reloads the ring around the cursor. With rmExact the record under the cursor must still be
// there, or an error is raised. Otherwise a missing record gives way to the next, then to the one
// before, and the ring is emptied if none can be read.
void TDataSet::Resync(TResyncMode Mode) {
    if (bufferCount_ == 0) return;
    auto Spare = static_cast<std::size_t>(bufferCount_);
    if ((Mode & rmExact) != 0) {
        CursorPosChanged();
        if (GetRecord(buffers_[Spare], gmCurrent, true) != grOK)
            DatabaseError("Record not found or changed by another user", this);
    } else if (GetRecord(buffers_[Spare], gmCurrent, false) != grOK &&
               GetRecord(buffers_[Spare], gmNext, false) != grOK &&
               GetRecord(buffers_[Spare], gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange);
        return;
    }
    // Worked out before ActivateBuffers resets activeRecord_ to 0. Centering in a ring of 5 wants
    // 2 records before; without it the record keeps the row it had on screen.
    int WantBefore =
        (Mode & rmCenter) != 0 ? (bufferCount_ - 1) / 2 : std::min(activeRecord_, bufferCount_ - 1);
    std::swap(buffers_[0], buffers_[Spare]);
    ActivateBuffers();
    FillRingFromCursor(WantBefore);
    DataEvent(deDataSetChange);
}

// ------------------------------------------------------------------ navigation

void TDataSet::First() {
    // Pending edits are posted or cancelled first, since ClearBuffers would drop the record being
    // edited.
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
    // Set again because reading the first record cleared it in ActivateBuffers. For an empty table
    // eof_ also stays true from ClearBuffers.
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
        // The first read stands alone because it fills an empty ring, where no active row has to
        // be moved up. The active row is then set to the last record whatever the number loaded.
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

// Moves inside the ring while it can and reads one record at a time beyond it. The result is
// signed and counts the steps made: asking for 5 with 2 records left returns 2 and sets eof_.
int TDataSet::MoveBy(int Distance) {
    // A dataset browsed with no data source, no scroll handler and controls
    // enabled (a query's own walk) has nothing to post first and nobody to
    // tell of the step: its events would reach no one, and they cost more
    // than an index step's own bookkeeping.
    const bool Watched = !Unwatched();
    if (!Watched && Distance == 1 && OnOneRecordRing()) return StepOneRecordRing();
    if (Watched) CheckBrowseMode();
    int Moved = 0;
    if (Watched) DoBeforeScroll();
    if ((Distance > 0 && !eof_) || (Distance < 0 && !bof_)) {
        // Both flags are cleared before the move and set again only when a read finds no more
        // records, so landing on the last record is not yet Eof.
        bof_ = false;
        eof_ = false;
        int OldRecordCount = recordCount_;
        try {
            for (; Distance > 0; --Distance, ++Moved) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                    continue;
                }
                // Looked up before the read. A full ring slides under activeRecord_, so the same
                // index is already the next record; a ring with room grew at the end, and the
                // index has to follow.
                bool Full = recordCount_ == bufferCount_;
                if (!GetNextRecord()) {
                    eof_ = true;
                    break;
                }
                if (!Full) ++activeRecord_;
            }
            for (; Distance < 0; ++Distance, --Moved) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                    continue;
                }
                // No index change is needed on success, since the record read becomes row 0, where
                // activeRecord_ already is.
                if (!GetPriorRecord()) {
                    bof_ = true;
                    break;
                }
            }
        } catch (...) {
            DataEvent(deDataSetChange);
            throw;
        }
        if (Watched) {
            // A changed record count means rows appeared in the ring, so controls must redraw;
            // otherwise a scroll notice is enough.
            DataEvent(recordCount_ != OldRecordCount ? deDataSetChange : deDataSetScroll);
            DoAfterScroll();
        }
    }
    return Moved;
}

// MoveBy(1) of an unwatched ring of one record standing on it: the record
// after it read into the spare slot, the two slots traded. What the
// general loop does in that state, without its bookkeeping for longer
// rings and longer moves.
int TDataSet::StepOneRecordRing() {
    // Cleared even if no record follows, as in the general loop: after a failed step from the
    // first record the dataset is no longer at Bof.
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
    // Loading the ring may have left the cursor on another row; Resync reads around the cursor, so
    // it must stand on the active record first.
    UpdateCursorPos();
    InternalRefresh();
    Resync(0);
    Fire(AfterRefresh);
}

// ------------------------------------------------------------------ bookmarks

TBookmark TDataSet::GetBookmark() {
    TBookmark Bookmark;
    GetBookmarkInto(Bookmark);
    return Bookmark;
}

void TDataSet::GetBookmarkInto(TBookmark& Bookmark) {
    // Yields an empty bookmark when there is no stored record to name: a closed or empty dataset,
    // or a new record not yet posted. Reusing the caller's storage spares an allocation when
    // walking many records.
    TRecordBuffer Buffer = IsEmpty() ? nullptr : ActiveBuffer();
    if (bookmarkSize_ <= 0 || Buffer == nullptr || state_ == dsInactive ||
        GetBookmarkFlag(Buffer) != bfCurrent) {
        Bookmark.clear();
        return;
    }
    Bookmark.resize(static_cast<std::size_t>(bookmarkSize_));
    GetBookmarkData(Buffer, Bookmark.data());
}

TBookmark TDataSet::BookmarkOfBuffer(TRecordBuffer Buffer) {
    if (bookmarkSize_ <= 0 || Buffer == nullptr || state_ == dsInactive ||
        GetBookmarkFlag(Buffer) != bfCurrent)
        return {};
    TBookmark Bookmark(static_cast<std::size_t>(bookmarkSize_));
    GetBookmarkData(Buffer, Bookmark.data());
    return Bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
    // An empty bookmark is ignored before CheckBrowseMode, so it does not even post a pending
    // edit.
    if (Bookmark.empty()) return;
    CheckBrowseMode();
    // Checked before the contents are handed on as a bare pointer, where the size is no longer
    // known.
    if (static_cast<int>(Bookmark.size()) != bookmarkSize_) DatabaseError("Invalid bookmark", this);
    DoBeforeScroll();
    InternalGotoBookmark(Bookmark.data());
    // rmExact refuses to settle on a neighbour if the marked record can't be read, and rmCenter
    // shows records on both sides of it.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) {
    // Empty bookmarks sort last: two empty ones are equal, and an empty one compares as 1 against
    // a filled one.
    if (A.empty() || B.empty()) return A.empty() == B.empty() ? 0 : (A.empty() ? 1 : -1);
    if (A == B) return 0;
    return A < B ? -1 : 1;
}

// ------------------------------------------------------------------ editing

void TDataSet::CheckBrowseMode() {
    CheckActive();
    CheckNotInTemporaryState();
    DataEvent(deCheckBrowseMode);
    switch (state_) {
        case dsEdit:
        case dsInsert:
            // Must come before the modified_ test, because links hand over their pending input
            // here and that may be the record's only change.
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

// Runs the operation until it succeeds or the handler gives up. The handler gets the error with
// daFail preset; daAbort replaces it with EAbort, and another action starts over. There is no
// limit on the rounds, so a handler that retries should change something first.
void TDataSet::CheckOperation(const std::function<void()>& Operation, const TErrorEvent& OnError) {
    for (;;) {
        try {
            // Repeated on each round, since the failed try or the handler may have moved the
            // cursor.
            UpdateCursorPos();
            Operation();
            return;
        } catch (EDatabaseError& Error) {
            TDataAction Action = daFail;
            if (OnError) OnError(*this, Error, Action);
            if (Action == daFail) throw;
            if (Action == daAbort) throw EAbort();
        }
    }
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
    InternalInitRecord(Buffer);
    ClearCalcFields(Buffer);
    // The flag keeps the record from being taken for a stored one; Insert and Append refine it
    // with the place it belongs to.
    SetBookmarkFlag(Buffer, bfInserted);
}

void TDataSet::FreeFieldBuffers() {
    for (TField* Field : fields_) Field->Modified = false;
}

void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert) return;
    CheckBrowseMode();
    // With nothing to edit, editing an empty dataset starts a new record, and the insert events
    // fire in place of the edit events.
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckCanModify();
    Fire(BeforeEdit);
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    // The state changes only after InternalEdit succeeded, so a refused edit leaves the dataset
    // browsing.
    SetState(dsEdit);
    DataEvent(deRecordChange);
    Fire(AfterEdit);
}

void TDataSet::Insert() {
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    DoBeforeScroll();
    // Taken before the slots turn, while the active row still holds the record the new one goes in
    // front of.
    TBookmark Before = GetBookmark();
    // Open a slot at the active row; when the ring is full the last record falls out.
    int FreeSlot = std::min(recordCount_, bufferCount_);
    // Brings the free slot to the active row and moves the rows from there down by one. In a ring
    // of 3 holding A B C with B active, the result is A, new, B, and C's buffer becomes the spare.
    std::rotate(buffers_.begin() + activeRecord_, buffers_.begin() + FreeSlot,
                buffers_.begin() + FreeSlot + 1);
    bool WasEmpty = recordCount_ == 0;
    if (recordCount_ < bufferCount_) ++recordCount_;
    // The cursor's record moved down with the others; if it was pushed out of the ring, its row is
    // no longer known.
    if (currentRecord_ >= activeRecord_) ++currentRecord_;
    if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    TRecordBuffer Buffer = ActiveBuffer();
    InitRecord(Buffer);
    if (WasEmpty || Before.empty())
        SetBookmarkFlag(Buffer, WasEmpty ? bfBOF : bfEOF);
    else
        SetBookmarkData(Buffer, Before.data());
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
    TRecordBuffer Buffer = buffers_[0];
    InitRecord(Buffer);
    // Marks the place as after the last record, so reading backwards from this row starts at the
    // end of the data.
    SetBookmarkFlag(Buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    eof_ = false;
    // Fills the rows above the new record with the last stored ones. activeRecord_ rises with each
    // read and so stays on the new record.
    GetPriorRecords();
    InternalInsert();
    SetState(dsInsert);
    EndInsertAppend();
}

// Shared end of Insert and Append: OnNewRecord fills in defaults, and only then is the record
// announced.
void TDataSet::EndInsertAppend() {
    try {
        DoOnNewRecord();
    } catch (...) {
        // The new record never existed: drop it and show the records as they are.
        try {
            UpdateCursorPos();
            InternalCancel();
        } catch (...) {
            // The handler's failure is the one raised (below); the buffers
            // are freed whether or not the cursor could cancel.
        }
        FreeFieldBuffers();
        SetState(dsBrowse);
        // Reloads the ring from the data, which removes the slot opened for the new record.
        Resync(0);
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so leaving a record with defaults only
    // cancels it.
    modified_ = false;
    DataEvent(deDataSetChange);
    Fire(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Post() {
    // Links write their pending input before BeforePost and the required-field check look at the
    // values.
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
    // The posted record may have a new place, or none under a filter, so the ring is reloaded
    // without insisting on the exact record.
    Resync(0);
    Fire(AfterPost);
}

void TDataSet::InternalPost() {
    for (TField* Field : fields_) {
        // Read-only and calculated fields are exempt, as the user could not fill them in.
        if (Field->Required && !Field->ReadOnly && Field->FieldKind() == fkData &&
            Field->IsNull()) {
            // Takes the user to the empty field before the error is raised.
            Field->FocusControl();
            DatabaseError("Field '" + Field->DisplayName() + "' must have a value", this);
        }
    }
}

void TDataSet::Cancel() {
    switch (state_) {
        case dsEdit:
        case dsInsert: {
            DataEvent(deCheckBrowseMode);
            Fire(BeforeCancel);
            // Remembered now, because SetState has already changed the state by the time
            // AfterScroll is due. A cancelled edit stays on its record and fires no scroll events.
            bool Inserting = state_ == dsInsert;
            if (Inserting) DoBeforeScroll();
            UpdateCursorPos();
            InternalCancel();
            FreeFieldBuffers();
            SetState(dsBrowse);
            Resync(0);
            Fire(AfterCancel);
            if (Inserting) DoAfterScroll();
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
        // A new record was never stored, so deleting it just means dropping it. An edited stored
        // record goes on to be deleted along with its changes.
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
    // The record is gone, so a plain Resync settles on a neighbour: after deleting ID 4 of 1 to 5
    // the dataset stands on ID 5.
    Resync(0);
    Fire(AfterDelete);
    DoAfterScroll();
}

void TDataSet::AddRecordWithValues(const std::vector<TVariant>& Values, bool append) {
    if (append)
        Append();
    else
        Insert();
    try {
        // Values go to the fields by position. Surplus values are ignored, and fields without one
        // keep what the new record started with: {10, "first"} leaves the third field alone.
        std::size_t N = std::min(Values.size(), static_cast<std::size_t>(fields_.Count()));
        for (std::size_t I = 0; I < N; ++I) {
            TField* Field = fields_[static_cast<int>(I)];
            // A calculated or read-only field still uses up its position; its value is skipped,
            // not passed to the next field.
            if (Field->FieldKind() == fkData && !Field->ReadOnly) Field->SetAsVariant(Values[I]);
        }
        Post();
    } catch (...) {
        // A failure before the post completes leaves the new record pending, so it is dropped
        // here. If the state has already moved on, there is nothing to cancel.
        if (state_ == dsInsert) Cancel();
        throw;
    }
}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) {
    // Raises by default, so a dataset that takes whole records has to supply its own version.
    DatabaseError("Adding a whole record is not supported by this dataset", this);
}
