// The record index's B-tree on memory pages against std::map: 100,000
// inserts of integer keys in random order, then 100,000 lookups of random
// present keys. Items per second give the time per operation.
//
// The tree's key is one INTEGER column (null flag + 4 bytes) with a 6-byte
// record ID, as an index on an integer field stores it. "commit" 1 commits
// the page manager after every insert, as a memory table outside a
// transaction does; 0 keeps all changes in one transaction. "Mixed" inserts
// half the keys, then takes 50,000 steps that each delete a random present
// key and insert a new one (splits, shares with a neighbour and merges all
// take their turns); its "pages" counter is the most pages the tree took.
#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "bench/common/paired_benchmarks.h"
#include "db/foundation/containers/bits_array.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/btree/record_key_ref.h"
#include "db/storage/pages/memory_page_manager.h"

namespace {

constexpr int32_t KeyCount = 100000;

std::vector<int32_t> ShuffledKeys(uint32_t Seed) {
    std::vector<int32_t> Keys(KeyCount);
    std::iota(Keys.begin(), Keys.end(), 0);
    std::mt19937 Random(Seed);
    std::shuffle(Keys.begin(), Keys.end(), Random);
    return Keys;
}

class TIntTree {
public:
    TIntTree() {
        KeyRef.AddColumn(0, 1, 4, adtInteger, 20, false, false);
        KeyRef.PayloadSize = BTreeRecordIDSize;
        TBTreePagePtr Root = TVDBBTreePage::NewPage(&Pages, &KeyRef, 0);
        Root->InitRoot();
        RootPageNo = Root->GetPageNo();
        Root.reset();
        Pages.Commit(0);
    }
    void Insert(int32_t Value, bool Commit) {
        TEntry E = EntryOf(Value);
        TVDBKeyPath Path;
        TVDBBTreePage::LoadPage(&Pages, &KeyRef, 0, RootPageNo)
            ->InsertEntry(0, E.Key, Path, E.RecordID);
        if (Commit) Pages.Commit(0);
    }
    void Delete(int32_t Value) {
        TEntry E = EntryOf(Value);
        TVDBKeyPath Path;
        TVDBBTreePage::LoadPage(&Pages, &KeyRef, 0, RootPageNo)
            ->DeleteEntry(0, E.Key, Path, E.RecordID);
    }
    bool Find(int32_t Value) {
        TEntry E = EntryOf(Value);
        TVDBKeyPath Path;
        return TVDBBTreePage::LoadPage(&Pages, &KeyRef, 0, RootPageNo)
            ->Seek(0, true, Path, scEqual, E.Key);
    }

