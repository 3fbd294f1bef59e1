// A disk table's record changes: BLOB values, the record, its keys, the
// table header and the commit, all taken back when the change fails; and
// the BLOB slots.
#include <cstring>
#include <optional>

#include "db/storage/databases/disk_table_scopes.h"
#include "db/storage/databases/stored_damage.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/session.h"
#include "platform/scope/scope_exit.h"

void TVDBDiskTableData::UndoChange(int32_t SessionID) {
    LogIfRaises([&] {
        AutoRollback(SessionID, false);
        // The record count goes back to the committed header; AUTOINC
        // counters and the change counter never go back, so no value handed
        // out and no stamp taken meanwhile can come again.
        ReadTableHeader(SessionID, true);
    });
}

void TVDBDiskTableData::ReleaseRecordBuffer(void* RecordBuffer) {
    TTableLock Guard(*this);
    if (BlobManager && RecordBuffer != nullptr) BlobManager->FreeRecordBlobs(RecordBuffer, false);
}

void TVDBDiskTableData::FreeBlob(void* RecordBuffer, int32_t FieldNo) {
    TTableLock Guard(*this);
    Blobs().FreeFieldCache(RecordBuffer, FieldNo);
}

void TVDBDiskTableData::ClearRecordBlobs(void* RecordBuffer) {
    TTableLock Guard(*this);
    if (BlobManager && RecordBuffer != nullptr && FieldManager->CheckBlobFields()) {
        BlobManager->FreeRecordBlobs(RecordBuffer, true);
    }
}

void TVDBDiskTableData::SaveBlobStream(TVDBCursor* Cursor, int32_t FieldNo,
                                       TVDBTableBlobStream& BlobStream) {
    TTableLock Guard(*this);
    Blobs().SaveFieldStream(Cursor->RecordBuffer, FieldNo, BlobStream);
}

// A value is read from its pages when it is first opened: damage met there
// marks the table, as a damaged record or index does.
std::unique_ptr<TVDBTableBlobStream> TVDBDiskTableData::OpenBlob(TVDBCursor* Cursor, bool,
                                                                 uint8_t Mode, int32_t FieldNo) {
    return MarkingStoredDamage(
        [&] {
            TTableLock Guard(*this);
            return Blobs().OpenFieldBlob(SessionIDOf(Cursor), Cursor, Cursor->RecordBuffer, Mode,
                                         FieldNo, DisableTempFiles);
        },
        [this] { MarkForRepair(); });
}

bool TVDBDiskTableData::ReadWholeBlob(TVDBCursor* Cursor, int32_t FieldNo,
                                      TVDBBlobValueSink& Into) {
    return MarkingStoredDamage(
        [&] {
            TTableLock Guard(*this);
            return Blobs().ReadFieldWhole(SessionIDOf(Cursor), Cursor->RecordBuffer, FieldNo, Into);
        },
        [this] { MarkForRepair(); });
}

bool TVDBDiskTableData::WriteWholeBlob(TVDBCursor* Cursor, int32_t FieldNo, const void* Data,
                                       int64_t Size) {
    TTableLock Guard(*this);
    return Blobs().WriteFieldWhole(Cursor->RecordBuffer, FieldNo, Data, Size);
}

void TVDBDiskTableData::GetBlobData(int32_t SessionID, int32_t FieldNo, const void*& Data,
                                    TVDBBlobDescriptor& Descriptor, void* RecordBuffer) {
    MarkingStoredDamage(
        [&] {
            TTableLock Guard(*this);
            Blobs().GetFieldData(SessionID, RecordBuffer, Data, Descriptor, FieldNo);
        },
        [this] { MarkForRepair(); });
}

void TVDBDiskTableData::SetBlobData(int32_t, int32_t FieldNo, const void* Data,
                                    const TVDBBlobDescriptor& Descriptor, void* RecordBuffer) {
    TTableLock Guard(*this);
    Blobs().SetFieldData(RecordBuffer, Data, Descriptor, FieldNo);
}

