// The record search engine's entry points: navigation through a cursor's
// range and filters, Locate, FindKey, counting, and the record bitmaps.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/condition_merge.h"
#include "db/storage/table/expression_interface.h"
#include "db/storage/table/index.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/kept_position.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/scan_request.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"
#include "db/storage/table/table_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

TVDBRecordBitmap& BitmapOf(TVDBTableData* Table, TVDBCursor* Cursor) {
    if (!Cursor->RecordBitmap) Cursor->RecordBitmap = std::make_unique<TVDBRecordBitmap>(Table);
    return *Cursor->RecordBitmap;
}

}  // namespace

void TVDBTableData::NavigateRecord(int32_t SessionID, TVDBRecordNavigation& Navigation,
                                   int32_t ChangeStamp, TVDBIndexPositionCache* PositionCache) {
    if (!RecordManager) throw EVDBException(VDBError::NavigateNoRecordManager, VDBMsg::NilPointer);
    if (!IndexManager) throw EVDBException(VDBError::NavigateNoIndexManager, VDBMsg::NilPointer);
    if (Navigation.RecordBuffer == nullptr) {
        throw EVDBException(VDBError::NavigateNoRecordBuffer, VDBMsg::NilPointer);
    }
    if (Navigation.IndexObjectID != -1 && Navigation.GetMode != GetModeCurrent) {
        IndexManager->NavigateByIndex(SessionID, Navigation, ChangeStamp, PositionCache);
    } else {
        RecordManager->GetRecord(SessionID, Navigation);
    }
}

bool TVDBTableData::RecordInRange(TVDBCursor* Cursor) {
    if (!Cursor->HasRange()) return true;
    TVDBIndex& Index = IndexManager->GetIndex(Cursor->IndexObjectID);
    if (Cursor->RangeStartKey != nullptr) {
        const int32_t R = Index.CompareRecordKeys(Cursor->RecordBuffer, Cursor->RangeStartKey,
                                                  Cursor->RangeStartFieldCount);
        if (Cursor->RangeStartExclusive ? R <= 0 : R < 0) return false;
    }
    if (Cursor->RangeEndKey != nullptr) {
        const int32_t R = Index.CompareRecordKeys(Cursor->RecordBuffer, Cursor->RangeEndKey,
                                                  Cursor->RangeEndFieldCount);
        if (Cursor->RangeEndExclusive ? R >= 0 : R > 0) return false;
    }
    return true;
}

bool TVDBTableData::RecordPassesFilters(TVDBCursor* Cursor) {
    if (!RecordInRange(Cursor)) return false;
    for (TVDBExpression* Filter : {Cursor->FilterExpression, Cursor->SecondFilterExpression}) {
        if (Filter == nullptr) continue;
        Filter->AssignRecordBuffer(Cursor->RecordBuffer, 0);
        if (!Filter->GetBooleanValue()) return false;
    }
    return !Cursor->FilterCallback || Cursor->FilterCallback(Cursor->RecordBuffer);
}

uint8_t TVDBTableData::GetRecord(TVDBCursor* Cursor, uint8_t GetMode) {
    TTableLock Guard(*this);
    return GetRecordUnderLock(Cursor, GetMode);
}

uint8_t TVDBTableData::GetRecordUnderLock(TVDBCursor* Cursor, uint8_t GetMode) {
    const uint8_t Result = StepUnderLock(Cursor, GetMode);
    // Only a walk in the order of an index asks where its record stood; a
    // read in physical order leaves no image behind that it could outdate.
    if (Result == GetResultOK) {
        if (Cursor->IndexObjectID != -1) {
            Cursor->KeepRecordImage();
        } else {
            Cursor->ForgetRecordImage();
        }
    }
    return Result;
}

uint8_t TVDBTableData::StepUnderLock(TVDBCursor* Cursor, uint8_t GetMode) {
    if (!RecordManager || RecordManager->RecordCount == 0) return GetResultEOF;
    if (Cursor->IndexFieldCount > 0 && GetMode != GetModeCurrent && !Cursor->AtBOF &&
        !Cursor->AtEOF) {
        return GetRecordPastKey(Cursor, GetMode);
    }
    // GetFilteredRecord's first case here, so that every row of a filtered
    // walk (a key range walk's kept step) goes without its frame.
    if (GetMode != GetModeCurrent && Cursor->IsFiltered()) return FilteredStep(Cursor, GetMode);
    return GetFilteredRecord(Cursor, GetMode);
}

uint8_t TVDBTableData::FilteredStep(TVDBCursor* Cursor, uint8_t GetMode) {
    const bool FromEnd = Cursor->AtBOF || Cursor->AtEOF;
    const bool Forward = GetMode == GetModeNext;
    uint8_t Stepped = GetResultError;
    if (!FromEnd && StepKeptRange(Cursor, Forward, Stepped)) return Stepped;
    Stepped = SearchFilteredRecord(Cursor, Forward, FromEnd);
    KeepFoundImage(Cursor, Stepped);
    return Stepped;
}

