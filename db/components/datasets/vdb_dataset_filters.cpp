// Filters and the find operations of the engine dataset: the Filter text
// becomes the cursor's parsed row condition, OnFilterRecord a per-record
// callback of the cursor; the find operations honour both even while the
// dataset is not filtered.
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"
#include "platform/scope/scope_exit.h"

namespace {

// The cursor's current record buffer put back whatever happens.
class TCursorBufferKept {
public:
    explicit TCursorBufferKept(TVDBCursor& Cursor) : Cursor(Cursor), Saved(Cursor.RecordBuffer) {}
    ~TCursorBufferKept() { Cursor.RecordBuffer = Saved; }
    TCursorBufferKept(const TCursorBufferKept&) = delete;
    TCursorBufferKept& operator=(const TCursorBufferKept&) = delete;

private:
    TVDBCursor& Cursor;
    unsigned char* Saved;
};

}  // namespace

void TVDBDataSet::ActivateFilters() {
    CheckCursor(10269);
    if (!Filter().empty()) {
        const bool CaseInsensitive = (FilterOptions() & foCaseInsensitive) != 0;
        const bool PartialCompare = (FilterOptions() & foNoPartialCompare) == 0;
        if (auto* Local = dynamic_cast<TVDBLocalCursor*>(Cursor)) {
            Local->SetFilter(Filter(), CaseInsensitive, PartialCompare);
        } else {
            Cursor->SetFilter(Filter());
        }
    } else {
        Cursor->ClearFilter();
    }
    if (OnFilterRecord()) {
        // The handler only counts while the dataset is filtered (a find
        // operation activates it for the search alone).
        Cursor->FilterCallback = [this](const void* Buffer) {
            if (!Filtered() && !Searching) return true;
            // The handler may read the record through the cursor (a field
            // as a value), which makes the filtered copy the cursor's
            // current buffer; the copy dies with the call, and the read
            // under way writes the record it finds into the buffer it
            // began with.
            TCursorBufferKept Kept(*Cursor);
            return RecordFilter(static_cast<TRecordBuffer>(const_cast<void*>(Buffer)));
        };
    } else {
        Cursor->FilterCallback = nullptr;
    }
}

void TVDBDataSet::DeactivateFilters() {
    CheckCursor(10270);
    Cursor->ClearFilter();
}

void TVDBDataSet::InternalRefresh() {
    if (Active() && Cursor != nullptr && Filtered() && OnFilterRecord()) {
        // The handler may judge records differently now.
        Cursor->ResetRecordBitmap();
    }
}

bool TVDBDataSet::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    SetFound(false);
    CheckCursor(10268);
    UpdateCursorPos();
    CursorPosChanged();
    const bool ForSearchOnly = !Filtered();
    TRecordBuffer Scratch = nullptr;
    TGetResult Result = grError;
    TScopeExit Undo([&] {
        LogIfRaises([&] {
            if (Scratch != nullptr) FreeRecordBuffer(Scratch);
        });
        LogIfRaises([&] {
            if (ForSearchOnly) EndSearch();
        });
    });
    if (ForSearchOnly) {
        Searching = true;
        ActivateFilters();
    }
    Scratch = AllocRecordBuffer();
    if (GoForward) {
        if (Restart) InternalFirst();
        Result = GetRecord(Scratch, gmNext, false);
    } else {
        if (Restart) InternalLast();
        Result = GetRecord(Scratch, gmPrior, false);
    }
    Undo.Release();
    FreeRecordBuffer(Scratch);
    if (ForSearchOnly) EndSearch();
    if (Result == grOK) {
        Resync(rmExact | rmCenter);
        SetFound(true);
        DoAfterScroll();
    }
    return Found();
}

void TVDBDataSet::EndSearch() {
    Searching = false;
    DeactivateFilters();
}
