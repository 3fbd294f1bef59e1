// The BLOB streams open on a local cursor.
#include "db/components/local/cursor_lock.h"
#include "db/components/local/disk_database_access.h"
#include "db/components/local/local_blob_stream.h"
#include "db/components/local/local_cursor.h"
#include "db/components/local/table_blobs.h"
#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"
#include "platform/scope/scope_exit.h"

namespace {

// The table lock a multi-user open of a BLOB holds while it reads.
constexpr uint8_t LockBlobRead = 1;

// The list holds streams by their base type. A null entry and an entry of some other stream type
// both make the cast yield nullptr, and both raise NilCode, so the code of the error tells which
// operation met the entry.
TVDBLocalBLOBStream* AsLocal(const std::unique_ptr<TVDBStream>& Stream, int32_t NilCode) {
    auto* Local = dynamic_cast<TVDBLocalBLOBStream*>(Stream.get());
    if (Local == nullptr) throw EVDBException(NilCode, VDBMsg::NilPointer);
    return Local;
}

}  // namespace

// Opens for browsing only, which lets OpenBlobOf read the record again first on a multi-user disk
// table.
TVDBStream* TVDBLocalCursor::OpenBlob(int32_t FieldNo, uint8_t Mode) {
    return OpenBlob(false, false, true, Mode, FieldNo);
}

// The number counts in TableFieldDefs, not in the cursor's visible FieldDefs, so OpenStream uses
// it untranslated.
TVDBStream* TVDBLocalCursor::OpenTableFieldBlob(int32_t TableFieldNo, uint8_t Mode) {
    return OpenBlobOf(false, false, true, Mode, TableFieldNo, true);
}

TVDBLocalBLOBStream* TVDBLocalCursor::OpenBlob(bool IsInsert, bool IsEdit, bool IsBrowse,
                                               uint8_t Mode, int32_t FieldNo) {
    return OpenBlobOf(IsInsert, IsEdit, IsBrowse, Mode, FieldNo, false);
}

// Returns nullptr when the table lock is not had, when the current record can no longer be read,
// or when the table gives no stream, so a caller has to test the result. BlobStreams owns the
// returned stream: it is closed through CloseBlob or FreeBlobStreams and must not be deleted by
// the caller.
TVDBLocalBLOBStream* TVDBLocalCursor::OpenBlobOf(bool IsInsert, bool IsEdit, bool IsBrowse,
                                                 uint8_t Mode, int32_t FieldNo, bool TableField) {
    TCursorLock Guard(*this);
    TVDBDiskDatabaseAccess& Disk = DiskDatabaseAccess();
    // Only a disk table in a multi-user database goes through the lock and the new read below;
    // other tables open the stream directly.
    const bool Shared = Disk.IsDiskTable(*TableData) && Disk.IsMultiUser(*TableData->DatabaseData);
    if (!Shared) return OpenStream(IsInsert, Mode, FieldNo, TableField);
    if (!LockTable(LockBlobRead, TVDBCursorLockWaits::BlobTable)) {
        return nullptr;
    }
    // Covers an exception from the read or the open. The unlock goes through LogIfRaises because a
    // second exception thrown while the first one unwinds would end the program.
    TScopeExit UnlockAfterFailure(
        [this] { LogIfRaises([this] { UnlockTable(LockBlobRead, TVDBNotHeld::Raise); }); });
    TVDBLocalBLOBStream* Result = nullptr;
    bool Readable = true;
    // The new read replaces the record buffer, so it is left out during an insert or edit, whose
    // values would be lost, and while other streams are open on the record.
    if (IsBrowse && !IsInsert && !IsEdit && BlobStreams.empty()) {
        // Another process may have changed the record since it was read.
        const TVDBCursorPosition Position = SavePosition();
        AtBOF = AtEOF = false;
        Readable = TableData->GetRecord(this, GetModeCurrent) == GetResultOK;
        RestorePosition(Position);
    }
    if (Readable) Result = OpenStream(IsInsert, Mode, FieldNo, TableField);
    // The guard is released before the plain unlock, so that the lock is given back once and an
    // error of this unlock reaches the caller.
    UnlockAfterFailure.Release();
    UnlockTable(LockBlobRead, TVDBNotHeld::Raise);
    return Result;
}