uint8_t TVDBTableData::GetRecordPastKey(TVDBCursor* Cursor, uint8_t GetMode) {
    // An ordering by field names steps over equal keys: the current
    // record's key is what the next one must differ from.
    std::vector<unsigned char> CurrentKey(
        static_cast<size_t>(std::max(Cursor->RecordBufferSize, RecordManager->RecordBufferSize)),
        0);
    TScopeExit Release([Cursor] { Cursor->CurrentKeyBuffer = nullptr; });
    // The key as the cursor's step read it: the record may be gone since,
    // and another put into its place, and the cursor's buffer may hold an
    // edit or another record. A cursor put on the record without reading it
    // (a bookmark) reads it by its record ID.
    if (const unsigned char* Kept = Cursor->KeptImageOf(Cursor->RecordID)) {
        std::memcpy(CurrentKey.data(), Kept,
                    std::min(CurrentKey.size(), static_cast<size_t>(Cursor->KeptImageSize())));
    } else {
        TVDBRecordNavigation Current;
        Current.RecordID = Cursor->RecordID;
        Current.RecordBuffer = CurrentKey.data();
        RecordManager->GetRecord(SessionIDOf(Cursor), Current);
        if (Current.Result != GetResultOK) return GetResultError;
    }
    Cursor->CurrentKeyBuffer = CurrentKey.data();
    return GetFilteredRecord(Cursor, GetMode);
}

uint8_t TVDBTableData::GetFilteredRecord(TVDBCursor* Cursor, uint8_t GetMode) {
    const bool Filtered = Cursor->IsFiltered();
    if (GetMode != GetModeCurrent && Filtered) return FilteredStep(Cursor, GetMode);
    TVDBRecordNavigation Request;
    Request.GetMode = GetMode;
    Request.IndexObjectID = Cursor->IndexObjectID;
    Request.RecordID = Cursor->RecordID;
    Request.RecordBuffer = Cursor->RecordBuffer;
    Request.KeptImage = Cursor->KeptImageOf(Cursor->RecordID);
    Request.AtBOF = Cursor->AtBOF;
    Request.AtEOF = Cursor->AtEOF;
    const int32_t SessionID = SessionIDOf(Cursor);
    const TVDBRecordID From = Cursor->RecordID;
    if (!StepOnCachedLeaf(SessionID, Request, Cursor->PositionCache)) {
        NavigateRecord(SessionID, Request, RecordManager->ChangeCounter, Cursor->PositionCache);
    }
    if (Request.IndexObjectID != -1 && !Filtered) CountIndexWalk(Cursor, Request, From);
    if (Request.Result == GetResultOK && Filtered && !RecordPassesFilters(Cursor)) {
        Request.Result = GetResultError;
    }
    Cursor->RecordID = Request.RecordID;
    Cursor->AtBOF = Request.AtBOF;
    Cursor->AtEOF = Request.AtEOF;
    return Request.Result;
}

void TVDBTableData::CountIndexWalk(TVDBCursor* Cursor, const TVDBRecordNavigation& Step,
                                   const TVDBRecordID& From) {
    TVDBCursor::TIndexWalkCount& Walk = Cursor->IndexWalk;
    const uint8_t Mode = Step.GetMode;
    // A read of the current record leaves the walk where it stands.
    if (Mode != GetModeNext && Mode != GetModePrior) return;
    if (Cursor->IndexFieldCount != 0) {
        Walk.Steps = -1;
        return;
    }
    const bool FromEnd = Mode == GetModeNext ? Cursor->AtBOF : Cursor->AtEOF;
    // The walk's stamp moves with a change and with the record count: some
    // tables count a row another cursor added without moving the counter.
    const auto Stamp = static_cast<int32_t>(static_cast<uint32_t>(RecordManager->ChangeCounter) *
                                                1000003u +
                                            static_cast<uint32_t>(RecordManager->RecordCount));
    const bool GoesOn = !FromEnd && Walk.Steps >= 0 && Walk.GetMode == Mode &&
                        Walk.IndexObjectID == Step.IndexObjectID && Walk.ChangeStamp == Stamp &&
                        Walk.Last == From;
    if (Step.Result == GetResultOK) {
        if (FromEnd) {
            Walk.Steps = 1;
            Walk.GetMode = Mode;
            Walk.IndexObjectID = Step.IndexObjectID;
            Walk.ChangeStamp = Stamp;
        } else if (GoesOn) {
            ++Walk.Steps;
        } else {
            Walk.Steps = -1;
        }
        Walk.Last = Step.RecordID;
        return;
    }
    const bool AtOtherEnd =
        Mode == GetModeNext ? Step.Result == GetResultEOF : Step.Result == GetResultBOF;
    const int64_t Walked = Walk.Steps;
    Walk.Steps = -1;
    // The walk from one end reached the other: every record of the table,
    // once. Fewer or more is an index that lost entries or holds others.
    if (GoesOn && AtOtherEnd && Walked != RecordManager->RecordCount) {
        TVDBIndex& Index = IndexManager->GetIndex(Step.IndexObjectID);
        if (Index.TableCountHolds()) Index.RaiseDamaged();
    }
}

