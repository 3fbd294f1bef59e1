// TVDBVariant's text getters when building the text runs out of memory: the
// converted value's engine block is given back, not leaked.
//
// This program replaces the global operator new so a test can make one
// allocation fail; it is a program of its own so no other test runs on it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/testing/replaced_operator_new_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

// Allocations of at least LargeSize bytes count; when Fail is the count, that
// allocation fails. Small ones never fail, so the test's own bookkeeping runs.
constexpr std::size_t LargeSize = 1000;
std::atomic<long> LargeCount{0};
std::atomic<long> FailAt{0};

}  // namespace

void* TestAllocate(std::size_t Size) {
    if (Size >= LargeSize) {
        const long N = ++LargeCount;
        if (N == FailAt.load()) throw std::bad_alloc();
    }
    void* P = std::malloc(Size == 0 ? 1 : Size);
    if (P == nullptr) throw std::bad_alloc();
    return P;
}

namespace {

// Runs Get once counting the large allocations, then again with the last of
// them failing: that is the text the getter builds from the converted block.
void FailTheLastLargeAllocation(const std::function<void()>& Get) {
    LargeCount = 0;
    Get();
    const long Last = LargeCount.load();
    ASSERT_GT(Last, 0) << "the getter builds no large text";
    LargeCount = 0;
    FailAt = Last;
    const int64_t Before = MemoryManager.InUse.load();
    EXPECT_THROW(Get(), std::bad_alloc);
    FailAt = 0;
    EXPECT_EQ(MemoryManager.InUse.load(), Before);
}

TEST(VDBVariantOutOfMemory, TextGettersGiveTheConvertedBlockBack) {
    const std::string Narrow(4000, 'x');
    const std::u16string Wide(4000, u'y');
    TVDBVariant FromWide(btWideString);
    FromWide.SetAsWideString(Wide);
    TVDBVariant FromNarrow(btString);
    FromNarrow.SetAsString(Narrow);
    {
        SCOPED_TRACE("GetAsString of a wide string");
        FailTheLastLargeAllocation([&] { EXPECT_EQ(FromWide.GetAsString().size(), 4000u); });
    }
    {
        SCOPED_TRACE("GetAsWideString of a string");
        FailTheLastLargeAllocation([&] { EXPECT_EQ(FromNarrow.GetAsWideString().size(), 4000u); });
    }
}

}  // namespace
