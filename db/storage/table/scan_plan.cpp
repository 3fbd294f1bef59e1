// Scan planning: which condition a search starts from, by the pages each
// choice is expected to read.
#include <algorithm>
#include <vector>

#include "db/storage/pages/page_manager.h"
#include "db/storage/table/expression_interface.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/scan_request.h"
#include "db/storage/table/table_data.h"

namespace {

// Only a condition without an expression carries an index and a key to compare, so only such a
// condition can become Primary or Second. One with an expression can merely be evaluated on a
// record already read.
bool IsKeyCondition(const TVDBScanSearchConditionArray& Array, int32_t I) {
    return Array[I].Expression == nullptr;
}

}  // namespace

// An index of several columns is refused even when unique, since a key on its leading columns may
// match many records.
bool TVDBTableData::IsUniqueLookupIndex(int32_t IndexObjectID) {
    const TVDBIndexDef* Def = IndexManager->IndexDefs.GetIndexDefByObjectID(IndexObjectID);
    if (Def == nullptr || Def->GetColumnCount() != 1) return false;
    if (Def->Unique || Def->Primary) return true;
    // An index not declared unique still counts when its one column is autoinc.
    const TVDBFieldDef* Field =
        FieldManager->FieldDefs.GetFieldDefByName(Def->GetColumn(0).FieldName);
    return Field != nullptr && Field->IsAutoinc();
}

// The answer depends on the Primary and Second set at the time of the call, because those two are
// answered by the range itself. Set them before asking.
bool TVDBTableData::NeedsRecordCheck(const TVDBScanRequest& Request) {
    if (Request.HasCallback) return true;
    const TVDBScanSearchConditionArray& Array = Request.Conditions;
    for (int32_t I = 0; I < Array.GetCount(); ++I) {
        if (I == Request.Primary || I == Request.Second) continue;
        const TVDBScanSearchCondition& C = Array[I];
        // A Removable key condition does not force a check by itself, yet RecordMatchesConditions
        // still tests it once something else does.
        if (C.Expression == nullptr && C.Removable) continue;
        if (C.Expression != nullptr && C.Expression->IsEmpty()) continue;
        return true;
    }
    return false;
}

// Tries the choices that need no counting first, then compares estimated page reads. Primary left
// at -1 means a walk in the cursor's own order, with every condition checked on each record.
void TVDBTableData::ChooseScanConditions(TVDBScanRequest& Request) {
    TVDBScanSearchConditionArray& Array = Request.Conditions;
    Request.Primary = -1;
    Request.Second = -1;
    const int32_t CursorIndexID = Request.Cursor->IndexObjectID;
    if (Array.GetCount() == 0) return;

    // A lookup of one key on a unique one-column index reads a record or
    // two whatever else is asked.
    int32_t KeyConditions = 0;
    int32_t OnlyKey = -1;
    for (int32_t I = 0; I < Array.GetCount(); ++I) {
        if (!IsKeyCondition(Array, I)) continue;
        ++KeyConditions;
        OnlyKey = I;
        if (Array[I].ScanKind == ScanKindEqual && IsUniqueLookupIndex(Array[I].IndexID)) {
            Request.Primary = I;
            return;
        }
    }
    if (KeyConditions == 1 && Array[OnlyKey].IndexID == CursorIndexID) {
        Request.Primary = OnlyKey;
        return;
    }
    // Both bounds of a range over the index the cursor walks: the range
    // reads part of what walking that index reads anyway, so it is taken
    // without counting the records in it, which a walk would otherwise do
    // again on every step.
    if (KeyConditions == 2 && CursorIndexID != -1 && Array[OnlyKey].IndexID == CursorIndexID &&
        OnlyKey > 0 && IsKeyCondition(Array, OnlyKey - 1) &&
        Array[OnlyKey - 1].IndexID == CursorIndexID) {
        // OnlyKey is the last key condition found, so with two in all the pair is OnlyKey - 1 and
        // OnlyKey. Which of them the walk starts from is settled by OrderBounds.
        Request.Primary = OnlyKey - 1;
        Request.Second = OnlyKey;
        OrderBounds(Request);
        return;
    }

    const double RecordCount = static_cast<double>(RecordManager->RecordCount);
    const double PageSize = PageManager != nullptr ? PageManager->PageDataSize : 0;
    const double RecordSize = RecordManager->RecordBufferSize;
    const auto EntrySize = [this](int32_t IndexID) {
        // Key columns as the record holds them plus the record reference.
        double Size = RecordIDSize;
        const TVDBIndexDef* Def = IndexManager->IndexDefs.GetIndexDefByObjectID(IndexID);
        if (Def == nullptr) return Size;
        for (const TVDBIndexColumn& Column : Def->Columns) {
            if (const TVDBFieldDef* F =
                    FieldManager->FieldDefs.GetFieldDefByName(Column.FieldName)) {
                // A column counts for its indexed size, at least 8, but never more than its
                // field's buffer: a 100-byte field indexed to 20 counts 20, one with size 0 counts
                // 8, and a 4-byte field counts 4.
                Size += std::min(F->BufferSize, std::max(Column.MaxIndexedSize, 8));
            }
        }
        return Size;
    };
    // The divisor of 1 only avoids dividing by zero; without a page size the comparison with a
    // full walk below is skipped too.
    const double Page = PageSize > 0 ? PageSize : 1;
    // A range must cost less than one page per record to be taken. In an empty table no cost is
    // below 0, so Primary stays -1.
    double Best = RecordCount;
    for (int32_t I = 0; I < Array.GetCount(); ++I) {
        if (!IsKeyCondition(Array, I)) continue;
        const int32_t IndexID = Array[I].IndexID;
        // Two neighbouring key conditions on the same index are costed as one range.
        int32_t J = -1;
        if (I + 1 < Array.GetCount() && IsKeyCondition(Array, I + 1) &&
            Array[I + 1].IndexID == IndexID) {
            J = I + 1;
        }
        TVDBIndex& Index = IndexManager->GetIndex(IndexID);
        const double InRange = static_cast<double>(
            Index.GetRecordCountInRange(Request.SessionID, &Array[I], J >= 0 ? &Array[J] : nullptr,
                                        RecordManager->RecordCount));
        const double E = EntrySize(IndexID);
        // With 1000 records in range, 20-byte entries, 200-byte records and 4000-byte pages, the
        // entries cost 5 pages, reading the records adds 50, and finding each one's place in
        // another cursor index adds 5 more, 60 in all.
        double Cost = InRange * E / Page;
        const int32_t SavedPrimary = Request.Primary;
        const int32_t SavedSecond = Request.Second;
        // Set before the cost is complete because NeedsRecordCheck reads them; the earlier pair is
        // put back if this one is no cheaper.
        Request.Primary = I;
        Request.Second = J;
        const bool OtherOrder = CursorIndexID != -1 && CursorIndexID != IndexID;
        if (NeedsRecordCheck(Request) || OtherOrder) Cost += InRange * RecordSize / Page;
        if (OtherOrder) Cost += InRange * E / Page;
        if (Cost < Best) {
            Best = Cost;
        } else {
            Request.Primary = SavedPrimary;
            Request.Second = SavedSecond;
        }
        // Skips the second bound, which would otherwise be costed again as a range of its own.
        if (J >= 0) I = J;
    }
    if (Request.Primary != -1 && PageSize != 0) {
        double Ahead = RecordCount;
        if (!Request.FromEnd) {
            const int64_t Current =
                RecordManager->GetApproximateRecNo(Request.SessionID, Request.CurrentRecordID);
            if (Current > 0) Ahead = RecordCount - static_cast<double>(Current);
        }
        // Physical order reads many records per page, while index order is charged one page per
        // record: for 10000 records of 200 bytes on 4000-byte pages, 500 against 10000. A tie
        // keeps the range.
        const double FullScan = CursorIndexID == -1 ? Ahead * RecordSize / PageSize : Ahead;
        if (FullScan < Best) {
            Request.Primary = -1;
            Request.Second = -1;
        }
    }
    OrderBounds(Request);
}