bool TVDBTableData::StepOnCachedLeaf(int32_t SessionID, TVDBRecordNavigation& Request,
                                     TVDBIndexPositionCache* PositionCache) {
    // A step in index order with somewhere to read into; the index checks
    // the position and the leaf.
    if (PositionCache == nullptr || Request.IndexObjectID == -1 ||
        Request.GetMode == GetModeCurrent || Request.RecordBuffer == nullptr || !RecordManager ||
        !IndexManager) {
        return false;
    }
    TVDBIndex* Index = IndexManager->FindOpenIndex(Request.IndexObjectID);
    return Index != nullptr &&
           Index->StepOnCachedLeaf(SessionID, Request, RecordManager->ChangeCounter, PositionCache);
}

uint8_t TVDBTableData::SearchFilteredRecord(TVDBCursor* Cursor, bool Forward, bool FromEnd) {
    TVDBRecordID Found{};
    TVDBFoundImage Image{Cursor->RecordBuffer};
    if (!FindMatchingRecord(Cursor, nullptr, false, &BitmapOf(this, Cursor), Found, Forward,
                            FromEnd, nullptr, &Image)) {
        return Forward ? GetResultEOF : GetResultBOF;
    }
    if (Image.Copied) {
        Cursor->RecordID = Found;
        Cursor->AtBOF = false;
        Cursor->AtEOF = false;
        return GetResultOK;
    }
    TVDBRecordNavigation Request;
    Request.RecordID = Found;
    Request.RecordBuffer = Cursor->RecordBuffer;
    NavigateRecord(SessionIDOf(Cursor), Request, RecordManager->ChangeCounter,
                   Cursor->PositionCache);
    if (Request.Result == GetResultOK) {
        Cursor->RecordID = Request.RecordID;
        Cursor->AtBOF = false;
        Cursor->AtEOF = false;
    }
    return Request.Result;
}

bool TVDBTableData::Locate(TVDBCursor* Cursor, TVDBExpression* Expression) {
    if (Expression == nullptr)
        throw EVDBException(VDBError::LocateNilExpression, VDBMsg::NilPointer);
    TTableLock Guard(*this);
    TKeptPosition Kept(Cursor);
    TVDBRecordID Found{};
    if (!FindMatchingRecord(Cursor, Expression, false, nullptr, Found, true, true, nullptr)) {
        return false;
    }
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
    Cursor->RecordID = Found;
    GetRecord(Cursor, GetModeCurrent);
    Kept.Dismiss();
    return true;
}

bool TVDBTableData::FindKey(TVDBCursor* Cursor, uint8_t ConditionType) {
    TTableLock Guard(*this);
    return FindKeyUnderLock(Cursor, ConditionType);
}

bool TVDBTableData::FindKeyUnderLock(TVDBCursor* Cursor, uint8_t ConditionType) {
    TKeptPosition Kept(Cursor);
    TVDBScanSearchCondition Key(true);
    Key.ScanKind = ConditionType;
    Key.KeyColumnCount = Cursor->KeyFieldCount != nullptr ? *Cursor->KeyFieldCount : 0;
    Key.KeyBuffer = Cursor->KeyBuffer != nullptr ? *Cursor->KeyBuffer : nullptr;
    Key.KeyBufferSize = Cursor->KeyBufferSize;
    Key.IndexID = Cursor->IndexObjectID;
    TVDBRecordID Found{};
    if (!(IsPlainKeySearch(Cursor, Key) ? FindFirstByKey(Cursor, Key, Found)
                                        : FindMatchingRecord(Cursor, nullptr, false, nullptr,
                                                             Found, true, true, &Key))) {
        return false;
    }
    Cursor->AtBOF = false;
    Cursor->AtEOF = false;
    Cursor->RecordID = Found;
    Kept.Dismiss();
    return true;
}

bool TVDBTableData::IsPlainKeySearch(const TVDBCursor* Cursor,
                                     const TVDBScanSearchCondition& Key) const {
    return Key.IndexID != -1 && !Cursor->IsFiltered() && RecordManager && IndexManager;
}

bool TVDBTableData::FindFirstByKey(TVDBCursor* Cursor, TVDBScanSearchCondition& Key,
                                   TVDBRecordID& RecordID) {
    if (RecordManager->RecordCount == 0) return false;
    // The cursor moves: a walk kept for its old place no longer applies.
    Cursor->DropScanContinuation();
    return IndexManager->GetIndex(Key.IndexID).FindFirstInRange(SessionIDOf(Cursor), Key, RecordID);
}

