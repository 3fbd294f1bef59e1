#include "db/storage/btree/btree_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "db/foundation/containers/bits_array.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/btree/record_key_ref.h"
#include "db/storage/testing/btree_test_util.h"

namespace {

// 200-byte keys: 19 entries in a leaf or node, so few keys make deep trees.
constexpr int32_t BigKey = 200;
constexpr int32_t PerPage = (4096 - 18) / (BigKey + 6);

std::vector<TEntry> Sorted(std::multiset<TEntry> Model) {
    return {Model.begin(), Model.end()};
}

TEST(BTreePage, FullRootLeafSplitsIntoNodeWithZeroFirstKey) {
    TRawTree Tree(BigKey);
    for (int32_t I = 0; I < PerPage; ++I) Tree.Insert(I * 10 + 5, I);
    EXPECT_TRUE(Tree.Root()->IsLeaf());
    // Into the middle: a key past the last one would keep the left page full.
    Tree.Insert(92, 99);
    TBTreePagePtr Root = Tree.Root();
    EXPECT_EQ(Root->GetPageNo(), Tree.RootPageNo);
    EXPECT_TRUE(Root->IsRoot());
    EXPECT_FALSE(Root->IsLeaf());
    ASSERT_EQ(Root->GetEntryCount(), 2);
    EXPECT_EQ(TKeyBuffer(Root->EntryKey(0), Root->EntryKey(0) + BigKey), TKeyBuffer(BigKey, 0));
    // 20 entries: 10 on the left.
    TBTreePagePtr Left = Tree.Root()->NodeController.LoadChild(0, 0);
    TBTreePagePtr Right = Tree.Root()->NodeController.LoadChild(0, 1);
    EXPECT_EQ(Left->GetEntryCount(), (PerPage + 1) / 2);
    EXPECT_EQ(Left->GetNextPageNo(), Right->GetPageNo());
    EXPECT_EQ(Right->GetPrevPageNo(), Left->GetPageNo());
    EXPECT_EQ(Left->GetPrevPageNo(), -1);
    EXPECT_EQ(Right->GetNextPageNo(), -1);
    EXPECT_EQ(LoadInt32(Root->EntryKey(1)), LoadInt32(Right->EntryKey(0)));
    Tree.Check();
}

// Two entries of the widest key, each with its payload and a record ID,
// fill a memory page of 4,096 bytes after its 18-byte header.
constexpr int32_t WidestKey = (4096 - 18) / 2 - BTreeRecordIDSize - BTreeRecordIDSize;

// A key of which a page cannot hold two is refused where it is inserted,
// before any page is written: a split of its entries wrote past the page.
// The widest key that is taken builds and keeps a tree of many levels.
TEST(BTreePage, AKeyTooWideForTwoEntriesToAPageIsRefusedAtInsert) {
    for (const int32_t Size : {WidestKey + 1, 3000, 5000, 65000}) {
        TRawTree Tree(Size);
        EXPECT_EQ(NativeErrorOf([&] { Tree.Insert(1, 1); }), VDBError::IndexKeyTooWide) << Size;
        EXPECT_EQ(NativeErrorOf([&] { Tree.Insert(2, 2); }), VDBError::IndexKeyTooWide) << Size;
        EXPECT_TRUE(Tree.All().empty()) << Size;
    }
    TRawTree Tree(WidestKey);
    std::multiset<TEntry> Model;
    std::mt19937 Random(78);
    for (int32_t I = 0; I < 300; ++I) {
        const auto Key = static_cast<int32_t>(Random() % 100);
        Tree.Insert(Key, I);
        Model.insert({Key, I});
    }
    Tree.Check();
    EXPECT_GE(Tree.Depth(), 4);
    EXPECT_EQ(Tree.All(), Sorted(Model));
}

TEST(BTreePage, OddCountSplitPutsHalfRoundedDownOnTheLeft) {
    // Leaves of 19 entries overflow at 20: a page entry size that holds an
    // odd number makes the left half the smaller one.
    TRawTree Tree(300);  // 306-byte entries: 13 fit, the 14th splits 7 + 7
    const int32_t Fit = (4096 - 18) / 306;
    // The middle key last: one at either end would not halve the page.
    for (int32_t I = 0; I <= Fit; ++I) {
        if (I != Fit / 2) Tree.Insert(I, I);
    }
    Tree.Insert(Fit / 2, Fit / 2);
    TBTreePagePtr Left = Tree.Root()->NodeController.LoadChild(0, 0);
    EXPECT_EQ(Left->GetEntryCount(), (Fit + 1) / 2);
    // A non-root split of 14 gives 7 and 7; one with 15 in a node gives 7 and 8.
    Tree.Check();
}

// The entry counts of one level's pages, left to right, reached by the
// first child of every node above it and the level's links.
std::vector<int32_t> LevelCounts(TRawTree& Tree, int32_t Level) {
    TBTreePagePtr Page = Tree.Root();
    for (int32_t I = 0; I < Level; ++I) Page = Page->NodeController.LoadChild(0, 0);
    std::vector<int32_t> Counts;
    for (;;) {
        Counts.push_back(Page->GetEntryCount());
        if (Page->GetNextPageNo() == -1) return Counts;
        Page = TVDBBTreePage::LoadPage(Tree.Pages, &Tree.KeyRef, 0, Page->GetNextPageNo());
    }
}

// Keys that only grow leave every page but the last of each level full, keys
// that only fall every page but the first; keys from anywhere halve the
// pages they split. 40-byte keys: 88 entries a leaf, 92 a node, so 20,000
// keys give three levels with several nodes in the middle one.
TEST(BTreePage, PagesFilledAtOneEndOfTheTreeStayFull) {
    constexpr int32_t Keys = 20000;
    const int32_t Leaf = (4096 - 18) / (40 + 6), Node = (4096 - 18) / (40 + 4);
    struct TCase {
        const char* Name;
        std::function<int32_t(int32_t)> KeyAt;
        bool Growing, Falling;
    };
    const std::vector<TCase> Cases = {
        {"growing", [](int32_t I) { return I; }, true, false},
        {"falling", [](int32_t I) { return Keys - I; }, false, true},
        {"the same key, record IDs growing", [](int32_t) { return 7; }, true, false},
        {"from anywhere", [](int32_t I) { return static_cast<int32_t>((I * 7919LL) % Keys); },
         false, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRawTree Tree(40);
        std::multiset<TEntry> Model;
        for (int32_t I = 0; I < Keys; ++I) {
            Tree.Insert(Case.KeyAt(I), I);
            Model.insert({Case.KeyAt(I), I});
        }
        ASSERT_EQ(Tree.Depth(), 3);
        EXPECT_EQ(Tree.All(), Sorted(Model));
        Tree.Check();
        for (int32_t Level = 1; Level <= 2; ++Level) {
            SCOPED_TRACE(Level);
            const std::vector<int32_t> Counts = LevelCounts(Tree, Level);
            const int32_t Most = Level == 2 ? Leaf : Node;
            int32_t Full = 0, AtLeastHalf = 0;
            for (const int32_t Count : Counts) {
                Full += Count == Most ? 1 : 0;
                AtLeastHalf += Count >= Most / 2 ? 1 : 0;
            }
            const auto Pages = static_cast<int32_t>(Counts.size());
            ASSERT_GT(Pages, 1);
            if (Case.Growing || Case.Falling) {
                // The open end's page holds at least the entry that split it.
                EXPECT_EQ(Full, Pages - 1);
                EXPECT_GT(Case.Growing ? Counts.back() : Counts.front(), 0);
                EXPECT_EQ(Case.Growing ? Counts.front() : Counts.back(), Most);
            } else {
                // Halved pages: none full, none below half.
                EXPECT_EQ(AtLeastHalf, Pages);
                EXPECT_LT(Full, Pages);
            }
        }
    }
}

TEST(BTreePage, EqualKeysEndUpInRecordIDOrder) {
    TRawTree Tree(BigKey);
    std::vector<int32_t> Pages(60);
    for (int32_t I = 0; I < 60; ++I) Pages[static_cast<size_t>(I)] = I - 20;
    std::mt19937 Random(7);
    std::shuffle(Pages.begin(), Pages.end(), Random);
    std::multiset<TEntry> Model;
    for (const int32_t Page : Pages) {
        Tree.Insert(42, Page);
        Model.insert({42, Page});
    }
    EXPECT_GT(Tree.Depth(), 1);
    EXPECT_EQ(Tree.All(), Sorted(Model));
    Tree.Check();
}

// Growing keys take a shortcut past the last entry of the last page of each
// level. Keys equal to the last one (placed by record ID), just below it, and
// a run that grows and then falls back must end where the search puts them.
TEST(BTreePage, KeysAtTheEndOfTheLastPagesLandWhereTheSearchPutsThem) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<int32_t, int32_t>> Entries;  // key, record page
    };
    std::vector<TCase> Cases(4);
    Cases[0].Name = "growing keys";
    Cases[1].Name = "the last key again, record IDs falling";
    Cases[2].Name = "growing, every fourth just below the last";
    Cases[3].Name = "growing, then the low half again";
    for (int32_t I = 0; I < 5 * PerPage; ++I) {
        Cases[0].Entries.push_back({I, I});
        Cases[1].Entries.push_back({I / 8, 1000 - I});
        Cases[2].Entries.push_back({I % 4 == 3 ? 10 * I - 15 : 10 * I, I});
        Cases[3].Entries.push_back({I < 3 * PerPage ? 2 * I : 2 * (I - 3 * PerPage) + 1, I});
    }
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TRawTree Tree(BigKey);
        std::multiset<TEntry> Model;
        for (const auto& [Key, Page] : Case.Entries) {
            Tree.Insert(Key, Page);
            Model.insert({Key, Page});
        }
        EXPECT_GT(Tree.Depth(), 1);
        EXPECT_EQ(Tree.All(), Sorted(Model));
        Tree.Check();
    }
}

