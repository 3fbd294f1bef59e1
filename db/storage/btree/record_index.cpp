// The record index: keys in step with the table, navigation, seeks, record
// numbers and ranges over one B-tree.
#include "db/storage/btree/record_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/btree/btree_bulk_load.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/btree_walk.h"
#include "db/storage/btree/normalised_key_sort.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/field_manager.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_bitmap.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_manager.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"

namespace {

// An index built in one pass sorts its entries in memory up to this size.
constexpr size_t kMaxSortedLoadBytes = size_t{64} << 20;

[[noreturn]] void RaiseNoRoot(int32_t Code) {
    throw EVDBException(Code, "Invalid page number");
}

const uint8_t* Bytes(const void* Buffer) {
    return static_cast<const uint8_t*>(Buffer);
}

// Restores a key reference's column count and compare lengths on every way
// out of an operation that narrowed them.
class TKeyScope {
public:
    // Outside such an operation every column compares whole values (-1):
    // that common state is restored without keeping a copy.
    explicit TKeyScope(TVDBRecordKeyRef& Ref)
        : Ref(Ref),
          ColumnCount(Ref.ColumnCount),
          LengthCount(Ref.CompareLengths.size()),
          WholeValues(std::all_of(Ref.CompareLengths.begin(), Ref.CompareLengths.end(),
                                  [](int32_t Length) { return Length == -1; })) {
        if (!WholeValues) Lengths = Ref.CompareLengths;
    }
    ~TKeyScope() {
        Ref.ColumnCount = ColumnCount;
        if (WholeValues) {
            Ref.CompareLengths.assign(LengthCount, -1);
        } else {
            Ref.CompareLengths = Lengths;
        }
    }
    TKeyScope(const TKeyScope&) = delete;
    TKeyScope& operator=(const TKeyScope&) = delete;

private:
    TVDBRecordKeyRef& Ref;
    int32_t ColumnCount;
    size_t LengthCount;
    bool WholeValues;
    std::vector<int32_t> Lengths;
};

}  // namespace

TVDBPageManager* TVDBBTreeRecordIndex::Pages() const {
    return IndexManager->GetPageManagerForIndex(*this);
}

TVDBRecordKeyRef& TVDBBTreeRecordIndex::Keys() {
    if (!KeyRef) InitKeyRef();
    return *KeyRef;
}

TBTreePagePtr TVDBBTreeRecordIndex::LoadRoot(int32_t SessionID, int32_t NoRootCode) {
    if (!IndexDef || IndexDef->RootPage == -1) RaiseNoRoot(NoRootCode);
    return TVDBBTreePage::LoadPage(Pages(), &Keys(), SessionID, IndexDef->RootPage);
}

void TVDBBTreeRecordIndex::InitKeyRef() {
    TVDBTableData* Table = IndexManager->TableData;
    if (!Table->FieldManager) throw EVDBException(VDBError::IndexNoFieldManager, "Pointer is nil");
    const TVDBFieldDefs& Fields = Table->FieldManager->FieldDefs;
    if (Fields.GetCount() == 0) throw EVDBException(VDBError::IndexNoFieldDefs, "Pointer is nil");
    auto Ref = std::make_unique<TVDBRecordKeyRef>();
    for (const TVDBIndexColumn& Column : IndexDef->Columns) {
        const TVDBFieldDef* Field = Fields.GetFieldDefByName(Column.FieldName);
        if (Field == nullptr) {
            throw EVDBException::CreateFmt(VDBError::IndexFieldNotFound,
                                           "Cannot find index field '%s'", Column.FieldName);
        }
        if (IsBLOBAdvancedType(Field->AdvancedType)) {
            throw EVDBException::CreateFmt(
                VDBError::IndexBlobField,
                "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported "
                "yet, "
                "please use CAST(blob_field, string) function to convert BLOB field to a string "
                "expression before indexing.",
                Column.FieldName);
        }
        int32_t FieldNo = 0;
        while (&Fields.GetFieldDef(FieldNo) != Field) ++FieldNo;
        Ref->AddColumn(static_cast<uint32_t>(FieldNo), Field->BufferOffset, Field->BufferSize,
                       Field->AdvancedType, Column.MaxIndexedSize, Column.Descending,
                       Column.CaseInsensitive);
    }
    Ref->PayloadSize = BTreeRecordIDSize;
    Ref->RecordBufferSize = Fields.GetRecordBufferSize() + RecordBufferExtraSize;
    Ref->ReadRecord = [Table](int32_t SessionID, const uint8_t* RecordID, uint8_t* Buffer) {
        if (!Table->RecordManager) return false;
        TVDBRecordNavigation Navigation;
        Navigation.GetMode = GetModeCurrent;
        std::memcpy(Navigation.RecordID.data(), RecordID, BTreeRecordIDSize);
        Navigation.RecordBuffer = Buffer;
        Table->RecordManager->GetRecord(SessionID, Navigation);
        return Navigation.Result == GetResultOK;
    };
    KeyRef = std::move(Ref);
}

