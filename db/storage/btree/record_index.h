// TVDBBTreeRecordIndex: the one implementation of a table's index, a B-tree
// whose leaf entries map the key of a record (built from its indexed
// fields) to its record ID.
//
// The index manager keeps one per index definition and drives it: keys kept
// in step with inserts, updates and deletes, navigation in index order with
// the cursor's position cache, key and range seeks, record numbers in index
// order, uniqueness checks and range size estimates. Every operation loads
// the root for its own duration; the key reference is per-object working
// state, so one index object serves one operation at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "db/foundation/containers/index_position_cache.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/btree/record_key_ref.h"
#include "db/storage/pages/kept_page.h"
#include "db/storage/table/index.h"

// A walk through a key range (GetRecordInRange).
// 20295: a BLOB field is no key; a text cast of it is. Raised for an
// index over one, and for what would compare its values as a key does.
[[noreturn]] void RaiseBlobKeyField(const std::string& FieldName);

class TVDBBTreeNavigationState : public TVDBNavigationState {
public:
    uint8_t Direction = 1;
    uint8_t Positioned = 0;
    std::unique_ptr<TVDBKeyPath> EndPath;
    // A range bounded by its start condition alone ends where that
    // condition's other side lies: sought only once the walk steps on, as
    // the first entry of such a range can never lie past its end (a key
    // lookup reads no further).
    bool EndPending = false;
    TVDBKeyPath Path;
    // The record IDs of the leaf the walk stands on, copied when it first
    // reads one of them, so that the steps along that leaf load no page. A
    // walk lives as long as its table is unchanged (a kept walk is dropped
    // when the table's change stamp moves), and so does the copy. It holds
    // the leaf's keys too, by which a step along it shows that it moves on;
    // a range walk that goes on after a change goes on from its own kept
    // record image, not from those keys.
    TVDBIndexPositionCache Leaf;
};

class TVDBBTreeRecordIndex : public TVDBIndex {
public:
    explicit TVDBBTreeRecordIndex(TVDBBaseIndexManager* IndexManager) : TVDBIndex(IndexManager) {}

    void CreateIndex(TVDBCursor* Cursor, TVDBIndexDef& Def) override;
    void DropIndex(int32_t SessionID) override;
    void EmptyIndex(int32_t SessionID) override;
    void OpenIndex(const TVDBIndexDef& Def) override;
    void RebuildIndex(TVDBCursor* Cursor) override;
    void GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                   TVDBIndexPositionCache* PositionCache) override;
    bool HoldsPosition(const TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                       const TVDBIndexPositionCache* PositionCache) const override;
    bool StepOnCachedLeaf(int32_t SessionID, TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                          TVDBIndexPositionCache* PositionCache) override;
    void SeekKey(int32_t SessionID, TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                 TVDBIndexPositionCache* PositionCache) override;
    bool StepPastKeptPosition(int32_t SessionID, TVDBRecordNavigation& Navigation,
                              int32_t ChangeStamp, TVDBIndexPositionCache* PositionCache) override;
    bool GetKeyPathPastRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                              const void* RecordBuffer, bool Forward,
                              TVDBKeyPath& KeyPath) override;
    TVDBKeyPath* CreateKeyPath() override;
    void FreeKeyPath(TVDBKeyPath*& KeyPath) override;
    bool GetKeyPathOfRecord(int32_t SessionID, const TVDBRecordID& RecordID, TVDBKeyPath& KeyPath,
                            const void* RecordBuffer) override;
    int32_t CompareKeyPaths(const TVDBKeyPath& Path1, const TVDBKeyPath& Path2) override;
    int64_t GetRecNoOfRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                             const void* RecordBuffer) override;
    void GetRecordByRecNo(int32_t SessionID, TVDBRecordID& RecordID, int64_t RecNo) override;
    void LocateKey(int32_t SessionID, TVDBRecordBitmap& RecordBitmap,
                   int32_t KeyFieldCount) override;
    TVDBNavigationState* CreateNavigationState() override;
    void FreeNavigationState(TVDBNavigationState* State) override;
    bool GetRecordInRange(int32_t SessionID, bool FromEnd, TVDBNavigationState* State,
                          TVDBRecordID& RecordID, void* RecordBuffer,
                          TVDBScanSearchCondition* SecondCondition,
                          TVDBScanSearchCondition* PrimaryCondition, bool Forward) override;
    // Along the leaf whose record IDs the walk copied (StepRangeAlongLeaf).
    TRangeStep StepRangeOnLeaf(TVDBNavigationState* State, bool Forward,
                               TVDBRecordID& RecordID) override;
    void CheckRangeRecord(int32_t SessionID, TVDBNavigationState* State, uint8_t Result,
                          const void* RecordBuffer) override;
    [[noreturn]] void RaiseDamaged() override { RaiseWalkDamaged(); }
    bool TableCountHolds() override;
    // One descent to the first entry that meets Condition.
    bool FindFirstInRange(int32_t SessionID, TVDBScanSearchCondition& Condition,
                          TVDBRecordID& RecordID) override;
    int32_t CompareRecordKeys(const void* RecordBuffer, const void* KeyBuffer,
                              int32_t FieldCount) override;
    int64_t GetRecordCountInRange(int32_t SessionID, TVDBScanSearchCondition* Condition1,
                                  TVDBScanSearchCondition* Condition2,
                                  int64_t RecordCount) override;
    bool CheckUniqueKey(int32_t SessionID, const void* RecordBuffer) override;
    bool CheckUniqueKeyOnUpdate(int32_t SessionID, const void* OldRecordBuffer,
                                const void* NewRecordBuffer) override;
    void InsertKey(TVDBCursor* Cursor) override;
    void DeleteKey(TVDBCursor* Cursor) override;
    void UpdateKey(TVDBCursor* Cursor, bool BeforeWrite) override;
    int32_t GetMaxKeysPerPage() override;
    void ReadKeyEntries(int32_t SessionID, const TVDBKeyPath& KeyPath,
                        TVDBRecordID& RecordID) override;
    // Record bitmaps in index order number a key path in base
    // GetMaxKeysPerPage.
    int64_t KeyPathToPosition(const TVDBKeyPath& KeyPath) override {
        return KeyPath.ToNumber(GetMaxKeysPerPage());
    }
    void PositionToKeyPath(TVDBKeyPath& KeyPath, int64_t Position) override {
        KeyPath.FromNumber(Position, GetMaxKeysPerPage());
    }

    TVDBRecordKeyRef* GetKeyRef() const { return KeyRef.get(); }
    // The integrity check of the whole tree, for diagnostics and tests.
    void CheckIntegrity(int32_t SessionID);

