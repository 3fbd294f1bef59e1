// The four scan plans: the cursor's own order, a key range of the cursor's
// index, and a key range of another index answered in physical order or in
// the cursor's index order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/table/expression_interface.h"
#include "db/storage/table/index.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/scan_request.h"
#include "db/storage/table/table_data.h"
#include "db/storage/table/table_errors.h"

namespace {

[[noreturn]] void ThrowNotInIndex(int32_t Code, int32_t IndexID, const TVDBRecordID& ID) {
    throw EVDBException::CreateFmt(Code,
                                   "Cannot find record position in index %d, RecordID = %d %d",
                                   IndexID, LoadInt32(ID.data()), LoadUInt16(ID.data() + 4));
}

class TScan {
public:
    TScan(TVDBTableData& Table, TVDBScanRequest& Request)
        : Table(Table), R(Request), Cursor(*Request.Cursor) {}

    bool NaturalOrder(TVDBRecordID& Found);
    bool CursorIndexRange(TVDBRecordID& Found);
    bool IndexForNaturalOrder(TVDBRecordID& Found);
    bool IndexForCursorOrder(TVDBRecordID& Found);

private:
    unsigned char* Scratch() { return R.Scratch.data(); }
    bool ReadRecord(const TVDBRecordID& ID) {
        R.ScratchHolds = false;
        TVDBRecordNavigation Request;
        Request.RecordID = ID;
        Request.RecordBuffer = Scratch();
        Table.RecordManager->GetRecord(R.SessionID, Request);
        if (Request.Result != GetResultOK) return false;
        Held(ID);
        return true;
    }
    // The record at ID, an entry the range walk of Index (State) stands on,
    // into the scratch buffer: one that cannot be read, or that does not
    // carry the entry's key, raises (the index is damaged).
    void ReadWalked(TVDBIndex& Index, TVDBNavigationState* State, const TVDBRecordID& ID) {
        R.ScratchHolds = false;
        TVDBRecordNavigation Request;
        Request.RecordID = ID;
        Request.RecordBuffer = Scratch();
        Table.RecordManager->GetRecord(R.SessionID, Request);
        Index.CheckRangeRecord(R.SessionID, State, Request.Result, Scratch());
        if (Request.Result == GetResultOK) Held(ID);
    }
    void Held(const TVDBRecordID& ID) {
        R.ScratchHolds = true;
        R.ScratchRecordID = ID;
    }
    // The record at ID as the walk read it when it stood there, into the
    // scratch buffer: the image the kept search holds (ResumeImage), else
    // the cursor's (its last read or post of that record). False when
    // neither is that record's. Never the cursor's buffer: it may hold an
    // edit not posted yet, or another record a dataset lent it.
    bool TakeWalkedImage(const TVDBRecordID& ID) {
        const std::vector<unsigned char>& Image = R.ResumeImage;
        R.ScratchHolds = false;
        if (!Image.empty()) {
            std::memcpy(Scratch(), Image.data(), std::min(Image.size(), R.Scratch.size()));
            return true;
        }
        const unsigned char* Kept = Cursor.KeptImageOf(ID);
        if (Kept == nullptr) return false;
        std::memcpy(Scratch(), Kept,
                    std::min(static_cast<size_t>(Cursor.KeptImageSize()), R.Scratch.size()));
        return true;
    }
    // The record a search afresh goes on from, into the scratch buffer: as
    // the walk read it when it stood there (the record ID may name another
    // record by now), else as stored. The index walk passes it by its key
    // where the index no longer holds it.
    bool TakeResumeKey(const TVDBRecordID& ID) { return TakeWalkedImage(ID) || ReadRecord(ID); }
    // The record a search from the cursor's record goes on from, into the
    // scratch buffer: InIndex when its entry (its key as the walk read it
    // there, and its record ID) is still in Order; Gone when that entry is
    // not (the record deleted, or another record put into its place, or its
    // key changed by another cursor): the search goes on past the entry's
    // place. A cursor put on the record without reading it goes on from the
    // record as stored; Unknown when the table has none there.
    enum class TWalked { InIndex, Gone, Unknown };
    TWalked TakeWalkedRecord(TVDBIndex& Order, const TVDBRecordID& ID) {
        if (!TakeWalkedImage(ID)) return ReadRecord(ID) ? TWalked::InIndex : TWalked::Unknown;
        TVDBOwnedKeyPath Path(Order);
        return Order.GetKeyPathOfRecord(R.SessionID, ID, *Path, Scratch()) ? TWalked::InIndex
                                                                           : TWalked::Gone;
    }
    // The index walk is handed the scratch buffer and may write it.
    bool InRange(TVDBIndex& Index, bool Start, TVDBNavigationState* State, TVDBRecordID& ID) {
        R.ScratchHolds = false;
        return Index.GetRecordInRange(R.SessionID, Start, State, ID, Scratch(),
                                      Condition(R.Second), Condition(R.Primary), R.Forward);
    }
    // Marks a match in the bitmap by the numbering the bitmap has; the
    // record is in the scratch buffer. Only a rebuild completes the bitmap
    // of a plan that stops at its first match: marking it on any other
    // search would fill a bitmap that stays unbuilt.
    void Mark(const TVDBRecordID& ID) {
        if (R.Bitmap == nullptr || !R.Rebuild) return;
        if (!R.Bitmap->UseKeyPaths) return R.Bitmap->SetRecord(ID);
        TVDBIndex& Index = Table.IndexManager->GetIndex(Cursor.IndexObjectID);
        TVDBOwnedKeyPath Path(Index);
        if (Index.GetKeyPathOfRecord(R.SessionID, ID, *Path, Scratch())) {
            R.Bitmap->SetKeyPath(Cursor.IndexObjectID, *Path);
        }
    }
    TVDBScanSearchCondition* Condition(int32_t I) { return I >= 0 ? &R.Conditions[I] : nullptr; }
    TVDBIndex& PrimaryIndex() {
        return Table.IndexManager->GetIndex(R.Conditions[R.Primary].IndexID);
    }
    // A walk that never ends (a damaged index) stops after every record, and
    // raises: it is no end of the data.
    int64_t StepLimit() const { return Table.RecordManager->RecordCount + 2; }
    static void WalkedPastLimit(TVDBIndex* Index) {
        if (Index != nullptr) Index->RaiseDamaged();
    }
    void PrepareBitmapFromEnd(int32_t IndexObjectID) {
        if (R.Bitmap == nullptr || !R.FromEnd) return;
        Table.PrepareRecordBitmap(*R.Bitmap, IndexObjectID);
        R.Bitmap->SetSize(Table.GetRecordCountUpToPage(R.SessionID));
    }