TEST(BTreePage, UnderfullLeafStaysWhenSiblingsAreTooFull) {
    TRawTree Tree(BigKey);
    for (int32_t I = 0; I < 3 * PerPage; ++I) Tree.Insert(I * 1000, I);
    const int32_t Children = Tree.Root()->GetEntryCount();
    ASSERT_GE(Children, 3);
    auto Leaf = [&](int32_t EntryNo) { return Tree.Root()->NodeController.LoadChild(0, EntryNo); };
    // Fill the first and third leaf to the brim with keys inside their ranges.
    for (const int32_t EntryNo : {0, 2}) {
        const int32_t First = LoadInt32(Leaf(EntryNo)->EntryKey(0));
        const int32_t Missing = PerPage - Leaf(EntryNo)->GetEntryCount();
        for (int32_t J = 1; J <= Missing; ++J) Tree.Insert(First + J, 0);
        ASSERT_EQ(Leaf(EntryNo)->GetEntryCount(), PerPage);
    }
    // Empty the middle one down to a few entries: neither side can take it.
    const int32_t MiddleFirst = LoadInt32(Leaf(1)->EntryKey(0));
    while (Leaf(1)->GetEntryCount() > 4) {
        const int32_t Key = LoadInt32(Leaf(1)->EntryKey(1));
        ASSERT_TRUE(Tree.Delete(Key, Key / 1000));
    }
    EXPECT_EQ(Tree.Root()->GetEntryCount(), Children);
    EXPECT_TRUE(Leaf(1)->Underfull());
    EXPECT_EQ(LoadInt32(Leaf(1)->EntryKey(0)), MiddleFirst);
    Tree.Check();
}

