// Test doubles of the table layer: a cursor, a record manager, an index, a
// table data and a database data that keep everything in memory.
//
// They stand in for the local cursor, the B-tree record index and the real
// record stores until those exist, and let the managers be tested in step:
//   TTestDatabaseData Database;
//   TTestCursor Cursor(Database, "T", Session);   // table "T" with fields...
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/cursor.h"
#include "db/storage/table/database_data.h"
#include "db/storage/table/index.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/table_data.h"
#include "db/storage/testing/test_session.h"

// Keeps a whole table in memory, with records in a map from slot to bytes and index keys in sorted
// lists, so the managers above can be run without disk pages. A cursor owns the record buffers and
// hands itself to its table data, which writes through the record manager and asks the index
// manager to change the keys to match. The slot in the cursor's record ID ties a record to its
// index entries, so the two change together. Record layout comes from the table's field
// definitions; they must be in place before the record manager is created and before a cursor
// refreshes its buffers. Operations that the doubles do not support end in this function, which
// throws std::logic_error with the name of the call.
[[noreturn]] inline void TestDoubleUnexpected(const char* What) {
    throw std::logic_error(std::string("table test double: unexpected ") + What);
}

// Records in slots; record ID {page 0, slot}. Stores record data parts.
class TTestRecordManager : public TVDBBaseRecordManager {
public:
    // DataSize is the number of bytes kept per record. Callers' buffers are longer by
    // RecordBufferExtraSize, and that tail is neither stored nor filled in here.
    explicit TTestRecordManager(int32_t DataSize) : DataSize(DataSize) {
        RecordBufferSize = DataSize + RecordBufferExtraSize;
    }
    void DeleteAllRecords(int32_t) override {
        // NextSlot is left alone, so IDs of deleted records are not handed out again at once:
        // after slots 0, 1 and 2 are emptied, the next insert gets slot 3.
        Records.clear();
        RecordCount = 0;
        ++ChangeCounter;
    }
    bool InsertRecord(int32_t, const void* RecordBuffer, TVDBRecordID& RecordID) override {
        const uint16_t Slot = NextSlot++;
        Records[Slot] = Copy(RecordBuffer);
        // RecordID is an output: the caller learns the slot here, and the index entries are built
        // from it afterwards.
        RecordID = MakeRecordID(0, Slot);
        ++RecordCount;
        ++ChangeCounter;
        return true;
    }
    bool UpdateRecord(int32_t, const void* RecordBuffer, const TVDBRecordID& RecordID) override {
        auto It = Records.find(SlotOf(RecordID));
        // An unknown ID changes nothing, and ChangeCounter stays as it was, so the counter moves
        // on real writes alone.
        if (It == Records.end()) return false;
        It->second = Copy(RecordBuffer);
        ++ChangeCounter;
        return true;
    }
    bool DeleteRecord(int32_t, const TVDBRecordID& RecordID) override {
        if (Records.erase(SlotOf(RecordID)) == 0) return false;
        --RecordCount;
        ++ChangeCounter;
        return true;
    }
    // Moves by slot order, and the starting slot need not exist any more. With slots 0 and 2 left,
    // next from 1 uses upper_bound(1) and finds 2; prior from 1 uses lower_bound(1), which is also
    // 2, and steps back to 0.
    void GetRecord(int32_t, TVDBRecordNavigation& Navigation) override {
        auto It = Records.end();
        const uint16_t Slot = SlotOf(Navigation.RecordID);
        if (Navigation.GetMode == GetModeCurrent) {
            It = Records.find(Slot);
            if (It == Records.end()) {
                // A current read of a missing record reports an error and leaves the position
                // flags, the ID and the buffer untouched.
                Navigation.Result = GetResultError;
                return;
            }
        } else if (Navigation.GetMode == GetModeNext) {
            // At BOF the slot in RecordID is ignored, so a stale ID does not matter and the walk
            // starts at the first record.
            It = Navigation.AtBOF ? Records.begin() : Records.upper_bound(Slot);
            if (It == Records.end()) return End(Navigation, GetResultEOF);
        } else {
            // Any mode other than current and next lands here and walks backwards. In an empty map
            // begin() equals end(), so the check below reports BOF before the iterator could be
            // decremented.
            It = Navigation.AtEOF ? Records.end() : Records.lower_bound(Slot);
            if (It == Records.begin()) return End(Navigation, GetResultBOF);
            --It;
        }
        Navigation.RecordID = MakeRecordID(0, It->first);
        Navigation.AtBOF = Navigation.AtEOF = false;
        Navigation.Result = GetResultOK;
        // A null buffer asks for the position alone. Otherwise only the stored data bytes are
        // copied, so whatever the caller keeps behind them survives.
        if (Navigation.RecordBuffer != nullptr) {
            std::memcpy(Navigation.RecordBuffer, It->second.data(), It->second.size());
        }
    }
    int32_t CompareRecordIDs(const TVDBRecordID& A, const TVDBRecordID& B) override {
        return SlotOf(A) < SlotOf(B) ? -1 : SlotOf(A) > SlotOf(B) ? 1 : 0;
    }
    int64_t GetApproximateRecNo(int32_t, const TVDBRecordID& RecordID) override {
        return SlotOf(RecordID);
    }