    TVDBTableData& Table;
    TVDBScanRequest& R;
    TVDBCursor& Cursor;
};

bool TScan::NaturalOrder(TVDBRecordID& Found) {
    TVDBRecordNavigation Nav;
    Nav.IndexObjectID = Cursor.IndexObjectID;
    Nav.RecordID = R.CurrentRecordID;
    Nav.RecordBuffer = Scratch();
    Nav.AtBOF = R.FromEnd && R.Forward;
    Nav.AtEOF = R.FromEnd && !R.Forward;
    // A search afresh in the order of an index whose entry for the walk's
    // record is gone from it goes on past that entry's place (a continued
    // one stands where it stood: nothing changed since).
    TVDBIndex* Order = Cursor.IndexObjectID != -1
                           ? &Table.IndexManager->GetIndex(Cursor.IndexObjectID)
                           : nullptr;
    bool PassEntry = Order != nullptr && !R.FromEnd && !R.Continued &&
                     TakeWalkedRecord(*Order, R.CurrentRecordID) == TWalked::Gone;
    int64_t Step = 0;
    for (; Step < StepLimit(); ++Step) {
        Nav.GetMode = R.Forward ? GetModeNext : GetModePrior;
        R.ScratchHolds = false;
        if (PassEntry) {
            PassEntry = false;
            Order->SeekKey(R.SessionID, Nav, Table.RecordManager->ChangeCounter, nullptr);
        } else {
            Table.NavigateRecord(R.SessionID, Nav, Table.RecordManager->ChangeCounter, nullptr);
        }
        if (Nav.Result != GetResultOK) {
            // Only an end ends the walk: a step in an index's order that
            // read nothing met a damaged index.
            if (Nav.Result != GetResultEOF && Nav.Result != GetResultBOF) WalkedPastLimit(Order);
            return false;
        }
        Held(Nav.RecordID);
        Nav.AtBOF = Nav.AtEOF = false;
        if (!Table.RecordMatchesConditions(R, Nav.RecordID, Scratch())) continue;
        Mark(Nav.RecordID);
        if (!R.Rebuild) {
            Found = Nav.RecordID;
            return true;
        }
    }
    WalkedPastLimit(Order);
    return false;
}

bool TScan::CursorIndexRange(TVDBRecordID& Found) {
    TVDBIndex& Index = PrimaryIndex();
    // A continued scan's walk stands on the record found last; any other
    // starts afresh, from an end or from the cursor's record.
    if (!R.Continued || !R.State) R.State.reset(Index.CreateNavigationState());
    TVDBRecordID ID = R.CurrentRecordID;
    if (!R.FromEnd && !R.Continued && !TakeResumeKey(ID)) return false;
    if (!R.Continued) R.ChecksRecords = Table.NeedsRecordCheck(R);
    const bool Check = R.ChecksRecords;
    bool Start = R.FromEnd;
    for (int64_t Step = 0;; ++Step) {
        if (Step >= StepLimit()) WalkedPastLimit(&Index);
        if (!InRange(Index, Start, R.State.get(), ID)) {
            break;
        }
        Start = false;
        // Read here, whatever the check: the record must carry its entry's
        // key, and the image goes on to the cursor (HandOverImage) so that
        // it is read once.
        ReadWalked(Index, R.State.get(), ID);
        if (Check && !Table.RecordMatchesConditions(R, ID, Scratch())) continue;
        Mark(ID);
        if (!R.Rebuild) {
            Found = ID;
            return true;
        }
    }
    return false;
}

bool TScan::IndexForNaturalOrder(TVDBRecordID& Found) {
    TVDBIndex& Index = PrimaryIndex();
    const TVDBScanSearchCondition& Primary = R.Conditions[R.Primary];
    const TVDBIndexDef* Def = Table.IndexManager->IndexDefs.GetIndexDefByObjectID(Primary.IndexID);
    const bool TakeFirst = !R.Rebuild && Primary.ScanKind == ScanKindEqual &&
                           !Primary.PartialCompare && Def != nullptr && Def->GetColumnCount() == 1;
    // Taking the first match of one key leaves the bitmap unbuilt: it is
    // neither sized (a clear as large as the table) nor marked.
    const bool Marks = R.Bitmap != nullptr && (R.FromEnd || R.Rebuild) && !TakeFirst;
    if (!TakeFirst) PrepareBitmapFromEnd(-1);
    // One key's records come in record order, so the first match in the
    // walking direction is the one wanted and the walk stops on it; a
    // continued step (from that record, nothing changed since) goes on from
    // where the walk stands instead of seeking the key again.
    const bool GoOn = TakeFirst && R.Continued && R.State != nullptr && R.StandsOnFound;
    if (!GoOn) R.State.reset(Index.CreateNavigationState());
    R.StandsOnFound = false;
    const bool Check = Table.NeedsRecordCheck(R);
    bool Have = false;
    TVDBRecordID Best{};
    TVDBRecordID ID{};
    bool Start = !GoOn;
    bool Complete = true;
    for (int64_t Step = 0;; ++Step) {
        if (Step >= StepLimit()) WalkedPastLimit(&Index);
        if (!InRange(Index, Start, R.State.get(), ID)) break;
        Start = false;
        if (Check) {
            ReadWalked(Index, R.State.get(), ID);
            if (!Table.RecordMatchesConditions(R, ID, Scratch())) continue;
        }
        if (Marks) R.Bitmap->SetRecord(ID);
        if (!R.FromEnd) {
            const int32_t Order = Table.RecordManager->CompareRecordIDs(ID, R.CurrentRecordID);
            if (R.Forward ? Order <= 0 : Order >= 0) continue;
        }
        const int32_t Against = Have ? Table.RecordManager->CompareRecordIDs(ID, Best) : 0;
        if (!Have || (R.Forward ? Against < 0 : Against > 0)) {
            Best = ID;
            Have = true;
        }
        if (TakeFirst) {
            Complete = false;
            R.StandsOnFound = true;
            break;
        }
    }
    if (R.Bitmap != nullptr && R.FromEnd && Complete) {
        // No record has the key: the bitmap is complete, and empty.
        if (TakeFirst) PrepareBitmapFromEnd(-1);
        R.Bitmap->Built = true;
    }
    if (R.Rebuild || !Have) return false;
    Found = Best;
    return true;
}

bool TScan::IndexForCursorOrder(TVDBRecordID& Found) {
    TVDBIndex& Index = PrimaryIndex();
    TVDBIndex& Order = Table.IndexManager->GetIndex(Cursor.IndexObjectID);
    const int32_t IndexID = Cursor.IndexObjectID;
    TVDBOwnedNavigationState State(Index);
    TVDBOwnedKeyPath Current(Order);
    TVDBOwnedKeyPath Candidate(Order);
    TVDBOwnedKeyPath Best(Order);
    // Current is the cursor's own entry, or, where the index no longer
    // holds that, the first entry past its place, which itself qualifies.
    bool PastPlace = false;
    if (!R.FromEnd) {
        switch (TakeWalkedRecord(Order, R.CurrentRecordID)) {
            case TWalked::InIndex:
                if (!Order.GetKeyPathOfRecord(R.SessionID, R.CurrentRecordID, *Current,
                                              Scratch())) {
                    ThrowNotInIndex(VDBError::ScanCurrentKeyPathFailed, IndexID,
                                    R.CurrentRecordID);
                }
                break;
            case TWalked::Gone:
                // Nothing lies past its place in that direction.
                if (!Order.GetKeyPathPastRecord(R.SessionID, R.CurrentRecordID, Scratch(),
                                                R.Forward, *Current)) {
                    return false;
                }
                PastPlace = true;
                break;
            case TWalked::Unknown:
                ThrowNotInIndex(VDBError::ScanCurrentNotInIndex, IndexID, R.CurrentRecordID);
        }
    }
    PrepareBitmapFromEnd(IndexID);
    const bool Check = Table.NeedsRecordCheck(R);
    bool Have = false;
    TVDBRecordID BestID{};
    TVDBRecordID ID{};
    bool Start = true;
    for (int64_t Step = 0;; ++Step) {
        if (Step >= StepLimit()) WalkedPastLimit(&Index);
        if (!InRange(Index, Start, State.Get(), ID)) break;
        Start = false;
        ReadWalked(Index, State.Get(), ID);
        if (Check && !Table.RecordMatchesConditions(R, ID, Scratch())) continue;
        if (!Order.GetKeyPathOfRecord(R.SessionID, ID, *Candidate, Scratch())) {
            ThrowNotInIndex(VDBError::ScanMatchNotInIndex, IndexID, ID);
        }
        if (R.Bitmap != nullptr && (R.FromEnd || R.Rebuild))
            R.Bitmap->SetKeyPath(IndexID, *Candidate);
        if (!R.FromEnd) {
            const int32_t Against = Order.CompareKeyPaths(*Candidate, *Current);
            const int32_t Ahead = R.Forward ? Against : -Against;
            if (PastPlace ? Ahead < 0 : Ahead <= 0) continue;
        }
        const int32_t Against = Have ? Order.CompareKeyPaths(*Candidate, *Best) : 0;
        if (!Have || (R.Forward ? Against < 0 : Against > 0)) {
            Best.Swap(Candidate);
            BestID = ID;
            Have = true;
        }
    }
    if (R.Bitmap != nullptr && R.FromEnd) R.Bitmap->Built = true;
    if (R.Rebuild || !Have) return false;
    Found = BestID;
    return true;
}

}  // namespace

