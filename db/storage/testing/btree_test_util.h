// Test helpers of the B-trees: a raw key of any size ordered by its first
// four bytes, a tree of such keys on memory pages with the operations a
// test needs, and memory pages that lend copies as a disk store does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/btree/btree_walk.h"
#include "db/storage/pages/memory_page_manager.h"

// Keys of KeySize bytes; the first four hold an int32 that decides the order.
class TRawKeyRef : public TVDBBTreeKeyRef {
public:
    explicit TRawKeyRef(int32_t Size) {
        KeySize = Size;
        FullKeySize = Size;
        PayloadSize = BTreeRecordIDSize;
        ColumnCount = 1;
        Columns.resize(1);
    }
    int32_t CompareKeys(uint8_t* Key1, const uint8_t* Key2, const uint8_t*, const uint8_t*, int32_t,
                        bool) override {
        return CompareFullKeys(Key1, Key2);
    }
    int32_t CompareFullKeys(const uint8_t* A, const uint8_t* B) override {
        const int32_t X = LoadInt32(A);
        const int32_t Y = LoadInt32(B);
        return X < Y ? -1 : (X > Y ? 1 : 0);
    }
};

// Memory pages whose every page read or taken is a copy of the stored one,
// as a disk store's is: a change reaches the store only through a commit,
// so a rollback takes back every change (of a page lent the stored bytes
// themselves, only those of a page a split enlarged would go).
class TCopiedMemoryPages : public TVDBMemoryPageManager {
public:
    void AllocatePage(TVDBPage* Page) override {
        TVDBMemoryPageManager::AllocatePage(Page);
        if (Page->PageNo != -1) CopyStored(Page);
    }
    bool ReadPage(TVDBPage* Page) override {
        TVDBMemoryPageManager::ReadPage(Page);
        CopyStored(Page);
        return true;
    }

private:
    void CopyStored(TVDBPage* Page) {
        const uint8_t* Stored = Page->Buffer;
        Page->AllocPageBuffer(false);
        std::memcpy(Page->Buffer, Stored, PageSize);
    }
};

using TEntry = std::pair<int32_t, int32_t>;  // key, record page (slot = page % 7)

class TRawTree {
public:
    explicit TRawTree(int32_t KeySize, TVDBPageManager* Manager = nullptr)
        : KeyRef(KeySize), Pages(Manager != nullptr ? Manager : &OwnPages) {
        TBTreePagePtr Root = TVDBBTreePage::NewPage(Pages, &KeyRef, 0);
        Root->InitRoot();
        RootPageNo = Root->GetPageNo();
    }

    TKeyBuffer Key(int32_t Value) const {
        TKeyBuffer K = KeyRef.AllocKey();
        StoreInt32(K.data(), Value);
        for (size_t I = 4; I < K.size(); ++I) K[I] = static_cast<uint8_t>(Value + I);
        return K;
    }
    static std::vector<uint8_t> RecordID(int32_t Page) {
        std::vector<uint8_t> R(BTreeRecordIDSize);
        StoreInt32(R.data(), Page);
        StoreUInt16(R.data() + 4, static_cast<uint16_t>(Page % 7));
        return R;
    }
    TBTreePagePtr Root() { return TVDBBTreePage::LoadPage(Pages, &KeyRef, 0, RootPageNo); }

    void Insert(int32_t Value, int32_t Page) {
        TKeyBuffer K = Key(Value);
        TVDBKeyPath Path;
        Root()->InsertEntry(0, K.data(), Path, RecordID(Page).data());
    }
    bool Delete(int32_t Value, int32_t Page) {
        TKeyBuffer K = Key(Value);
        TVDBKeyPath Path;
        return Root()->DeleteEntry(0, K.data(), Path, RecordID(Page).data());
    }
    void Check() {
        TVDBKeyPath Path;
        Root()->CheckIntegrity(0, Path);
    }
    TEntry EntryAt(const TVDBKeyPath& Path) {
        TBTreePagePtr Leaf = LoadLeafAt(Pages, &KeyRef, 0, Path, 20068);
        const int32_t EntryNo = Path.Deepest().EntryNo;
        return {LoadInt32(Leaf->EntryKey(EntryNo)), LoadInt32(Leaf->EntryPayload(EntryNo))};
    }
    bool Step(TVDBKeyPath& Path, bool Forward) {
        return StepKeyPath(Pages, &KeyRef, 0, Path, Forward, TStepErrorCodes{20069, 20070});
    }
    // Every entry in key order, walked forwards, checked against the walk
    // backwards.
    std::vector<TEntry> All() {
        std::vector<TEntry> Result;
        TVDBKeyPath Path;
        if (Root()->GoFirst(0, Path)) {
            do Result.push_back(EntryAt(Path));
            while (Step(Path, true));
        }
        std::vector<TEntry> Backwards;
        Path.Clear();
        if (Root()->GoLast(0, Path)) {
            do Backwards.push_back(EntryAt(Path));
            while (Step(Path, false));
        }
        std::reverse(Backwards.begin(), Backwards.end());
        EXPECT_EQ(Result, Backwards);
        return Result;
    }
    int32_t Depth() {
        TVDBKeyPath Path;
        Root()->GoFirst(0, Path);
        return Path.Count;
    }

    TRawKeyRef KeyRef;
    TVDBMemoryPageManager OwnPages;
    TVDBPageManager* Pages;
    int32_t RootPageNo = -1;
};
