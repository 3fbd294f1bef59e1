// TVDBIndex: the abstract index of a table. The B-tree record index
// implements it; the index manager opens, builds and drives it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "db/storage/system/table_locks.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/index_defs.h"

class TVDBBaseIndexManager;
class TVDBRecordBitmap;
class TVDBScanSearchCondition;
struct TVDBRecordNavigation;

// The implementation's walk through a key range (GetRecordInRange). A
// filtered walk may keep one between its steps, and frees it through this
// base when it ends, whichever index made it.
class TVDBNavigationState {
public:
    virtual ~TVDBNavigationState() = default;
};

class TVDBIndex {
public:
    explicit TVDBIndex(TVDBBaseIndexManager* IndexManager) : IndexManager(IndexManager) {}
    virtual ~TVDBIndex() = default;
    TVDBIndex(const TVDBIndex&) = delete;
    TVDBIndex& operator=(const TVDBIndex&) = delete;

    // Base: keeps a copy of Def. The implementation then builds the index
    // and writes the new RootPage into Def and into its own copy.
    virtual void CreateIndex(TVDBCursor* Cursor, TVDBIndexDef& Def);
    virtual void DropIndex(int32_t SessionID) = 0;
    virtual void EmptyIndex(int32_t SessionID) = 0;
    // Base: keeps a copy of Def.
    virtual void OpenIndex(const TVDBIndexDef& Def);
    virtual void RebuildIndex(TVDBCursor* Cursor) = 0;
    virtual void GetRecord(int32_t SessionID, TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                           TVDBIndexPositionCache* PositionCache) = 0;
    // Whether PositionCache is this index's position of the request's
    // current record, taken at ChangeStamp: the record is then known to be
    // there as it was, and GetRecord steps on from the position.
    virtual bool HoldsPosition(const TVDBRecordNavigation& /*Navigation*/,
                               int32_t /*ChangeStamp*/,
                               const TVDBIndexPositionCache* /*PositionCache*/) const {
        return false;
    }
    // The step GetRecord takes from a position HoldsPosition confirms,
    // where the next entry lies on the same leaf and the cache holds that
    // leaf's record IDs: one entry number moved and the record read, without
    // GetRecord's general set-up (the step of every row of a walk in index
    // order). False, with nothing done, for any other step.
    virtual bool StepOnCachedLeaf(int32_t /*SessionID*/, TVDBRecordNavigation& /*Navigation*/,
                                  int32_t /*ChangeStamp*/,
                                  TVDBIndexPositionCache* /*PositionCache*/) {
        return false;
    }
    // A step from the request's current record once the table changed
    // since the cache took its position (HoldsPosition no longer answers):
    // on from the entry past the one the position stood on, by that entry's
    // key and record ID as the cache kept them, whatever record the record
    // ID names by now. False, with nothing done, where the cache keeps no
    // such entry for the request's record.
    virtual bool StepPastKeptPosition(int32_t /*SessionID*/, TVDBRecordNavigation& /*Navigation*/,
                                      int32_t /*ChangeStamp*/,
                                      TVDBIndexPositionCache* /*PositionCache*/) {
        return false;
    }
    // The path of the entry next to the place of the entry (key of
    // RecordBuffer, RecordID) going Forward (or back), whether or not the
    // index holds that entry; false when none lies there.
    virtual bool GetKeyPathPastRecord(int32_t /*SessionID*/, const TVDBRecordID& /*RecordID*/,
                                      const void* /*RecordBuffer*/, bool /*Forward*/,
                                      TVDBKeyPath& /*KeyPath*/) {
        return false;
    }
    // Serves the request when its current record no longer exists, or may
    // be another by now: on past the record's entry, by the key of the
    // record as the walk read it (the request's kept image, else its
    // buffer) and its record ID.
    virtual void SeekKey(int32_t SessionID, TVDBRecordNavigation& Navigation, int32_t ChangeStamp,
                         TVDBIndexPositionCache* PositionCache) = 0;
    virtual TVDBKeyPath* CreateKeyPath() = 0;
    virtual void FreeKeyPath(TVDBKeyPath*& KeyPath) = 0;
    virtual bool GetKeyPathOfRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                                    TVDBKeyPath& KeyPath, const void* RecordBuffer) = 0;
    virtual int32_t CompareKeyPaths(const TVDBKeyPath& Path1, const TVDBKeyPath& Path2) = 0;
    // 1-based position in index order.
    virtual int64_t GetRecNoOfRecord(int32_t SessionID, const TVDBRecordID& RecordID,
                                     const void* RecordBuffer) = 0;
    virtual void GetRecordByRecNo(int32_t SessionID, TVDBRecordID& RecordID, int64_t RecNo) = 0;
    // Clears the bits of records whose first KeyFieldCount key fields equal
    // those of the record kept before them.
    virtual void LocateKey(int32_t SessionID, TVDBRecordBitmap& RecordBitmap,
                           int32_t KeyFieldCount) = 0;
    virtual TVDBNavigationState* CreateNavigationState() = 0;
    virtual void FreeNavigationState(TVDBNavigationState* State) = 0;
    virtual bool GetRecordInRange(int32_t SessionID, bool FromEnd, TVDBNavigationState* State,
                                  TVDBRecordID& RecordID, void* RecordBuffer,
                                  TVDBScanSearchCondition* SecondCondition,
                                  TVDBScanSearchCondition* PrimaryCondition, bool Forward) = 0;
    // A step of a positioned range walk (State made by GetRecordInRange)
    // that the implementation takes without GetRecordInRange's set-up: Found
    // (RecordID set) or PastEnd as GetRecordInRange would answer the step;
    // NotTaken, with nothing moved, where GetRecordInRange must take it. The
    // step of every row of a kept key range walk asks it first.
    enum class TRangeStep { NotTaken, Found, PastEnd };
    virtual TRangeStep StepRangeOnLeaf(TVDBNavigationState* /*State*/, bool /*Forward*/,
                                       TVDBRecordID& /*RecordID*/) {
        return TRangeStep::NotTaken;
    }
    // Checks the record a range walk (State) handed out, read with Result
    // into RecordBuffer, against the entry the walk stands on: a record that
    // cannot be read, or whose key is not the entry's, shows the index
    // damaged (RaiseDamaged).
    virtual void CheckRangeRecord(int32_t /*SessionID*/, TVDBNavigationState* /*State*/,
                                  uint8_t /*Result*/, const void* /*RecordBuffer*/) {}
    // Raises what a walk of this index meets where its tree is damaged (an
    // entry that names no record, a walk longer than the table), the table
    // marked for its repair. The test indexes hold no tree and raise nothing.
    virtual void RaiseDamaged() {}
    // Whether the table's record count is what this index's tree holds as
    // every session sees it: no session has changes it has not committed
    // (another session's rows are counted there, not seen here). The
    // checks of a tree against that count ask it first.
    virtual bool TableCountHolds() { return false; }
    // The record ID of the first entry in index order that meets Condition,
    // a key condition on this index: what a walk of the range from its
    // start finds first, without the walk. False when no entry meets it.
    virtual bool FindFirstInRange(int32_t SessionID, TVDBScanSearchCondition& Condition,
                                  TVDBRecordID& RecordID);
    // Sign of the record's key against KeyBuffer over FieldCount fields.
    virtual int32_t CompareRecordKeys(const void* RecordBuffer, const void* KeyBuffer,
                                      int32_t FieldCount) = 0;
    // -1 for a lower bound (types 3, 5), 1 for an upper bound (2, 4), else 0.
    virtual int32_t GetBoundDirection(const TVDBScanSearchCondition& Condition,
                                      const TVDBScanSearchCondition* Other);
    virtual int64_t GetRecordCountInRange(int32_t SessionID, TVDBScanSearchCondition* Condition1,
                                          TVDBScanSearchCondition* Condition2,
                                          int64_t RecordCount) = 0;
    // True when the record's key is not in the index yet.
    virtual bool CheckUniqueKey(int32_t SessionID, const void* RecordBuffer) = 0;
    virtual bool CheckUniqueKeyOnUpdate(int32_t SessionID, const void* OldRecordBuffer,
                                        const void* NewRecordBuffer) = 0;
    // The entry of the cursor's record buffer and record ID.
    virtual void InsertKey(TVDBCursor* Cursor) = 0;
    virtual void DeleteKey(TVDBCursor* Cursor) = 0;
    // When the cursor's old and new buffers have different keys: before
    // the write removes the old entry, after it adds the new one.
    virtual void UpdateKey(TVDBCursor* Cursor, bool BeforeWrite) = 0;
    virtual int32_t GetMaxKeysPerPage() = 0;
    // A key path as a number in index order, for record bitmaps numbered
    // by key paths, and back; an index without key paths raises 30040.
    virtual int64_t KeyPathToPosition(const TVDBKeyPath& KeyPath);
    virtual void PositionToKeyPath(TVDBKeyPath& KeyPath, int64_t Position);
    virtual void ReadKeyEntries(int32_t SessionID, const TVDBKeyPath& KeyPath,
                                TVDBRecordID& RecordID) = 0;

    std::unique_ptr<TVDBIndexDef> IndexDef;
    TVDBBaseIndexManager* IndexManager;