TVDBLocalBLOBStream* TVDBLocalCursor::OpenStream(bool IsInsert, uint8_t Mode, int32_t FieldNo,
                                                 bool TableField) {
    const TVDBFieldDefs& Fields = TableField ? TableFieldDefs : FieldDefs;
    // Valid numbers run from 0 to the count less one: with three fields, 2 passes and 3 raises.
    if (FieldNo < 0 || FieldNo >= Fields.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::CursorOpenBlobField, VDBMsg::InvalidFieldNumber,
                                       FieldNo, Fields.GetCount());
    }
    // Streams are kept by table field number. If visible field 0 has FieldNo 2, the stream is
    // opened and later looked up as field 2.
    const int32_t TableFieldNo = TableField ? FieldNo : FieldDefs.GetFieldDef(FieldNo).FieldNo;
    // A field takes one writable stream at a time, as each would save its own value on closing.
    // Opening for reading skips the test, so readers may stand beside a writer.
    if ((Mode == BlobModeWrite || Mode == BlobModeReadWrite) && HasWritableStream(TableFieldNo)) {
        throw EVDBException::CreateFmt(VDBError::CursorBlobAlreadyOpen,
                                       "BLOB field already opened. FieldNo = %d, FieldName = %s",
                                       TableFieldNo, TableFieldDefs.GetFieldDef(TableFieldNo).Name);
    }
    std::unique_ptr<TVDBTableBlobStream> TableStream =
        OpenTableBlob(*TableData, this, IsInsert, Mode, TableFieldNo);
    if (!TableStream) return nullptr;
    auto Stream =
        std::make_unique<TVDBLocalBLOBStream>(std::move(TableStream), this, Mode, TableFieldNo);
    // The plain pointer is taken before the move, which leaves Stream null.
    TVDBLocalBLOBStream* Result = Stream.get();
    BlobStreams.push_back(std::move(Stream));
    return Result;
}

// Expects a table field number; callers translate a visible number first.
bool TVDBLocalCursor::HasWritableStream(int32_t TableFieldNo) const {
    for (const auto& Open : BlobStreams) {
        const TVDBLocalBLOBStream* Stream = AsLocal(Open, VDBError::CursorOpenBlobNilStream);
        if (Stream->IsWritable() && Stream->FieldNo == TableFieldNo) return true;
    }
    return false;
}

// Returns false without writing when the table is not on disk, the database is multi-user, the
// field number is out of range or a writable stream is open on the field. Otherwise the disk
// layer's answer is returned.
bool TVDBLocalCursor::WriteWholeBlob(int32_t FieldNo, const void* Data, int64_t Size) {
    TCursorLock Guard(*this);
    TVDBDiskDatabaseAccess& Disk = DiskDatabaseAccess();
    if (!Disk.IsDiskTable(*TableData) || Disk.IsMultiUser(*TableData->DatabaseData)) return false;
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) return false;
    const int32_t TableFieldNo = FieldDefs.GetFieldDef(FieldNo).FieldNo;
    // An open writable stream saves its own value when it closes, which would replace the one
    // written here.
    if (HasWritableStream(TableFieldNo)) return false;
    return Disk.WriteWholeBlob(*TableData, this, TableFieldNo, Data, Size);
}

// Takes no table lock, and so declines multi-user tables; for those OpenBlobOf holds the read
// lock.
bool TVDBLocalCursor::ReadWholeBlob(int32_t FieldNo, TVDBBlobValueSink& Into) {
    TCursorLock Guard(*this);
    TVDBDiskDatabaseAccess& Disk = DiskDatabaseAccess();
    if (!Disk.IsDiskTable(*TableData) || Disk.IsMultiUser(*TableData->DatabaseData)) return false;
    // A bad number is the stream open's to raise.
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) return false;
    return Disk.ReadWholeBlob(*TableData, this, FieldDefs.GetFieldDef(FieldNo).FieldNo, Into);
}

