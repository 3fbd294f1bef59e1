/*
 * Checks bottom-up loading of a B-tree against a plain sorted list of key and payload pairs. Model
 * makes the expected entries, Load packs them into the byte layout the loader takes, and the tests
 * read the tree back and compare. PageFill adds a look at how full the pages below the root are.
 * Other cases mix later inserts and deletes into a loaded tree, and try input the loader must
 * refuse without changing the tree.
 */
#include "db/storage/btree/btree_bulk_load.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/testing/btree_test_util.h"

namespace {

// 200-byte keys: 19 entries in a leaf, 19 in a node, so few entries make
// trees of every depth.
constexpr int32_t LoadKeySize = 200;
// The division drops the remainder: 4078 / 206 gives 19, with 164 bytes left over. The depths
// expected below depend on this being the exact page capacity.
constexpr int32_t LoadPerPage = (4096 - 18) / (LoadKeySize + 6);

// Entries with every third key repeated, in the order a tree keeps them.
std::vector<TEntry> Model(int32_t Count) {
    std::vector<TEntry> Entries;
    for (int32_t I = 0; I < Count; ++I) Entries.push_back({I / 3 * 10, 1000 - I});
    std::sort(Entries.begin(), Entries.end());
    return Entries;
}

// Packs the entries back to back, key then record ID, without sorting them, so the caller must
// pass them in tree order. Works only for trees with keys of LoadKeySize bytes.
void Load(TRawTree& Tree, const std::vector<TEntry>& Entries) {
    const size_t Size = static_cast<size_t>(LoadKeySize) + BTreeRecordIDSize;
    std::vector<uint8_t> Bytes(Entries.size() * Size);
    for (size_t I = 0; I < Entries.size(); ++I) {
        const TKeyBuffer Key = Tree.Key(Entries[I].first);
        std::memcpy(Bytes.data() + I * Size, Key.data(), Key.size());
        const std::vector<uint8_t> ID = TRawTree::RecordID(Entries[I].second);
        std::memcpy(Bytes.data() + I * Size + LoadKeySize, ID.data(), ID.size());
    }
    LoadSortedEntries(*Tree.Root(), 0, Bytes, static_cast<int32_t>(Entries.size()));
}

// Entry counts of every page below the root, level by level from the
// leaves, following each level's links from its first page.
std::vector<std::vector<int32_t>> PageFill(TRawTree& Tree) {
    std::vector<std::vector<int32_t>> Levels;
    TVDBKeyPath Path;
    if (!Tree.Root()->GoFirst(0, Path)) return Levels;
    // Index 0 of the path is the root, so the walk stops at 1. A tree that is a single leaf yields
    // no levels, and the fill checks then have nothing to test.
    for (int32_t Level = Path.Count - 1; Level >= 1; --Level) {
        std::vector<int32_t> Counts;
        int32_t PageNo = Path.Entries[static_cast<size_t>(Level)].PageNo;
        while (PageNo != -1) {
            TBTreePagePtr Page = TVDBBTreePage::LoadPage(Tree.Pages, &Tree.KeyRef, 0, PageNo);
            Counts.push_back(Page->GetEntryCount());
            PageNo = Page->GetNextPageNo();
        }
        Levels.push_back(Counts);
    }
    return Levels;
}

TEST(BTreeBulkLoad, TreesOfEveryDepthHoldTheEntriesInOrderOnHalfFullPages) {
    // Counts sit on both sides of each capacity limit. For example, 362 entries need 20 leaves
    // (two of 19, the rest of 18); 20 node entries exceed 19, so two nodes of 10 go under the
    // root, giving depth 3.
    const struct {
        int32_t Count;
        int32_t Depth;
    } Cases[] = {
        {1, 1},
        {LoadPerPage, 1},                              // the root leaf, full
        {LoadPerPage + 1, 2},                          // two leaves
        {LoadPerPage * LoadPerPage, 2},                // a full root node
        {LoadPerPage * LoadPerPage + 1, 3},            // a level of nodes
        {LoadPerPage * LoadPerPage * LoadPerPage, 3},  // a full tree of three levels
        {LoadPerPage * LoadPerPage * LoadPerPage + 1, 4},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Count);
        TVDBMemoryPageManager Pages;
        TRawTree Tree(LoadKeySize, &Pages);
        const std::vector<TEntry> Entries = Model(Case.Count);
        Load(Tree, Entries);
        Tree.Check();
        EXPECT_EQ(Tree.All(), Entries);
        EXPECT_EQ(Tree.Depth(), Case.Depth);
        TBTreePagePtr Root = Tree.Root();
        EXPECT_EQ(Root->GetPageNo(), Tree.RootPageNo);
        EXPECT_TRUE(Root->IsRoot());
        EXPECT_EQ(Root->IsLeaf(), Case.Depth == 1);
        if (!Root->IsLeaf()) {
            EXPECT_EQ(TKeyBuffer(Root->EntryKey(0), Root->EntryKey(0) + LoadKeySize),
                      TKeyBuffer(LoadKeySize, 0));
        }
        for (const std::vector<int32_t>& Level : PageFill(Tree)) {
            for (const int32_t Count : Level) {
                EXPECT_GE(Count, LoadPerPage / 2);
                EXPECT_LE(Count, LoadPerPage);
            }
        }
        // Seeks reach the first and the last of equal keys.
        TVDBKeyPath Path;
        TKeyBuffer Key = Tree.Key(Entries.back().first);
        ASSERT_TRUE(Root->Seek(0, true, Path, scEqual, Key.data()));
        // With 20 entries the last key is 60, held with payloads 981 and 982; the seek must land
        // on (60,981), though equal keys may span pages.
        EXPECT_EQ(Tree.EntryAt(Path),
                  *std::find_if(Entries.begin(), Entries.end(),
                                [&](const TEntry& E) { return E.first == Entries.back().first; }));
    }
}

