// Gives the system heap's free memory back to the system once a large piece
// of work freed much of the engine's memory.
//
// A large transaction holds its pages' objects and index pages' buffers on
// the system heap until the commit, thousands of small blocks. Freed, they
// stay in the heap: it returns memory to the system only from its top, and
// a block still in use above them (a cached page, a later allocation)
// keeps it all. After 5,000,000 rows that was 219 MB held by a process that
// then needs a few MB, for as long as it runs.
#pragma once

#include <atomic>
#include <cstdint>

// How much less the engine's allocator must hold than before the work for
// the free heap to be given back: trimming walks every free block of the
// heap, worth it after a large transaction, not after every small commit.
inline constexpr int64_t HeapGiveBackFreedBytes = int64_t{32} << 20;

// Gives the free heap back when MemoryManager.InUse now stands at least
// MinFreed bytes below InUseBefore (read before the work); true when it did.
bool GiveBackFreedHeap(int64_t InUseBefore, int64_t MinFreed = HeapGiveBackFreedBytes);

// The same at the end of a transaction's commit or rollback, with
// TransactionHeapGiveBackBytes as the threshold.
bool GiveBackTransactionHeap(int64_t InUseBefore);

// The transactions' threshold (a test lowers it to see a small transaction
// give the heap back) and how many gave it back.
extern std::atomic<int64_t> TransactionHeapGiveBackBytes;
extern std::atomic<int64_t> TransactionHeapGiveBacks;
