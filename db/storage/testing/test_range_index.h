// A test index that answers every question the record search engine asks:
// order, ranges, counts, key paths and positions. It keeps its entries,
// (first key column as an integer, record ID), sorted in a vector; a key
// path is a position in it.
//
// It stands in for the B-tree record index in tests of navigation and the
// scan plans, so they run against an index whose answers are easy to trust.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/table/index.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/table/table_data.h"

// Answers index calls from a sorted vector of keys and record IDs. RebuildIndex fills it from the
// record manager, and the key calls keep it in step with later writes. Navigation works out a
// position and hands it to Reach, which reads the record; range calls test the entries with Holds.
// Inserting or removing an entry shifts those behind it, so key paths and navigation states hold
// only while the vector is unchanged. Keys ascend even when the index definition says descending.
class TTestRangeIndex : public TVDBIndex {
public:
    // A key path of this index: a position in Entries.
    struct TPosition {
        int64_t Value = -1;
    };
    struct TState : TVDBNavigationState {
        // False until the first GetRecordInRange call with this state; from then on Position alone
        // decides the next step.
        bool Positioned = false;
        int64_t Position = -1;
    };
    struct TEntry {
        int64_t Key;
        TVDBRecordID ID;
    };

    explicit TTestRangeIndex(TVDBBaseIndexManager* Manager) : TVDBIndex(Manager) {}

