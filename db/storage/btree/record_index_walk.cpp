// Walking the record index in its order: steps from a record, from the
// cached position and along a cached leaf, each checked to move on past
// the entry it left and to carry its record's key; seeks past an entry,
// key paths, record numbers and a bitmap's repeated keys.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/btree_walk.h"
#include "db/storage/btree/record_index.h"
#include "db/storage/btree/record_index_internal.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_manager.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/table_data.h"

void TVDBBTreeRecordIndex::TakeEntry(int32_t SessionID, TVDBRecordNavigation& Navigation,
                                     int32_t ChangeStamp, TVDBIndexPositionCache* PositionCache,
                                     const TVDBKeyPath& Path, const TStepFrom* From,
                                     bool Forward) {
    Navigation.RecordID = CachedRecordIDAt(SessionID, Path, ChangeStamp, PositionCache);
    TVDBRecordKeyRef& Ref = Keys();
    TKeyBuffer Stored = Ref.AllocKey();
    ReadLeafEntry(Pages(), &Ref, SessionID, Path, VDBError::ReadEntryNoPosition, Stored.data(),
                  nullptr);
    bool Undecided = false;
    TKeyBuffer FromFull;
    if (From != nullptr &&
        !MovesOn(SessionID, Stored.data(), Navigation.RecordID.data(), *From, Forward, Undecided,
                 FromFull)) {
        RaiseWalkDamaged();
    }
    ReadEntryRecord(SessionID, Navigation);
    // An entry names a record of the table: one that cannot be read (a page
    // past the file's end or of another kind, a slot that holds none) is a
    // damaged entry, never the end of the walk.
    if (Navigation.Result != GetResultOK ||
        !CarriesRecordKey(SessionID, Navigation.RecordBuffer, Stored.data())) {
        RaiseWalkDamaged();
    }
    if (Undecided && Navigation.Result == GetResultOK &&
        !MovesOnByFullValues(SessionID, Navigation.RecordID.data(), Navigation.RecordBuffer,
                             *From, Forward, FromFull)) {
        RaiseWalkDamaged();
    }
    if (PositionCache != nullptr) {
        HoldPosition(*PositionCache, ChangeStamp, Navigation.RecordID);
        // A step from the cached path itself has moved it there already.
        if (&Path != &PositionCache->KeyPath) PositionCache->KeyPath.Assign(Path);
    }
}

bool TVDBBTreeRecordIndex::MovesOn(int32_t SessionID, uint8_t* Key, const uint8_t* RecordID,
                                   const TStepFrom& From, bool Forward, bool& Undecided,
                                   TKeyBuffer& FromFull) {
    Undecided = false;
    TVDBRecordKeyRef& Ref = Keys();
    int32_t Order = Ref.CompareKeys(Key, From.Key, nullptr, nullptr, SessionID, false);
    if (Order == 0) {
        Order = ComparePayloads(RecordID, From.RecordID, BTreeRecordIDSize);
        // One record twice never moves on, whatever its full values.
        if (Order == 0) return false;
        if (Ref.HasPrefixColumns()) {
            // Taken before the entry's record is read: From's image may be
            // the buffer that read goes into.
            FromFull = Ref.AllocFullKey();
            if (From.Image != nullptr) {
                Ref.BuildFullKey(static_cast<const uint8_t*>(From.Image), FromFull.data());
            } else if (!FullValuesOfRecord(SessionID, From.RecordID, FromFull)) {
                return true;
            }
            Undecided = true;
            return true;
        }
    }
    return Forward ? Order > 0 : Order < 0;
}

bool TVDBBTreeRecordIndex::MovesOnByFullValues(int32_t SessionID, const uint8_t* RecordID,
                                               const void* Image, const TStepFrom& From,
                                               bool Forward, const TKeyBuffer& FromFull) {
    TVDBRecordKeyRef& Ref = Keys();
    TKeyBuffer Full = Ref.AllocFullKey();
    if (Image != nullptr) {
        Ref.BuildFullKey(static_cast<const uint8_t*>(Image), Full.data());
    } else if (!FullValuesOfRecord(SessionID, RecordID, Full)) {
        return true;
    }
    int32_t Order = Ref.CompareFullKeys(Full.data(), FromFull.data());
    if (Order == 0) Order = ComparePayloads(RecordID, From.RecordID, BTreeRecordIDSize);
    return Forward ? Order > 0 : Order < 0;
}