// Closes each stream open on the field, readers and writer alike; none being open is no error.
void TVDBLocalCursor::CloseBlob(int32_t FieldNo) {
    TCursorLock Guard(*this);
    if (FieldNo < 0 || FieldNo >= FieldDefs.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::CursorCloseBlobField, VDBMsg::InvalidFieldNumber,
                                       FieldNo, FieldDefs.GetCount());
    }
    const int32_t TableFieldNo = FieldDefs.GetFieldDef(FieldNo).FieldNo;
    // The index moves on only when nothing was removed. Closing entry 0 of two puts the second at
    // 0, and a step to 1 would miss it.
    for (size_t I = 0; I < BlobStreams.size();) {
        if (AsLocal(BlobStreams[I], VDBError::CursorCloseBlobNilStream)->FieldNo == TableFieldNo) {
            CloseStreamAt(I);
        } else {
            ++I;
        }
    }
}

// A stream that is not in the list, or a null pointer with an empty list, is ignored. The cursor's
// lock is taken only after a match, so such a call needs no table.
void TVDBLocalCursor::CloseBlob(TVDBStream* Stream) {
    for (size_t I = 0; I < BlobStreams.size(); ++I) {
        if (BlobStreams[I].get() != Stream) continue;
        TCursorLock Guard(*this);
        CloseStreamAt(I);
        return;
    }
}

// With OnlyWritable set, writers are saved and closed while readers stay open; cancel and post use
// it this way. The index stays put after a removal, as in CloseBlob by field.
void TVDBLocalCursor::FreeBlobStreams(bool OnlyWritable) {
    for (size_t I = 0; I < BlobStreams.size();) {
        if (!OnlyWritable ||
            AsLocal(BlobStreams[I], VDBError::CursorFreeBlobNilStream)->IsWritable()) {
            CloseStreamAt(I);
        } else {
            ++I;
        }
    }
}

void TVDBLocalCursor::CloseStreamAt(size_t Index) {
    TVDBLocalBLOBStream* Stream = AsLocal(BlobStreams[Index], VDBError::CursorCloseBlobNilStream);
    // The stream leaves the list exactly once, also when its save fails.
    TScopeExit Drop([this, Index] { DropStreamAt(Index); });
    // The save must come while the stream still exists; Drop destroys it only when this method
    // ends.
    if (Stream->IsWritable()) {
        SaveTableBlobStream(*TableData, this, Stream->FieldNo, Stream->TableStream());
    }
    // A stream opened without a record (an empty dataset) cached nothing.
    if (!Stream->IsModified() && RecordBuffer != nullptr &&
        DiskDatabaseAccess().IsDiskTable(*TableData)) {
        TableData->FreeBlob(RecordBuffer, Stream->FieldNo);
    }
}

// Runs from a scope guard, so it casts without raising. Owner is copied out before the erase
// destroys the stream, and is told afterwards, when the list no longer holds it.
void TVDBLocalCursor::DropStreamAt(size_t Index) {
    auto* Stream = dynamic_cast<TVDBLocalBLOBStream*>(BlobStreams[Index].get());
    TVDBBlobStreamOwner* Owner = Stream != nullptr ? Stream->Owner : nullptr;
    BlobStreams.erase(BlobStreams.begin() + static_cast<std::ptrdiff_t>(Index));
    if (Owner != nullptr) Owner->EngineStreamClosed();
}

// Drops the streams from the back without saving what was written to them; owners are still told.
void TVDBLocalCursor::DropAllBlobStreams() {
    while (!BlobStreams.empty()) DropStreamAt(BlobStreams.size() - 1);
}