    void CreateIndex(TVDBCursor* Cursor, TVDBIndexDef& Def) override {
        TVDBIndex::CreateIndex(Cursor, Def);
        Def.RootPage = IndexDef->RootPage = 1;
        RebuildIndex(Cursor);
    }
    void OpenIndex(const TVDBIndexDef& Def) override {
        TVDBIndex::OpenIndex(Def);
        // The entries live only in memory, so opening an index reads them afresh from the table's
        // records.
        RebuildIndex(nullptr);
    }
    void DropIndex(int32_t) override { Entries.clear(); }
    void EmptyIndex(int32_t) override { Entries.clear(); }
    void RebuildIndex(TVDBCursor*) override {
        Entries.clear();
        TVDBBaseRecordManager* Records = Table().RecordManager.get();
        if (Records == nullptr) return;
        std::vector<unsigned char> Buffer(static_cast<size_t>(Records->RecordBufferSize));
        TVDBRecordNavigation Nav;
        Nav.AtBOF = true;
        Nav.GetMode = GetModeNext;
        Nav.RecordBuffer = Buffer.data();
        // The loop does not reset AtBOF itself: it relies on the record manager clearing it once a
        // record is reached, as Reach does, or it would read the first record again and again.
        for (Records->GetRecord(0, Nav); Nav.Result == GetResultOK; Records->GetRecord(0, Nav)) {
            Add({KeyOf(Buffer.data()), Nav.RecordID});
        }
    }
    void GetRecord(int32_t, TVDBRecordNavigation& Nav, int32_t, TVDBIndexPositionCache*) override {
        // Positions outside the vector carry meaning for Reach: -1 is before the first entry,
        // Count() is past the last, and -2 is an error. With 3 entries, next from position 2 gives
        // 3 and ends in EOF, while prior from 0 gives -1 and ends in BOF.
        int64_t Position = -1;
        if (Nav.AtBOF || Nav.AtEOF) {
            Position = Nav.GetMode == GetModeNext && Nav.AtBOF    ? 0
                       : Nav.GetMode == GetModePrior && Nav.AtEOF ? Count() - 1
                                                                  : -2;
        } else {
            const int64_t Current = Find(Nav.RecordID);
            Position = Current < 0                   ? -2
                       : Nav.GetMode == GetModeNext  ? Current + 1
                       : Nav.GetMode == GetModePrior ? Current - 1
                                                     : Current;
        }
        Reach(Nav, Position);
    }
    void SeekKey(int32_t, TVDBRecordNavigation& Nav, int32_t, TVDBIndexPositionCache*) override {
        // The current record is gone: step from where its key stood.
        const int64_t Insert = LowerBound({KeyOf(Nav.RecordBuffer), Nav.RecordID});
        // With keys 10 and 30 left after 20 was deleted, the insert position is 1: next reaches 30
        // there and prior reaches 10 at position 0.
        Reach(Nav, Nav.GetMode == GetModeNext ? Insert : Insert - 1);
    }
    // A key path is allocated as a TPosition behind a cast, so it must be released through
    // FreeKeyPath, which casts it back before deleting.
    TVDBKeyPath* CreateKeyPath() override { return reinterpret_cast<TVDBKeyPath*>(new TPosition); }
    void FreeKeyPath(TVDBKeyPath*& Path) override {
        delete reinterpret_cast<TPosition*>(Path);
        Path = nullptr;
    }
    bool GetKeyPathOfRecord(int32_t, const TVDBRecordID& ID, TVDBKeyPath& Path,
                            const void*) override {
        // An unknown record leaves -1 in the path as well as returning false.
        PositionOf(Path).Value = Find(ID);
        return PositionOf(Path).Value >= 0;
    }
    int32_t CompareKeyPaths(const TVDBKeyPath& A, const TVDBKeyPath& B) override {
        const int64_t PA = PositionOf(A).Value, PB = PositionOf(B).Value;
        return PA < PB ? -1 : PA > PB ? 1 : 0;
    }
    int64_t GetRecNoOfRecord(int32_t, const TVDBRecordID& ID, const void*) override {
        const int64_t P = Find(ID);
        // Record numbers count from 1, so position 0 is record 1; GetRecordByRecNo subtracts the 1
        // again and raises out_of_range for a number outside the entries.
        return P < 0 ? -1 : P + 1;
    }
    void GetRecordByRecNo(int32_t, TVDBRecordID& ID, int64_t RecNo) override {
        ID = Entries.at(static_cast<size_t>(RecNo - 1)).ID;
    }
    // Thins the bitmap to one record per key: the first set position of each key stays and later
    // ones are cleared. Keys 5, 5, 7, all set, keep positions 0 and 2. Comparing with the previous
    // key is enough because equal keys stand together.
    void LocateKey(int32_t, TVDBRecordBitmap& Bitmap, int32_t) override {
        // Zero can be a real key, so a flag tells whether Previous holds one yet.
        bool HavePrevious = false;
        int64_t Previous = 0;
        for (int64_t P = 0; P < Count(); ++P) {
            TPosition Path{P};
            const auto& KeyPath = *reinterpret_cast<const TVDBKeyPath*>(&Path);
            if (!Bitmap.IsKeyPathSet(IndexDef->ObjectID, KeyPath)) continue;
            const int64_t Key = Entries[static_cast<size_t>(P)].Key;
            if (HavePrevious && Key == Previous) {
                Bitmap.ClearKeyPath(IndexDef->ObjectID, KeyPath);
            } else {
                HavePrevious = true;
                Previous = Key;
            }
        }
    }
    TVDBNavigationState* CreateNavigationState() override {
        return new TState;
    }
    void FreeNavigationState(TVDBNavigationState* State) override { delete State; }
    bool GetRecordInRange(int32_t, bool FromEnd, TVDBNavigationState* RawState, TVDBRecordID& ID,
                          void* RecordBuffer, TVDBScanSearchCondition* Second,
                          TVDBScanSearchCondition* Primary, bool Forward) override {
        auto& State = *static_cast<TState*>(RawState);
        // When no entry matches, Low stays at Count() and High at -1, so every position fails the
        // bounds test below.
        int64_t Low = Count(), High = -1;  // the range [Low, High]
        for (int64_t P = 0; P < Count(); ++P) {
            if (Holds(Primary, P) && Holds(Second, P)) {
                Low = std::min(Low, P);
                High = std::max(High, P);
            }
        }
        int64_t Position;
        if (State.Positioned) {
            // Once positioned, the caller's ID and buffer are no longer consulted, only the
            // remembered position.
            Position = State.Position + (Forward ? 1 : -1);
        } else if (FromEnd) {
            Position = Forward ? Low : High;
        } else {
            const int64_t Exact = Find(ID);
            const int64_t Insert = LowerBound({KeyOf(RecordBuffer), ID});
            // Starts beside the given record but never outside the range's near edge. For the
            // range [2, 5], forward from a record at 0 gives max(2, 1) = 2, and from one at 3
            // gives 4. A record no longer in the index is replaced by the place where its key
            // would stand.
            Position = Forward ? std::max(Low, Exact >= 0 ? Exact + 1 : Insert)
                               : std::min(High, Exact >= 0 ? Exact - 1 : Insert - 1);
        }
        State.Positioned = true;
        // The position is kept even when it falls outside the range, so a step in the other
        // direction comes back: past High 5 at 6, one step backward gives 5.
        State.Position = Position;
        if (Position < Low || Position > High) return false;
        ID = Entries[static_cast<size_t>(Position)].ID;
        return true;
    }
    int32_t CompareRecordKeys(const void* A, const void* B, int32_t) override {
        const int64_t KA = KeyOf(A), KB = KeyOf(B);
        return KA < KB ? -1 : KA > KB ? 1 : 0;
    }
    int64_t GetRecordCountInRange(int32_t, TVDBScanSearchCondition* A, TVDBScanSearchCondition* B,
                                  int64_t) override {
        int64_t N = 0;
        for (int64_t P = 0; P < Count(); ++P) N += Holds(A, P) && Holds(B, P);
        return N;
    }
    bool CheckUniqueKey(int32_t, const void* RecordBuffer) override {
        const int64_t Key = KeyOf(RecordBuffer);
        // True means the key is free. Null keys share one value in KeyOf, so a second null counts
        // as a duplicate.
        return std::none_of(Entries.begin(), Entries.end(),
                            [Key](const TEntry& E) { return E.Key == Key; });
    }
    bool CheckUniqueKeyOnUpdate(int32_t S, const void* Old, const void* New) override {
        // An unchanged key would meet the record's own entry in CheckUniqueKey, so it is accepted
        // first.
        return KeyOf(Old) == KeyOf(New) || CheckUniqueKey(S, New);
    }
    void InsertKey(TVDBCursor* Cursor) override {
        Add({KeyOf(Cursor->RecordBuffer), Cursor->RecordID});
    }
    void DeleteKey(TVDBCursor* Cursor) override { Remove(Cursor->RecordID); }
    // Runs once on each side of the write. The removal must come first, since Add ignores a record
    // ID already present and the entry would keep its old key.
    void UpdateKey(TVDBCursor* Cursor, bool BeforeWrite) override {
        if (BeforeWrite) {
            Remove(Cursor->RecordID);
        } else {
            Add({KeyOf(Cursor->RecordBuffer), Cursor->RecordID});
        }
    }
    int32_t GetMaxKeysPerPage() override { return 100; }
    void ReadKeyEntries(int32_t, const TVDBKeyPath& Path, TVDBRecordID& ID) override {
        ID = Entries.at(static_cast<size_t>(PositionOf(Path).Value)).ID;
    }
    int64_t KeyPathToPosition(const TVDBKeyPath& Path) override { return PositionOf(Path).Value; }
    void PositionToKeyPath(TVDBKeyPath& Path, int64_t Position) override {
        PositionOf(Path).Value = Position;
    }