TKeyBuffer TVDBBTreeRecordIndex::KeyOf(const void* RecordBuffer) {
    TKeyBuffer Key = Keys().AllocKey();
    Keys().BuildKey(Bytes(RecordBuffer), Key.data());
    return Key;
}

bool TVDBBTreeRecordIndex::Step(int32_t SessionID, TVDBKeyPath& Path, bool Forward) {
    return StepKeyPath(Pages(), &Keys(), SessionID, Path, Forward,
                       {VDBError::StepNoPosition,
                        Forward ? VDBError::StepNextNoSibling : VDBError::StepPriorNoSibling});
}

TVDBRecordID TVDBBTreeRecordIndex::RecordIDAt(int32_t SessionID, const TVDBKeyPath& Path) {
    TVDBRecordID ID{};
    ReadLeafEntry(Pages(), &Keys(), SessionID, Path, VDBError::ReadEntryNoPosition, nullptr,
                  ID.data());
    return ID;
}

TVDBRecordID TVDBBTreeRecordIndex::LeafRecordIDAt(int32_t SessionID, const TVDBKeyPath& Path,
                                                  int32_t ChangeStamp,
                                                  TVDBIndexPositionCache* PositionCache) {
    if (PositionCache == nullptr || !IndexDef || Path.Count <= 0) {
        return RecordIDAt(SessionID, Path);
    }
    TVDBIndexPositionCache& Cache = *PositionCache;
    const TVDBKeyPathEntry& E = Path.Deepest();
    const size_t Size = BTreeRecordIDSize;
    TVDBRecordID ID{};
    // The copy is dropped first: should the read fail, no copy of another
    // leaf or stamp is left to answer for this one.
    Cache.LeafPageNo = -1;
    TBTreePagePtr Leaf =
        LoadLeafAt(Pages(), &Keys(), SessionID, Path, VDBError::ReadEntryNoPosition);
    const int32_t Count = Leaf->GetEntryCount();
    Cache.LeafPayloads.resize(static_cast<size_t>(Count) * Size);
    // Entries lie one after the other at a fixed size, the payload behind
    // each key: found once, then walked by the entry size.
    if (Count > 0) {
        const uint8_t* Payload = Leaf->EntryPayload(0);
        const auto Stride = static_cast<size_t>(Leaf->EntrySize());
        uint8_t* Into = Cache.LeafPayloads.data();
        for (int32_t I = 0; I < Count; ++I, Payload += Stride, Into += Size) {
            std::memcpy(Into, Payload, Size);
        }
    }
    // The entries whole, one copy: their keys are read only after a change.
    if (Cache.KeepsLeafKeys) {
        const int32_t Stride = Leaf->EntrySize();
        const size_t Bytes = static_cast<size_t>(Count) * static_cast<size_t>(Stride);
        Cache.LeafEntries.resize(Bytes);
        if (Bytes > 0) std::memcpy(Cache.LeafEntries.data(), Leaf->EntryKey(0), Bytes);
        Cache.LeafEntrySize = Stride;
        Cache.LeafKeySize = Leaf->GetKeySize();
    }
    Cache.LeafIndexID = IndexDef->ObjectID;
    Cache.LeafPageNo = E.PageNo;
    Cache.LeafStamp = ChangeStamp;
    Cache.LeafEntryCount = Count;
    std::memcpy(ID.data(), Leaf->EntryPayload(E.EntryNo), Size);
    return ID;
}