TEST(BTreePage, DeletingDownToOneChildCollapsesTheRoot) {
    TRawTree Tree(BigKey);
    const int32_t Count = PerPage * 30;
    for (int32_t I = 0; I < Count; ++I) Tree.Insert(I, I);
    EXPECT_GE(Tree.Depth(), 3);
    for (int32_t I = 0; I < Count - 3; ++I) {
        ASSERT_TRUE(Tree.Delete(I, I));
        if (I % 37 == 0) Tree.Check();
    }
    TBTreePagePtr Root = Tree.Root();
    EXPECT_TRUE(Root->IsLeaf());
    EXPECT_TRUE(Root->IsRoot());
    EXPECT_EQ(Root->GetPageNo(), Tree.RootPageNo);
    EXPECT_EQ(Root->GetEntryCount(), 3);
    Root.reset();
    Tree.Check();
    EXPECT_FALSE(Tree.Delete(0, 0));
}

TEST(BTreePage, RandomInsertsAndDeletesKeepTheTreeInStepWithAMultiset) {
    TVDBMemoryPageManager Pages;
    TRawTree Tree(BigKey, &Pages);
    std::multiset<TEntry> Model;
    std::mt19937 Random(11);
    for (int32_t Op = 0; Op < 6000; ++Op) {
        // Growing first, then shrinking, so the tree both deepens and collapses.
        const bool Grow = Op < 3500 ? Random() % 4 != 0 : Random() % 4 == 0;
        if (Grow || Model.empty()) {
            const TEntry E{static_cast<int32_t>(Random() % 300), static_cast<int32_t>(Op)};
            Tree.Insert(E.first, E.second);
            Model.insert(E);
        } else {
            auto It = Model.begin();
            std::advance(It, static_cast<long>(Random() % Model.size()));
            ASSERT_TRUE(Tree.Delete(It->first, It->second)) << Op;
            Model.erase(It);
        }
        if (Op % 250 == 0) {
            Tree.Check();
            ASSERT_EQ(Tree.All(), Sorted(Model)) << Op;
            Pages.Commit(0);
        }
    }
    Tree.Check();
    EXPECT_EQ(Tree.All(), Sorted(Model));
}