    // The slot is the 16-bit value at byte 4 of the ID. The bytes before it are not looked at,
    // since the IDs made here all use page 0.
    static uint16_t SlotOf(const TVDBRecordID& ID) { return LoadUInt16(ID.data() + 4); }

    std::map<uint16_t, std::vector<unsigned char>> Records;

private:
    // Reads exactly DataSize bytes, so the buffer passed to an insert or update must hold at least
    // that many.
    std::vector<unsigned char> Copy(const void* Buffer) const {
        const auto* Bytes = static_cast<const unsigned char*>(Buffer);
        return {Bytes, Bytes + DataSize};
    }
    // Sets both flags from the result, so they cannot both be true. RecordID and the record buffer
    // keep the values of the last record read.
    static void End(TVDBRecordNavigation& Navigation, uint8_t Result) {
        Navigation.Result = Result;
        Navigation.AtBOF = Result == GetResultBOF;
        Navigation.AtEOF = Result == GetResultEOF;
    }
    int32_t DataSize;
    uint16_t NextSlot = 0;
};

// An index over the table's first key column, read as an integer field:
// a sorted list of (key, record ID), NULL keys first.
class TTestIndex : public TVDBIndex {
public:
    using TEntry = std::pair<int64_t, uint16_t>;
    // The object holds no entries itself; they live in Store() under the index's object ID.
    explicit TTestIndex(TVDBBaseIndexManager* Manager) : TVDBIndex(Manager) {}

