// Key ranges over the record index: seeking a range's bounds, walking from
// one to the other (along the walk's own copy of a leaf where it can), the
// first entry of a key and the estimated count of records in a range.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "db/foundation/errors/exception.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/record_index.h"
#include "db/storage/btree/record_index_internal.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_manager.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/table/table_data.h"

TVDBNavigationState* TVDBBTreeRecordIndex::CreateNavigationState() {
    return new TVDBBTreeNavigationState();
}

void TVDBBTreeRecordIndex::FreeNavigationState(TVDBNavigationState* State) {
    delete State;
}

bool TVDBBTreeRecordIndex::SeekBound(int32_t SessionID, TVDBBTreePage& Root,
                                     const TVDBScanSearchCondition& Bound, bool First, bool Partial,
                                     TVDBKeyPath& Path, uint8_t* FoundID) {
    TVDBRecordKeyRef& Ref = Keys();
    record_index_detail::TKeyScope Scope(Ref);
    PrepareBoundKey(Ref, Bound, Partial);
    Path.Clear();
    return Root.Seek(SessionID, First, Path, Bound.ScanKind, BoundKey.data(), FoundID);
}

void TVDBBTreeRecordIndex::PrepareBoundKey(TVDBRecordKeyRef& Ref,
                                           const TVDBScanSearchCondition& Bound, bool Partial) {
    // The searched key is built in a buffer the index keeps for it: a seek
    // starts no other seek of this index before it ends.
    BoundKey.resize(static_cast<size_t>(Ref.KeySize));
    Ref.BuildKey(record_index_detail::Bytes(Bound.KeyBuffer), BoundKey.data());
    if (Bound.KeyColumnCount > 0 && Bound.KeyColumnCount < Ref.GetColumnCount()) {
        Ref.ColumnCount = Bound.KeyColumnCount;
    }
    Ref.SetCompareLengths(record_index_detail::Bytes(Bound.KeyBuffer), Partial);
}

bool TVDBBTreeRecordIndex::SeekRangeEnd(int32_t SessionID, TVDBBTreePage& Root,
                                        TVDBBTreeNavigationState& State,
                                        const TVDBScanSearchCondition& Bound, bool Partial,
                                        bool Forward) {
    State.EndPending = false;
    auto End = std::make_unique<TVDBKeyPath>();
    if (!SeekBound(SessionID, Root, Bound, !Forward, Partial, *End)) return false;
    State.EndPath = std::move(End);
    return true;
}

TVDBBTreeRecordIndex::TLeafEnd TVDBBTreeRecordIndex::SeekEqualRangeEndOnLeaf(
    int32_t SessionID, const TVDBKeyPath& Path, TVDBBTreeNavigationState& State,
    const TVDBScanSearchCondition& Bound, bool Forward) {
    if (Bound.ScanKind != ScanKindEqual || Path.Count <= 0) return TLeafEnd::Unknown;
    const TVDBKeyPathEntry& Stepped = Path.Deepest();
    // Held in this frame, as a descent holds its levels.
    TVDBBTreePage Leaf(Pages(), &Keys(), SessionID, Stepped.PageNo);
    if (Stepped.EntryNo < 0 || Stepped.EntryNo >= Leaf.GetEntryCount()) return TLeafEnd::Unknown;
    {
        // The stepped entry alone, compared as the leaf's search compares
        // it: an entry past the key (a key looked up once, the usual case)
        // ends the walk without the search.
        TVDBRecordKeyRef& Ref = Keys();
        record_index_detail::TKeyScope Scope(Ref);
        PrepareBoundKey(Ref, Bound, Bound.PartialCompare);
        const int32_t Order =
            Ref.CompareKeysFrom(0, BoundKey.data(), Leaf.EntryKey(Stepped.EntryNo),
                                Leaf.EntryPayload(Stepped.EntryNo), nullptr, SessionID, true);
        if (Order != 0) return (Forward ? Order < 0 : Order > 0) ? TLeafEnd::PastRange
                                                                   : TLeafEnd::Unknown;
    }
    // The leaf alone, searched as the descent's last level searches it: its
    // last (walking backwards: first) entry of the key.
    TVDBKeyPath OnLeaf;
    if (!SeekBound(SessionID, Leaf, Bound, !Forward, Bound.PartialCompare, OnLeaf)) {
        // The walk stepped from an entry of the key onto this leaf's entry,
        // and the leaf holds none of the key: the entry lies past it.
        return TLeafEnd::PastRange;
    }
    const int32_t Edge = OnLeaf.Deepest().EntryNo;
    if (Forward ? Stepped.EntryNo > Edge : Stepped.EntryNo < Edge) return TLeafEnd::PastRange;
    // An entry of the key at the leaf's own end may have more of the key on
    // the next leaf: only the descent from the root can tell.
    if (Forward ? Edge >= Leaf.GetEntryCount() - 1 : Edge <= 0) return TLeafEnd::Unknown;
    // The range ends on this leaf: the walk's path with that entry is the
    // path a descent would find (the path to one leaf is the same from the
    // root).
    auto End = std::make_unique<TVDBKeyPath>(Path);
    End->Deepest().EntryNo = Edge;
    State.EndPath = std::move(End);
    State.EndPending = false;
    return TLeafEnd::Set;
}