bool TVDBBTreeRecordIndex::FullValuesOfRecord(int32_t SessionID, const uint8_t* RecordID,
                                              TKeyBuffer& Full) {
    TVDBRecordKeyRef& Ref = Keys();
    std::vector<uint8_t> Record(static_cast<size_t>(std::max(Ref.RecordBufferSize, 1)), 0);
    if (!Ref.ReadRecord || !Ref.ReadRecord(SessionID, RecordID, Record.data())) return false;
    Ref.BuildFullKey(Record.data(), Full.data());
    return true;
}

bool TVDBBTreeRecordIndex::StepShowsOrderInCopy(const TVDBIndexPositionCache& Cache, int32_t From,
                                                int32_t To, bool Forward) const {
    const uint8_t* const Payloads = Cache.LeafPayloads.data();
    const uint8_t* const FromID = Payloads + static_cast<size_t>(From) * BTreeRecordIDSize;
    const uint8_t* const ToID = Payloads + static_cast<size_t>(To) * BTreeRecordIDSize;
    if (std::memcmp(FromID, ToID, BTreeRecordIDSize) == 0) return false;
    const auto Stride = static_cast<size_t>(Cache.LeafEntrySize);
    const auto KeyBytes = static_cast<size_t>(Cache.LeafKeySize);
    if (!Cache.KeepsLeafKeys || KeyBytes == 0 || Stride < KeyBytes ||
        Cache.LeafEntries.size() < (static_cast<size_t>(std::max(From, To)) + 1) * Stride) {
        return false;
    }
    if (!KeyRef || static_cast<size_t>(KeyRef->KeySize) != KeyBytes) return false;
    const uint8_t* const Entries = Cache.LeafEntries.data();
    const uint8_t* const FromKey = Entries + static_cast<size_t>(From) * Stride;
    uint8_t* const ToKey = const_cast<uint8_t*>(Entries + static_cast<size_t>(To) * Stride);
    // By the keys' order, not their bytes: bytes that differ say nothing of
    // the direction, and a step back taken here would hand out a record
    // out of its place. A key that does not lead on goes the general way,
    // which raises.
    if (std::memcmp(FromKey, ToKey, KeyBytes) != 0) {
        const int32_t KeyOrder = KeyRef->CompareKeys(ToKey, FromKey, nullptr, nullptr, 0, false);
        if (KeyOrder != 0) return Forward ? KeyOrder > 0 : KeyOrder < 0;
        // Equal stored prefixes whose bytes differ: their order lies in the
        // records' full values, which the record read settles no more
        // cheaply than this step did before; taken along as it was.
        if (KeyRef->HasPrefixColumns()) return true;
    }
    if (KeyRef->HasPrefixColumns()) return false;
    const int32_t Order = ComparePayloads(ToID, FromID, BTreeRecordIDSize);
    return Forward ? Order > 0 : Order < 0;
}

bool TVDBBTreeRecordIndex::CarriesRecordKey(int32_t SessionID, const void* RecordBuffer,
                                            const uint8_t* Stored) {
    TVDBRecordKeyRef& Ref = Keys();
    CheckKey.resize(static_cast<size_t>(Ref.KeySize));
    Ref.BuildKey(static_cast<const uint8_t*>(RecordBuffer), CheckKey.data());
    // The bytes of a key depend on its record alone; bytes that differ may
    // still be one key (a string's bytes past its end), which the
    // comparison settles.
    if (std::memcmp(CheckKey.data(), Stored, CheckKey.size()) == 0) return true;
    return Ref.CompareKeys(CheckKey.data(), Stored, nullptr, nullptr, SessionID, false) == 0;
}