protected:
    void KeepDefinition(const TVDBIndexDef& Def);
};

// What an index makes for a walk, held for the walk: each goes back to the
// index that made it on every way out.
class TVDBOwnedKeyPath {
public:
    explicit TVDBOwnedKeyPath(TVDBIndex& Index) : Index(Index), Path(Index.CreateKeyPath()) {}
    ~TVDBOwnedKeyPath() { Index.FreeKeyPath(Path); }
    TVDBOwnedKeyPath(const TVDBOwnedKeyPath&) = delete;
    TVDBOwnedKeyPath& operator=(const TVDBOwnedKeyPath&) = delete;
    TVDBKeyPath& operator*() const { return *Path; }
    // Trades paths with another of the same index.
    void Swap(TVDBOwnedKeyPath& Other) noexcept { std::swap(Path, Other.Path); }

private:
    TVDBIndex& Index;
    TVDBKeyPath* Path;
};

class TVDBOwnedNavigationState {
public:
    explicit TVDBOwnedNavigationState(TVDBIndex& Index)
        : Index(Index), State(Index.CreateNavigationState()) {}
    ~TVDBOwnedNavigationState() { Index.FreeNavigationState(State); }
    TVDBOwnedNavigationState(const TVDBOwnedNavigationState&) = delete;
    TVDBOwnedNavigationState& operator=(const TVDBOwnedNavigationState&) = delete;
    TVDBNavigationState* Get() const { return State; }

private:
    TVDBIndex& Index;
    TVDBNavigationState* State;
};