TVDBBTreeRecordIndex::TRangeStep TVDBBTreeRecordIndex::StepRangeAlongLeaf(
    TVDBBTreeNavigationState& State, bool Forward, TVDBRecordID& RecordID) const {
    // What the rest of GetRecordInRange does for such a step: StepAlong
    // within the leaf, the end path's check, CachedRecordIDAt answered by
    // the walk's copy of the leaf.
    if (State.Positioned == 0 || State.EndPending || !IndexDef || State.Path.Count <= 0) {
        return TRangeStep::NotTaken;
    }
    TVDBKeyPathEntry& E = State.Path.Deepest();
    if (Forward ? E.EntryNo >= E.EntryCount - 1 : E.EntryNo <= 0) return TRangeStep::NotTaken;
    const int32_t Next = E.EntryNo + (Forward ? 1 : -1);
    const TVDBIndexPositionCache& Leaf = State.Leaf;
    if (Leaf.LeafIndexID != IndexDef->ObjectID || Leaf.LeafStamp != 0 ||
        Leaf.LeafPageNo != E.PageNo || Next < 0 || Next >= Leaf.LeafEntryCount) {
        return TRangeStep::NotTaken;
    }
    if (!StepShowsOrderInCopy(Leaf, E.EntryNo, Next, Forward)) return TRangeStep::NotTaken;
    E.EntryNo = Next;
    if (State.EndPath) {
        // Past the range's end the walk stands there, as the general step
        // leaves it.
        const int32_t Order = CompareWalkPaths(State.Path, *State.EndPath);
        if (Forward ? Order > 0 : Order < 0) return TRangeStep::PastEnd;
    }
    std::memcpy(RecordID.data(),
                Leaf.LeafPayloads.data() + static_cast<size_t>(Next) * size_t{BTreeRecordIDSize},
                size_t{BTreeRecordIDSize});
    return TRangeStep::Found;
}

TVDBIndex::TRangeStep TVDBBTreeRecordIndex::StepRangeOnLeaf(TVDBNavigationState* State,
                                                             bool Forward,
                                                             TVDBRecordID& RecordID) {
    if (State == nullptr) return TRangeStep::NotTaken;
    return StepRangeAlongLeaf(*static_cast<TVDBBTreeNavigationState*>(State), Forward, RecordID);
}

