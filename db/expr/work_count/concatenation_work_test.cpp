// A || chain is evaluated in work linear in its length: the bytes the
// evaluation asks of the heap stay within a few times the text it makes,
// at 1,000 parts as at 8,000. Adding each part to the growing value read
// the whole text out and wrote it back at every part, n^2 / 2 part lengths
// in all (80 MB for 8,000 parts of ten characters, against 80 KB of text).
//
// This program replaces the global operator new to count the bytes asked
// for; it is a program of its own so no other test runs on it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "db/expr/testing/expr_test_util.h"
#include "db/foundation/testing/replaced_operator_new_test_util.h"

namespace {

std::atomic<bool> Counting{false};
std::atomic<long long> Bytes{0};

}  // namespace

void* TestAllocate(std::size_t Size) {
    if (Counting.load(std::memory_order_relaxed)) Bytes += static_cast<long long>(Size);
    void* P = std::malloc(Size == 0 ? 1 : Size);
    if (P == nullptr) throw std::bad_alloc();
    return P;
}

TEST(ConcatenationWork, BytesAskedGrowWithTheTextNotItsSquare) {
    for (const int Parts : {1000, 8000}) {
        std::string Text = "'abcdefghij'";
        for (int I = 1; I < Parts; ++I) Text += " || 'abcdefghij'";
        auto Expression = ParseValueText(Text);
        // The first evaluation prepares the tree (casts to the chain's
        // type); the second is the work of every row.
        ASSERT_EQ(Expression->GetValue(true)->GetStringLength(), Parts * 10);
        Bytes = 0;
        Counting = true;
        const int32_t Length = Expression->GetValue(true)->GetStringLength();
        Counting = false;
        EXPECT_EQ(Length, Parts * 10);
        // The text grows by doubling: about twice its length in all.
        EXPECT_LE(Bytes.load(), 8LL * Length) << Parts << " parts";
    }
}