int64_t TVDBTableData::GetRecordCount(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    if (!Cursor->IsFiltered()) return InternalGetRecordCount(Cursor);
    RefreshRecordBitmap(Cursor);
    return BitmapOf(this, Cursor).GetCount();
}

void TVDBTableData::PrepareRecordBitmap(TVDBCursor* Cursor) {
    RefreshRecordBitmap(Cursor);
}

int64_t TVDBTableData::KeyPathToPosition(int32_t IndexObjectID, const TVDBKeyPath& KeyPath) {
    return IndexManager->GetIndex(IndexObjectID).KeyPathToPosition(KeyPath);
}

void TVDBTableData::PositionToKeyPath(int32_t IndexObjectID, TVDBKeyPath& KeyPath,
                                      int64_t Position) {
    IndexManager->GetIndex(IndexObjectID).PositionToKeyPath(KeyPath, Position);
}

void TVDBTableData::PrepareRecordBitmap(TVDBRecordBitmap& Bitmap, int32_t IndexObjectID) {
    Bitmap.Invalidate();
    Bitmap.ChangeStamp = RecordManager ? RecordManager->ChangeCounter : 0;
    Bitmap.UseKeyPaths = IndexObjectID != -1;
}

void TVDBTableData::RefreshRecordBitmap(TVDBCursor* Cursor) {
    TVDBRecordBitmap& Bitmap = BitmapOf(this, Cursor);
    if (Bitmap.Built ? Bitmap.IsStale() : Cursor->IsFiltered()) BuildRecordBitmap(Cursor);
}

void TVDBTableData::BuildRecordBitmap(TVDBCursor* Cursor) {
    TTableLock Guard(*this);
    TVDBRecordBitmap& Bitmap = BitmapOf(this, Cursor);
    PrepareRecordBitmap(Bitmap, Cursor->IndexObjectID);
    Bitmap.SetSize(GetRecordCountUpToPage(SessionIDOf(Cursor)));
    if (!RecordManager || RecordManager->RecordCount == 0) {
        Bitmap.Built = true;
        return;
    }
    // The scan reads into the cursor's buffer; the caller's record stays.
    std::vector<unsigned char> Kept(Cursor->RecordBuffer,
                                    Cursor->RecordBuffer + Cursor->RecordBufferSize);
    TKeptPosition KeptPosition(Cursor);
    TScopeExit Restore([&] { std::memcpy(Cursor->RecordBuffer, Kept.data(), Kept.size()); });
    Cursor->AtBOF = true;
    Cursor->AtEOF = false;
    TVDBRecordID Unused{};
    FindMatchingRecord(Cursor, nullptr, true, &Bitmap, Unused, true, true, nullptr);
}

bool TVDBTableData::GetKeyPathOfRecordID(int32_t SessionID, int32_t IndexObjectID,
                                         TVDBKeyPath& KeyPath, const TVDBRecordID& RecordID) {
    std::vector<unsigned char> Scratch(static_cast<size_t>(RecordManager->RecordBufferSize), 0);
    TVDBRecordNavigation Current;
    Current.RecordID = RecordID;
    Current.RecordBuffer = Scratch.data();
    RecordManager->GetRecord(SessionID, Current);
    if (Current.Result != GetResultOK) return false;
    if (!IndexManager->GetIndex(IndexObjectID)
             .GetKeyPathOfRecord(SessionID, RecordID, KeyPath, Scratch.data())) {
        throw EVDBException(VDBError::KeyPathOfRecordFailed, "Cannot retreive record for index");
    }
    return true;
}

void TVDBTableData::GetRecordIDOfKeyPath(int32_t SessionID, int32_t IndexObjectID,
                                         const TVDBKeyPath& KeyPath, TVDBRecordID& RecordID) {
    IndexManager->GetIndex(IndexObjectID).ReadKeyEntries(SessionID, KeyPath, RecordID);
}

bool TVDBTableData::NavigateRecordBitmap(int32_t SessionID, bool FromEnd, int32_t IndexObjectID,
                                         TVDBRecordBitmap& Bitmap, TVDBRecordID& RecordID,
                                         const TVDBRecordID& CurrentRecordID, bool Forward) {
    if (!Bitmap.UseKeyPaths) {
        return Bitmap.NextRecordID(FromEnd, Forward, RecordID, CurrentRecordID);
    }
    TVDBIndex& Index = IndexManager->GetIndex(IndexObjectID);
    TVDBOwnedKeyPath Current(Index);
    TVDBOwnedKeyPath Next(Index);
    if (!FromEnd && !GetKeyPathOfRecordID(SessionID, IndexObjectID, *Current, CurrentRecordID)) {
        return false;
    }
    if (!Bitmap.NextKeyPath(FromEnd, Forward, IndexObjectID, *Next, *Current)) return false;
    GetRecordIDOfKeyPath(SessionID, IndexObjectID, *Next, RecordID);
    return true;
}