void TVDBBTreeRecordIndex::EntryKeyAt(int32_t SessionID, const TVDBKeyPath& Path,
                                      int32_t ChangeStamp, const TVDBIndexPositionCache& Cache,
                                      uint8_t* Key) {
    const auto KeyBytes = static_cast<size_t>(Keys().KeySize);
    if (Path.Count > 0 && IndexDef) {
        const TVDBKeyPathEntry& E = Path.Deepest();
        const auto Stride = static_cast<size_t>(Cache.LeafEntrySize);
        if (Cache.KeepsLeafKeys && Cache.LeafIndexID == IndexDef->ObjectID &&
            Cache.LeafStamp == ChangeStamp && Cache.LeafPageNo == E.PageNo && E.EntryNo >= 0 &&
            E.EntryNo < Cache.LeafEntryCount &&
            static_cast<size_t>(Cache.LeafKeySize) == KeyBytes && Stride >= KeyBytes &&
            Cache.LeafEntries.size() >= (static_cast<size_t>(E.EntryNo) + 1) * Stride) {
            std::memcpy(Key, Cache.LeafEntries.data() + static_cast<size_t>(E.EntryNo) * Stride,
                        KeyBytes);
            return;
        }
    }
    ReadLeafEntry(Pages(), &Keys(), SessionID, Path, VDBError::ReadEntryNoPosition, Key, nullptr);
}

void TVDBBTreeRecordIndex::RaiseWalkDamaged() {
    IndexManager->TableData->MarkForRepair();
    throw EVDBException::CreateFmt(
        VDBError::IndexWalkDamaged,
        "Index \"%s\" of table \"%s\" is damaged: its order does not lead on. Please repair the "
        "database",
        IndexDef ? IndexDef->Name : std::string(), IndexManager->TableData->TableName);
}

void TVDBBTreeRecordIndex::ReadEntryRecord(int32_t SessionID, TVDBRecordNavigation& Navigation) {
    Navigation.AtBOF = false;
    Navigation.AtEOF = false;
    const uint8_t Mode = Navigation.GetMode;
    Navigation.GetMode = GetModeCurrent;
    IndexManager->TableData->RecordManager->GetRecord(SessionID, Navigation);
    Navigation.GetMode = Mode;
}

void TVDBBTreeRecordIndex::HoldPosition(TVDBIndexPositionCache& Cache, int32_t ChangeStamp,
                                        const TVDBRecordID& RecordID) const {
    Cache.IndexID = IndexDef->ObjectID;
    Cache.Stamp = ChangeStamp;
    Cache.RecordPageNo = LoadInt32(RecordID.data());
    Cache.RecordSlot = LoadUInt16(RecordID.data() + 4);
}

bool TVDBBTreeRecordIndex::HoldsPosition(const TVDBRecordNavigation& Navigation,
                                         int32_t ChangeStamp,
                                         const TVDBIndexPositionCache* PositionCache) const {
    return PositionCache != nullptr && IndexDef &&
           PositionCache->Holds(IndexDef->ObjectID, ChangeStamp,
                                LoadInt32(Navigation.RecordID.data()),
                                LoadUInt16(Navigation.RecordID.data() + 4));
}

