// Blocks kept per thread for the next object of a class: which blocks are
// kept, which go back to the allocator, and that an object made in a kept
// block starts as a fresh one.
#include "db/foundation/containers/lookaside_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct TSample : TLookasideAllocated<TSample> {
    virtual ~TSample() = default;
    int64_t Values[4] = {1, 2, 3, 4};
    std::string Name = "fresh";
};

// Larger than its base: its blocks are not the base's size.
struct TWiderSample : TSample {
    int64_t More[8] = {};
};

using TSampleBlocks = TLookasideBlocks<TSample, sizeof(TSample)>;

// A class of large objects keeps only a few.
struct TLargeSample : TLookasideAllocated<TLargeSample, 2> {
    char Bytes[2400] = {};
};

using TLargeSampleBlocks = TLookasideBlocks<TLargeSample, sizeof(TLargeSample), 2>;

// Frees what the thread keeps now, so that each case starts from none.
void DrainKept() {
    std::vector<std::unique_ptr<TSample>> Taken;
    while (TSampleBlocks::KeptCount() > 0) Taken.push_back(std::make_unique<TSample>());
    for (auto& Object : Taken) {
        void* Block = Object.release();
        static_cast<TSample*>(Block)->~TSample();
        ::operator delete(Block);
    }
}

TEST(LookasideBlocksTest, FreedBlocksServeTheNextObjectsUpToTheCapacity) {
    struct TCase {
        size_t Freed;
        size_t Kept;
    };
    for (const TCase Case : {TCase{0, 0}, TCase{1, 1}, TCase{5, 5}, TCase{64, 64}, TCase{65, 64},
                             TCase{200, 64}}) {
        SCOPED_TRACE(Case.Freed);
        DrainKept();
        std::vector<std::unique_ptr<TSample>> Objects;
        for (size_t I = 0; I < Case.Freed; ++I) Objects.push_back(std::make_unique<TSample>());
        std::set<void*> Freed;
        for (auto& Object : Objects) Freed.insert(Object.get());
        Objects.clear();
        EXPECT_EQ(TSampleBlocks::KeptCount(), Case.Kept);
        // The next objects take the kept blocks, each once.
        std::set<void*> Reused;
        for (size_t I = 0; I < Case.Kept; ++I) {
            Objects.push_back(std::make_unique<TSample>());
            EXPECT_EQ(Freed.count(Objects.back().get()), 1u);
            Reused.insert(Objects.back().get());
        }
        EXPECT_EQ(Reused.size(), Case.Kept);
        EXPECT_EQ(TSampleBlocks::KeptCount(), 0u);
        Objects.clear();
    }
    DrainKept();
}

TEST(LookasideBlocksTest, AClassGivenACapacityKeepsThatManyBlocks) {
    // Takes back what the thread keeps, so that each case starts from none.
    auto DrainLarge = [] {
        std::vector<std::unique_ptr<TLargeSample>> Taken;
        while (TLargeSampleBlocks::KeptCount() > 0) {
            Taken.push_back(std::make_unique<TLargeSample>());
        }
        for (auto& Object : Taken) ::operator delete(Object.release());
    };
    for (const size_t Freed : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{10}}) {
        SCOPED_TRACE(Freed);
        DrainLarge();
        std::vector<std::unique_ptr<TLargeSample>> Objects;
        for (size_t I = 0; I < Freed; ++I) Objects.push_back(std::make_unique<TLargeSample>());
        std::set<void*> FreedBlocks;
        for (auto& Object : Objects) FreedBlocks.insert(Object.get());
        Objects.clear();
        const size_t Kept = std::min<size_t>(Freed, 2);
        EXPECT_EQ(TLargeSampleBlocks::KeptCount(), Kept);
        for (size_t I = 0; I < Kept; ++I) {
            Objects.push_back(std::make_unique<TLargeSample>());
            EXPECT_EQ(FreedBlocks.count(Objects.back().get()), 1u);
            EXPECT_EQ(Objects.back()->Bytes[0], 0);
        }
        EXPECT_EQ(TLargeSampleBlocks::KeptCount(), 0u);
        Objects.clear();
    }
    DrainLarge();
}

TEST(LookasideBlocksTest, AnObjectInAKeptBlockStartsFresh) {
    DrainKept();
    auto Used = std::make_unique<TSample>();
    Used->Values[0] = -9;
    Used->Name = std::string(100, 'x');
    void* Block = Used.get();
    Used.reset();
    auto Next = std::make_unique<TSample>();
    ASSERT_EQ(static_cast<void*>(Next.get()), Block);
    EXPECT_EQ(Next->Values[0], 1);
    EXPECT_EQ(Next->Values[3], 4);
    EXPECT_EQ(Next->Name, "fresh");
}

TEST(LookasideBlocksTest, ADerivedClassOfAnotherSizeUsesTheAllocator) {
    DrainKept();
    std::unique_ptr<TSample> Wide = std::make_unique<TWiderSample>();
    Wide->Values[1] = 7;
    Wide.reset();
    EXPECT_EQ(TSampleBlocks::KeptCount(), 0u);
    std::unique_ptr<TSample> Plain = std::make_unique<TSample>();
    Plain.reset();
    EXPECT_EQ(TSampleBlocks::KeptCount(), 1u);
    DrainKept();
}

TEST(LookasideBlocksTest, EachThreadKeepsItsOwnAndHandsThemBackAtItsEnd) {
    DrainKept();
    std::vector<std::unique_ptr<TSample>> MadeHere;
    for (int I = 0; I < 3; ++I) MadeHere.push_back(std::make_unique<TSample>());
    size_t KeptThere = 0;
    size_t KeptThereAfterMaking = 0;
    std::thread Worker([&] {
        // Blocks taken on this thread, freed on the worker: the worker keeps them.
        MadeHere.clear();
        KeptThere = TSampleBlocks::KeptCount();
        auto Own = std::make_unique<TSample>();
        KeptThereAfterMaking = TSampleBlocks::KeptCount();
        // The worker ends keeping three blocks, which its end frees (the
        // leak check would report them otherwise).
    });
    Worker.join();
    EXPECT_EQ(KeptThere, 3u);
    EXPECT_EQ(KeptThereAfterMaking, 2u);
    EXPECT_EQ(TSampleBlocks::KeptCount(), 0u);
}

}  // namespace
