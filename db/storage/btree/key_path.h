// TVDBKeyPath: a position inside a B-tree, as the (page, entry) of every level
// from the root down to one leaf entry.
//
// The path is the cursor of every B-tree walk: operations push a level as
// they descend and pop it when a child fails; splits and merges walk it up to
// the parent and back. Two paths of one tree compare in key order, a path
// estimates its relative place among all entries, and it converts to and
// from a number that addresses record bitmaps in index order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr int32_t MaxKeyPathLevels = 32;

struct TVDBKeyPathEntry {
    int32_t PageNo;
    int32_t EntryNo;
    // Entries of the page when the level was taken.
    int32_t EntryCount;
};

class TVDBKeyPath {
public:
    // Every seek and walk makes a path: only its levels are ever written,
    // read or copied, never the unused rest of the array.
    TVDBKeyPath() {}
    TVDBKeyPath(const TVDBKeyPath& Source) { Assign(Source); }
    TVDBKeyPath& operator=(const TVDBKeyPath& Source) {
        Assign(Source);
        return *this;
    }

    void Clear();
    void Assign(const TVDBKeyPath& Source);
    // Raises 20051 past the deepest level a tree can have, so a damaged tree
    // whose links run in a circle cannot walk off the array.
    void Push(int32_t PageNo, int32_t EntryNo, int32_t EntryCount);
    void Pop();
    void LevelUp();
    void LevelDown();
    int32_t CurrentPageNo() const;
    TVDBKeyPathEntry& CurrentEntry();
    TVDBKeyPathEntry& Deepest() { return Entries[static_cast<size_t>(Count - 1)]; }
    const TVDBKeyPathEntry& Deepest() const { return Entries[static_cast<size_t>(Count - 1)]; }
    bool ContainsPage(int32_t PageNo) const;
    // -1, 0, 1 in key order; paths of different shape raise 20051 / 20052.
    int32_t Compare(const TVDBKeyPath& Other) const;
    // Where the entry lies among all entries, assuming equally filled pages.
    double GetRelativePosition() const;
    // The entry numbers as digits of base Base + 1, the deepest level lowest.
    int64_t ToNumber(int32_t Base) const;
    void FromNumber(int64_t Number, int32_t Base);

    // Levels 0 .. Count - 1; the rest holds nothing.
    std::array<TVDBKeyPathEntry, MaxKeyPathLevels> Entries;
    int32_t Count = 0;
    int32_t Level = 0;
    // Carried along by Assign for the callers; the tree does not read them.
    uint8_t Tag = 0;
    uint32_t Extra = 0;
};