void TVDBTableData::BuildScanConditions(TVDBCursor* Cursor, TVDBScanSearchConditionArray& Array,
                                        bool Forward, bool FromEnd, TVDBExpression* Expression,
                                        const TVDBScanSearchCondition* KeyCondition) {
    if (KeyCondition != nullptr) {
        if (KeyCondition->IndexID == -1) {
            throw EVDBException(VDBError::KeySearchNoIndex,
                                "No active index is set for Key search. Set Table.IndexName to "
                                "the index on search fields.");
        }
        // A key search is never kept past this call, so its key is read
        // where the caller holds it, unless an expression could extend the
        // key with more columns (which writes into the key buffer).
        Array.Add(*KeyCondition, Expression == nullptr && Cursor->FilterExpression == nullptr &&
                                     Cursor->SecondFilterExpression == nullptr);
    }
    for (TVDBExpression* E :
         {Expression, Cursor->FilterExpression, Cursor->SecondFilterExpression}) {
        if (E != nullptr) Array.AddForExpression(E);
    }
    const auto AddKey = [&](void* Key, int32_t Size, int32_t Fields, uint8_t Kind) {
        TVDBScanSearchCondition Condition(true);
        Condition.IndexID = Cursor->IndexObjectID;
        Condition.KeyBuffer = Key;
        Condition.KeyBufferSize = Size;
        Condition.KeyColumnCount = Fields;
        Condition.ScanKind = Kind;
        Array.Add(Condition);
    };
    if (Cursor->RangeStartKey != nullptr) {
        AddKey(Cursor->RangeStartKey, Cursor->KeyBufferSize, Cursor->RangeStartFieldCount,
               Cursor->RangeStartExclusive ? ScanKindGreater : ScanKindGreaterOrEqual);
    }
    if (Cursor->RangeEndKey != nullptr) {
        AddKey(Cursor->RangeEndKey, Cursor->KeyBufferSize, Cursor->RangeEndFieldCount,
               Cursor->RangeEndExclusive ? ScanKindLess : ScanKindLessOrEqual);
    }
    // A search from an end has no current key to step over: Locate and
    // FindKey start from the first record whatever the cursor stood on.
    if (Cursor->IndexFieldCount > 0 && !FromEnd && !Cursor->AtBOF && !Cursor->AtEOF) {
        std::vector<unsigned char> Zeroed;
        void* Key = Cursor->CurrentKeyBuffer;
        if (Key == nullptr) {
            Zeroed.assign(static_cast<size_t>(Cursor->RecordBufferSize), 0);
            Key = Zeroed.data();
        }
        AddKey(Key, Cursor->RecordBufferSize, Cursor->IndexFieldCount,
               Forward ? ScanKindGreater : ScanKindLess);
    }
}

bool TVDBTableData::FindMatchingRecord(TVDBCursor* Cursor, TVDBExpression* Expression, bool Rebuild,
                                       TVDBRecordBitmap* Bitmap, TVDBRecordID& RecordID,
                                       bool Forward, bool FromEnd,
                                       const TVDBScanSearchCondition* KeyCondition,
                                       TVDBFoundImage* Image) {
    // Every caller holds the table's lock: a read, Locate, a key search or
    // a bitmap's build.
    if (!RecordManager || RecordManager->RecordCount == 0) return false;
    const int32_t SessionID = SessionIDOf(Cursor);
    // A bitmap not built yet is empty: preparing it again gives it the
    // numbering of the cursor's present order. Only a rebuild or a search
    // from an end can complete it; a step from the middle of a walk leaves
    // it unbuilt, so it neither prepares it (a table-sized clear on every
    // row) nor marks it. A search from an end completes it only where its
    // plan walks every match (the index plans, which size it themselves):
    // the others stop at the first match, so it is sized for a rebuild only.
    if (Bitmap != nullptr && (Rebuild || Bitmap->IsStale() || !Bitmap->Built)) {
        if (Rebuild || FromEnd) {
            PrepareRecordBitmap(*Bitmap, Cursor->IndexObjectID);
            if (Rebuild) Bitmap->SetSize(GetRecordCountUpToPage(SessionID));
        } else {
            if (Bitmap->Built) Bitmap->Invalidate();
            Bitmap = nullptr;
        }
    }
    if (Bitmap != nullptr && Bitmap->Built) {
        return NavigateRecordBitmap(SessionID, FromEnd, Cursor->IndexObjectID, *Bitmap, RecordID,
                                    Cursor->RecordID, Forward);
    }
    // A step of a walk through the cursor's filters and range. An ordering
    // by field names steps over equal keys, a condition that changes with
    // every step, so its search is never kept.
    const bool WalkStep = !Rebuild && Expression == nullptr && KeyCondition == nullptr &&
                          Cursor->IndexFieldCount == 0;
    TVDBScanRequest Request;
    if (WalkStep && !FromEnd && Bitmap == nullptr) {
        if (TVDBScanContinuation* Kept =
                ScanContinuationFor(Cursor, Forward, &Request.ResumeImage)) {
            return ContinueScan(Cursor, *Kept, RecordID, Image);
        }
    }
    Cursor->DropScanContinuation();
    Request.Cursor = Cursor;
    Request.SessionID = SessionID;
    Request.Forward = Forward;
    Request.FromEnd = FromEnd;
    Request.Rebuild = Rebuild;
    Request.Bitmap = Bitmap;
    Request.HasCallback = static_cast<bool>(Cursor->FilterCallback);
    Request.CurrentRecordID = Cursor->RecordID;
    BuildScanConditions(Cursor, Request.Conditions, Forward, FromEnd, Expression, KeyCondition);
    Request.Conditions.BindToIndexes(IndexManager->IndexDefs, SessionID);
    bool Empty = false;
    MergeConditions(
        Request.Conditions,
        [this](int32_t IndexID, const void* A, const void* B, int32_t Fields) {
            return IndexManager->GetIndex(IndexID).CompareRecordKeys(A, B, Fields);
        },
        Empty);
    if (Empty) {
        if (Rebuild && Bitmap != nullptr) Bitmap->Built = true;
        return false;
    }
    ChooseScanConditions(Request);
    Request.Conditions.DeleteUnmarked(Request.Primary, Request.Second);
    SettleNullBounds(Request);
    bool Found = false;
    {
        TVDBScanNodesDetached Detached(Request.Conditions, Request.Primary, Request.Second);
        Found = ExecuteScan(Request, RecordID);
    }
    if (Bitmap != nullptr && Rebuild) Bitmap->Built = true;
    if (Bitmap != nullptr && FromEnd && Bitmap->Built && Cursor->IndexFieldCount > 0) {
        IndexManager->GetIndex(Cursor->IndexObjectID)
            .LocateKey(SessionID, *Bitmap, Cursor->IndexFieldCount);
    }
    if (Found) HandOverImage(Request, RecordID, Image);
    if (WalkStep && Found) KeepScan(Cursor, Request, RecordID);
    return Found;
}

