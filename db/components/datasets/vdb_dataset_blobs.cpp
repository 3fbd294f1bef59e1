// The engine dataset's BLOB access: the streams it hands out for BLOB, memo,
// wide-memo and graphic fields, opened and closed through the cursor on the
// record buffer of the dataset's state.
#include <memory>

#include "db/components/datasets/vdb_blob_stream.h"
#include "db/components/datasets/vdb_dataset.h"
#include "db/components/local/local_blob_stream.h"
#include "db/components/local/local_cursor.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/kept_position.h"
#include "platform/scope/scope_exit.h"

namespace {

constexpr int32_t BlobNilPointer = 10108;

uint8_t EngineBlobMode(TBlobStreamMode Mode) {
    switch (Mode) {
        case bmRead:
            return BlobModeRead;
        case bmWrite:
            return BlobModeWrite;
        default:
            return BlobModeReadWrite;
    }
}

// The cursor works on Buffer for the scope's lifetime; its own current
// buffer comes back whatever happens.
class TCurrentBufferScope {
public:
    TCurrentBufferScope(TVDBCursor& Cursor, TRecordBuffer Buffer)
        : Cursor(Cursor), Saved(Cursor.RecordBuffer) {
        Cursor.RecordBuffer = Buffer;
    }
    ~TCurrentBufferScope() { Cursor.RecordBuffer = Saved; }
    TCurrentBufferScope(const TCurrentBufferScope&) = delete;
    TCurrentBufferScope& operator=(const TCurrentBufferScope&) = delete;

private:
    TVDBCursor& Cursor;
    unsigned char* Saved;
};

TVDBLocalCursor& LocalCursorOf(TVDBCursor* Cursor) {
    auto* Local = dynamic_cast<TVDBLocalCursor*>(Cursor);
    if (Local == nullptr) throw EVDBException(BlobNilPointer, VDBMsg::NilPointer);
    return *Local;
}

}  // namespace

std::unique_ptr<TStream> TVDBDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    if (Mode != bmRead && ReadOnly) throw EVDBException(10107, "Dataset is in read only mode");
    auto Stream = std::make_unique<TVDBBLOBStream>(Field, Mode);
    // No stream for a record that is there: another user removed or changed
    // it, so the dataset shows the table as it is now. Only while browsing:
    // a refresh would post a pending edit.
    if (!Stream->HasInnerStream() && !RefreshingForBlob && State() == dsBrowse &&
        GetActiveRecordBuffer() != nullptr) {
        RefreshingForBlob = true;
        TScopeExit Refreshed([this] { RefreshingForBlob = false; });
        Refresh();
    }
    return Stream;
}

TVDBLocalBLOBStream* TVDBDataSet::OpenBlob(TField* Field, TBlobStreamMode Mode) {
    if (Mode != bmRead && State() != dsInsert && State() != dsEdit) {
        throw EVDBException(10111, "Dataset not in edit or insert mode");
    }
    if (Field == nullptr) throw EVDBException(BlobNilPointer, VDBMsg::NilPointer);
    TVDBLocalCursor& Local = LocalCursorOf(Cursor);
    TRecordBuffer Buffer = GetActiveRecordBuffer();
    const uint8_t EngineMode = EngineBlobMode(Mode);
    const int32_t FieldNo = Field->FieldNo() - 1;
    TCurrentBufferScope Scope(Local, Buffer);
    if (Buffer == nullptr) return Local.OpenBlob(true, false, false, EngineMode, FieldNo);
    TKeptPosition Kept(&Local);
    Local.RecordID = Local.GetBufferRecordID(Buffer);
    return Local.OpenBlob(State() == dsInsert, State() == dsEdit, State() == dsBrowse, EngineMode,
                          FieldNo);
}

void TVDBDataSet::CloseBlob(TField* Field) {
    if (Field == nullptr) throw EVDBException(BlobNilPointer, VDBMsg::NilPointer);
    TVDBLocalCursor& Local = LocalCursorOf(Cursor);
    TCurrentBufferScope Scope(Local, GetActiveRecordBuffer());
    Local.CloseBlob(Field->FieldNo() - 1);
}

void TVDBDataSet::CloseBlobStream(TField* Field, TVDBLocalBLOBStream* Stream) {
    if (Field == nullptr || Stream == nullptr) {
        throw EVDBException(BlobNilPointer, VDBMsg::NilPointer);
    }
    TVDBLocalCursor& Local = LocalCursorOf(Cursor);
    TCurrentBufferScope Scope(Local, GetActiveRecordBuffer());
    Local.CloseBlob(Stream);
}