bool TVDBTableData::KeyConditionHolds(const TVDBScanSearchCondition& Condition,
                                      const void* RecordBuffer) {
    const int32_t R =
        IndexManager->GetIndex(Condition.IndexID)
            .CompareRecordKeys(RecordBuffer, Condition.KeyBuffer, Condition.KeyColumnCount);
    switch (Condition.ScanKind) {
        case ScanKindEqual:
            return R == 0;
        case ScanKindLess:
            return R < 0;
        case ScanKindGreater:
            return R > 0;
        case ScanKindLessOrEqual:
            return R <= 0;
        case ScanKindGreaterOrEqual:
            return R >= 0;
        default:
            return false;
    }
}

bool TVDBTableData::RecordMatchesConditions(TVDBScanRequest& Request, const TVDBRecordID& RecordID,
                                            const void* RecordBuffer) {
    for (int32_t I = 0; I < Request.Conditions.GetCount(); ++I) {
        if (I == Request.Primary || I == Request.Second) continue;
        const TVDBScanSearchCondition& C = Request.Conditions[I];
        if (C.Expression == nullptr) {
            if (!KeyConditionHolds(C, RecordBuffer)) return false;
        } else if (!C.Expression->IsEmpty() && !C.Expression->GetBooleanValue()) {
            return false;
        }
    }
    if (!Request.HasCallback) return true;
    TVDBCursor& Cursor = *Request.Cursor;
    std::vector<unsigned char> Copy(static_cast<size_t>(Cursor.RecordBufferSize), 0);
    std::memcpy(
        Copy.data(), RecordBuffer,
        static_cast<size_t>(std::min(Cursor.RecordBufferSize, RecordManager->RecordBufferSize)));
    Cursor.SetBufferRecordID(Copy.data(), RecordID);
    return Cursor.FilterCallback(Copy.data());
}

