// TVDBPageNumberSet: a set of page numbers kept as one bit a page.
//
// A large transaction journals, writes ahead and allocates hundreds of
// thousands of pages; a hash set of their numbers cost some 40 bytes each,
// more than the rest of what the transaction keeps outside its pages. One
// bit a page number is 32 KB for a file of a million pages. Clearing touches
// only the words that were set, so the small commit, which marks a page or
// two near the end of a large file, pays for those alone.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

class TVDBPageNumberSet {
public:
    bool Contains(int32_t PageNo) const {
        if (PageNo < 0) return false;
        const size_t Word = static_cast<size_t>(PageNo) >> 6;
        return Word < Bits.size() && ((Bits[Word] >> (PageNo & 63)) & 1u) != 0;
    }
    // True when the number was not in the set; negative numbers are never
    // in it.
    bool Insert(int32_t PageNo) {
        if (PageNo < 0) return false;
        const size_t Word = static_cast<size_t>(PageNo) >> 6;
        if (Word >= Bits.size()) Bits.resize(std::max(Word + 1, Bits.size() * 2), 0);
        const uint64_t Mask = uint64_t{1} << (PageNo & 63);
        if ((Bits[Word] & Mask) != 0) return false;
        Bits[Word] |= Mask;
        if (Count == 0 || Word < Low) Low = Word;
        if (Count == 0 || Word > High) High = Word;
        ++Count;
        return true;
    }
    bool Erase(int32_t PageNo) {
        if (!Contains(PageNo)) return false;
        Bits[static_cast<size_t>(PageNo) >> 6] &= ~(uint64_t{1} << (PageNo & 63));
        --Count;
        return true;
    }
    void Clear() {
        if (Count > 0) std::fill(Bits.begin() + Low, Bits.begin() + High + 1, 0);
        Count = 0;
    }
    bool Empty() const { return Count == 0; }
    int64_t Size() const { return Count; }
    // Each number in the set, ascending.
    template <class TVisit>
    void ForEach(TVisit&& Visit) const {
        if (Count == 0) return;
        for (size_t Word = Low; Word <= High; ++Word) {
            for (uint64_t Left = Bits[Word]; Left != 0; Left &= Left - 1) {
                Visit(static_cast<int32_t>(Word * 64 + static_cast<size_t>(std::countr_zero(Left))));
            }
        }
    }

private:
    std::vector<uint64_t> Bits;
    // The words that may hold a bit: Clear and ForEach look at them alone.
    size_t Low = 0;
    size_t High = 0;
    int64_t Count = 0;
};