class BTreeSeek : public ::testing::Test {
protected:
    // Keys 10, 20, ... 10 * Distinct, each key 1 + (k % 4) times, in a tree
    // of several levels, and the same entries sorted.
    void SetUp() override {
        std::mt19937 Random(3);
        int32_t Page = 0;
        for (int32_t K = 1; K <= Distinct; ++K) {
            for (int32_t N = 0; N <= K % 4; ++N) Entries.push_back({K * 10, Page++});
        }
        std::vector<TEntry> Shuffled = Entries;
        std::shuffle(Shuffled.begin(), Shuffled.end(), Random);
        for (const auto& [Key, RecordPage] : Shuffled) Tree.Insert(Key, RecordPage);
        std::sort(Entries.begin(), Entries.end());
    }

    // The entry a seek must give, from the sorted entries.
    std::optional<TEntry> Expected(bool First, int32_t Condition, int32_t Value) const {
        std::vector<TEntry> Passing;
        for (const TEntry& E : Entries) {
            const bool Pass = Condition == scNone          ? true
                              : Condition == scEqual       ? E.first == Value
                              : Condition == scLess        ? E.first < Value
                              : Condition == scGreater     ? E.first > Value
                              : Condition == scLessOrEqual ? E.first <= Value
                                                           : E.first >= Value;
            if (Pass) Passing.push_back(E);
        }
        if (Passing.empty()) return std::nullopt;
        return First ? Passing.front() : Passing.back();
    }

    // Enough for three levels of leaves that shared before they split.
    static constexpr int32_t Distinct = 240;
    TRawTree Tree{BigKey};
    std::vector<TEntry> Entries;
};

TEST_F(BTreeSeek, EveryConditionFirstAndLastMatchesTheSortedEntries) {
    ASSERT_GE(Tree.Depth(), 3);
    Tree.Check();
    EXPECT_EQ(Tree.All(), Entries);
    for (int32_t Condition = scNone; Condition <= scGreaterOrEqual; ++Condition) {
        for (const bool First : {true, false}) {
            for (int32_t Value = -5; Value <= Distinct * 10 + 15; Value += 5) {
                TKeyBuffer K = Tree.Key(Value);
                TVDBKeyPath Path;
                const bool Found = Tree.Root()->Seek(0, First, Path, Condition, K.data());
                const auto Want = Expected(First, Condition, Value);
                ASSERT_EQ(Found, Want.has_value())
                    << "condition " << Condition << " first " << First << " value " << Value;
                if (Found) {
                    EXPECT_EQ(Tree.EntryAt(Path), *Want)
                        << "condition " << Condition << " first " << First << " value " << Value;
                }
            }
        }
    }
}