void TVDBBTreeRecordIndex::GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation,
                                     int32_t ChangeStamp, TVDBIndexPositionCache* PositionCache) {
    if (Navigation.GetMode == GetModeCurrent) {
        throw EVDBException(VDBError::IndexGetModeCurrent,
                            "Invalid get record mode for index: grmCurrent");
    }
    const bool Forward = Navigation.GetMode == GetModeNext;
    auto AtEnd = [&] {
        Navigation.Result = Forward ? GetResultEOF : GetResultBOF;
        Navigation.AtEOF = Forward;
        Navigation.AtBOF = !Forward;
    };
    // Stepping back from before the first record, or on from after the
    // last, stays where it is.
    if ((Navigation.AtBOF && !Forward) || (Navigation.AtEOF && Forward && !Navigation.AtBOF)) {
        AtEnd();
        return;
    }
    // Only a walk from an end starts at the root; a step from a record
    // starts from its path.
    if (!IndexDef || IndexDef->RootPage == -1)
        record_index_detail::RaiseNoRoot(VDBError::IndexGetRecordNoRoot);
    if (!Navigation.AtBOF && !Navigation.AtEOF &&
        HoldsPosition(Navigation, ChangeStamp, PositionCache)) {
        // The usual step of a walk: on from the cached path itself, with no
        // path of its own set up and copied. Until TakeEntry takes the new
        // entry the cache holds no position, so a step that fails half-way
        // leaves none that names one record with another's path.
        TVDBKeyPath& Cached = PositionCache->KeyPath;
        TKeyBuffer FromKey = Keys().AllocKey();
        const TVDBRecordID FromID = Navigation.RecordID;
        EntryKeyAt(SessionID, Cached, ChangeStamp, *PositionCache, FromKey.data());
        const int32_t IndexID = PositionCache->IndexID;
        PositionCache->IndexID = -1;
        if (!StepAlong(SessionID, Cached, Forward)) {
            // Nothing moved: the position still is the record's.
            PositionCache->IndexID = IndexID;
            AtEnd();
            return;
        }
        const TStepFrom From{FromKey.data(), FromID.data(), Navigation.KeptImage};
        TakeEntry(SessionID, Navigation, ChangeStamp, PositionCache, Cached, &From, Forward);
        return;
    }
    TVDBKeyPath Path;
    bool Positioned = false;
    bool ByRecord = false;
    if (Navigation.AtBOF || Navigation.AtEOF) {
        TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot);
        CheckWalkRoot(*Root);
        Positioned =
            Navigation.AtBOF ? Root->GoFirst(SessionID, Path) : Root->GoLast(SessionID, Path);
    } else {
        ByRecord = true;
        Positioned =
            GetKeyPathOfRecord(SessionID, Navigation.RecordID, Path, Navigation.RecordBuffer);
    }
    // The record stood on was read afresh before this step (the index
    // manager's navigation): an index without its entry is damaged.
    if (!Positioned && ByRecord) RaiseWalkDamaged();
    // An index of a table that holds records holds an entry for each.
    if (!Positioned && IndexManager->TableData->RecordManager->RecordCount > 0 &&
        TableCountHolds()) {
        RaiseWalkDamaged();
    }
    if (!Positioned) {
        Navigation.Result = GetResultError;
        return;
    }
    if (!ByRecord) {
        TakeEntry(SessionID, Navigation, ChangeStamp, PositionCache, Path, nullptr, Forward);
        return;
    }
    TKeyBuffer FromKey = Keys().AllocKey();
    TVDBRecordID FromID{};
    ReadLeafEntry(Pages(), &Keys(), SessionID, Path, VDBError::ReadEntryNoPosition, FromKey.data(),
                  FromID.data());
    if (!Step(SessionID, Path, Forward)) {
        AtEnd();
        return;
    }
    // The record was read afresh into the buffer, and its path found by it.
    const TStepFrom From{FromKey.data(), FromID.data(), Navigation.RecordBuffer};
    TakeEntry(SessionID, Navigation, ChangeStamp, PositionCache, Path, &From, Forward);
}

bool TVDBBTreeRecordIndex::StepOnCachedLeaf(int32_t SessionID, TVDBRecordNavigation& Navigation,
                                            int32_t ChangeStamp,
                                            TVDBIndexPositionCache* PositionCache) {
    // What GetRecord does for such a step: HoldsPosition, StepAlong within
    // the leaf, TakeEntry with CachedRecordIDAt answered from the copy.
    if (Navigation.GetMode == GetModeCurrent || Navigation.AtBOF || Navigation.AtEOF || !IndexDef ||
        IndexDef->RootPage == -1 || !HoldsPosition(Navigation, ChangeStamp, PositionCache)) {
        return false;
    }
    TVDBIndexPositionCache& Cache = *PositionCache;
    TVDBKeyPath& Path = Cache.KeyPath;
    if (Path.Count <= 0) return false;
    TVDBKeyPathEntry& Leaf = Path.Deepest();
    const bool Forward = Navigation.GetMode == GetModeNext;
    if (Forward ? Leaf.EntryNo >= Leaf.EntryCount - 1 : Leaf.EntryNo <= 0) return false;
    const int32_t EntryNo = Leaf.EntryNo + (Forward ? 1 : -1);
    if (Cache.LeafIndexID != IndexDef->ObjectID || Cache.LeafStamp != ChangeStamp ||
        Cache.LeafPageNo != Leaf.PageNo || EntryNo >= Cache.LeafEntryCount ||
        !StepShowsOrderInCopy(Cache, Leaf.EntryNo, EntryNo, Forward)) {
        return false;
    }
    // Until the record is read the cache holds no position, so a read that
    // fails half-way leaves none that names one record with another's path.
    Cache.IndexID = -1;
    Leaf.EntryNo = EntryNo;
    const uint8_t* const Entry =
        Cache.LeafPayloads.data() + static_cast<size_t>(EntryNo) * BTreeRecordIDSize;
    std::memcpy(Navigation.RecordID.data(), Entry, BTreeRecordIDSize);
    // The step after this one reads the next entry's record: in the order
    // of another index that is mostly on another page, whose bytes are
    // asked for now to come in while this record is read and handed on.
    const int32_t AheadNo = EntryNo + (Forward ? 1 : -1);
    if (AheadNo >= 0 && AheadNo < Cache.LeafEntryCount) {
        const uint8_t* const Ahead = Entry + (Forward ? BTreeRecordIDSize : -BTreeRecordIDSize);
        if (LoadInt32(Ahead) != LoadInt32(Entry)) {
            TVDBRecordID AheadID;
            std::memcpy(AheadID.data(), Ahead, BTreeRecordIDSize);
            IndexManager->TableData->RecordManager->PrefetchRecord(AheadID);
        }
    }
    ReadEntryRecord(SessionID, Navigation);
    if (Navigation.Result != GetResultOK) RaiseWalkDamaged();
    // The entry must carry its record's key, as a step off the leaf checks
    // it: a walk handed a record out of order here would take its next
    // steps from that record's place.
    const auto Stride = static_cast<size_t>(Cache.LeafEntrySize);
    if (Cache.KeepsLeafKeys && Cache.LeafKeySize == Keys().KeySize &&
        Cache.LeafEntries.size() >= (static_cast<size_t>(EntryNo) + 1) * Stride &&
        !CarriesRecordKey(SessionID, Navigation.RecordBuffer,
                          Cache.LeafEntries.data() + static_cast<size_t>(EntryNo) * Stride)) {
        RaiseWalkDamaged();
    }
    HoldPosition(Cache, ChangeStamp, Navigation.RecordID);
    return true;
}