void TVDBBTreeRecordIndex::CreateIndex(TVDBCursor* Cursor, TVDBIndexDef& Def) {
    TVDBIndex::CreateIndex(Cursor, Def);
    InitKeyRef();
    const int32_t SessionID = Cursor != nullptr ? Cursor->Session->SessionID : SystemSessionID;
    {
        TBTreePagePtr Root = TVDBBTreePage::NewPage(Pages(), KeyRef.get(), SessionID);
        Root->InitRoot();
        Root->SetDirty(true);
        Def.RootPage = Root->GetPageNo();
        IndexDef->RootPage = Def.RootPage;
    }
    if (Cursor == nullptr) return;
    // Every stored record, in physical order.
    TVDBBaseRecordManager* Records = IndexManager->TableData->RecordManager.get();
    if (Records == nullptr) return;
    std::vector<uint8_t> Buffer(
        static_cast<size_t>(std::max(Records->RecordBufferSize, KeyRef->RecordBufferSize)), 0);
    TVDBRecordNavigation Navigation;
    Navigation.GetMode = GetModeNext;
    Navigation.AtBOF = true;
    Navigation.RecordBuffer = Buffer.data();
    TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexInsertNoRoot);
    // A unique index over rows that already repeat a key would hide the
    // repeats from every later check: such an index is refused, and its
    // pages go with the refusal.
    const bool Unique = Def.Unique || Def.Primary;
    const auto RefuseRepeatedKey = [&] {
        Root->FreePages(SessionID, false);
        TVDBConstraintDefs Named;
        throw KeyDuplicateViolation(Def.Primary, IndexDefToKeyConstraint(Def, Named)->Name);
    };
    const auto Insert = [&](uint8_t* Key, const uint8_t* RecordID) {
        if (TVDBKeyPath Found; Unique && Root->Seek(SessionID, true, Found, scEqual, Key)) {
            RefuseRepeatedKey();
        }
        TVDBKeyPath Path;
        Root->InsertEntry(SessionID, Key, Path, RecordID);
    };
    // The entries are collected, sorted and loaded bottom-up. Keys cut to a
    // prefix order equal prefixes by reading their records, so such an
    // index, and one whose entries would take more than kMaxSortedLoadBytes,
    // is built by inserting entry by entry.
    const size_t EntrySize = static_cast<size_t>(KeyRef->KeySize) + KeyRef->PayloadSize;
    bool Sorted = !KeyRef->HasPrefixColumns();
    // Entries grow in doubling steps, Used of them filled: a resize per
    // entry would clear and check each entry's bytes once more.
    std::vector<uint8_t> Entries;
    size_t Used = 0;
    for (;;) {
        Records->GetRecord(SessionID, Navigation);
        if (Navigation.Result != GetResultOK) break;
        if (Sorted && Used + EntrySize > kMaxSortedLoadBytes) {
            Sorted = false;
            for (size_t At = 0; At < Used; At += EntrySize) {
                Insert(Entries.data() + At, Entries.data() + At + KeyRef->KeySize);
            }
            std::vector<uint8_t>().swap(Entries);
            Used = 0;
        }
        if (!Sorted) {
            TKeyBuffer Key = KeyOf(Buffer.data());
            Insert(Key.data(), Navigation.RecordID.data());
            continue;
        }
        const size_t At = Used;
        if (At + EntrySize > Entries.size()) {
            Entries.resize(std::min(std::max(2 * Entries.size(), 64 * EntrySize),
                                    std::max(kMaxSortedLoadBytes, At + EntrySize)));
        }
        Used = At + EntrySize;
        Keys().BuildKey(Buffer.data(), Entries.data() + At);
        std::memcpy(Entries.data() + At + KeyRef->KeySize, Navigation.RecordID.data(),
                    KeyRef->PayloadSize);
    }
    if (!Sorted) return;
    Entries.resize(Used);
    const int32_t Count = static_cast<int32_t>(Entries.size() / EntrySize);
    std::vector<int32_t> Order;
    // The order an insert gives: the key, then the record ID. Keys of whole
    // numbers sort as byte strings; others through the key reference, where
    // a stable merge sort stays inside the array even should a comparison
    // of two keys ever disagree with itself.
    TVDBRecordKeyRef& Ref = *KeyRef;
    if (!SortByNormalisedKeys(Ref, Entries, EntrySize, Count, Order)) {
        Order.resize(static_cast<size_t>(Count));
        for (int32_t I = 0; I < Count; ++I) Order[static_cast<size_t>(I)] = I;
        std::stable_sort(Order.begin(), Order.end(), [&](int32_t A, int32_t B) {
            uint8_t* KeyA = Entries.data() + static_cast<size_t>(A) * EntrySize;
            uint8_t* KeyB = Entries.data() + static_cast<size_t>(B) * EntrySize;
            const int32_t R = Ref.CompareKeys(KeyA, KeyB, nullptr, nullptr, SessionID, false);
            if (R != 0) return R < 0;
            return ComparePayloads(KeyA + Ref.KeySize, KeyB + Ref.KeySize, Ref.PayloadSize) < 0;
        });
    }
    std::vector<uint8_t> InOrder(Entries.size());
    for (int32_t I = 0; I < Count; ++I) {
        std::memcpy(InOrder.data() + static_cast<size_t>(I) * EntrySize,
                    Entries.data() + static_cast<size_t>(Order[static_cast<size_t>(I)]) * EntrySize,
                    EntrySize);
    }
    std::vector<uint8_t>().swap(Entries);
    for (int32_t I = 1; Unique && I < Count; ++I) {
        uint8_t* Previous = InOrder.data() + static_cast<size_t>(I - 1) * EntrySize;
        uint8_t* Current = InOrder.data() + static_cast<size_t>(I) * EntrySize;
        if (Ref.CompareKeys(Previous, Current, nullptr, nullptr, SessionID, false) == 0) {
            RefuseRepeatedKey();
        }
    }
    LoadSortedEntries(*Root, SessionID, InOrder, Count);
}