TEST_F(BTreeSeek, LessThanSmallestAndGreaterThanLargestFail) {
    TKeyBuffer Small = Tree.Key(10);
    TKeyBuffer Large = Tree.Key(Distinct * 10);
    TVDBKeyPath Path;
    EXPECT_FALSE(Tree.Root()->Seek(0, true, Path, scLess, Small.data()));
    EXPECT_FALSE(Tree.Root()->Seek(0, false, Path, scLess, Small.data()));
    EXPECT_FALSE(Tree.Root()->Seek(0, true, Path, scGreater, Large.data()));
    EXPECT_FALSE(Tree.Root()->Seek(0, false, Path, scGreater, Large.data()));
}

TEST_F(BTreeSeek, FindEntryFindsEveryEntryAndNothingElse) {
    for (const auto& [Key, Page] : Entries) {
        TKeyBuffer K = Tree.Key(Key);
        TVDBKeyPath Path;
        ASSERT_TRUE(Tree.Root()->FindEntry(0, K.data(), Path, TRawTree::RecordID(Page).data()));
        EXPECT_EQ(Tree.EntryAt(Path), TEntry(Key, Page));
    }
    TKeyBuffer K = Tree.Key(30);
    TVDBKeyPath Path;
    EXPECT_FALSE(Tree.Root()->FindEntry(0, K.data(), Path, TRawTree::RecordID(9999).data()));
}

TEST(BTreePage, EqualKeysOverManyLeavesSeekToFirstAndLast) {
    TRawTree Tree(BigKey);
    for (int32_t I = 0; I < 10; ++I) Tree.Insert(1, I);
    for (int32_t I = 0; I < 5 * PerPage; ++I) Tree.Insert(5, 1000 - I);
    for (int32_t I = 0; I < 10; ++I) Tree.Insert(9, I);
    TKeyBuffer K = Tree.Key(5);
    TVDBKeyPath Path;
    ASSERT_TRUE(Tree.Root()->Seek(0, true, Path, scEqual, K.data()));
    EXPECT_EQ(Tree.EntryAt(Path), TEntry(5, 1000 - 5 * PerPage + 1));
    Path.Clear();
    ASSERT_TRUE(Tree.Root()->Seek(0, false, Path, scEqual, K.data()));
    EXPECT_EQ(Tree.EntryAt(Path), TEntry(5, 1000));
}