void TVDBDiskTableData::FreeBlobData(void* RecordBuffer, int32_t FieldNo) {
    TTableLock Guard(*this);
    Blobs().FreeCacheEntry(RecordBuffer, FieldNo, false);
}

bool TVDBDiskTableData::InsertRecord(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!RecordManager) throw EVDBException(VDBError::DiskInsertNoManager, VDBMsg::NilPointer);
    if (Cursor->RecordBuffer == nullptr) {
        throw EVDBException(VDBError::DiskInsertNoBuffer, VDBMsg::NilPointer);
    }
    const int32_t SessionID = SessionIDOf(Cursor);
    const bool InTransaction = InTransactionOf(Cursor);
    TTableWriteScope Scope(*this, SessionID, InTransaction, true);
    // The new BLOB values stay taken back until the whole change stands.
    std::optional<TVDBRecordBlobsStore> NewBlobs;
    bool Stored = false;
    TVDBRecordID ID{};
    {
        TScopeFail Undo([&] {
            if (InTransaction && Stored) {
                // Inside a transaction the record and the keys that made it
                // go again, so the transaction never commits half a record.
                for (int32_t I = 0; I < IndexManager->IndexDefs.GetCount(); ++I) {
                    const int32_t IndexID = IndexManager->IndexDefs.GetIndexDef(I).ObjectID;
                    try {
                        IndexManager->GetIndex(IndexID).DeleteKey(Cursor);
                    } catch (...) {
                        // This index never got the key.
                    }
                }
                LogIfRaises([&] { RecordManager->DeleteRecord(SessionID, ID); });
            }
            if (NewBlobs) NewBlobs->Rollback();
            if (!InTransaction) UndoChange(SessionID);
        });
        if (IsMultiUser()) RefreshTemporaryIndexes(Cursor);
        if (FieldManager->CheckBlobFields()) {
            NewBlobs.emplace(Blobs(), SessionID, Cursor->RecordBuffer, true);
        }
        if (!RecordManager->InsertRecord(SessionID, Cursor->RecordBuffer, ID)) {
            if (NewBlobs) NewBlobs->Rollback();
            if (!InTransaction) UndoChange(SessionID);
            return false;
        }
        Stored = true;
        Cursor->RecordID = ID;
        IndexManager->InsertKeys(Cursor);
        if (Cursor->RecordBitmap && Cursor->RecordBitmap->Built) {
            if (RecordPassesFilters(Cursor)) {
                Cursor->RecordBitmap->SetRecord(ID);
            } else {
                Cursor->RecordBitmap->ClearRecord(ID);
            }
        }
        Cursor->AtBOF = false;
        Cursor->AtEOF = false;
        SaveTableHeader(SessionID);
        AutoCommit(SessionID, InTransaction || Cursor->AutoTransactionPending);
    }
    if (NewBlobs) NewBlobs->Commit();
    return true;
}

bool TVDBDiskTableData::UpdateRecord(TVDBCursor* Cursor) {
    return MarkingStoredDamage([&] { return UpdateRecordUnmarked(Cursor); },
                               [this] { MarkForRepair(); });
}