// The scan hands both bounds to the index walk, so they must suit its direction. If condition 2 is
// Primary, condition 1 is Second and the direction is not negative, a forward scan swaps them and
// a backward one leaves them.
void TVDBTableData::OrderBounds(TVDBScanRequest& Request) {
    if (Request.Primary == -1 || Request.Second == -1) return;
    TVDBScanSearchConditionArray& Array = Request.Conditions;
    TVDBIndex& Index = IndexManager->GetIndex(Array[Request.Primary].IndexID);
    const bool PrimaryFirst =
        Index.GetBoundDirection(Array[Request.Primary], &Array[Request.Second]) < 0;
    const int32_t First = PrimaryFirst ? Request.Primary : Request.Second;
    const int32_t Other = PrimaryFirst ? Request.Second : Request.Primary;
    Request.Primary = Request.Forward ? First : Other;
    Request.Second = Request.Forward ? Other : First;
}

// Clears SourcesNeedNullsOut on a chosen bound when the range already shuts out Null keys. It
// reads Primary and Second, so the conditions must be chosen first.
void TVDBTableData::SettleNullBounds(TVDBScanRequest& Request) {
    TVDBScanSearchConditionArray& Array = Request.Conditions;
    const int32_t Chosen[2] = {Request.Primary,
                               Request.Second == Request.Primary ? -1 : Request.Second};
    std::vector<unsigned char> NullKeys;
    const auto PassesNullKeys = [&](const TVDBScanSearchCondition& Bound) {
        // Built on first use and kept for the other bounds, so a request that has no flag to
        // settle allocates nothing.
        if (NullKeys.empty()) {
            // Every field Null: on a one-column bound it compares as any
            // record whose first key column is Null.
            NullKeys.assign(static_cast<size_t>(std::max(RecordManager->RecordBufferSize,
                                                         Request.Cursor->RecordBufferSize)),
                            0);
            Request.Cursor->InitRecordBuffer(NullKeys.data(), false);
        }
        return KeyConditionHolds(Bound, NullKeys.data());
    };
    for (const int32_t I : Chosen) {
        if (I < 0 || !Array[I].SourcesNeedNullsOut) continue;
        for (const int32_t J : Chosen) {
            // With more key columns, the all-Null record could fail on a later column, which
            // proves nothing about records whose first column alone is Null.
            if (J < 0 || Array[J].IndexID != Array[I].IndexID || Array[J].KeyColumnCount != 1 ||
                Array[J].Expression != nullptr) {
                continue;
            }
            if (!PassesNullKeys(Array[J])) {
                Array[I].SourcesNeedNullsOut = false;
                break;
            }
        }
    }
}