bool TVDBBTreeRecordIndex::GetRecordInRange(int32_t SessionID, bool FromEnd,
                                            TVDBNavigationState* RawState, TVDBRecordID& RecordID,
                                            void* RecordBuffer,
                                            TVDBScanSearchCondition* SecondCondition,
                                            TVDBScanSearchCondition* PrimaryCondition,
                                            bool Forward) {
    if (RawState == nullptr)
        throw EVDBException(VDBError::IndexNoNavigationState, "Pointer is nil");
    auto* State = static_cast<TVDBBTreeNavigationState*>(RawState);
    if (FromEnd && State->Positioned != 0) {
        throw EVDBException(VDBError::IndexRangeParams, "Index error: invalid params");
    }
    if (!FromEnd) {
        const TRangeStep Along = StepRangeAlongLeaf(*State, Forward, RecordID);
        if (Along != TRangeStep::NotTaken) return Along == TRangeStep::Found;
    }
    TVDBKeyPath& Path = State->Path;
    bool StepPending = !FromEnd;
    // Where the step goes on from, checked against where it lands: the
    // entry the walk stands on, or the record a walk resumed from.
    TKeyBuffer FromKey;
    TVDBRecordID FromID{};
    bool HasFrom = false;
    if (!FromEnd && State->Positioned != 0 && Path.Count > 0) {
        FromKey = Keys().AllocKey();
        EntryKeyAt(SessionID, Path, 0, State->Leaf, FromKey.data());
        FromID = CachedRecordIDAt(SessionID, Path, 0, &State->Leaf);
        HasFrom = true;
    } else if (!FromEnd && RecordBuffer != nullptr) {
        FromKey = KeyOf(RecordBuffer);
        FromID = RecordID;
        HasFrom = true;
    }
    // The record ID of the entry a seek landed on, while Path is still there:
    // the leaf need not be read again for it.
    TVDBRecordID SeekID{};
    bool AtSeekEntry = false;
    if ((FromEnd || State->Positioned == 0) && PrimaryCondition != nullptr) {
        // The root held in this frame and kept for the next search, as a
        // search for one key holds it: a walk that starts at a key (every
        // key lookup of a statement) looks it up only after the page lists
        // changed.
        if (!IndexDef || IndexDef->RootPage == -1)
            record_index_detail::RaiseNoRoot(VDBError::IndexGetRecordNoRoot);
        TVDBBTreePage Root(Pages(), &Keys(), SessionID, IndexDef->RootPage, KeptRoot);
        CheckWalkRoot(Root);
        bool Found = SeekBound(SessionID, Root, *PrimaryCondition, Forward,
                               PrimaryCondition->PartialCompare, Path, SeekID.data());
        AtSeekEntry = Found;
        if (Found && !FromEnd) {
            // A running scan resumed from its current record: step on
            // from the record, or onto the range start when the record
            // lies before it.
            TVDBKeyPath Own;
            if (RecordBuffer != nullptr &&
                GetKeyPathOfRecord(SessionID, RecordID, Own, RecordBuffer)) {
                const int32_t Order = CompareWalkPaths(Own, Path);
                if (Forward ? Order < 0 : Order > 0) {
                    StepPending = false;
                } else {
                    Path.Assign(Own);
                    AtSeekEntry = false;
                }
            } else if (RecordBuffer != nullptr) {
                // The index no longer holds the record under that key (it
                // is gone, or its key changed): the walk goes on with the
                // first entry past the key, or from the range's start when
                // that lies further on.
                StepPending = false;
                TVDBKeyPath Past;
                TKeyBuffer Key = KeyOf(RecordBuffer);
                if (!SeekPastEntry(SessionID, Key.data(), RecordID.data(), Forward, Past)) {
                    return false;
                }
                const int32_t Order = CompareWalkPaths(Past, Path);
                if (Forward ? Order > 0 : Order < 0) {
                    Path.Assign(Past);
                    AtSeekEntry = false;
                }
            }
        }
        if (!Found) return false;
        if (State->Positioned == 0) {
            if (SecondCondition == nullptr) {
                State->EndPending = true;
            } else if (!SeekRangeEnd(SessionID, Root, *State, *SecondCondition,
                                     PrimaryCondition->PartialCompare, Forward)) {
                return false;
            }
        }
    } else if (FromEnd) {
        TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot);
        CheckWalkRoot(*Root);
        Path.Clear();
        if (!(Forward ? Root->GoFirst(SessionID, Path) : Root->GoLast(SessionID, Path))) {
            // An index of a table that holds records holds an entry for each.
            if (IndexManager->TableData->RecordManager->RecordCount > 0 && TableCountHolds()) {
                RaiseWalkDamaged();
            }
            return false;
        }
    } else if (State->Positioned == 0) {
        // The root is read (and checked) first, as every start of a walk reads it.
        LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot);
        if (!GetKeyPathOfRecord(SessionID, RecordID, Path, RecordBuffer)) {
            // The index no longer holds the record under that key: the
            // walk goes on with the entry past the one it had.
            if (RecordBuffer == nullptr) return false;
            TKeyBuffer Key = KeyOf(RecordBuffer);
            if (!SeekPastEntry(SessionID, Key.data(), RecordID.data(), Forward, Path)) {
                return false;
            }
            StepPending = false;
        }
    }
    if (StepPending) {
        if (!StepAlong(SessionID, Path, Forward)) return false;
        AtSeekEntry = false;
    }
    if (StepPending && State->EndPending) {
        if (PrimaryCondition == nullptr) {
            throw EVDBException(VDBError::IndexRangeParams, "Index error: invalid params");
        }
        const TLeafEnd Near = SeekEqualRangeEndOnLeaf(SessionID, Path, *State, *PrimaryCondition,
                                                      Forward);
        if (Near == TLeafEnd::PastRange) return false;
        if (Near == TLeafEnd::Unknown) {
            TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot);
            if (!SeekRangeEnd(SessionID, *Root, *State, *PrimaryCondition,
                              PrimaryCondition->PartialCompare, Forward)) {
                return false;
            }
        }
    }
    // The walk's own copy of the leaf needs no stamp: it goes with the walk.
    const TVDBRecordID Landed =
        AtSeekEntry ? SeekID : CachedRecordIDAt(SessionID, Path, 0, &State->Leaf);
    // Checked before the end: a step that went back may land anywhere.
    if (HasFrom) {
        const TStepFrom From{FromKey.data(), FromID.data(),
                             State->Positioned != 0 ? nullptr : RecordBuffer};
        CheckRangeStep(SessionID, *State, From, Landed, Forward);
    }
    if (State->EndPath) {
        const int32_t Order = CompareWalkPaths(Path, *State->EndPath);
        if (Forward ? Order > 0 : Order < 0) return false;
    }
    RecordID = Landed;
    if (State->Positioned == 0) {
        State->Direction = Forward ? 1 : 0;
        State->Positioned = 1;
    }
    return true;
}