bool TVDBDiskTableData::UpdateRecordUnmarked(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!RecordManager) throw EVDBException(VDBError::DiskUpdateNoManager, VDBMsg::NilPointer);
    if (Cursor->RecordBuffer == nullptr) {
        throw EVDBException(VDBError::DiskUpdateNoBuffer, VDBMsg::NilPointer);
    }
    const int32_t SessionID = SessionIDOf(Cursor);
    const bool InTransaction = InTransactionOf(Cursor);
    TTableWriteScope Scope(*this, SessionID, InTransaction, false);
    // The indexes whose old key is already out: they get it back when the
    // update fails, and none gets the new key then.
    int32_t KeysRemoved = 0;
    auto RestoreOldKeys = [&] {
        std::swap(Cursor->RecordBuffer, Cursor->OldRecordBuffer);
        for (int32_t I = 0; I < KeysRemoved; ++I) {
            const int32_t IndexID = IndexManager->IndexDefs.GetIndexDef(I).ObjectID;
            LogIfRaises([&] { IndexManager->GetIndex(IndexID).UpdateKey(Cursor, false); });
        }
        std::swap(Cursor->RecordBuffer, Cursor->OldRecordBuffer);
    };
    std::optional<TVDBRecordBlobsStore> NewBlobs;
    bool Written = false;
    {
        TScopeFail Undo([&] {
            if (NewBlobs) NewBlobs->Rollback();
            if (!InTransaction) {
                UndoChange(SessionID);
            } else if (!Written) {
                RestoreOldKeys();
            }
        });
        if (IsMultiUser()) RefreshTemporaryIndexes(Cursor);
        const bool HasOld = Cursor->OldRecordBuffer != nullptr;
        if (HasOld) {
            for (; KeysRemoved < IndexManager->IndexDefs.GetCount(); ++KeysRemoved) {
                TVDBIndexDef& Def = IndexManager->IndexDefs.GetIndexDef(KeysRemoved);
                IndexManager->GetIndex(Def.ObjectID).UpdateKey(Cursor, true);
            }
        }
        if (FieldManager->CheckBlobFields()) {
            NewBlobs.emplace(Blobs(), SessionID, Cursor->RecordBuffer, false);
        }
        Written = RecordManager->UpdateRecord(SessionID, Cursor->RecordBuffer, Cursor->RecordID);
        if (!Written) {
            if (NewBlobs) NewBlobs->Rollback();
            if (InTransaction) {
                RestoreOldKeys();
            } else {
                UndoChange(SessionID);
            }
            return false;
        }
        if (HasOld) {
            for (int32_t I = 0; I < IndexManager->IndexDefs.GetCount(); ++I) {
                TVDBIndexDef& Def = IndexManager->IndexDefs.GetIndexDef(I);
                IndexManager->GetIndex(Def.ObjectID).UpdateKey(Cursor, false);
                ++Def.BuildStamp;
            }
        }
        if (Cursor->RecordBitmap && Cursor->RecordBitmap->Built) {
            if (RecordPassesFilters(Cursor)) {
                Cursor->RecordBitmap->SetRecord(Cursor->RecordID);
            } else {
                Cursor->RecordBitmap->ClearRecord(Cursor->RecordID);
            }
        }
        SaveTableHeader(SessionID);
        AutoCommit(SessionID, InTransaction || Cursor->AutoTransactionPending);
    }
    if (NewBlobs) {
        // Only now that the record stands do the old values go; their room
        // is given back with one more commit (or the transaction's).
        NewBlobs->Commit();
        if (!InTransaction && !Cursor->AutoTransactionPending) {
            LogIfRaises([&] { AutoCommit(SessionID, false); });
        }
    }
    return true;
}

bool TVDBDiskTableData::DeleteRecord(TVDBCursor* Cursor) {
    return MarkingStoredDamage([&] { return DeleteRecordUnmarked(Cursor); },
                               [this] { MarkForRepair(); });
}