// A page search orders keys by a leading whole-number column itself and
// leaves equal and Null ones to the key reference: every seek must land on
// the entry the key reference's own order names, for every such type, at
// the extremes, descending, with Null keys, repeated keys over many leaves
// and a second column behind the first.
TEST(BTreePage, LeadingWholeNumbersSeekWhereTheKeyOrderPutsThem) {
    struct TCase {
        uint8_t Type;
        int32_t Size;
        std::vector<int64_t> Values;
    };
    const TCase Cases[] = {
        {adtInteger, 4, {INT32_MIN, -70000, -1, 0, 1, 255, 256, 70000, INT32_MAX}},
        {adtLargeInt, 8, {INT64_MIN, -(1LL << 40), -1, 0, 1, 1LL << 33, INT64_MAX}},
        {adtSmallInt, 2, {-32768, -256, -1, 0, 1, 256, 32767}},
        {adtCardinal, 4, {0, 1, 0x7FFFFFFF, 0x80000000LL, 0xFFFFFFFFLL}},
        {adtDate, 4, {-5, 0, 693594, 730000}},
        {adtTime, 4, {0, 1, 43200000, 86399999}},
    };
    // Records: a null bitmap byte, the value at 1 (up to 8 bytes), an int32
    // second column at 9.
    const auto Record = [](int64_t Value, int32_t Second, bool Null) {
        std::vector<uint8_t> R(13, 0);
        StoreInt64(R.data() + 1, Value);
        StoreInt32(R.data() + 9, Second);
        SetBitValue(Null, 0, R.data());
        return R;
    };
    for (const TCase& C : Cases) {
        for (const bool Descending : {false, true}) {
            for (const bool TwoColumns : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "type " << int(C.Type) << (Descending ? " descending" : "")
                             << (TwoColumns ? " two columns" : ""));
                TVDBRecordKeyRef Ref;
                Ref.AddColumn(0, 1, C.Size, C.Type, -1, Descending, false);
                if (TwoColumns) Ref.AddColumn(1, 9, 4, adtInteger, -1, false, false);
                Ref.PayloadSize = BTreeRecordIDSize;
                ASSERT_NE(Ref.LeadingWholeNumberColumn(), nullptr);
                TVDBMemoryPageManager Pages;
                int32_t RootNo = -1;
                {
                    TBTreePagePtr Root = TVDBBTreePage::NewPage(&Pages, &Ref, 0);
                    Root->InitRoot();
                    RootNo = Root->GetPageNo();
                }
                // Each value and Null many times over, so equal keys span
                // leaves; record IDs in insert order.
                std::vector<std::pair<TKeyBuffer, std::vector<uint8_t>>> Entries;
                int32_t Page = 0;
                for (int32_t Round = 0; Round < 150; ++Round) {
                    for (size_t V = 0; V <= C.Values.size(); ++V) {
                        const bool Null = V == C.Values.size();
                        TKeyBuffer Key = Ref.AllocKey();
                        const std::vector<uint8_t> R =
                            Record(Null ? 0 : C.Values[V], Round % 4, Null);
                        Ref.BuildKey(R.data(), Key.data());
                        std::vector<uint8_t> ID = TRawTree::RecordID(++Page);
                        TVDBKeyPath Path;
                        TVDBBTreePage::LoadPage(&Pages, &Ref, 0, RootNo)
                            ->InsertEntry(0, Key.data(), Path, ID.data());
                        Entries.emplace_back(std::move(Key), std::move(ID));
                    }
                }
                std::stable_sort(Entries.begin(), Entries.end(), [&](const auto& A, const auto& B) {
                    TKeyBuffer KeyA = A.first;
                    const int32_t R =
                        Ref.CompareKeys(KeyA.data(), B.first.data(), nullptr, nullptr, 0, false);
                    return R != 0 ? R < 0
                                  : ComparePayloads(A.second.data(), B.second.data(), 6) < 0;
                });
                TVDBKeyPath Deep;
                ASSERT_TRUE(TVDBBTreePage::LoadPage(&Pages, &Ref, 0, RootNo)->GoFirst(0, Deep));
                ASSERT_GE(Deep.Count, 2);
                std::vector<std::vector<uint8_t>> Probes;
                for (const int64_t V : C.Values) {
                    // Neighbours wrap at the ends of the range: still valid probes.
                    for (const uint64_t Step : {~uint64_t{0}, uint64_t{0}, uint64_t{1}}) {
                        const auto Near = static_cast<int64_t>(static_cast<uint64_t>(V) + Step);
                        for (const int32_t Second : {0, 2, 9})
                            Probes.push_back(Record(Near, Second, false));
                    }
                }
                Probes.push_back(Record(0, 0, true));
                for (const std::vector<uint8_t>& Probe : Probes) {
                    TKeyBuffer Key = Ref.AllocKey();
                    Ref.BuildKey(Probe.data(), Key.data());
                    for (int32_t Condition = scEqual; Condition <= scGreaterOrEqual; ++Condition) {
                        for (const bool First : {true, false}) {
                            std::vector<uint8_t> Want;
                            for (const auto& [EntryKey, ID] : Entries) {
                                const int32_t R = Ref.CompareKeys(Key.data(), EntryKey.data(),
                                                                  nullptr, nullptr, 0, false);
                                const bool Pass = Condition == scEqual         ? R == 0
                                                  : Condition == scLess        ? R > 0
                                                  : Condition == scGreater     ? R < 0
                                                  : Condition == scLessOrEqual ? R >= 0
                                                                               : R <= 0;
                                if (Pass && (Want.empty() || !First)) Want = ID;
                            }
                            TVDBKeyPath Path;
                            std::vector<uint8_t> Told(6);
                            const bool Found =
                                TVDBBTreePage::LoadPage(&Pages, &Ref, 0, RootNo)
                                    ->Seek(0, First, Path, Condition, Key.data(), Told.data());
                            ASSERT_EQ(Found, !Want.empty()) << "condition " << Condition;
                            if (!Found) continue;
                            std::vector<uint8_t> Got(6);
                            ReadLeafEntry(&Pages, &Ref, 0, Path, 1, nullptr, Got.data());
                            EXPECT_EQ(Got, Want) << "condition " << Condition << " first " << First;
                            EXPECT_EQ(Told, Got) << "the payload the seek tells is its entry's";
                        }
                    }
                }
            }
        }
    }
}