bool TVDBTableData::ExecuteScan(TVDBScanRequest& Request, TVDBRecordID& RecordID) {
    Request.Scratch.assign(static_cast<size_t>(std::max(RecordManager->RecordBufferSize,
                                                        Request.Cursor->RecordBufferSize)),
                           0);
    Request.ScratchHolds = false;
    if (!ContinuesUnchecked(Request)) {
        for (int32_t I = 0; I < Request.Conditions.GetCount(); ++I) {
            TVDBExpression* E = Request.Conditions[I].Expression;
            if (E != nullptr) E->AssignRecordBuffer(Request.Scratch.data(), 0);
        }
    }
    TScan Scan(*this, Request);
    Request.Plan = ScanPlanNone;
    if (Request.Primary == -1) {
        Request.Plan = ScanPlanNaturalOrder;
        return Scan.NaturalOrder(RecordID);
    }
    if (Request.Primary >= Request.Conditions.GetCount()) {
        throw EVDBException::CreateFmt(VDBError::ScanInvalidCondition,
                                       "Invalid condition number = %d, count = %d", Request.Primary,
                                       Request.Conditions.GetCount());
    }
    const int32_t IndexID = Request.Conditions[Request.Primary].IndexID;
    if (Request.Cursor->IndexObjectID == -1) {
        Request.Plan = ScanPlanIndexForNaturalOrder;
        return Scan.IndexForNaturalOrder(RecordID);
    }
    if (IndexID == Request.Cursor->IndexObjectID) {
        Request.Plan = ScanPlanCursorIndexRange;
        return Scan.CursorIndexRange(RecordID);
    }
    Request.Plan = ScanPlanIndexForCursorOrder;
    return Scan.IndexForCursorOrder(RecordID);
}
