// The table component as a detail of a master dataset: the master's key
// values become the range of the detail's current index, and new detail
// records take them.
#include <cstring>

#include "db/components/datasets/vdb_table.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/cursor.h"
#include "platform/dataset/field.h"
#include "platform/scope/scope_exit.h"

// Turns the master's current key into a range with equal ends on the detail's index. The link is
// made on first need, and its events return here: a change leaves edit mode and rebuilds the
// range, a disabled master cancels it. Master fields are paired with index fields by position,
// both for the range and for new records, so their order must follow the leading fields of the
// detail's index.
TMasterDataLink& TVDBTable::MadeMasterLink() {
    if (!MasterLink) {
        MasterLink = std::make_unique<TMasterDataLink>(this);
        MasterLink->OnMasterChange = [this] { MasterChanged(); };
        MasterLink->OnMasterDisable = [this] { MasterDisabled(); };
    }
    return *MasterLink;
}

const std::string& TVDBTable::GetMasterFields() const {
    static const std::string None;
    return MasterLink ? MasterLink->FieldNames() : None;
}

void TVDBTable::SetMasterSource(TDataSource* Value) {
    if (Value != nullptr && IsLinkedTo(Value)) {
        DatabaseError("Circular datalinks are not allowed", this);
    }
    // Clearing the source of a table that has no link must not create one.
    if (Value == nullptr && !MasterLink) return;
    MadeMasterLink().SetDataSource(Value);
}

void TVDBTable::SetLinkRanges(const std::vector<TField*>& MasterFields) {
    if (Cursor == nullptr) throw EVDBException(VDBError::SetLinkRangesNoCursor, VDBMsg::NilPointer);
    const TDataSetState SavedState = SetTempState(dsSetKey);
    const bool SavedModified = Modified();
    TRecordBuffer SavedKey = KeyBuffer;
    TScopeExit Restore([&] {
        KeyBuffer = SavedKey;
        RestoreState(SavedState);
        SetModified(SavedModified);
    });
    // Index fields write through KeyBuffer, so it points at the range start while they are set.
    // Restore puts it back even if an assignment raises.
    KeyBuffer = KeyBufferOf(kiRangeStart);
    Cursor->InitKeyBuffer(KeyBuffer);
    KeyFlags(kiRangeStart)[0] = 1;
    for (size_t I = 0; I < MasterFields.size(); ++I) {
        GetIndexField(static_cast<int>(I))->SetAsVariant(MasterFields[I]->AsVariant());
    }
    SetKeyFieldCount(kiRangeStart, static_cast<int32_t>(MasterFields.size()));
    // Equal ends select one key: master value 2 on windowID;ID gives every record of window 2.
    std::memcpy(KeyBufferOf(kiRangeEnd), KeyBufferOf(kiRangeStart),
                static_cast<size_t>(Cursor->KeyBufferSize));
}

void TVDBTable::CheckMasterRange() {
    if (!MasterLink || !MasterLink->Active() || MasterLink->Fields().empty()) return;
    SetLinkRanges(MasterLink->Fields());
    SetCursorRange();
}

void TVDBTable::MasterChanged() {
    CheckBrowseMode();
    UpdateRange();
    ApplyRange();
}

void TVDBTable::MasterDisabled() {
    CancelRange();
}

// The base call comes last, so the OnNewRecord handler already sees the master's key.
void TVDBTable::DoOnNewRecord() {
    if (MasterLink && MasterLink->Active() && !MasterLink->Fields().empty()) {
        const std::vector<TField*>& Master = MasterLink->Fields();
        for (size_t I = 0; I < Master.size(); ++I) {
            GetIndexField(static_cast<int>(I))->SetAsVariant(Master[I]->AsVariant());
        }
    }
    TVDBDataSet::DoOnNewRecord();
}