TEST(BTreePage, IntegrityCheckFindsDamage) {
    struct TCase {
        const char* Name;
        std::function<void(TRawTree&)> Damage;
        int32_t Code;
    };
    const TCase Cases[] = {
        {"leaf order",
         [](TRawTree& T) {
             TBTreePagePtr Leaf = T.Root()->NodeController.LoadChild(0, 1);
             StoreInt32(Leaf->EntryKey(0), 1 << 30);
         },
         VDBError::IndexLeafOrder},
        {"next link",
         [](TRawTree& T) { T.Root()->NodeController.LoadChild(0, 0)->SetNextPageNo(-1); },
         VDBError::IndexNextLink},
        {"prev link",
         [](TRawTree& T) { T.Root()->NodeController.LoadChild(0, 1)->SetPrevPageNo(-1); },
         VDBError::IndexPrevLink},
        {"separator", [](TRawTree& T) { StoreInt32(T.Root()->EntryKey(1), 1 << 30); },
         VDBError::IndexNodeKeyOrder},
        {"circle",
         [](TRawTree& T) {
             TBTreePagePtr Root = T.Root();
             StoreInt32(Root->EntryPayload(0), Root->GetPageNo());
         },
         VDBError::IndexCircularLinks},
    };
    for (const TCase& C : Cases) {
        TRawTree Tree(BigKey);
        for (int32_t I = 0; I < 3 * PerPage; ++I) Tree.Insert(I, I);
        Tree.Check();
        C.Damage(Tree);
        EXPECT_EQ(NativeErrorOf([&] { Tree.Check(); }), C.Code) << C.Name;
    }
}

TEST(BTreePage, DamagedHeaderIsRefusedOnLoad) {
    TRawTree Tree(BigKey);
    for (int32_t I = 0; I < 3 * PerPage; ++I) Tree.Insert(I, I);
    const int32_t ChildNo = Tree.Root()->ChildPageNo(0);
    {
        TBTreePagePtr Child = Tree.Root()->NodeController.LoadChild(0, 0);
        Child->SetEntryCount(4000);
    }
    EXPECT_EQ(NativeErrorOf([&] { Tree.Root()->NodeController.LoadChild(0, 0); }),
              VDBError::IndexPageHeaderInvalid);
    EXPECT_EQ(NativeErrorOf([&] { TVDBBTreePage::LoadPage(Tree.Pages, &Tree.KeyRef, 0, ChildNo); }),
              VDBError::IndexPageHeaderInvalid);
    TRawKeyRef Other(BigKey + 1);
    EXPECT_EQ(
        NativeErrorOf([&] { TVDBBTreePage::LoadPage(Tree.Pages, &Other, 0, Tree.RootPageNo); }),
        VDBError::IndexPageHeaderInvalid);
}

TEST(BTreePage, FreePagesKeepsOrDropsTheRoot) {
    TVDBMemoryPageManager Pages;
    TRawTree Tree(BigKey, &Pages);
    Pages.Commit(0);
    for (int32_t I = 0; I < 5 * PerPage; ++I) Tree.Insert(I, I);
    Pages.Commit(0);
    EXPECT_GT(Pages.GetTotalPageCount(), 5);
    Tree.Root()->FreePages(0, true);
    Pages.Commit(0);
    EXPECT_EQ(Pages.GetTotalPageCount(), 1);
    Tree.Root()->InitRoot();
    for (int32_t I = 0; I < 2 * PerPage; ++I) Tree.Insert(I, I);
    Pages.Commit(0);
    Tree.Root()->FreePages(0, false);
    Pages.Commit(0);
    EXPECT_EQ(Pages.GetTotalPageCount(), 0);
}

}  // namespace
