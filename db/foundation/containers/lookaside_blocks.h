// Freed blocks of one size, kept by each thread for the next object of the
// same class.
//
// A table's definitions are copied between the layers at every opening of a
// table (the engine's list, the table's, the cursor's table and visible
// lists, the dataset's extended list) and freed again at its close: a
// statement makes and frees a few dozen of them, in bursts of one size that
// overflow the allocator's small per-thread cache, so each block cost about
// a hundred instructions to take and as many to give back. A class that
// takes its blocks here (see TLookasideAllocated) finds one of the freed
// blocks kept in a plain array instead.
//
// The objects a statement makes once and frees at its end (its parse nodes,
// operators, cursors and table components) take their blocks here too: a
// block from the allocator costs about 150 instructions to take and give
// back even when its per-thread cache holds one, a kept block about 20.
//
// Blocks are kept per thread, at most Capacity of them; a block freed on
// another thread than it was taken on joins that thread's blocks. A
// thread's kept blocks go back to the allocator when the thread ends; a
// block freed after that (by an object of static storage that outlives the
// thread's objects) goes straight back. Under AddressSanitizer a kept
// block is poisoned, so a use after free is still reported.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VDB_LOOKASIDE_POISON(Block, Size) ASAN_POISON_MEMORY_REGION(Block, Size)
#define VDB_LOOKASIDE_UNPOISON(Block, Size) ASAN_UNPOISON_MEMORY_REGION(Block, Size)
#else
#define VDB_LOOKASIDE_POISON(Block, Size) ((void)(Block), (void)(Size))
#define VDB_LOOKASIDE_UNPOISON(Block, Size) ((void)(Block), (void)(Size))
#endif

template <class Owner, size_t BlockSize, size_t Capacity = 64>
class TLookasideBlocks {
public:
    static void* Take() {
        TKept& Kept = Blocks();
        if (Kept.Count == 0) return ::operator new(BlockSize);
        void* Block = Kept.Blocks[--Kept.Count];
        VDB_LOOKASIDE_UNPOISON(Block, BlockSize);
        return Block;
    }

    static void Give(void* Block) noexcept {
        TKept& Kept = Blocks();
        if (Kept.Count == Capacity || Kept.Closed) {
            ::operator delete(Block);
            return;
        }
        if (!Kept.Guarded) {
            // Touched once, so that the thread's end hands the blocks back.
            static thread_local TRelease Release;
            (void)Release;
            Kept.Guarded = true;
        }
        VDB_LOOKASIDE_POISON(Block, BlockSize);
        Kept.Blocks[Kept.Count++] = Block;
    }

    // The blocks the calling thread keeps now.
    static size_t KeptCount() { return Blocks().Count; }

private:
    // Trivially destructible, so it can still be asked after the thread's
    // objects are gone: Closed then sends every block straight back.
    struct TKept {
        void* Blocks[Capacity];
        size_t Count;
        bool Guarded;
        bool Closed;
    };
    struct TRelease {
        TRelease() = default;
        TRelease(const TRelease&) = delete;
        TRelease& operator=(const TRelease&) = delete;
        ~TRelease() {
            TKept& Kept = Blocks();
            Kept.Closed = true;
            while (Kept.Count > 0) {
                void* Block = Kept.Blocks[--Kept.Count];
                VDB_LOOKASIDE_UNPOISON(Block, BlockSize);
                ::operator delete(Block);
            }
        }
    };

    static TKept& Blocks() {
        static thread_local constinit TKept Kept{};
        return Kept;
    }
};

// Derive a class from TLookasideAllocated<Class> to have its objects take
// their blocks from the thread's kept ones. An object of a derived class of
// another size goes to the allocator as before.
template <class Class, size_t Capacity = 64>
class TLookasideAllocated {
public:
    static void* operator new(size_t Size) {
        if (Size != sizeof(Class)) return ::operator new(Size);
        return TLookasideBlocks<Class, sizeof(Class), Capacity>::Take();
    }
    static void operator delete(void* Block, size_t Size) noexcept {
        if (Block == nullptr) return;
        if (Size != sizeof(Class)) {
            ::operator delete(Block);
            return;
        }
        TLookasideBlocks<Class, sizeof(Class), Capacity>::Give(Block);
    }
};
