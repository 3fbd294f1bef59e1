// TVDBPageRecordIndex: which record of the journal holds a page.
//
// Another session that reads pages a large transaction wrote over ahead of
// its commit gets their committed bytes from the journal, one record each,
// and a walk of the record list for each read made reading them all
// quadratic in their number. The journal writes a page once per journal,
// so a page number names at most one record. The keys are not stored
// twice: the table keeps record numbers, and the journal's list of the
// page of each record answers which page a record holds. Open addressing,
// at most half full: 4 to 8 bytes a record beside the list's 4.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class TVDBPageRecordIndex {
public:
    // Record Record, whose page is Pages[Record], becomes findable. Pages is
    // the journal's list; each page number is added once.
    void Add(const std::vector<int32_t>& Pages, uint32_t Record) {
        if (2 * (Count + 1) > Slots.size()) Grow(Pages);
        Place(Pages[Record], Record);
        ++Count;
    }

    // The record of PageNo, or -1 when none was added.
    int64_t Find(const std::vector<int32_t>& Pages, int32_t PageNo) const {
        if (Count == 0) return -1;
        const size_t Mask = Slots.size() - 1;
        for (size_t Slot = SlotOf(PageNo);; Slot = (Slot + 1) & Mask) {
            const uint32_t Entry = Slots[Slot];
            if (Entry == 0) return -1;
            if (Pages[Entry - 1] == PageNo) return int64_t{Entry} - 1;
        }
    }

    // Cleared at the end of every commit's journal: a small table is
    // zeroed, a large one (a large transaction's) given back, so the small
    // commits after it pay nothing for its size.
    void Clear() {
        if (Count == 0) return;
        Count = 0;
        if (Slots.size() > SmallSlots) {
            Slots = {};
            return;
        }
        Slots.assign(Slots.size(), 0);
    }

private:
    static constexpr size_t SmallSlots = 64;

    size_t SlotOf(int32_t PageNo) const {
        // Fibonacci hashing: runs of page numbers spread over the table.
        const uint32_t Hash = static_cast<uint32_t>(PageNo) * 0x9E3779B1u;
        return static_cast<size_t>(Hash >> Shift);
    }

    void Place(int32_t PageNo, uint32_t Record) {
        const size_t Mask = Slots.size() - 1;
        size_t Slot = SlotOf(PageNo);
        while (Slots[Slot] != 0) Slot = (Slot + 1) & Mask;
        Slots[Slot] = Record + 1;
    }

    void Grow(const std::vector<int32_t>& Pages) {
        const std::vector<uint32_t> Old = std::move(Slots);
        const size_t Size = Old.empty() ? SmallSlots : Old.size() * 2;
        Slots.assign(Size, 0);
        Shift = 32;
        for (size_t S = Size; S > 1; S >>= 1) --Shift;
        for (const uint32_t Entry : Old) {
            if (Entry != 0) Place(Pages[Entry - 1], Entry - 1);
        }
    }

    // Record number + 1; 0 for an empty slot.
    std::vector<uint32_t> Slots;
    size_t Count = 0;
    int Shift = 32;
};