    void CreateIndex(TVDBCursor* Cursor, TVDBIndexDef& Def) override {
        TVDBIndex::CreateIndex(Cursor, Def);
        // The root number goes both to the caller's definition and to the index's own one, so the
        // two agree. The counter is shared by all test indexes in the process.
        Def.RootPage = IndexDef->RootPage = NextRoot++;
        // Assigning replaces whatever the static store holds under this ID. Object IDs start at 1
        // again in a new TTestDatabaseData, so a list from an earlier database may still be there.
        Entries() = Scan();
    }
    void DropIndex(int32_t) override {
        // The flag is cleared before the throw, so one failure is injected per setting. The
        // entries are erased only after this point, so a failed drop leaves them in place.
        if (std::exchange(FailNextDrop, false)) throw EVDBException(99999, "injected drop failure");
        Store().erase(IndexDef->ObjectID);
    }
    void EmptyIndex(int32_t) override { Entries().clear(); }
    void RebuildIndex(TVDBCursor*) override {
        // Lets a test see how often an index was rebuilt. The counts are static and are not reset
        // here, so compare against a value taken beforehand.
        ++Rebuilds()[IndexDef->ObjectID];
        Entries() = Scan();
    }
    void GetRecord(int32_t, TVDBRecordNavigation&, int32_t, TVDBIndexPositionCache*) override {
        TestDoubleUnexpected("GetRecord");
    }
    void SeekKey(int32_t, TVDBRecordNavigation&, int32_t, TVDBIndexPositionCache*) override {
        TestDoubleUnexpected("SeekKey");
    }
    TVDBKeyPath* CreateKeyPath() override { TestDoubleUnexpected("CreateKeyPath"); }
    void FreeKeyPath(TVDBKeyPath*&) override {}
    bool GetKeyPathOfRecord(int32_t, const TVDBRecordID&, TVDBKeyPath&, const void*) override {
        TestDoubleUnexpected("GetKeyPathOfRecord");
    }
    int32_t CompareKeyPaths(const TVDBKeyPath&, const TVDBKeyPath&) override {
        TestDoubleUnexpected("CompareKeyPaths");
    }
    // Record numbers are 1-based positions in key order. With entries (10, slot 3) and (20, slot
    // 1), the record in slot 1 has number 2; a record without an entry gives -1.
    int64_t GetRecNoOfRecord(int32_t, const TVDBRecordID& ID, const void*) override {
        const auto& List = Entries();
        for (size_t I = 0; I < List.size(); ++I) {
            if (List[I].second == TTestRecordManager::SlotOf(ID))
                return static_cast<int64_t>(I) + 1;
        }
        return -1;
    }
    void GetRecordByRecNo(int32_t, TVDBRecordID& RecordID, int64_t RecNo) override {
        // Reverse of GetRecNoOfRecord. The checked at() throws std::out_of_range for a number past
        // the end, and also for 0, which wraps to a huge index.
        RecordID = MakeRecordID(0, Entries().at(static_cast<size_t>(RecNo - 1)).second);
    }
    void LocateKey(int32_t, TVDBRecordBitmap&, int32_t) override {
        TestDoubleUnexpected("LocateKey");
    }
    TVDBNavigationState* CreateNavigationState() override { return nullptr; }
    void FreeNavigationState(TVDBNavigationState*) override {}
    bool GetRecordInRange(int32_t, bool, TVDBNavigationState*, TVDBRecordID&, void*,
                          TVDBScanSearchCondition*, TVDBScanSearchCondition*, bool) override {
        TestDoubleUnexpected("GetRecordInRange");
    }
    int32_t CompareRecordKeys(const void*, const void*, int32_t) override {
        TestDoubleUnexpected("CompareRecordKeys");
    }
    int64_t GetRecordCountInRange(int32_t, TVDBScanSearchCondition*, TVDBScanSearchCondition*,
                                  int64_t RecordCount) override {
        // The search conditions are ignored and the caller's count is handed back, so no range
        // narrows the result.
        return RecordCount;
    }
    // Looks through all entries without leaving out the record's own, so it must run before the
    // key is inserted. NULL is compared like any other key value.
    bool CheckUniqueKey(int32_t, const void* RecordBuffer) override {
        const int64_t Key = KeyOf(RecordBuffer);
        return std::none_of(Entries().begin(), Entries().end(),
                            [Key](const TEntry& E) { return E.first == Key; });
    }
    bool CheckUniqueKeyOnUpdate(int32_t S, const void* Old, const void* New) override {
        // An unchanged key passes without a search, because the record's own entry would otherwise
        // count as a duplicate.
        return KeyOf(Old) == KeyOf(New) || CheckUniqueKey(S, New);
    }
    void InsertKey(TVDBCursor* Cursor) override {
        // Cursor->RecordID must already name the new record, so the record manager's insert has to
        // come first.
        Add({KeyOf(Cursor->RecordBuffer), TTestRecordManager::SlotOf(Cursor->RecordID)});
    }
    void DeleteKey(TVDBCursor* Cursor) override {
        // The entry is found by key and slot together, so RecordBuffer must still hold the key
        // that was indexed; a changed key makes Remove throw.
        Remove({KeyOf(Cursor->RecordBuffer), TTestRecordManager::SlotOf(Cursor->RecordID)});
    }
    // Called twice around one record write. Changing key 5 to 9 in slot 2 removes (5, 2) in the
    // call before the write and adds (9, 2) in the call after it. An equal key does nothing in
    // either call. The old key comes from OldRecordBuffer, which BeginEdit fills.
    void UpdateKey(TVDBCursor* Cursor, bool BeforeWrite) override {
        const int64_t Old = KeyOf(Cursor->OldRecordBuffer);
        const int64_t New = KeyOf(Cursor->RecordBuffer);
        if (Old == New) return;
        const uint16_t Slot = TTestRecordManager::SlotOf(Cursor->RecordID);
        if (BeforeWrite) {
            Remove({Old, Slot});
        } else {
            Add({New, Slot});
        }
    }
    int32_t GetMaxKeysPerPage() override { return 100; }
    void ReadKeyEntries(int32_t, const TVDBKeyPath&, TVDBRecordID&) override {
        TestDoubleUnexpected("ReadKeyEntries");
    }