    // Sorted by key and then record ID, with at most one entry per record ID; Add and Remove keep
    // it so.
    std::vector<TEntry> Entries;

private:
    static TPosition& PositionOf(TVDBKeyPath& Path) { return *reinterpret_cast<TPosition*>(&Path); }
    static const TPosition& PositionOf(const TVDBKeyPath& Path) {
        return *reinterpret_cast<const TPosition*>(&Path);
    }
    TVDBTableData& Table() const { return *IndexManager->TableData; }
    int64_t Count() const { return static_cast<int64_t>(Entries.size()); }
    int64_t KeyOf(const void* RecordBuffer) const {
        const TVDBFieldDefs& Fields = Table().FieldManager->FieldDefs;
        const int32_t FieldNo = Fields.IndexOfName(IndexDef->GetColumn(0).FieldName);
        // Null maps to the smallest integer, so null keys sort ahead of the others.
        if (IsFieldNull(RecordBuffer, FieldNo)) return INT64_MIN;
        const TVDBFieldDef& Field = Fields.GetFieldDef(FieldNo);
        return LoadIntegerField(
            static_cast<const unsigned char*>(RecordBuffer) + Field.BufferOffset, Field.BaseType);
    }
    bool Less(const TEntry& A, const TEntry& B) const {
        if (A.Key != B.Key) return A.Key < B.Key;
        // Equal keys are ordered by record ID, which gives entries with the same key a fixed place
        // for LowerBound to find.
        return Table().RecordManager->CompareRecordIDs(A.ID, B.ID) < 0;
    }
    int64_t LowerBound(const TEntry& Entry) const {
        return std::lower_bound(Entries.begin(), Entries.end(), Entry,
                                [this](const TEntry& A, const TEntry& B) { return Less(A, B); }) -
               Entries.begin();
    }
    int64_t Find(const TVDBRecordID& ID) const {
        // The vector is ordered by key, so a search by record ID alone has to go through it entry
        // by entry.
        for (int64_t P = 0; P < Count(); ++P) {
            if (Entries[static_cast<size_t>(P)].ID == ID) return P;
        }
        return -1;
    }
    // An index opened after a write already holds its record.
    void Add(const TEntry& Entry) {
        if (Find(Entry.ID) >= 0) return;
        Entries.insert(Entries.begin() + LowerBound(Entry), Entry);
    }
    void Remove(const TVDBRecordID& ID) {
        const int64_t P = Find(ID);
        if (P >= 0) Entries.erase(Entries.begin() + P);
    }
    bool Holds(const TVDBScanSearchCondition* C, int64_t P) const {
        // An absent condition admits every entry, so callers can pass one condition or two.
        if (C == nullptr) return true;
        const int64_t K = Entries[static_cast<size_t>(P)].Key;
        // A null in the condition's key takes the same value as in KeyOf: equal then finds the
        // null entries, and less finds none.
        int64_t CK = INT64_MIN;
        const TVDBFieldDefs& Fields = Table().FieldManager->FieldDefs;
        const int32_t FieldNo = Fields.IndexOfName(IndexDef->GetColumn(0).FieldName);
        if (!IsFieldNull(C->KeyBuffer, FieldNo)) {
            const TVDBFieldDef& Field = Fields.GetFieldDef(FieldNo);
            CK = LoadIntegerField(
                static_cast<const unsigned char*>(C->KeyBuffer) + Field.BufferOffset,
                Field.BaseType);
        }
        switch (C->ScanKind) {
            case ScanKindEqual:
                return K == CK;
            case ScanKindLess:
                return K < CK;
            case ScanKindGreater:
                return K > CK;
            case ScanKindLessOrEqual:
                return K <= CK;
            case ScanKindGreaterOrEqual:
                return K >= CK;
        }
        // A scan kind not listed above matches no entry.
        return false;
    }
    // Turns a position into a navigation result. At an end or on an error only Result changes; the
    // record ID, flags and buffer stay as the caller left them.
    void Reach(TVDBRecordNavigation& Nav, int64_t Position) {
        if (Position == -2) {
            Nav.Result = GetResultError;
            return;
        }
        if (Position < 0 || Position >= Count()) {
            Nav.Result = Position < 0 ? GetResultBOF : GetResultEOF;
            return;
        }
        Nav.RecordID = Entries[static_cast<size_t>(Position)].ID;
        Nav.AtBOF = Nav.AtEOF = false;
        // The record is read by its ID through a separate navigation, so the caller's mode is not
        // applied a second time by the record manager.
        TVDBRecordNavigation Read;
        Read.RecordID = Nav.RecordID;
        Read.RecordBuffer = Nav.RecordBuffer;
        Table().RecordManager->GetRecord(0, Read);
        Nav.Result = Read.Result;
    }
};
