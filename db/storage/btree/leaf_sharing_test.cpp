// An overflowing leaf shares with a neighbour under the same parent before
// it splits: where the entries go, that the tree stays whole and in order,
// and that a rollback takes every page back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "db/storage/btree/btree_page.h"
#include "db/storage/testing/btree_test_util.h"

namespace leaf_sharing {

// 200-byte keys: 19 entries a leaf, so a few keys make several leaves.
constexpr int32_t BigKey = 200;
constexpr int32_t PerPage = (4096 - 18) / (BigKey + 6);

std::vector<TEntry> Sorted(const std::multiset<TEntry>& Model) {
    return {Model.begin(), Model.end()};
}

// The entry counts of the leaves, left to right.
std::vector<int32_t> LeafCounts(TRawTree& Tree) {
    TBTreePagePtr Page = Tree.Root();
    while (!Page->IsLeaf()) Page = Page->NodeController.LoadChild(0, 0);
    std::vector<int32_t> Counts;
    for (;;) {
        Counts.push_back(Page->GetEntryCount());
        if (Page->GetNextPageNo() == -1) return Counts;
        Page = TVDBBTreePage::LoadPage(Tree.Pages, &Tree.KeyRef, 0, Page->GetNextPageNo());
    }
}

// The tree holds the model's entries in order, walked both ways, passes the
// integrity check (links, separators between their children, record-ID
// order across leaves), and every entry is found by its key and record ID.
void ExpectInStep(TRawTree& Tree, const std::multiset<TEntry>& Model) {
    Tree.Check();
    ASSERT_EQ(Tree.All(), Sorted(Model));
    for (const auto& [Key, Page] : Model) {
        TKeyBuffer K = Tree.Key(Key);
        TVDBKeyPath Path;
        ASSERT_TRUE(Tree.Root()->FindEntry(0, K.data(), Path, TRawTree::RecordID(Page).data()))
            << Key << " " << Page;
        ASSERT_EQ(Tree.EntryAt(Path), TEntry(Key, Page));
    }
}

// Leaves of 19, 19, 19 and 5 entries (keys 0, 10, 20, ...; growing keys keep
// every page but the last full), each case's preparation, then one insert.
TEST(LeafSharing, AnOverflowingLeafGivesToANeighbourOrSpreadsOverThree) {
    struct TCase {
        const char* Name;
        int32_t Keys;                     // 10 * I for I below this
        std::vector<int32_t> Deleted;     // keys deleted before the insert
        int32_t Inserted;                 // the key that overflows a leaf
        std::vector<int32_t> Expected;    // the leaves' counts after it
    };
    const int32_t Leaf = 10 * PerPage;  // the keys of one full leaf span this
    const std::vector<TCase> Cases = {
        {"the left neighbour has room: the two hold 18 each", 3 * PerPage + 5, {0, 10, 20},
         Leaf + 5, {18, 18, 19, 5}},
        {"the left one full, the right one has room: 12 and 13", 3 * PerPage + 5, {},
         2 * Leaf + 5, {19, 19, 12, 13}},
        {"both neighbours full: the left one, the leaf and a new page, 13 each",
         3 * PerPage + 5, {}, Leaf + 5, {13, 13, 13, 19, 5}},
        {"the first leaf, its right neighbour full: spread over three", 3 * PerPage + 5, {},
         5, {13, 13, 13, 19, 5}},
        {"the last leaf, inside it, its left neighbour full: spread over three",
         4 * PerPage, {}, 3 * Leaf + 5, {19, 19, 13, 13, 13}},
        {"a new first key splits the first leaf at the open end as before", 3 * PerPage + 5,
         {}, -5, {1, 19, 19, 19, 5}},
        {"a new last key splits the last leaf at the open end as before", 4 * PerPage, {},
         4 * Leaf, {19, 19, 19, 19, 1}},
        // The second leaf lost its first entry: the third gives it one,
        // though the fourth has more room.
        {"room on the left comes before room on the right", 3 * PerPage + 5, {Leaf},
         2 * Leaf + 5, {19, 19, 19, 5}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRawTree Tree(BigKey);
        std::multiset<TEntry> Model;
        for (int32_t I = 0; I < Case.Keys; ++I) {
            Tree.Insert(10 * I, I);
            Model.insert({10 * I, I});
        }
        for (const int32_t Key : Case.Deleted) {
            ASSERT_TRUE(Tree.Delete(Key, Key / 10));
            Model.erase(Model.find({Key, Key / 10}));
        }
        Tree.Insert(Case.Inserted, 999);
        Model.insert({Case.Inserted, 999});
        ExpectInStep(Tree, Model);
        EXPECT_EQ(LeafCounts(Tree), Case.Expected);
        // The parent's separators are the first keys of the pages right of
        // them (but for the first key a delete took, which stays behind).
        TBTreePagePtr Root = Tree.Root();
        ASSERT_FALSE(Root->IsLeaf());
        for (int32_t I = 1; I < Root->GetEntryCount(); ++I) {
            const int32_t Separator = LoadInt32(Root->EntryKey(I));
            if (std::count(Case.Deleted.begin(), Case.Deleted.end(), Separator) != 0) continue;
            EXPECT_EQ(std::memcmp(Root->EntryKey(I),
                                  Root->NodeController.LoadChild(0, I)->EntryKey(0), BigKey),
                      0)
                << I;
        }
    }
}

// A neighbour with room for only a few entries (fewer than a sixteenth of a
// page) counts as full: the two and a new page take a third each. 40-byte
// keys: 88 entries a leaf, leaves of 88, 88, 88 and 5 entries.
TEST(LeafSharing, ANeighbourWithLittleRoomIsSpreadOverThree) {
    const int32_t Most = (4096 - 18) / (40 + 6);
    TRawTree Tree(40);
    std::multiset<TEntry> Model;
    for (int32_t I = 0; I < 3 * Most + 5; ++I) {
        Tree.Insert(10 * I, I);
        Model.insert({10 * I, I});
    }
    ASSERT_EQ(LeafCounts(Tree), (std::vector<int32_t>{Most, Most, Most, 5}));
    // The first leaf keeps room for two, the third stays full.
    for (const int32_t Key : {10, 20}) {
        ASSERT_TRUE(Tree.Delete(Key, Key / 10));
        Model.erase(Model.find({Key, Key / 10}));
    }
    Tree.Insert(10 * Most + 5, 999);
    Model.insert({10 * Most + 5, 999});
    // 86 + 89 entries: 58, 58 and 59.
    EXPECT_EQ(LeafCounts(Tree), (std::vector<int32_t>{58, 58, 59, Most, 5}));
    ExpectInStep(Tree, Model);
}

// Keys that arrive from everywhere in turn (each of 150 customers receives
// a row, round after round, at a date anywhere in its range): every leaf
// overflows at about the same time. Halving split leaves swung between half
// and wholly full with the row count; shared, they stay above 80 % on
// average at every count, and the tree stays in step with the model.
TEST(LeafSharing, KeysFromEverywhereInTurnKeepTheLeavesFull) {
    constexpr int32_t Customers = 150;
    constexpr int32_t KeySize = 40;  // 88 entries a leaf
    const int32_t Most = (4096 - 18) / (KeySize + 6);
    TRawTree Tree(KeySize);
    std::multiset<TEntry> Model;
    int32_t Row = 0;
    for (int32_t Round = 0; Round < 120; ++Round) {
        for (int32_t C = 0; C < Customers; ++C) {
            const int32_t Key = C * 10000 + (Round * 1350 + C) % 3650;
            Tree.Insert(Key, Row);
            Model.insert({Key, Row});
            ++Row;
        }
        if (Round % 10 == 9) {
            SCOPED_TRACE(Round);
            const std::vector<int32_t> Counts = LeafCounts(Tree);
            int64_t Entries = 0;
            for (const int32_t Count : Counts) Entries += Count;
            ASSERT_EQ(Entries, static_cast<int64_t>(Model.size()));
            const double Fill =
                static_cast<double>(Entries) / (static_cast<double>(Counts.size()) * Most);
            EXPECT_GT(Fill, 0.80) << Counts.size() << " leaves";
            Tree.Check();
        }
    }
    EXPECT_EQ(Tree.All(), Sorted(Model));
}

// Shares move the boundary between two leaves anywhere, also through a run
// of equal keys (kept in record-ID order) and next to deleted entries; the
// tree must stay whole under any mix.
TEST(LeafSharing, RandomMixesStayInStepWithAMultiset) {
    struct TCase {
        const char* Name;
        int32_t DistinctKeys;
        int32_t DeleteEvery;  // one operation in this many deletes (0: none)
    };
    const std::vector<TCase> Cases = {
        {"few keys, long runs of equal keys", 4, 0},
        {"few keys, with deletes", 6, 3},
        {"scattered keys, with deletes", 100000, 4},
        {"scattered keys, inserts only", 100000, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRawTree Tree(BigKey);
        std::multiset<TEntry> Model;
        std::mt19937 Random(29);
        for (int32_t Op = 0; Op < 2500; ++Op) {
            if (Case.DeleteEvery != 0 && !Model.empty() &&
                static_cast<int32_t>(Random() % Case.DeleteEvery) == 0) {
                auto It = Model.begin();
                std::advance(It, static_cast<long>(Random() % Model.size()));
                ASSERT_TRUE(Tree.Delete(It->first, It->second)) << Op;
                Model.erase(It);
            } else {
                const TEntry E{static_cast<int32_t>(Random() % Case.DistinctKeys),
                               static_cast<int32_t>(Random() % 1000000)};
                if (Model.count(E) != 0) continue;
                Tree.Insert(E.first, E.second);
                Model.insert(E);
            }
            if (Op % 500 == 499) {
                SCOPED_TRACE(Op);
                ExpectInStep(Tree, Model);
            }
        }
        EXPECT_GE(Tree.Depth(), 3);
        ExpectInStep(Tree, Model);
    }
}

// A share changes pages in place (the neighbour, the parent): on pages that
// are copies of the stored ones, as a disk store's are, a rollback takes
// every one of them back.
TEST(LeafSharing, ARollbackTakesBackEverySharedPage) {
    TCopiedMemoryPages Pages;
    TRawTree Tree(BigKey, &Pages);
    std::multiset<TEntry> Model;
    for (int32_t I = 0; I < 6 * PerPage; ++I) {
        Tree.Insert(10 * I, I);
        Model.insert({10 * I, I});
    }
    // Room in the second leaf, so the third gives to it; the fifth leaf's
    // neighbours are full, so it spreads over three.
    ASSERT_TRUE(Tree.Delete(10 * PerPage, PerPage));
    Model.erase(Model.find({10 * PerPage, PerPage}));
    Pages.Commit(0);
    const std::vector<int32_t> Committed = LeafCounts(Tree);
    ASSERT_EQ(Committed, (std::vector<int32_t>{19, 18, 19, 19, 19, 19}));

    for (const int32_t Key : {20 * PerPage + 5, 20 * PerPage + 6, 40 * PerPage + 5}) {
        Tree.Insert(Key, 999);
    }
    ASSERT_NE(LeafCounts(Tree), Committed);
    Pages.Rollback(0);
    EXPECT_EQ(LeafCounts(Tree), Committed);
    ExpectInStep(Tree, Model);
    // And the tree as committed takes the same inserts again.
    for (const int32_t Key : {20 * PerPage + 5, 20 * PerPage + 6, 40 * PerPage + 5}) {
        Tree.Insert(Key, 999);
        Model.insert({Key, 999});
    }
    Pages.Commit(0);
    ExpectInStep(Tree, Model);
}

}  // namespace leaf_sharing