    // The entries of every index, by object ID: they outlive the index
    // objects, as the pages of a real index outlive its object.
    static std::map<int32_t, std::vector<TEntry>>& Store() {
        static std::map<int32_t, std::vector<TEntry>> Indexes;
        return Indexes;
    }
    static std::map<int32_t, int>& Rebuilds() {
        static std::map<int32_t, int> Counts;
        return Counts;
    }
    // The subscript creates an empty list for an unknown ID, so reading an index that was dropped
    // or never created gives no entries rather than an error.
    std::vector<TEntry>& Entries() { return Store()[IndexDef->ObjectID]; }
    // The next DropIndex of any test index fails.
    static inline bool FailNextDrop = false;

private:
    const TVDBFieldDef& KeyField() const;
    int64_t KeyOf(const void* RecordBuffer) const;
    std::vector<TEntry> Scan() const;
    void Add(TEntry Entry) {
        auto& List = Entries();
        // Pairs compare by key and then by slot, so equal keys stay in slot order: adding (7, 1)
        // to (5, 0), (7, 3) puts it between them. Scan sorts the same way, so a rebuilt list
        // equals one kept up step by step.
        List.insert(std::upper_bound(List.begin(), List.end(), Entry), Entry);
    }
    void Remove(TEntry Entry) {
        auto& List = Entries();
        auto It = std::find(List.begin(), List.end(), Entry);
        // A missing entry means that records and index have drifted apart, so the test stops here
        // instead of going on with a wrong list.
        if (It == List.end()) TestDoubleUnexpected("DeleteKey of a missing entry");
        List.erase(It);
    }
    static inline int32_t NextRoot = 1;
};