void TVDBBTreeRecordIndex::SeekKey(int32_t SessionID, TVDBRecordNavigation& Navigation,
                                   int32_t ChangeStamp, TVDBIndexPositionCache* PositionCache) {
    const bool Forward = Navigation.GetMode == GetModeNext;
    TKeyBuffer Key = KeyOf(Navigation.KeptImage != nullptr ? Navigation.KeptImage
                                                           : Navigation.RecordBuffer);
    TVDBKeyPath Path;
    // Past the record's own entry, not past its key: the other records of
    // an equal key lie on both sides of it.
    const TVDBRecordID FromID = Navigation.RecordID;
    if (SeekPastEntry(SessionID, Key.data(), FromID.data(), Forward, Path)) {
        const TStepFrom From{Key.data(), FromID.data(),
                             Navigation.KeptImage != nullptr ? Navigation.KeptImage
                                                             : Navigation.RecordBuffer};
        TakeEntry(SessionID, Navigation, ChangeStamp, PositionCache, Path, &From, Forward);
        return;
    }
    Navigation.Result = Forward ? GetResultEOF : GetResultBOF;
    Navigation.AtEOF = Forward;
    Navigation.AtBOF = !Forward;
}

bool TVDBBTreeRecordIndex::StepPastKeptPosition(int32_t SessionID,
                                                TVDBRecordNavigation& Navigation,
                                                int32_t ChangeStamp,
                                                TVDBIndexPositionCache* PositionCache) {
    if (PositionCache == nullptr || !IndexDef || IndexDef->RootPage == -1 ||
        Navigation.GetMode == GetModeCurrent || Navigation.AtBOF || Navigation.AtEOF) {
        return false;
    }
    TVDBIndexPositionCache& Cache = *PositionCache;
    const int32_t ObjectID = IndexDef->ObjectID;
    const TVDBRecordID& ID = Navigation.RecordID;
    TVDBRecordKeyRef& Ref = Keys();
    if (Cache.IndexID != ObjectID || Cache.RecordPageNo != LoadInt32(ID.data()) ||
        Cache.RecordSlot != LoadUInt16(ID.data() + 4) || Cache.KeyPath.Count <= 0 ||
        Cache.LeafKeySize != Ref.KeySize) {
        return false;
    }
    const TVDBKeyPathEntry& E = Cache.KeyPath.Deepest();
    const auto EntryNo = static_cast<size_t>(E.EntryNo);
    const auto KeyBytes = static_cast<size_t>(Cache.LeafKeySize);
    const auto Stride = static_cast<size_t>(Cache.LeafEntrySize);
    if (Cache.LeafIndexID != ObjectID || Cache.LeafPageNo != E.PageNo || E.EntryNo < 0 ||
        E.EntryNo >= Cache.LeafEntryCount || Stride < KeyBytes ||
        Cache.LeafEntries.size() < (EntryNo + 1) * Stride ||
        Cache.LeafPayloads.size() < (EntryNo + 1) * size_t{BTreeRecordIDSize} ||
        std::memcmp(Cache.LeafPayloads.data() + EntryNo * size_t{BTreeRecordIDSize}, ID.data(),
                    size_t{BTreeRecordIDSize}) != 0) {
        return false;
    }
    // The entry the walk stood on: its key as the leaf held it then, and
    // the record ID (copied: the step below may copy another leaf over
    // the cache's).
    TKeyBuffer Key = Ref.AllocKey();
    std::memcpy(Key.data(), Cache.LeafEntries.data() + EntryNo * Stride, KeyBytes);
    // A key that stores only a prefix of a value is ordered past it by the
    // record's full value: that comes from the record as the step read it
    // (the cursor's kept image, which stays while the cursor's buffer takes
    // an edit or another record), as long as it gives the same key.
    if (Ref.HasPrefixColumns()) {
        if (Navigation.KeptImage == nullptr) return false;
        const TKeyBuffer Own = KeyOf(Navigation.KeptImage);
        if (std::memcmp(Own.data(), Key.data(), KeyBytes) != 0) return false;
    }
    const TVDBRecordID Stood = ID;
    // Until the step takes its entry the cache holds no position: one that
    // fails half-way leaves none behind.
    Cache.IndexID = -1;
    const bool Forward = Navigation.GetMode == GetModeNext;
    TVDBKeyPath Path;
    if (SeekPastEntry(SessionID, Key.data(), Stood.data(), Forward, Path)) {
        // A key of a prefix came here only with the image it was built from.
        const TStepFrom From{Key.data(), Stood.data(),
                             Ref.HasPrefixColumns() ? Navigation.KeptImage : nullptr};
        TakeEntry(SessionID, Navigation, ChangeStamp, PositionCache, Path, &From, Forward);
        return true;
    }
    Navigation.Result = Forward ? GetResultEOF : GetResultBOF;
    Navigation.AtEOF = Forward;
    Navigation.AtBOF = !Forward;
    return true;
}

