// One count for every expression tree of the process, moved whenever a tree
// changes shape (a node added, replaced or taken out, a cast inserted) or a
// field reference is bound anew. What is worked out once from a tree's
// shape and its fields' places (a compiled filter) stays valid while the
// count stands where it stood then: one load a record instead of checks on
// every term. A change to any tree moves it, so another tree's change only
// costs a needless rebuild, never a wrong answer.
#pragma once

#include <atomic>
#include <cstdint>

inline std::atomic<uint64_t> ExpressionChangeCountValue{0};

inline void NoteExpressionChange() {
    ExpressionChangeCountValue.fetch_add(1, std::memory_order_relaxed);
}

inline uint64_t ExpressionChangeCount() {
    return ExpressionChangeCountValue.load(std::memory_order_relaxed);
}