// Joins the record manager and the indexes of one table. The field, constraint and index managers
// exist from construction, while the record manager comes later because its size depends on the
// field definitions.
class TTestTableData : public TVDBTableData {
public:
    TTestTableData(TVDBDatabaseData* Database, const std::string& Name)
        : TVDBTableData(Database, Name) {
        FieldManager = std::make_unique<TVDBBaseFieldManager>(this);
        ConstraintManager = std::make_unique<TVDBBaseConstraintManager>(this);
        // The factory makes every index that this manager creates a TTestIndex.
        IndexManager = std::make_unique<TVDBBaseIndexManager>(
            this, nullptr, [](TVDBBaseIndexManager* M) { return std::make_unique<TTestIndex>(M); });
    }
    void CreateRecordManager() override {
        // Replaces any earlier record manager together with its records. The fields must be
        // defined by now, since the record size is fixed here.
        RecordManager = std::make_unique<TTestRecordManager>(GetRecordDataSize());
    }
    // Needs CreateRecordManager to have run; the pointer is dereferenced without a check.
    TTestRecordManager& Records() { return static_cast<TTestRecordManager&>(*RecordManager); }
    void CreateTable(TVDBCursor* Cursor) override {
        // The record manager comes first because creating an index scans it for keys. As it is
        // new, the indexes start out empty.
        CreateRecordManager();
        IndexManager->CreateAllIndexes(Cursor);
    }
    int64_t GetRecordCountUpToPage(int32_t) override { return 65536; }
    // Uses the slot itself as the number, unlike InternalGetRecNo, which counts positions. With
    // records in slots 3 and 5, the second one has number 5 here and 2 there.
    int64_t RecordIDToRecNo(const TVDBRecordID& ID) override {
        return TTestRecordManager::SlotOf(ID);
    }
    void RecNoToRecordID(TVDBRecordID& ID, int64_t RecNo) override {
        ID = MakeRecordID(0, static_cast<uint16_t>(RecNo));
    }
    // Copies the cursor's position into a navigation object and the outcome back. The buffer is
    // passed as a pointer, so the record lands directly in the cursor's buffer.
    uint8_t GetRecord(TVDBCursor* Cursor, uint8_t GetMode) override {
        TVDBRecordNavigation Navigation;
        Navigation.GetMode = GetMode;
        Navigation.RecordID = Cursor->RecordID;
        Navigation.RecordBuffer = Cursor->RecordBuffer;
        Navigation.AtBOF = Cursor->AtBOF;
        Navigation.AtEOF = Cursor->AtEOF;
        RecordManager->GetRecord(Cursor->Session->SessionID, Navigation);
        Cursor->RecordID = Navigation.RecordID;
        Cursor->AtBOF = Navigation.AtBOF;
        Cursor->AtEOF = Navigation.AtEOF;
        return Navigation.Result;
    }
    bool Locate(TVDBCursor*, TVDBExpression*) override { TestDoubleUnexpected("Locate"); }
    bool FindKey(TVDBCursor*, uint8_t) override { TestDoubleUnexpected("FindKey"); }
    // The record manager's write, with the indexes kept in step.
    bool InsertRecord(TVDBCursor* Cursor) override {
        const int32_t S = Cursor->Session->SessionID;
        // The record is written first because this call sets Cursor->RecordID, which the index
        // entries need. A refused insert leaves the indexes untouched.
        if (!RecordManager->InsertRecord(S, Cursor->RecordBuffer, Cursor->RecordID)) return false;
        IndexManager->InsertKeys(Cursor);
        return true;
    }
    bool DeleteRecord(TVDBCursor* Cursor) override {
        // The keys are computed from Cursor->RecordBuffer, so the cursor must hold the record as
        // it was stored when this is called.
        IndexManager->DeleteKeys(Cursor);
        return RecordManager->DeleteRecord(Cursor->Session->SessionID, Cursor->RecordID);
    }
    bool UpdateRecord(TVDBCursor* Cursor) override {
        // First half of the key change, taking out the old entries; the call after the write adds
        // the new ones.
        IndexManager->UpdateKeys(Cursor, true);
        if (!RecordManager->UpdateRecord(Cursor->Session->SessionID, Cursor->RecordBuffer,
                                         Cursor->RecordID)) {
            return false;
        }
        IndexManager->UpdateKeys(Cursor, false);
        return true;
    }
    void InternalSetRecNo(TVDBCursor* Cursor, int64_t RecNo) override {
        // RecNo is a 1-based position in slot order and must lie between 1 and the record count,
        // as the iterator is advanced without a check. Only the ID is set; the record is not read
        // into the buffer.
        auto It = Records().Records.begin();
        std::advance(It, RecNo - 1);
        Cursor->RecordID = MakeRecordID(0, It->first);
    }
    int64_t InternalGetRecNo(TVDBCursor* Cursor) override {
        const auto& Map = Records().Records;
        auto It = Map.find(TTestRecordManager::SlotOf(Cursor->RecordID));
        // Gives the 1-based position among the records present, or -1 when the cursor's record is
        // gone.
        return It == Map.end() ? -1 : std::distance(Map.begin(), It) + 1;
    }
    int64_t InternalGetRecordCount(TVDBCursor*) override { return RecordManager->RecordCount; }
    int64_t GetRecordCount(TVDBCursor* Cursor) override { return InternalGetRecordCount(Cursor); }
    void PrepareRecordBitmap(TVDBCursor*) override {}
    int64_t KeyPathToPosition(int32_t, const TVDBKeyPath&) override {
        TestDoubleUnexpected("KeyPathToPosition");
    }
    void PositionToKeyPath(int32_t, TVDBKeyPath&, int64_t) override {
        TestDoubleUnexpected("PositionToKeyPath");
    }
    // Session IDs of the rollbacks in the order they arrived, so a test can check that this table
    // was reached. The base class still does the rollback itself.
    std::vector<int32_t> RolledBack;
    void RollbackTransaction(int32_t SessionID) override {
        RolledBack.push_back(SessionID);
        TVDBTableData::RollbackTransaction(SessionID);
    }
};