bool TVDBBTreeRecordIndex::GetKeyPathPastRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                                                const void* RecordBuffer, bool Forward,
                                                TVDBKeyPath& KeyPath) {
    if (RecordBuffer == nullptr) return false;
    TKeyBuffer Key = KeyOf(RecordBuffer);
    return SeekPastEntry(SessionID, Key.data(), RecordID.data(), Forward, KeyPath);
}

bool TVDBBTreeRecordIndex::SeekPastEntry(int32_t SessionID, uint8_t* Key, const uint8_t* RecordID,
                                         bool Forward, TVDBKeyPath& Path) {
    if (!IndexDef || IndexDef->RootPage == -1)
        record_index_detail::RaiseNoRoot(VDBError::IndexSeekKeyNoRoot);
    bool Exact = false;
    if (!SeekEntryPlace(Pages(), &Keys(), SessionID, IndexDef->RootPage, Key, RecordID, Path,
                        Exact)) {
        return false;
    }
    // The deepest level names the last entry at or before (Key, RecordID),
    // -1 when its whole leaf lies after it.
    TVDBKeyPathEntry& Leaf = Path.Deepest();
    if (Forward) {
        if (Leaf.EntryNo >= 0) return Step(SessionID, Path, true);
        Leaf.EntryNo = 0;
        return true;
    }
    if (!Exact && Leaf.EntryNo >= 0) return true;
    if (Leaf.EntryNo < 0) Leaf.EntryNo = 0;
    return Step(SessionID, Path, false);
}

TVDBKeyPath* TVDBBTreeRecordIndex::CreateKeyPath() {
    return new TVDBKeyPath();
}

void TVDBBTreeRecordIndex::FreeKeyPath(TVDBKeyPath*& KeyPath) {
    delete KeyPath;
    KeyPath = nullptr;
}