namespace {

[[gnu::always_inline]] inline bool SameKey(const std::vector<unsigned char>& Kept,
                                           const void* Key) {
    if (Key == nullptr) return Kept.empty();
    return !Kept.empty() && std::memcmp(Kept.data(), Key, Kept.size()) == 0;
}

// Six bytes as two loads: the array's == calls memcmp, on every step of a
// kept walk.
[[gnu::always_inline]] inline bool SameRecordID(const TVDBRecordID& A, const TVDBRecordID& B) {
    uint32_t HighA = 0, HighB = 0;
    uint16_t LowA = 0, LowB = 0;
    std::memcpy(&HighA, A.data(), 4);
    std::memcpy(&HighB, B.data(), 4);
    std::memcpy(&LowA, A.data() + 4, 2);
    std::memcpy(&LowB, B.data() + 4, 2);
    return HighA == HighB && LowA == LowB;
}

// Whether the kept search still answers the cursor's next step: the same
// table, no change since, the same direction from the record it found last,
// and the cursor's filters, index and range as they were when it was kept.
// Asked by every step of a kept walk, so inline in both askers.
[[gnu::always_inline]] inline bool KeptSearchFits(const TVDBScanContinuation& Kept,
                                                  const TVDBTableData* Table,
                                                  const TVDBBaseRecordManager* Records,
                                                  const TVDBCursor* Cursor, bool Forward) {
    return Kept.Table == Table && Records != nullptr &&
           Kept.ChangeStamp == Records->ChangeCounter && Kept.Forward == Forward &&
           !Cursor->AtBOF && !Cursor->AtEOF && SameRecordID(Kept.LastFound, Cursor->RecordID) &&
           Kept.Filter == Cursor->FilterExpression &&
           Kept.SecondFilter == Cursor->SecondFilterExpression &&
           Kept.HasCallback == static_cast<bool>(Cursor->FilterCallback) &&
           Kept.IndexObjectID == Cursor->IndexObjectID && Cursor->IndexFieldCount == 0 &&
           Kept.RangeStartKey == Cursor->RangeStartKey && Kept.RangeEndKey == Cursor->RangeEndKey &&
           Kept.RangeStartExclusive == Cursor->RangeStartExclusive &&
           Kept.RangeEndExclusive == Cursor->RangeEndExclusive &&
           Kept.RangeStartFieldCount == Cursor->RangeStartFieldCount &&
           Kept.RangeEndFieldCount == Cursor->RangeEndFieldCount &&
           SameKey(Kept.RangeStart, Cursor->RangeStartKey) &&
           SameKey(Kept.RangeEnd, Cursor->RangeEndKey) &&
           Kept.Request.SessionID == SessionIDOf(Cursor);
}

std::vector<unsigned char> KeyCopy(const void* Key, int32_t Size) {
    if (Key == nullptr || Size <= 0) return {};
    const auto* Bytes = static_cast<const unsigned char*>(Key);
    return {Bytes, Bytes + Size};
}

bool ReadsOuterRows(const TVDBExpression* Expression) {
    return Expression != nullptr && Expression->ReadsOuterRows();
}

}  // namespace