    TVDBMemoryPageManager Pages;
    TVDBRecordKeyRef KeyRef;
    int32_t RootPageNo = -1;

private:
    // The key of a record holding Value, and its record ID (Value as the
    // page number).
    struct TEntry {
        uint8_t Key[5];
        uint8_t RecordID[6] = {0};
    };
    TEntry EntryOf(int32_t Value) {
        uint8_t Record[5] = {0};
        StoreInt32(Record + 1, Value);
        TEntry E;
        KeyRef.BuildKey(Record, E.Key);
        StoreInt32(E.RecordID, Value);
        return E;
    }
};

void BTreeInsert(benchmark::State& State, bool Commit) {
    const std::vector<int32_t> Keys = ShuffledKeys(1);
    for (auto _ : State) {
        TIntTree Tree;
        for (const int32_t K : Keys) Tree.Insert(K, Commit);
        Tree.Pages.Commit(0);
        benchmark::DoNotOptimize(Tree.RootPageNo);
    }
    State.SetItemsProcessed(State.iterations() * KeyCount);
}

void BTreeLookup(benchmark::State& State) {
    TIntTree Tree;
    for (const int32_t K : ShuffledKeys(1)) Tree.Insert(K, false);
    Tree.Pages.Commit(0);
    const std::vector<int32_t> Probes = ShuffledKeys(2);
    for (auto _ : State) {
        int32_t Found = 0;
        for (const int32_t K : Probes) Found += Tree.Find(K) ? 1 : 0;
        if (Found != KeyCount) State.SkipWithError("a key was not found");
    }
    State.SetItemsProcessed(State.iterations() * KeyCount);
}

// Mixed: the present keys, and the order of the steps' deletes and inserts.
template <class TOps>
void MixedSteps(TOps& Ops) {
    const std::vector<int32_t> Keys = ShuffledKeys(1);
    std::vector<int32_t> Present(Keys.begin(), Keys.begin() + KeyCount / 2);
    for (const int32_t K : Present) Ops.Insert(K);
    std::mt19937 Random(3);
    for (size_t Next = Present.size(); Next < Keys.size(); ++Next) {
        int32_t& At = Present[Random() % Present.size()];
        Ops.Delete(At);
        At = Keys[Next];
        Ops.Insert(At);
    }
}

void BTreeMixed(benchmark::State& State) {
    int32_t Pages = 0;
    for (auto _ : State) {
        struct {
            TIntTree Tree;
            void Insert(int32_t K) { Tree.Insert(K, false); }
            void Delete(int32_t K) { Tree.Delete(K); }
        } Ops;
        MixedSteps(Ops);
        Ops.Tree.Pages.Commit(0);
        Pages = Ops.Tree.Pages.GetMaxPageNo() + 1;
    }
    State.counters["pages"] = Pages;
    State.SetItemsProcessed(State.iterations() * KeyCount);
}

void MapMixed(benchmark::State& State) {
    for (auto _ : State) {
        struct {
            std::map<int32_t, int32_t> Map;
            void Insert(int32_t K) { Map.emplace(K, K); }
            void Delete(int32_t K) { Map.erase(K); }
        } Ops;
        MixedSteps(Ops);
        benchmark::DoNotOptimize(Ops.Map.size());
    }
    State.SetItemsProcessed(State.iterations() * KeyCount);
}

void MapInsert(benchmark::State& State) {
    const std::vector<int32_t> Keys = ShuffledKeys(1);
    for (auto _ : State) {
        std::map<int32_t, int32_t> Map;
        for (const int32_t K : Keys) Map.emplace(K, K);
        benchmark::DoNotOptimize(Map.size());
    }
    State.SetItemsProcessed(State.iterations() * KeyCount);
}

void MapLookup(benchmark::State& State) {
    std::map<int32_t, int32_t> Map;
    for (const int32_t K : ShuffledKeys(1)) Map.emplace(K, K);
    const std::vector<int32_t> Probes = ShuffledKeys(2);
    for (auto _ : State) {
        int32_t Found = 0;
        for (const int32_t K : Probes) Found += Map.count(K) != 0 ? 1 : 0;
        benchmark::DoNotOptimize(Found);
    }
    State.SetItemsProcessed(State.iterations() * KeyCount);
}

}  // namespace

int main(int argc, char** argv) {
    auto Millis = [](benchmark::internal::Benchmark* B) { B->Unit(benchmark::kMillisecond); };
    auto Insert = [](bool Commit) {
        return [Commit](benchmark::State& State) { BTreeInsert(State, Commit); };
    };
    paired::Pair("Insert/commit:1", "std::map emplace", Insert(true), MapInsert,
                 paired::TClock::Cpu, Millis);
    paired::Pair("Insert/commit:0", "std::map emplace", Insert(false), MapInsert,
                 paired::TClock::Cpu, Millis);
    paired::Pair("Lookup", "std::map count", BTreeLookup, MapLookup, paired::TClock::Cpu, Millis);
    paired::Pair("Mixed", "std::map emplace and erase", BTreeMixed, MapMixed, paired::TClock::Cpu,
                 Millis);
    return paired::Main(argc, argv);
}
