// Pages read for a look that uses them once: a large BLOB value's read.
// Kept apart from every list, they push no cached page out, and their
// objects and buffers serve the next such read. Values read in file order
// find their pages in those a read of an earlier value took along, while
// the file is as it was then.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/pages/page.h"

class TVDBPageManager;

class TVDBPassingPages {
public:
    // Two runs of a read ahead: the pages a value's look holds while the
    // next run comes in.
    static constexpr int32_t Capacity = 128;

    // Pages are read into the set, and answered, only while a look is open
    // (TVDBPassingLook). The outermost open keeps what the last look left
    // only under the same Stamp (TVDBPageManager::PassingStamp: the file
    // unchanged since, the looking session without changed pages of its
    // own); Stamp 0 keeps nothing.
    void Open(uint64_t Stamp) {
        if (Depth++ > 0) return;
        if (Stamp == 0 || Stamp != KeptStamp) Forget();
        KeptStamp = Stamp;
        LookFrom = Used;
    }
    void Close() {
        if (Depth > 0) --Depth;
    }
    bool IsOpen() const { return Depth > 0; }
    // Count objects for the next pages read, each with a buffer of the
    // manager's page size; nullptr when the set has no room for them. They
    // join the set only through Add. May raise when a buffer is refused.
    TVDBPage* const* Room(TVDBPageManager* Manager, int32_t Count);
    // The first Count objects Room gave join the set, those whose bit is
    // set in Kept answered by Find from now on.
    void Add(int32_t Count, uint64_t Kept);
    // The page of that number read into the set, else nullptr.
    const TVDBPage* Find(int32_t PageNo) const {
        if (Used == 0 || Depth == 0) return nullptr;
        // Runs of consecutive numbers lie in consecutive objects.
        const int64_t Guess = int64_t{PageNo} - Numbers[0];
        if (Guess >= 0 && Guess < Used && Numbers[static_cast<size_t>(Guess)] == PageNo) {
            return Objects[static_cast<size_t>(Guess)].get();
        }
        return FindApart(PageNo);
    }
    // Every page leaves the set; the objects stay for the next pages.
    void Forget() { Used = LookFrom = 0; }
    // Forget, unless the open look has read pages of its own, which it may
    // still hold.
    void ForgetEarlierLooks() {
        if (Used == LookFrom) Used = LookFrom = 0;
    }
    // The pages a value's read starting at FirstPageNo reads ahead: the
    // value's first two, or, while the values read follow one another in
    // the file, twice as many as the last time, up to Most.
    int32_t RunFor(int32_t FirstPageNo, int32_t Most);
    // Frees the objects (the store behind them is going away).
    void Drop();

private:
    // Find past the first run.
    const TVDBPage* FindApart(int32_t PageNo) const;

    std::vector<std::unique_ptr<TVDBPage>> Objects;
    // The objects' pointers, in their order, for Room to hand out.
    std::vector<TVDBPage*> Handed;
    // The page number of each object in use; -1 for a page left to its
    // look-up.
    std::array<int32_t, Capacity> Numbers{};
    int32_t Used = 0;
    int32_t Depth = 0;
    int32_t ObjectPageSize = 0;
    // The pages before this are the earlier looks'.
    int32_t LookFrom = 0;
    uint64_t KeptStamp = 0;
    // The last run RunFor gave.
    int64_t RunFirst = -1;
    int32_t RunLength = 0;
};

// A look that uses the pages it reads once, over a scope.
class TVDBPassingLook {
public:
    TVDBPassingLook(TVDBPassingPages& Pages, uint64_t Stamp) : Pages(Pages) { Pages.Open(Stamp); }
    ~TVDBPassingLook() { Pages.Close(); }
    TVDBPassingLook(const TVDBPassingLook&) = delete;
    TVDBPassingLook& operator=(const TVDBPassingLook&) = delete;

private:
    TVDBPassingPages& Pages;
};