void TVDBBTreeRecordIndex::DropIndex(int32_t SessionID) {
    LastLeaf.Forget();
    LoadRoot(SessionID, VDBError::IndexDropNoRoot)->FreePages(SessionID, false);
}

void TVDBBTreeRecordIndex::EmptyIndex(int32_t SessionID) {
    LastLeaf.Forget();
    TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexEmptyNoRoot);
    Root->FreePages(SessionID, true);
    Root->InitRoot();
    Root->SetDirty(true);
}

void TVDBBTreeRecordIndex::OpenIndex(const TVDBIndexDef& Def) {
    LastLeaf.Forget();
    TVDBIndex::OpenIndex(Def);
    InitKeyRef();
}

void TVDBBTreeRecordIndex::RebuildIndex(TVDBCursor* Cursor) {
    DropIndex(Cursor->Session->SessionID);
    TVDBIndexDef Def;
    Def.Assign(*IndexDef);
    CreateIndex(Cursor, Def);
}

void TVDBBTreeRecordIndex::TakeEntry(int32_t SessionID, TVDBRecordNavigation& Navigation,
                                     int32_t ChangeStamp, TVDBIndexPositionCache* PositionCache,
                                     const TVDBKeyPath& Path, const TStepFrom* From,
                                     bool Forward) {
    Navigation.RecordID = CachedRecordIDAt(SessionID, Path, ChangeStamp, PositionCache);
    TVDBRecordKeyRef& Ref = Keys();
    TKeyBuffer Stored = Ref.AllocKey();
    ReadLeafEntry(Pages(), &Ref, SessionID, Path, VDBError::ReadEntryNoPosition, Stored.data(),
                  nullptr);
    if (From != nullptr) {
        // Keys that store a prefix of equal values are ordered by their
        // records' full values, which a damaged tree may not let us read:
        // such a tie passes.
        int32_t Order =
            Ref.CompareKeys(Stored.data(), From->Key, nullptr, nullptr, SessionID, false);
        const bool Undecided = Order == 0 && Ref.HasPrefixColumns();
        if (Order == 0) {
            Order = ComparePayloads(Navigation.RecordID.data(), From->RecordID, BTreeRecordIDSize);
        }
        if (!Undecided && (Forward ? Order <= 0 : Order >= 0)) RaiseWalkDamaged();
    }
    ReadEntryRecord(SessionID, Navigation);
    if (Navigation.Result == GetResultOK && !CarriesRecordKey(SessionID, Navigation, Stored.data())) {
        RaiseWalkDamaged();
    }
    if (PositionCache != nullptr) {
        HoldPosition(*PositionCache, ChangeStamp, Navigation.RecordID);
        // A step from the cached path itself has moved it there already.
        if (&Path != &PositionCache->KeyPath) PositionCache->KeyPath.Assign(Path);
    }
}

