// The record index: its key reference over the table's fields, building
// and dropping its B-tree, and its keys kept in step with the table's
// records (inserts, deletes, updates, unique checks).
#include "db/storage/btree/record_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/btree/btree_bulk_load.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/btree_walk.h"
#include "db/storage/btree/normalised_key_sort.h"
#include "db/storage/btree/record_index_internal.h"
#include "db/storage/table/constraint_manager.h"
#include "db/storage/table/field_manager.h"
#include "db/storage/table/index_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/table/record_manager.h"
#include "db/storage/table/record_navigation.h"
#include "db/storage/table/session.h"
#include "db/storage/table/table_data.h"

namespace {

// An index built in one pass sorts its entries in memory up to this size.
constexpr size_t kMaxSortedLoadBytes = size_t{64} << 20;

}  // namespace

TVDBPageManager* TVDBBTreeRecordIndex::Pages() const {
    return IndexManager->GetPageManagerForIndex(*this);
}

TVDBRecordKeyRef& TVDBBTreeRecordIndex::Keys() {
    if (!KeyRef) InitKeyRef();
    return *KeyRef;
}

TBTreePagePtr TVDBBTreeRecordIndex::LoadRoot(int32_t SessionID, int32_t NoRootCode) {
    if (!IndexDef || IndexDef->RootPage == -1) record_index_detail::RaiseNoRoot(NoRootCode);
    return TVDBBTreePage::LoadPage(Pages(), &Keys(), SessionID, IndexDef->RootPage);
}

void RaiseBlobKeyField(const std::string& FieldName) {
    throw EVDBException::CreateFmt(
        VDBError::IndexBlobField,
        "Cannot index BLOB field '%s'. Direct indexing of BLOB fields is not supported "
        "yet, "
        "please use CAST(blob_field, string) function to convert BLOB field to a string "
        "expression before indexing.",
        FieldName);
}

// The table's record count vouches for its index's entries only in a stored
// table no session is changing: a TEMP or MEMORY table is made and read in
// this process, and its count may run ahead of the entries a cursor is
// walking while another cursor appends.
bool TVDBBTreeRecordIndex::TableCountHolds() {
    return IndexManager->TableData->GetKind() == TVDBTableKind::Disk &&
           !Pages()->HasUncommittedPages();
}

void TVDBBTreeRecordIndex::CheckWalkRoot(TVDBBTreePage& Root) {
    if (!Root.IsRoot() ||
        (Root.IsLeaf() && IndexManager->TableData->RecordManager->RecordCount > Root.Capacity() &&
         TableCountHolds())) {
        RaiseWalkDamaged();
    }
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
        if (IsBLOBAdvancedType(Field->AdvancedType)) RaiseBlobKeyField(Column.FieldName);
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
    Keys().BuildKey(record_index_detail::Bytes(RecordBuffer), Key.data());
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

int32_t TVDBBTreeRecordIndex::CompareRecordKeys(const void* RecordBuffer, const void* KeyBuffer,
                                                int32_t FieldCount) {
    TVDBRecordKeyRef& Ref = Keys();
    record_index_detail::TKeyScope Scope(Ref);
    TKeyBuffer A = Ref.AllocFullKey();
    TKeyBuffer B = Ref.AllocFullKey();
    Ref.BuildFullKey(record_index_detail::Bytes(RecordBuffer), A.data());
    Ref.BuildFullKey(record_index_detail::Bytes(KeyBuffer), B.data());
    Ref.ColumnCount = std::min(FieldCount, Ref.GetColumnCount());
    return Ref.CompareFullKeys(A.data(), B.data());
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
    if (!IndexDef || IndexDef->RootPage == -1)
        record_index_detail::RaiseNoRoot(VDBError::IndexInsertNoRoot);
    // The key lives in this frame, unless it is longer than keys usually are.
    std::array<uint8_t, 256> Local;
    TKeyBuffer Long;
    uint8_t* Key = Local.data();
    if (Keys().KeySize > static_cast<int32_t>(Local.size())) {
        Long = Keys().AllocKey();
        Key = Long.data();
    }
    Keys().BuildKey(record_index_detail::Bytes(Cursor->RecordBuffer), Key);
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