void TVDBBTreeRecordIndex::CheckRangeStep(int32_t SessionID, TVDBBTreeNavigationState& State,
                                          const TStepFrom& From, const TVDBRecordID& RecordID,
                                          bool Forward) {
    TKeyBuffer Key = Keys().AllocKey();
    EntryKeyAt(SessionID, State.Path, 0, State.Leaf, Key.data());
    bool Undecided = false;
    TKeyBuffer FromFull;
    if (!MovesOn(SessionID, Key.data(), RecordID.data(), From, Forward, Undecided, FromFull) ||
        (Undecided &&
         !MovesOnByFullValues(SessionID, RecordID.data(), nullptr, From, Forward, FromFull))) {
        RaiseWalkDamaged();
    }
}

void TVDBBTreeRecordIndex::CheckRangeRecord(int32_t SessionID, TVDBNavigationState* RawState,
                                            uint8_t Result, const void* RecordBuffer) {
    // The walk handed out an entry's record ID: a record that cannot be
    // read there is a damaged entry, never the end of the range.
    if (Result != GetResultOK) RaiseWalkDamaged();
    auto* State = static_cast<TVDBBTreeNavigationState*>(RawState);
    if (State == nullptr || RecordBuffer == nullptr || State->Positioned == 0 ||
        State->Path.Count <= 0) {
        return;
    }
    // The steps checked the entries' keys against each other; the record
    // must carry its entry's key too, or a record out of its place (record
    // IDs swapped, an entry copied over another) goes out in the range.
    RangeEntryKey.resize(static_cast<size_t>(Keys().KeySize));
    EntryKeyAt(SessionID, State->Path, 0, State->Leaf, RangeEntryKey.data());
    if (!CarriesRecordKey(SessionID, RecordBuffer, RangeEntryKey.data())) RaiseWalkDamaged();
}

int32_t TVDBBTreeRecordIndex::CompareWalkPaths(const TVDBKeyPath& Path1,
                                               const TVDBKeyPath& Path2) const {
    try {
        return Path1.Compare(Path2);
    } catch (const EVDBException& Error) {
        if (Error.NativeError == VDBError::KeyPathPagesDiffer ||
            Error.NativeError == VDBError::KeyPathLevelsDiffer) {
            IndexManager->TableData->MarkForRepair();
        }
        throw;
    }
}

bool TVDBBTreeRecordIndex::FindFirstInRange(int32_t SessionID, TVDBScanSearchCondition& Condition,
                                            TVDBRecordID& RecordID) {
    // A range walk from its start seeks the same way and takes the entry
    // found; its end is sought only when it steps on, which this never does.
    // The root is held in this frame, as the levels below it are, and kept
    // for the next search: key lookups one after the other look it up only
    // after the page lists changed.
    if (!IndexDef || IndexDef->RootPage == -1)
        record_index_detail::RaiseNoRoot(VDBError::IndexGetRecordNoRoot);
    TVDBBTreePage Root(Pages(), &Keys(), SessionID, IndexDef->RootPage, KeptRoot);
    CheckWalkRoot(Root);
    TVDBKeyPath Path;
    TVDBRecordID Found{};
    if (!SeekBound(SessionID, Root, Condition, true, Condition.PartialCompare, Path,
                   Found.data())) {
        return false;
    }
    RecordID = Found;
    return true;
}

int64_t TVDBBTreeRecordIndex::GetRecordCountInRange(int32_t SessionID,
                                                    TVDBScanSearchCondition* Condition1,
                                                    TVDBScanSearchCondition* Condition2,
                                                    int64_t RecordCount) {
    TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexRangeCountNoRoot);
    TVDBScanSearchCondition* Low = Condition1;
    TVDBScanSearchCondition* High = Condition2;
    if (Condition1 == nullptr || GetBoundDirection(*Condition1, Condition2) != -1) {
        std::swap(Low, High);
    }
    TVDBRecordKeyRef& Ref = Keys();
    record_index_detail::TKeyScope Scope(Ref);
    double P1 = 0;
    double P2 = 1;
    TVDBKeyPath Path;
    if (Low != nullptr) {
        if (!SeekBound(SessionID, *Root, *Low, true, false, Path)) return 0;
        P1 = Path.GetRelativePosition();
    }
    if (High != nullptr) {
        if (!SeekBound(SessionID, *Root, *High, false, false, Path)) return 0;
        P2 = Path.GetRelativePosition();
    }
    const int64_t Estimate = std::llround((P2 - P1) * static_cast<double>(RecordCount));
    return std::clamp<int64_t>(Estimate, 0, std::max<int64_t>(RecordCount, 0));
}