bool TVDBBTreeRecordIndex::CarriesRecordKey(int32_t SessionID,
                                            const TVDBRecordNavigation& Navigation,
                                            const uint8_t* Stored) {
    TVDBRecordKeyRef& Ref = Keys();
    CheckKey.resize(static_cast<size_t>(Ref.KeySize));
    Ref.BuildKey(static_cast<const uint8_t*>(Navigation.RecordBuffer), CheckKey.data());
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
    if (!IndexDef || IndexDef->RootPage == -1) RaiseNoRoot(VDBError::IndexGetRecordNoRoot);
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
        const TStepFrom From{FromKey.data(), FromID.data()};
        TakeEntry(SessionID, Navigation, ChangeStamp, PositionCache, Cached, &From, Forward);
        return;
    }
    TVDBKeyPath Path;
    bool Positioned = false;
    bool ByRecord = false;
    if (Navigation.AtBOF) {
        Positioned = LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot)->GoFirst(SessionID, Path);
    } else if (Navigation.AtEOF) {
        Positioned = LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot)->GoLast(SessionID, Path);
    } else {
        ByRecord = true;
        Positioned =
            GetKeyPathOfRecord(SessionID, Navigation.RecordID, Path, Navigation.RecordBuffer);
    }
    // The record stood on was read afresh before this step (the index
    // manager's navigation): an index without its entry is damaged.
    if (!Positioned && ByRecord) RaiseWalkDamaged();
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
    const TStepFrom From{FromKey.data(), FromID.data()};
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
        Cache.LeafPageNo != Leaf.PageNo || EntryNo >= Cache.LeafEntryCount) {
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
    // The entry must carry its record's key, as a step off the leaf checks
    // it: a walk handed a record out of order here would take its next
    // steps from that record's place.
    const auto Stride = static_cast<size_t>(Cache.LeafEntrySize);
    if (Navigation.Result == GetResultOK && Cache.KeepsLeafKeys &&
        Cache.LeafKeySize == Keys().KeySize &&
        Cache.LeafEntries.size() >= (static_cast<size_t>(EntryNo) + 1) * Stride &&
        !CarriesRecordKey(SessionID, Navigation,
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
        const TStepFrom From{Key.data(), FromID.data()};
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
        const TStepFrom From{Key.data(), Stood.data()};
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
    if (!IndexDef || IndexDef->RootPage == -1) RaiseNoRoot(VDBError::IndexSeekKeyNoRoot);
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
    TKeyScope Scope(Ref);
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
    TKeyScope Scope(Ref);
    PrepareBoundKey(Ref, Bound, Partial);
    Path.Clear();
    return Root.Seek(SessionID, First, Path, Bound.ScanKind, BoundKey.data(), FoundID);
}

void TVDBBTreeRecordIndex::PrepareBoundKey(TVDBRecordKeyRef& Ref,
                                           const TVDBScanSearchCondition& Bound, bool Partial) {
    // The searched key is built in a buffer the index keeps for it: a seek
    // starts no other seek of this index before it ends.
    BoundKey.resize(static_cast<size_t>(Ref.KeySize));
    Ref.BuildKey(Bytes(Bound.KeyBuffer), BoundKey.data());
    if (Bound.KeyColumnCount > 0 && Bound.KeyColumnCount < Ref.GetColumnCount()) {
        Ref.ColumnCount = Bound.KeyColumnCount;
    }
    Ref.SetCompareLengths(Bytes(Bound.KeyBuffer), Partial);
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
        TKeyScope Scope(Ref);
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
    E.EntryNo = Next;
    if (State.EndPath) {
        // Past the range's end the walk stands there, as the general step
        // leaves it.
        const int32_t Order = State.Path.Compare(*State.EndPath);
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
    // The record ID of the entry a seek landed on, while Path is still there:
    // the leaf need not be read again for it.
    TVDBRecordID SeekID{};
    bool AtSeekEntry = false;
    if ((FromEnd || State->Positioned == 0) && PrimaryCondition != nullptr) {
        // The root held in this frame and kept for the next search, as a
        // search for one key holds it: a walk that starts at a key (every
        // key lookup of a statement) looks it up only after the page lists
        // changed.
        if (!IndexDef || IndexDef->RootPage == -1) RaiseNoRoot(VDBError::IndexGetRecordNoRoot);
        TVDBBTreePage Root(Pages(), &Keys(), SessionID, IndexDef->RootPage, KeptRoot);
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
                const int32_t Order = Own.Compare(Path);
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
                const int32_t Order = Past.Compare(Path);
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
        Path.Clear();
        if (!(Forward ? Root->GoFirst(SessionID, Path) : Root->GoLast(SessionID, Path))) {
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
    if (State->EndPath) {
        const int32_t Order = Path.Compare(*State->EndPath);
        if (Forward ? Order > 0 : Order < 0) return false;
    }
    // The walk's own copy of the leaf needs no stamp: it goes with the walk.
    RecordID = AtSeekEntry ? SeekID : CachedRecordIDAt(SessionID, Path, 0, &State->Leaf);
    if (State->Positioned == 0) {
        State->Direction = Forward ? 1 : 0;
        State->Positioned = 1;
    }
    return true;
}

bool TVDBBTreeRecordIndex::FindFirstInRange(int32_t SessionID, TVDBScanSearchCondition& Condition,
                                            TVDBRecordID& RecordID) {
    // A range walk from its start seeks the same way and takes the entry
    // found; its end is sought only when it steps on, which this never does.
    // The root is held in this frame, as the levels below it are, and kept
    // for the next search: key lookups one after the other look it up only
    // after the page lists changed.
    if (!IndexDef || IndexDef->RootPage == -1) RaiseNoRoot(VDBError::IndexGetRecordNoRoot);
    TVDBBTreePage Root(Pages(), &Keys(), SessionID, IndexDef->RootPage, KeptRoot);
    TVDBKeyPath Path;
    TVDBRecordID Found{};
    if (!SeekBound(SessionID, Root, Condition, true, Condition.PartialCompare, Path,
                   Found.data())) {
        return false;
    }
    RecordID = Found;
    return true;
}

int32_t TVDBBTreeRecordIndex::CompareRecordKeys(const void* RecordBuffer, const void* KeyBuffer,
                                                int32_t FieldCount) {
    TVDBRecordKeyRef& Ref = Keys();
    TKeyScope Scope(Ref);
    TKeyBuffer A = Ref.AllocFullKey();
    TKeyBuffer B = Ref.AllocFullKey();
    Ref.BuildFullKey(Bytes(RecordBuffer), A.data());
    Ref.BuildFullKey(Bytes(KeyBuffer), B.data());
    Ref.ColumnCount = std::min(FieldCount, Ref.GetColumnCount());
    return Ref.CompareFullKeys(A.data(), B.data());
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
    TKeyScope Scope(Ref);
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

bool TVDBBTreeRecordIndex::CheckUniqueKey(int32_t SessionID, const void* RecordBuffer) {
    if (!IndexDef->Unique && !IndexDef->Primary) return true;
    TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexUniqueNoRoot);
    TKeyBuffer Key = KeyOf(RecordBuffer);
    TVDBKeyPath Path;
    return !Root->Seek(SessionID, true, Path, scEqual, Key.data());
}

bool TVDBBTreeRecordIndex::CheckUniqueKeyOnUpdate(int32_t SessionID, const void* OldRecordBuffer,
                                                  const void* NewRecordBuffer) {
    if (CompareRecordKeys(OldRecordBuffer, NewRecordBuffer, Keys().GetColumnCount()) == 0) {
        return true;
    }
    return CheckUniqueKey(SessionID, NewRecordBuffer);
}

void TVDBBTreeRecordIndex::InsertKey(TVDBCursor* Cursor) {
    const int32_t SessionID = Cursor->Session->SessionID;
    if (!IndexDef || IndexDef->RootPage == -1) RaiseNoRoot(VDBError::IndexInsertNoRoot);
    // The key lives in this frame, unless it is longer than keys usually are.
    std::array<uint8_t, 256> Local;
    TKeyBuffer Long;
    uint8_t* Key = Local.data();
    if (Keys().KeySize > static_cast<int32_t>(Local.size())) {
        Long = Keys().AllocKey();
        Key = Long.data();
    }
    Keys().BuildKey(Bytes(Cursor->RecordBuffer), Key);
    if (AppendToLastLeaf(SessionID, Key, Cursor->RecordID.data())) return;
    // Every page on the way down is held in this frame: an insert makes no
    // page object on the heap unless it splits a page. The root is the one
    // the searches keep (looked up only after the page lists changed).
    TVDBBTreePage Root(Pages(), &Keys(), SessionID, IndexDef->RootPage, KeptRoot);
    TVDBKeyPath Path;
    Root.InsertEntry(SessionID, Key, Path, Cursor->RecordID.data());
    KeepLastLeaf(SessionID, Path, Cursor->RecordID.data());
}

void TVDBBTreeRecordIndex::DeleteKey(TVDBCursor* Cursor) {
    const int32_t SessionID = Cursor->Session->SessionID;
    TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexInsertNoRoot);
    TKeyBuffer Key = KeyOf(Cursor->RecordBuffer);
    TVDBKeyPath Path;
    if (!Root->DeleteEntry(SessionID, Key.data(), Path, Cursor->RecordID.data())) {
        throw EVDBException(VDBError::IndexDeleteNotFound,
                            "Index error: cannot delete entry. Entry not found");
    }
}

void TVDBBTreeRecordIndex::UpdateKey(TVDBCursor* Cursor, bool BeforeWrite) {
    if (CompareRecordKeys(Cursor->OldRecordBuffer, Cursor->RecordBuffer, Keys().GetColumnCount()) ==
        0) {
        return;
    }
    const int32_t SessionID = Cursor->Session->SessionID;
    TBTreePagePtr Root = LoadRoot(SessionID, VDBError::IndexInsertNoRoot);
    TVDBKeyPath Path;
    if (BeforeWrite) {
        TKeyBuffer Key = KeyOf(Cursor->OldRecordBuffer);
        if (!Root->DeleteEntry(SessionID, Key.data(), Path, Cursor->RecordID.data())) {
            throw EVDBException(VDBError::IndexUpdateDeleteNotFound,
                                "Index error: cannot delete entry. Entry not found");
        }
        return;
    }
    TKeyBuffer Key = KeyOf(Cursor->RecordBuffer);
    Root->InsertEntry(SessionID, Key.data(), Path, Cursor->RecordID.data());
}

int32_t TVDBBTreeRecordIndex::GetMaxKeysPerPage() {
    TVDBPageManager* Manager = Pages();
    return (Manager->PageSize - Manager->PageHeaderSize) / (Keys().KeySize + NodePayloadSize);
}

void TVDBBTreeRecordIndex::ReadKeyEntries(int32_t SessionID, const TVDBKeyPath& KeyPath,
                                          TVDBRecordID& RecordID) {
    if (KeyPath.Count <= 0) {
        throw EVDBException(VDBError::ReadEntryNoPosition, "Index error: invalid position");
    }
    TBTreePagePtr Page = LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot);
    for (int32_t Level = 0; Level < KeyPath.Count; ++Level) {
        const int32_t EntryNo = KeyPath.Entries[static_cast<size_t>(Level)].EntryNo;
        const bool Last = Level == KeyPath.Count - 1;
        if (EntryNo < 0 || EntryNo >= Page->GetEntryCount() || Page->IsLeaf() != Last) {
            throw EVDBException(VDBError::ReadEntryNoPosition, "Index error: invalid position");
        }
        if (Last) {
            std::memcpy(RecordID.data(), Page->EntryPayload(EntryNo), BTreeRecordIDSize);
            return;
        }
        Page = Page->NodeController.LoadChild(SessionID, EntryNo);
    }
}

void TVDBBTreeRecordIndex::CheckIntegrity(int32_t SessionID) {
    TVDBKeyPath Path;
    LoadRoot(SessionID, VDBError::IndexGetRecordNoRoot)->CheckIntegrity(SessionID, Path);
}