private:
    TVDBPageManager* Pages() const;
    TBTreePagePtr LoadRoot(int32_t SessionID, int32_t NoRootCode);
    // The root a walk or a seek starts from is flagged as the root, and is
    // a leaf only while the table's records fit in one page: a node flagged
    // as a leaf would answer its children's links as entries.
    void CheckWalkRoot(TVDBBTreePage& Root);
    void InitKeyRef();
    TVDBRecordKeyRef& Keys();
    TKeyBuffer KeyOf(const void* RecordBuffer);
    bool Step(int32_t SessionID, TVDBKeyPath& Path, bool Forward);
    // Step, a step along the leaf taken here: one entry number, as Step
    // takes it (no page read); only a step to the next leaf walks the levels.
    bool StepAlong(int32_t SessionID, TVDBKeyPath& Path, bool Forward) {
        if (Path.Count > 0) {
            TVDBKeyPathEntry& Leaf = Path.Deepest();
            if (Forward ? Leaf.EntryNo < Leaf.EntryCount - 1 : Leaf.EntryNo > 0) {
                Leaf.EntryNo += Forward ? 1 : -1;
                return true;
            }
        }
        return Step(SessionID, Path, Forward);
    }
    TVDBRecordID RecordIDAt(int32_t SessionID, const TVDBKeyPath& Path);
    // As RecordIDAt, through the cache's copy of the leaf's payloads where
    // it holds Path's leaf under ChangeStamp; otherwise the leaf is read and
    // copied into the cache for the steps after.
    // Inline where the copy answers (every step along a leaf).
    TVDBRecordID CachedRecordIDAt(int32_t SessionID, const TVDBKeyPath& Path, int32_t ChangeStamp,
                                  TVDBIndexPositionCache* PositionCache) {
        if (PositionCache != nullptr && IndexDef && Path.Count > 0) {
            const TVDBIndexPositionCache& Cache = *PositionCache;
            const TVDBKeyPathEntry& E = Path.Deepest();
            if (Cache.LeafIndexID == IndexDef->ObjectID && Cache.LeafStamp == ChangeStamp &&
                Cache.LeafPageNo == E.PageNo && E.EntryNo >= 0 &&
                E.EntryNo < Cache.LeafEntryCount) {
                TVDBRecordID ID{};
                std::memcpy(ID.data(),
                            Cache.LeafPayloads.data() +
                                static_cast<size_t>(E.EntryNo) * size_t{BTreeRecordIDSize},
                            size_t{BTreeRecordIDSize});
                return ID;
            }
        }
        return LeafRecordIDAt(SessionID, Path, ChangeStamp, PositionCache);
    }
    // CachedRecordIDAt where the copy does not answer: the leaf read (and
    // copied when there is a cache).
    TVDBRecordID LeafRecordIDAt(int32_t SessionID, const TVDBKeyPath& Path, int32_t ChangeStamp,
                                TVDBIndexPositionCache* PositionCache);
    // Reads the record Navigation.RecordID names, as the current record,
    // into its buffer; the navigation stands on it.
    void ReadEntryRecord(int32_t SessionID, TVDBRecordNavigation& Navigation);
    // The cache holds the position of the record RecordID, taken at
    // ChangeStamp in this index (its key path set by the caller).
    void HoldPosition(TVDBIndexPositionCache& Cache, int32_t ChangeStamp,
                      const TVDBRecordID& RecordID) const;
    // Path to the first entry after (Key, RecordID) in the tree's order
    // going Forward, the last before it going back, whether or not the
    // tree holds that entry; false when none lies there.
    bool SeekPastEntry(int32_t SessionID, uint8_t* Key, const uint8_t* RecordID, bool Forward,
                       TVDBKeyPath& Path);
    // The entry a step goes on from: its key as the tree orders it (the
    // stored key, or the key a seek went by), its record ID, and the image
    // of the record that key was built from where the caller has it
    // (nullptr: the record is read when the full values are needed).
    struct TStepFrom {
        const uint8_t* Key;
        const uint8_t* RecordID;
        const void* Image = nullptr;
    };
    // Whether the entry (Key, RecordID) lies past From in the direction of
    // a walk, in the tree's order: the key, and between equal keys the
    // record ID. Keys that store a prefix of equal values are ordered by
    // their records' full values: those of From are taken now and left in
    // FromFull (Undecided true); the caller settles the order with
    // MovesOnByFullValues once it has read the entry's record. A tie whose
    // record cannot be read passes, but never the same record again.
    bool MovesOn(int32_t SessionID, uint8_t* Key, const uint8_t* RecordID, const TStepFrom& From,
                 bool Forward, bool& Undecided, TKeyBuffer& FromFull);
    // The rest of MovesOn for a tie on the stored key: the entry's record
    // image (nullptr: read by RecordID) against FromFull, then the IDs.
    bool MovesOnByFullValues(int32_t SessionID, const uint8_t* RecordID, const void* Image,
                             const TStepFrom& From, bool Forward, const TKeyBuffer& FromFull);
    // The full values of record RecordID into Full; false when it cannot be
    // read.
    bool FullValuesOfRecord(int32_t SessionID, const uint8_t* RecordID, TKeyBuffer& Full);
    // A step of a walk along a copied leaf (Cache) from entry From to entry
    // To, taken there only when its order shows in the copy: another
    // record, and a key whose bytes differ or, for keys that store no
    // prefix, a record ID further on. Any other step goes the general way,
    // which checks it whole.
    bool StepShowsOrderInCopy(const TVDBIndexPositionCache& Cache, int32_t From, int32_t To,
                              bool Forward) const;
    // Checks the step of a range walk that landed on Path (record ID
    // RecordID) from From; 30705 when it does not move on.
    void CheckRangeStep(int32_t SessionID, TVDBBTreeNavigationState& State, const TStepFrom& From,
                        const TVDBRecordID& RecordID, bool Forward);
    // Path1.Compare(Path2) for a walk: paths of one tree that differ in
    // their pages where their entries agree come from a damaged tree, which
    // marks the table for its repair before the error goes on.
    int32_t CompareWalkPaths(const TVDBKeyPath& Path1, const TVDBKeyPath& Path2) const;
    // Positions the navigation on the entry at Path and reads its record.
    // A step from an entry (From given) must land past it in the walk's
    // direction, and every entry must carry its record's key: a tree whose
    // order is damaged could otherwise send the walk back over records it
    // passed, for ever (RaiseWalkDamaged).
    void TakeEntry(int32_t SessionID, TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                   TVDBIndexPositionCache* PositionCache, const TVDBKeyPath& Path,
                   const TStepFrom* From, bool Forward);
    // Whether Stored, the key of the entry the navigation stands on, is the
    // key of the record it read.
    bool CarriesRecordKey(int32_t SessionID, const void* RecordBuffer, const uint8_t* Stored);
    // 30705, the table marked for its repair.
    [[noreturn]] void RaiseWalkDamaged();
    // The stored key of the entry at Path: from the cache's copy of its
    // leaf where that holds it, else read from the leaf.
    void EntryKeyAt(int32_t SessionID, const TVDBKeyPath& Path, int32_t ChangeStamp,
                    const TVDBIndexPositionCache& Cache, uint8_t* Key);
    // Seek with a bound's key, column count and compare lengths, restored
    // afterwards; the record ID found goes to FoundID when given.
    bool SeekBound(int32_t SessionID, TVDBBTreePage& Root, const TVDBScanSearchCondition& Bound,
                   bool First, bool Partial, TVDBKeyPath& Path, uint8_t* FoundID = nullptr);
    // Bound's key into BoundKey, Ref narrowed to its columns and compare
    // lengths (the caller's TKeyScope restores them).
    void PrepareBoundKey(TVDBRecordKeyRef& Ref, const TVDBScanSearchCondition& Bound, bool Partial);
    // The last entry a walk in direction Forward may reach under Bound,
    // kept in State; false when no entry meets Bound.
    bool SeekRangeEnd(int32_t SessionID, TVDBBTreePage& Root, TVDBBTreeNavigationState& State,
                      const TVDBScanSearchCondition& Bound, bool Partial, bool Forward);
    // A walk through the entries of one key (an equality bound) that steps
    // on finds where they end on the leaf it stepped onto, without the
    // descent from the root, when they end there: Set (State's end path
    // set as SeekRangeEnd sets it), PastRange (the entry stepped onto is no
    // longer of the key), Unknown (another bound, or the key's entries
    // reach the leaf's end: SeekRangeEnd decides).
    enum class TLeafEnd { Set, PastRange, Unknown };
    // The step of a positioned range walk along the leaf whose record IDs
    // it copied, with no end pending: Found (RecordID set) or PastEnd as
    // GetRecordInRange's rest would answer; NotTaken, with nothing moved,
    // for any other step.
    TRangeStep StepRangeAlongLeaf(TVDBBTreeNavigationState& State, bool Forward,
                                  TVDBRecordID& RecordID) const;
    TLeafEnd SeekEqualRangeEndOnLeaf(int32_t SessionID, const TVDBKeyPath& Path,
                                     TVDBBTreeNavigationState& State,
                                     const TVDBScanSearchCondition& Bound, bool Forward);

    // Keys that grow (an autoincrement key) go after the last entry of the
    // last leaf. That leaf is kept from the insert that put an entry at its
    // end; the next insert whose key lies above that entry adds to it
    // without the walk down, while it is kept (no page taken or destroyed
    // anywhere and the leaf not moved since, see TVDBKeptPage), not given
    // up (a merge) and it is still a last leaf of this tree with room.
    // False when the key goes the usual way.
    bool AppendToLastLeaf(int32_t SessionID, uint8_t* Key, const uint8_t* RecordID);
    // After an insert the usual way: keeps the leaf its entry went into when
    // that entry is the tree's last.
    void KeepLastLeaf(int32_t SessionID, const TVDBKeyPath& Path, const uint8_t* RecordID);

    std::unique_ptr<TVDBRecordKeyRef> KeyRef;
    // SeekBound's key.
    TKeyBuffer BoundKey;
    // The key of a record read by a step, built for CarriesRecordKey.
    TKeyBuffer CheckKey;
    // The stored key of the entry a range walk stands on (CheckRangeRecord).
    TKeyBuffer RangeEntryKey;
    // The root FindFirstInRange read last (see TVDBBTreePage's kept form).
    TVDBKeptPage KeptRoot;
    TVDBKeptPage LastLeaf;
    int32_t LastLeafPageNo = -1;
    // Whether the leaf kept last served an insert. One that went stale
    // unused (a commit after every row) is kept again only every
    // KeepAfterMisses-th time: keeping costs a page look-up.
    bool LastLeafUsed = true;
    int32_t KeepMisses = 0;
    static constexpr int32_t KeepAfterMisses = 8;
};