// Makes test table data for cursors and hands out object IDs counting up from 1. Those IDs are the
// keys of the static index store, which all databases in the process share.
class TTestDatabaseData : public TVDBDatabaseData {
public:
    TVDBTableData* CreateTableData(TVDBCursor* Cursor) override {
        return new TTestTableData(this, Cursor->TableName);
    }
    int32_t GetNextObjectID() override { return NextObjectID++; }
    int32_t NextObjectID = 1;
};

// A cursor bound to one table data, with record buffers of its own.
class TTestCursor : public TVDBCursor {
public:
    // Session and TableName are set before the table gets to see the cursor, and Refresh comes
    // last because it reads the definitions of the connected table.
    TTestCursor(TVDBTableData& Table, TVDBBaseSession& OwnSession) : Table(Table) {
        Session = &OwnSession;
        TableName = Table.TableName;
        Table.ConnectCursor(this);
        Refresh();
    }
    // A cursor whose table is not open yet (a disk table opens when its
    // first cursor connects): the test fills in the definitions, creates
    // the table and calls Connect.
    struct TUnconnected {};
    TTestCursor(TVDBTableData& Table, TVDBBaseSession& OwnSession, TUnconnected)
        : Table(Table), Connected(false) {
        Session = &OwnSession;
        TableName = Table.TableName;
    }
    ~TTestCursor() override {
        // Covers cursors that were never connected or were disconnected by hand, which must not be
        // taken off the table again.
        if (Connected) Table.DisconnectCursor(this);
    }
    void Connect() {
        Table.ConnectCursor(this);
        Connected = true;
        Refresh();
    }
    void Disconnect() {
        // Cleared first, so the destructor does not disconnect a second time even if the call
        // below throws.
        Connected = false;
        Table.DisconnectCursor(this);
    }