bool TVDBDiskTableData::DeleteRecordUnmarked(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!RecordManager) throw EVDBException(VDBError::DiskDeleteNoManager, VDBMsg::NilPointer);
    const int32_t SessionID = SessionIDOf(Cursor);
    const bool InTransaction = InTransactionOf(Cursor);
    TTableWriteScope Scope(*this, SessionID, InTransaction, false);
    if (IsMultiUser()) RefreshTemporaryIndexes(Cursor);

    // The record the cursor stands on afterwards: the next one, else the
    // prior one, in the cursor's own order.
    const TVDBCursorPosition Position = Cursor->SavePosition();
    const size_t BufferSize = static_cast<size_t>(Cursor->RecordBufferSize);
    SavedRecord.resize(BufferSize);
    if (Cursor->RecordBuffer != nullptr) {
        std::memcpy(SavedRecord.data(), Cursor->RecordBuffer, BufferSize);
    }
    bool HasNeighbour = TVDBTableData::GetRecord(Cursor, GetModeNext) == GetResultOK;
    if (!HasNeighbour) {
        Cursor->RestorePosition(Position);
        HasNeighbour = TVDBTableData::GetRecord(Cursor, GetModePrior) == GetResultOK;
    }
    const TVDBRecordID Neighbour = Cursor->RecordID;
    Cursor->RestorePosition(Position);
    if (Cursor->RecordBuffer != nullptr) {
        std::memcpy(Cursor->RecordBuffer, SavedRecord.data(), BufferSize);
    }

    const bool BitmapCurrent =
        Cursor->RecordBitmap && Cursor->RecordBitmap->Built && !Cursor->RecordBitmap->IsStale();
    // A record that is not there changes nothing: checked before any key
    // or value goes.
    ScratchRecord.resize(static_cast<size_t>(Records().GetStoredRecordSize()));
    if (!Records().ReadStoredRecord(SessionID, Cursor->RecordID, ScratchRecord.data())) {
        return false;
    }
    const bool HasBlobs = FieldManager->CheckBlobFields();
    // The indexes whose key is already out; inside a transaction they get it
    // back when the record cannot go.
    int32_t KeysRemoved = 0;
    bool RecordGone = false;
    {
        TScopeFail Undo([&] {
            if (!InTransaction) {
                UndoChange(SessionID);
            } else if (!RecordGone) {
                for (int32_t I = 0; I < KeysRemoved; ++I) {
                    const int32_t IndexID = IndexManager->IndexDefs.GetIndexDef(I).ObjectID;
                    LogIfRaises([&] { IndexManager->GetIndex(IndexID).InsertKey(Cursor); });
                }
            }
        });
        if (HasBlobs) Blobs().FreeRecordBlobs(Cursor->RecordBuffer, true);
        // The keys come from the stored record, not from the cursor's edits.
        FieldManager->StoredToRecordBuffer(ScratchRecord.data(), Cursor->RecordBuffer);
        for (; KeysRemoved < IndexManager->IndexDefs.GetCount(); ++KeysRemoved) {
            TVDBIndexDef& Def = IndexManager->IndexDefs.GetIndexDef(KeysRemoved);
            IndexManager->GetIndex(Def.ObjectID).DeleteKey(Cursor);
            ++Def.BuildStamp;
        }
        // The values go after the record, from a copy of its image: a
        // delete that fails never leaves a record without its values.
        if (HasBlobs) {
            DeletedRecord.assign(Cursor->RecordBuffer, Cursor->RecordBuffer + BufferSize);
        }
        if (!RecordManager->DeleteRecord(SessionID, Cursor->RecordID)) {
            throw EVDBException(VDBError::DiskDeleteNoManager, VDBMsg::NilPointer);
        }
        RecordGone = true;
        if (HasBlobs) Blobs().DeleteRecordBlobs(SessionID, DeletedRecord.data());
        SaveTableHeader(SessionID);
        AutoCommit(SessionID, InTransaction || Cursor->AutoTransactionPending);
    }
    if (Cursor->RecordBitmap) {
        Cursor->RecordBitmap->ClearRecord(Cursor->RecordID);
        if (BitmapCurrent && Cursor->IndexFieldCount == 0) {
            Cursor->RecordBitmap->ChangeStamp = RecordManager->ChangeCounter;
        }
    }
    Cursor->AtEOF = false;
    if (!HasNeighbour) {
        Cursor->AtBOF = true;
    } else {
        Cursor->AtBOF = false;
        Cursor->RecordID = Neighbour;
    }
    return true;
}