void TVDBTableData::KeepScan(TVDBCursor* Cursor, TVDBScanRequest& Request,
                             const TVDBRecordID& RecordID) {
    const bool Continues = Request.Plan == ScanPlanNaturalOrder ||
                           Request.Plan == ScanPlanCursorIndexRange ||
                           (Request.Plan == ScanPlanIndexForNaturalOrder && Request.StandsOnFound);
    if (!Continues) return;
    if (ReadsOuterRows(Cursor->FilterExpression) || ReadsOuterRows(Cursor->SecondFilterExpression))
        return;
    auto Kept = std::make_unique<TVDBScanContinuation>();
    Kept->Request.Conditions = std::move(Request.Conditions);
    Kept->Request.Cursor = Cursor;
    Kept->Request.SessionID = Request.SessionID;
    Kept->Request.Primary = Request.Primary;
    Kept->Request.Second = Request.Second;
    Kept->Request.Forward = Request.Forward;
    Kept->Request.HasCallback = Request.HasCallback;
    Kept->Request.Scratch = std::move(Request.Scratch);
    Kept->Request.Plan = Request.Plan;
    Kept->Request.State = std::move(Request.State);
    Kept->Request.StandsOnFound = Request.StandsOnFound;
    Kept->Request.ChecksRecords = Request.ChecksRecords;
    Kept->Table = this;
    Kept->ChangeStamp = RecordManager->ChangeCounter;
    Kept->LastFound = RecordID;
    Kept->Forward = Request.Forward;
    Kept->Filter = Cursor->FilterExpression;
    Kept->SecondFilter = Cursor->SecondFilterExpression;
    Kept->HasCallback = Request.HasCallback;
    Kept->IndexObjectID = Cursor->IndexObjectID;
    Kept->RangeStartKey = Cursor->RangeStartKey;
    Kept->RangeEndKey = Cursor->RangeEndKey;
    Kept->RangeStartExclusive = Cursor->RangeStartExclusive;
    Kept->RangeEndExclusive = Cursor->RangeEndExclusive;
    Kept->RangeStartFieldCount = Cursor->RangeStartFieldCount;
    Kept->RangeEndFieldCount = Cursor->RangeEndFieldCount;
    Kept->RangeStart = KeyCopy(Cursor->RangeStartKey, Cursor->KeyBufferSize);
    Kept->RangeEnd = KeyCopy(Cursor->RangeEndKey, Cursor->KeyBufferSize);
    Cursor->ScanContinuation = std::move(Kept);
}

TVDBScanContinuation* TVDBTableData::ScanContinuationFor(TVDBCursor* Cursor, bool Forward,
                                                         std::vector<unsigned char>* ResumeImage) {
    TVDBScanContinuation* Kept = Cursor->ScanContinuation.get();
    if (Kept == nullptr) return nullptr;
    if (KeptSearchFits(*Kept, this, RecordManager.get(), Cursor, Forward)) return Kept;
    // The walk still stands where it read that image: a fresh search goes
    // on past its key (whatever filter it now has, the key is where the
    // cursor is in the index).
    if (ResumeImage != nullptr && Kept->Table == this && !Cursor->AtBOF && !Cursor->AtEOF &&
        SameRecordID(Kept->LastFound, Cursor->RecordID) &&
        Kept->IndexObjectID == Cursor->IndexObjectID) {
        *ResumeImage = std::move(Kept->LastFoundImage);
    }
    Cursor->DropScanContinuation();
    return nullptr;
}

bool TVDBTableData::ContinueScan(TVDBCursor* Cursor, TVDBScanContinuation& Kept,
                                 TVDBRecordID& RecordID, TVDBFoundImage* Image) {
    TVDBScanRequest& Request = Kept.Request;
    Request.CurrentRecordID = Cursor->RecordID;
    Request.Continued = true;
    bool Found = false;
    {
        // A walk stopped half-way may stand anywhere: the next step
        // searches afresh.
        TScopeFail Drop([&] { Cursor->DropScanContinuation(); });
        if (ContinuesUnchecked(Request)) {
            Found = ExecuteScan(Request, RecordID);
        } else {
            TVDBScanNodesDetached Detached(Request.Conditions, Request.Primary, Request.Second);
            Found = ExecuteScan(Request, RecordID);
        }
    }
    if (!Found) {
        Cursor->DropScanContinuation();
        return false;
    }
    Kept.LastFound = RecordID;
    HandOverImage(Request, RecordID, Image);
    return true;
}