bool TVDBBTreeRecordIndex::GetKeyPathOfRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                                              TVDBKeyPath& KeyPath, const void* RecordBuffer) {
    TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexKeyPathNoRoot);
    KeyPath.Clear();
    if (RecordBuffer == nullptr)
        return Root->FindEntry(SessionID, nullptr, KeyPath, RecordID.data());
    TKeyBuffer Key = KeyOf(RecordBuffer);
    return Root->FindEntry(SessionID, Key.data(), KeyPath, RecordID.data());
}

int32_t TVDBBTreeRecordIndex::CompareKeyPaths(const TVDBKeyPath& Path1, const TVDBKeyPath& Path2) {
    return Path1.Compare(Path2);
}

int64_t TVDBBTreeRecordIndex::GetRecNoOfRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                                               const void* RecordBuffer) {
    TVDBKeyPath Path;
    if (!GetKeyPathOfRecord(SessionID, RecordID, Path, RecordBuffer)) return -1;
    int64_t RecNo = Path.Deepest().EntryNo + 1;
    int32_t PageNo = TVDBBTreePage::LoadPage(Pages(), &Keys(), SessionID, Path.Deepest().PageNo)
                         ->GetPrevPageNo();
    // A leaf chain longer than the store has pages runs in a circle.
    for (int64_t Guard = Pages()->GetTotalPageCount() + 1; PageNo != -1; --Guard) {
        if (Guard < 0)
            throw EVDBException(VDBError::IndexCircularLinks, "Index integrity violated");
        TBTreePagePtr Leaf = TVDBBTreePage::LoadPage(Pages(), &Keys(), SessionID, PageNo);
        RecNo += Leaf->GetEntryCount();
        PageNo = Leaf->GetPrevPageNo();
    }
    return RecNo;
}

void TVDBBTreeRecordIndex::GetRecordByRecNo(int32_t SessionID, TVDBRecordID& RecordID,
                                            int64_t RecNo) {
    TVDBKeyPath Path;
    if (!LoadRoot(SessionID, VDBError::IndexEmptyRecNo)->GoFirst(SessionID, Path)) {
        throw EVDBException(VDBError::IndexEmptyRecNo, "Cannot retreive record from empty index");
    }
    int64_t Before = 0;
    int32_t PageNo = Path.Deepest().PageNo;
    for (int64_t Guard = Pages()->GetTotalPageCount() + 1; RecNo >= 1 && PageNo != -1 && Guard >= 0;
         --Guard) {
        TBTreePagePtr Leaf = TVDBBTreePage::LoadPage(Pages(), &Keys(), SessionID, PageNo);
        const int32_t Count = Leaf->GetEntryCount();
        if (Before + Count >= RecNo) {
            std::memcpy(RecordID.data(),
                        Leaf->EntryPayload(static_cast<int32_t>(RecNo - Before - 1)),
                        BTreeRecordIDSize);
            return;
        }
        Before += Count;
        PageNo = Leaf->GetNextPageNo();
    }
    throw EVDBException(VDBError::IndexRecNoPastEnd, "Cannot set RecNo greater than RecordCount");
}

void TVDBBTreeRecordIndex::LocateKey(int32_t SessionID, TVDBRecordBitmap& RecordBitmap,
                                     int32_t KeyFieldCount) {
    TVDBRecordKeyRef& Ref = Keys();
    record_index_detail::TKeyScope Scope(Ref);
    Ref.ColumnCount = KeyFieldCount;
    TVDBKeyPath Path;
    if (!LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot)->GoFirst(SessionID, Path)) return;
    TKeyBuffer PreviousKey = Ref.AllocKey();
    TKeyBuffer Key = Ref.AllocKey();
    TVDBRecordID PreviousID{};
    bool HavePrevious = false;
    do {
        if (!RecordBitmap.IsKeyPathSet(IndexDef->ObjectID, Path)) continue;
        TVDBRecordID ID{};
        ReadLeafEntry(Pages(), &Ref, SessionID, Path, VDBError::ReadEntryNoPosition, Key.data(),
                      ID.data());
        if (!HavePrevious || Ref.CompareKeys(Key.data(), PreviousKey.data(), PreviousID.data(),
                                             ID.data(), SessionID, true) != 0) {
            PreviousKey = Key;
            PreviousID = ID;
            HavePrevious = true;
        } else {
            RecordBitmap.ClearKeyPath(IndexDef->ObjectID, Path);
        }
    } while (Step(SessionID, Path, true));
}
