// Page bytes that tell the page and the round that wrote them, for tests
// that must see which write a page shows after a commit, a rollback, a
// spill or a cut: no two pages and no two rounds (up to 4) share a byte run.
#pragma once

#include <cstdint>

#include "db/storage/pages/page.h"

namespace page_pattern {

inline uint8_t PatternByte(int32_t PageNo, int32_t I, int Round) {
    return static_cast<uint8_t>(PageNo * 13 + I * 7 + I / 251 + Round * 101);
}

// Fills the page with the round's bytes and marks it changed.
inline void Fill(TVDBPage* Page, int Round) {
    for (int32_t I = 0; I < Page->GetPageDataSize(); ++I) {
        Page->GetPageData()[I] = PatternByte(Page->PageNo, I, Round);
    }
    Page->Dirty = true;
}

// Whether every byte of the page is the round's.
inline bool Holds(TVDBPage* Page, int Round) {
    for (int32_t I = 0; I < Page->GetPageDataSize(); ++I) {
        if (Page->GetPageData()[I] != PatternByte(Page->PageNo, I, Round)) return false;
    }
    return true;
}

}  // namespace page_pattern