    // Takes the table's definitions and sizes again (after structure changes).
    void Refresh() {
        TableFieldDefs.Assign(Table.FieldManager->FieldDefs);
        // The offsets are calculated before FieldDefs is copied, so both lists describe the same
        // layout.
        TableFieldDefs.CalculateOffsets();
        FieldDefs.Assign(TableFieldDefs);
        // Ties each cursor field to the table field at the same index.
        for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) FieldDefs.GetFieldDef(I).FieldNo = I;
        IndexDefs.Assign(Table.IndexManager->IndexDefs);
        // Without fields there is no record layout, so the sizes and buffers stay as they are. The
        // cursor can still be used to define the table; call Refresh again once fields exist.
        if (TableFieldDefs.GetCount() == 0) return;
        Table.PrepareCursor(this);
        // The record ID sits right behind the data: with 20 data bytes it starts at offset 20.
        // RecordDataSize is read after PrepareCursor, and the sizes below build on it.
        RecordIDOffset = RecordDataSize;
        RecordBufferSize = RecordDataSize + RecordBufferExtraSize;
        KeyBufferSize = RecordDataSize + KeyBufferExtraSize;
        // Both buffers are zeroed and may move, so the raw pointers are taken again below. A
        // record being edited is lost, and pointers into the old buffers must not be kept across a
        // Refresh.
        Buffer.assign(static_cast<size_t>(RecordBufferSize), 0);
        OldBuffer.assign(static_cast<size_t>(RecordBufferSize), 0);
        RecordBuffer = Buffer.data();
        OldRecordBuffer = OldBuffer.data();
    }

    void CreateTable() override { Table.CreateTable(this); }
    void DeleteTable() override { TestDoubleUnexpected("DeleteTable"); }
    void EmptyTable() override { Table.EmptyTable(this); }
    void RenameTable(const std::string& NewName) override { Table.RenameTable(NewName, this); }
    void InitFieldDefs() override { Refresh(); }
    void Open() override { Opened = true; }
    void Close() override { Opened = false; }
    void Lock() override { Table.Lock(); }
    void Unlock() override { Table.Unlock(); }
    bool LockTable(uint8_t) override { return true; }
    bool UnlockTable(uint8_t) override { return true; }
    void AddIndex(const TVDBIndexDef& IndexDef) override {
        // Works on a copy because creating an index writes into the definition, for instance its
        // root page; the caller's object stays unchanged.
        TVDBIndexDef Def;
        Def.Assign(IndexDef);
        Table.AddIndex(Def, this);
    }
    void DeleteIndex(const std::string& Name) override {
        // The table deletes by object ID, so the name is looked up first and must belong to an
        // existing index.
        Table.DeleteIndex(Table.IndexManager->IndexDefs.GetIndexDefByName(Name)->ObjectID, this);
    }
    void DeleteAllIndexes() override { Table.DeleteAllIndexes(this); }
    void FindOrCreateIndexForFields(const TVDBFieldOrder& Order, std::string& Name,
                                    bool& Created) override {
        Table.FindOrCreateIndexForFields(this, Order, Name, Created);
    }
    bool IndexExistsForFields(const TVDBFieldOrder& Order) override {
        return Table.IndexExistsForFields(this, Order);
    }
    void CopyFieldValueTo(int32_t, bool, int32_t, TVDBCursor&) override {
        TestDoubleUnexpected("CopyFieldValueTo");
    }
    void InitRecordBuffer(void* Target, bool ApplyDefaults) override {
        // Clears the data part alone, so a record ID stored behind it is kept.
        std::memset(Target, 0, static_cast<size_t>(RecordDataSize));
        for (int32_t I = 0; I < TableFieldDefs.GetCount(); ++I) SetFieldNull(Target, I, true);
        // Defaults come after all fields were set to NULL, or the loop would wipe them out. Fields
        // without a default stay NULL, and temporary cursors get no defaults.
        if (ApplyDefaults && !Temporary) Table.FieldManager->ApplyDefaultValues(Session, Target);
    }
    int64_t GetRecordCount() override { return Table.GetRecordCount(this); }
    uint8_t GetRecord(uint8_t GetMode) override { return Table.GetRecord(this, GetMode); }
    void SetRecNo(int64_t RecNo) override { Table.SetRecNo(this, RecNo); }
    int64_t GetRecNo() override { return Table.GetRecNo(this); }
    // Only the flags change and no record is read. The following GetRecord with GetModeNext then
    // starts at the first record, whatever RecordID holds.
    void SetToBegin() override { AtBOF = true, AtEOF = false; }
    void SetToEnd() override { AtBOF = false, AtEOF = true; }
    void BeginInsert() override { InitRecordBuffer(RecordBuffer, true); }
    // Must run after the record is read and before fields are changed: Update takes the old keys
    // and the old values for the constraints from this copy.
    void BeginEdit() override { std::memcpy(OldRecordBuffer, RecordBuffer, Buffer.size()); }
    void CancelEdit() override {}
    // Inserts when the record buffer is new (BeginInsert), else updates.
    void PostRecord() override { TestDoubleUnexpected("PostRecord"); }
    bool Insert() {
        // Autoincrement values are filled in before the check, so constraints and index keys see
        // the final record.
        Table.FieldManager->AssignAutoincValues(Session, RecordBuffer);
        if (!CheckConstraintsFor(true, true)) return false;
        return Table.InsertRecord(this);
    }
    bool Update() {
        // Nothing has been written or removed from an index at this point, so a violation leaves
        // the table as it was.
        if (!CheckConstraintsFor(false, true)) return false;
        return Table.UpdateRecord(this);
    }
    void DeleteRecord() override { Table.DeleteRecord(this); }
    void SetIndexFieldNames(const TVDBFieldOrder&) override {
        TestDoubleUnexpected("SetIndexFieldNames");
    }
    void SetFilter(const std::string&) override { TestDoubleUnexpected("SetFilter"); }
    void ClearFilter() override {}
    bool Locate(TVDBExpression&) override { TestDoubleUnexpected("Locate"); }
    bool FindKey(uint8_t) override { TestDoubleUnexpected("FindKey"); }
    bool LocateFieldValue(int32_t, const TVDBVariant&) override {
        TestDoubleUnexpected("LocateFieldValue");
    }
    TVDBStream* OpenBlob(int32_t, uint8_t) override { TestDoubleUnexpected("OpenBlob"); }
    void CloseBlob(TVDBStream*) override {}
    void FreeBlobStreams() override {}
    int64_t GetLastAutoincValue(int32_t FieldNo) override {
        return Table.FieldManager->GetLastAutoincValue(Session, FieldNo);
    }
    void StartAutoTransaction() override {}
    void CommitAutoTransaction() override {}
    void RollbackAutoTransaction() override {}
    bool CheckConstraints(bool RaiseOnViolation) override {
        // Checks as for an insert, even during an edit; Update calls CheckConstraintsFor directly
        // to check as an update.
        return CheckConstraintsFor(true, RaiseOnViolation);
    }
    bool CheckConstraintsFor(bool IsInsert, bool RaiseOnViolation) {
        // Records of a temporary cursor pass unchecked, in line with InitRecordBuffer, which gives
        // them no defaults.
        if (Temporary) return true;
        return Table.ConstraintManager->CheckConstraints(Session->SessionID, RecordBuffer,
                                                         OldRecordBuffer, IsInsert, RecordID,
                                                         RaiseOnViolation);
    }

    // Not owned. The table must outlive the cursor, whose destructor still calls it when
    // connected.
    TVDBTableData& Table;
    bool Connected = true;
    std::vector<unsigned char> Buffer, OldBuffer;
};

