// malloc_trim also returns the free pages in the middle of the heap, not
// only its top, which is what a large transaction's freed blocks need.
#include "db/foundation/containers/heap_give_back.h"

#include <malloc.h>

#include "db/foundation/containers/memory_manager.h"

std::atomic<int64_t> TransactionHeapGiveBackBytes{HeapGiveBackFreedBytes};
std::atomic<int64_t> TransactionHeapGiveBacks{0};

bool GiveBackFreedHeap(int64_t InUseBefore, int64_t MinFreed) {
    const int64_t Freed = InUseBefore - MemoryManager.InUse.load(std::memory_order_relaxed);
    if (Freed < MinFreed) return false;
    malloc_trim(0);
    return true;
}

bool GiveBackTransactionHeap(int64_t InUseBefore) {
    if (!GiveBackFreedHeap(InUseBefore, TransactionHeapGiveBackBytes.load(std::memory_order_relaxed)))
        return false;
    TransactionHeapGiveBacks.fetch_add(1, std::memory_order_relaxed);
    return true;
}