bool TVDBTableData::StepKeptRange(TVDBCursor* Cursor, bool Forward, uint8_t& Result) {
    // What FindMatchingRecord would find for this step: a walk step (no
    // ordering by field names) whose bitmap is not built, served by its kept
    // search; that search, a continued range walk checking nothing, takes
    // one step of the index walk and nothing else. Anything else (a built
    // bitmap, a walk that checks records, one without its walk state) goes
    // the general way, which also drops a kept search that no longer fits.
    const TVDBScanContinuation* Candidate = Cursor->ScanContinuation.get();
    if (Candidate == nullptr || Candidate->Request.Plan != ScanPlanCursorIndexRange ||
        Candidate->Request.ChecksRecords || !Candidate->Request.State ||
        Cursor->IndexFieldCount != 0 || Cursor->RecordBuffer == nullptr || !RecordManager ||
        RecordManager->RecordCount == 0 || (Cursor->RecordBitmap && Cursor->RecordBitmap->Built)) {
        return false;
    }
    // One that no longer fits is left to the general way, which drops it
    // and keeps the image of the record its walk stood on.
    TVDBScanContinuation* Kept = Cursor->ScanContinuation.get();
    if (!KeptSearchFits(*Kept, this, RecordManager.get(), Cursor, Forward)) return false;
    TVDBScanRequest& Request = Kept->Request;
    const auto Condition = [&Request](int32_t I) {
        return I >= 0 ? &Request.Conditions[I] : nullptr;
    };
    TVDBIndex& Index = IndexManager->GetIndex(Request.Conditions[Request.Primary].IndexID);
    // The walk stands on its entry: the step reads neither the record nor
    // the scratch buffer, and writes no record image there.
    Request.ScratchHolds = false;
    TVDBRecordID ID = Cursor->RecordID;
    bool Found = false;
    {
        // A walk stopped half-way may stand anywhere: the next step
        // searches afresh.
        TScopeFail Drop([&] { Cursor->DropScanContinuation(); });
        // Along the leaf first, as GetRecordInRange itself would go, without
        // its set-up; the rest of its cases where that step is not taken.
        const TVDBIndex::TRangeStep Along =
            Index.StepRangeOnLeaf(Request.State.get(), Forward, ID);
        Found = Along == TVDBIndex::TRangeStep::NotTaken
                    ? Index.GetRecordInRange(Request.SessionID, false, Request.State.get(), ID,
                                             Request.Scratch.data(), Condition(Request.Second),
                                             Condition(Request.Primary), Forward)
                    : Along == TVDBIndex::TRangeStep::Found;
    }
    if (!Found) {
        Cursor->DropScanContinuation();
        Result = Forward ? GetResultEOF : GetResultBOF;
        return true;
    }
    Kept->LastFound = ID;
    TVDBRecordNavigation Read;
    Read.RecordID = ID;
    Read.RecordBuffer = Cursor->RecordBuffer;
    RecordManager->GetRecord(Request.SessionID, Read);
    {
        // A record out of its entry's place, or none there, ends the walk
        // with the index's damage.
        TScopeFail Drop([&] { Cursor->DropScanContinuation(); });
        Index.CheckRangeRecord(Request.SessionID, Request.State.get(), Read.Result,
                               Cursor->RecordBuffer);
    }
    if (Read.Result == GetResultOK) {
        Cursor->RecordID = Read.RecordID;
        Cursor->AtBOF = false;
        Cursor->AtEOF = false;
        // The image of the record the walk now stands on, of the size the
        // search that kept the walk found (KeepFoundImage).
        std::vector<unsigned char>& Image = Kept->LastFoundImage;
        if (!Image.empty()) std::memcpy(Image.data(), Cursor->RecordBuffer, Image.size());
    }
    Result = Read.Result;
    return true;
}

void TVDBTableData::KeepFoundImage(TVDBCursor* Cursor, uint8_t Result) const {
    TVDBScanContinuation* Kept = Cursor->ScanContinuation.get();
    if (Result != GetResultOK || Kept == nullptr ||
        Kept->Request.Plan != ScanPlanCursorIndexRange ||
        !SameRecordID(Kept->LastFound, Cursor->RecordID) || Cursor->RecordBuffer == nullptr ||
        !RecordManager) {
        return;
    }
    const int32_t Size = RecordManager->ReadImageSize() > 0 ? RecordManager->ReadImageSize()
                                                            : Cursor->RecordBufferSize;
    const unsigned char* Image = Cursor->RecordBuffer;
    Kept->LastFoundImage.assign(Image, Image + std::min(Size, Cursor->RecordBufferSize));
}

void TVDBTableData::HandOverImage(const TVDBScanRequest& Request, const TVDBRecordID& RecordID,
                                  TVDBFoundImage* Image) const {
    if (Image == nullptr || Image->Buffer == nullptr || !Request.ScratchHolds ||
        Request.ScratchRecordID != RecordID) {
        return;
    }
    const int32_t Size = RecordManager->ReadImageSize();
    if (Size <= 0 || static_cast<size_t>(Size) > Request.Scratch.size()) return;
    std::memcpy(Image->Buffer, Request.Scratch.data(), static_cast<size_t>(Size));
    Image->Copied = true;
}