// Looks the column up by name on each call, so the index follows the field when its position in
// the table changes.
inline const TVDBFieldDef& TTestIndex::KeyField() const {
    return IndexManager->TableData->FieldManager->FieldDefs.GetFieldDef(
        IndexManager->TableData->FieldManager->FieldDefs.IndexOfName(
            IndexDef->GetColumn(0).FieldName));
}

// Only the first index column counts, so records that differ in later columns alone have equal
// keys. The offset comes from the table's own definitions, so the buffer must have the table's
// layout.
inline int64_t TTestIndex::KeyOf(const void* RecordBuffer) const {
    const TVDBFieldDefs& Fields = IndexManager->TableData->FieldManager->FieldDefs;
    const int32_t FieldNo = Fields.IndexOfName(IndexDef->GetColumn(0).FieldName);
    // The smallest 64-bit value sorts before other keys, which puts NULLs first. A stored value
    // equal to it could not be told apart from NULL.
    if (IsFieldNull(RecordBuffer, FieldNo)) return INT64_MIN;
    const TVDBFieldDef& Field = KeyField();
    return LoadIntegerField(static_cast<const unsigned char*>(RecordBuffer) + Field.BufferOffset,
                            Field.BaseType);
}

inline std::vector<TTestIndex::TEntry> TTestIndex::Scan() const {
    std::vector<TEntry> Result;
    auto* Records = dynamic_cast<TTestRecordManager*>(IndexManager->TableData->RecordManager.get());
    // The cast also gives null when no record manager has been created yet; the index then starts
    // empty.
    if (Records == nullptr) return Result;
    for (const auto& [Slot, Data] : Records->Records) Result.push_back({KeyOf(Data.data()), Slot});
    // The map yields slot order, so the list has to be sorted by key. Slots 0, 1 and 2 with keys
    // 30, NULL and 10 come out as slots 1, 2, 0.
    std::sort(Result.begin(), Result.end());
    return Result;
}