TEST(BTreeBulkLoad, ALoadedTreeTakesInsertsAndDeletesLikeABuiltOne) {
    TVDBMemoryPageManager Pages;
    TRawTree Tree(LoadKeySize, &Pages);
    // 401 entries fill 22 leaves with 18 or 19 each, so they are nearly full and a few inserts
    // into one leaf force a split.
    const std::vector<TEntry> Entries = Model(LoadPerPage * LoadPerPage + 40);
    Load(Tree, Entries);
    std::multiset<TEntry> Kept(Entries.begin(), Entries.end());
    std::mt19937 Random(7);
    for (int32_t Op = 0; Op < 1500; ++Op) {
        if (Random() % 2 == 0 || Kept.empty()) {
            // Payloads from 5000 up never meet the model's, which end at 1000, so each pair stays
            // unique even when keys repeat.
            const TEntry E{static_cast<int32_t>(Random() % 2000), 5000 + Op};
            Tree.Insert(E.first, E.second);
            Kept.insert(E);
        } else {
            auto It = Kept.begin();
            std::advance(It, static_cast<long>(Random() % Kept.size()));
            ASSERT_TRUE(Tree.Delete(It->first, It->second)) << Op;
            Kept.erase(It);
        }
    }
    Tree.Check();
    EXPECT_EQ(Tree.All(), std::vector<TEntry>(Kept.begin(), Kept.end()));
}

TEST(BTreeBulkLoad, OnlyAnEmptyTreeIsLoaded) {
    TRawTree Tree(LoadKeySize);
    Tree.Insert(5, 1);
    EXPECT_EQ(NativeErrorOf([&] { Load(Tree, Model(3)); }), VDBError::IndexRangeParams);
    EXPECT_EQ(Tree.All(), (std::vector<TEntry>{{5, 1}}));
    TRawTree Empty(LoadKeySize);
    // A count of zero returns before any page is touched, leaving the root an empty leaf.
    Load(Empty, {});
    EXPECT_TRUE(Empty.All().empty());
    EXPECT_TRUE(Empty.Root()->IsLeaf());
}

// A key too wide for two entries to a page is refused before a page is
// written, as an insert refuses it.
TEST(BTreeBulkLoad, AKeyTooWideForAPageIsRefused) {
    TRawTree Tree(3000);
    std::vector<uint8_t> Bytes(static_cast<size_t>(3000 + BTreeRecordIDSize) * 2, 0);
    // Gives the second key different leading bytes from the first. The count must not be zero,
    // since an empty load returns before the key width is checked.
    StoreInt32(Bytes.data() + 3000 + BTreeRecordIDSize, 1);
    EXPECT_EQ(NativeErrorOf([&] { LoadSortedEntries(*Tree.Root(), 0, Bytes, 2); }),
              VDBError::IndexKeyTooWide);
    EXPECT_TRUE(Tree.All().empty());
}

}  // namespace
