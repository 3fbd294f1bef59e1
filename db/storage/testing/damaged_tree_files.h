// Database files whose index tree is damaged by a few bytes, written by the
// tests themselves: table "T" (K integer, S string; index ByK on K, ByS on S
// descending, as THandle makes it) with 300 records K = 0 .. 299, then one
// change of 1 to 6 bytes to an entry, a record ID, a page's count or flag, a
// child link or a separator of one index. Plain pages carry no checksum:
// nothing notices until a read meets the change.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/testing/damaged_index_files.h"

enum class TTreeDamage {
    // The entries of K = 133 and K = 134 change places.
    NeighboursSwapped,
    // The first and the last entry of the leaf that holds K = 130.
    LeafEndsSwapped,
    // The entry of K = 184 becomes a copy of the entry of K = 169.
    EntryCopiesAnother,
    // The entries of K = 140 and K = 150 keep their keys and swap their
    // record IDs.
    RecordIDsSwapped,
    // The entry of K = 150 names a page past the end of the file, a page of
    // the index itself, or slot 999 of its own page.
    RecordPastFileEnd,
    RecordOnIndexPage,
    RecordSlot999,
    // The root, a node, is flagged as a leaf.
    RootFlaggedLeaf,
    // The second child link of the node above the first leaf names the
    // fourth leaf (or the fifth) of the same index.
    ChildLinkToOtherLeaf,
    // The count of the leaf that holds K = 130 becomes 0.
    LeafCountZero,
    // The count of the last leaf is raised by 4.
    LastLeafCountRaised,
    // The separator of the leaf that holds K = 130 is lowered to the key of
    // K = 90.
    SeparatorLowered,
    // The count of the leaf that holds K = 130 is lowered by one: its last
    // entry is cut.
    LeafCountCut,
};

struct TDamagedTreeFile {
    const char* Name;
    const char* Index;
    TTreeDamage Damage;
};

inline constexpr int32_t kDamagedTreeRows = 300;

// The damages every read is tested on; ByK unless the damage reads another
// index better.
inline const TDamagedTreeFile kDamagedTreeFiles[] = {
    {"NeighboursSwapped", "ByK", TTreeDamage::NeighboursSwapped},
    {"LeafEndsSwapped", "ByK", TTreeDamage::LeafEndsSwapped},
    {"EntryCopiesAnother", "ByK", TTreeDamage::EntryCopiesAnother},
    {"RecordIDsSwapped", "ByK", TTreeDamage::RecordIDsSwapped},
    {"RecordPastFileEnd", "ByK", TTreeDamage::RecordPastFileEnd},
    {"RecordOnIndexPage", "ByK", TTreeDamage::RecordOnIndexPage},
    {"RecordSlot999", "ByK", TTreeDamage::RecordSlot999},
    {"RootFlaggedLeaf", "ByK", TTreeDamage::RootFlaggedLeaf},
    {"BySChildLinkToOtherLeaf", "ByS", TTreeDamage::ChildLinkToOtherLeaf},
    {"ByKChildLinkToOtherLeaf", "ByK", TTreeDamage::ChildLinkToOtherLeaf},
    {"LeafCountZero", "ByK", TTreeDamage::LeafCountZero},
    {"LastLeafCountRaised", "ByK", TTreeDamage::LastLeafCountRaised},
    {"SeparatorLowered", "ByK", TTreeDamage::SeparatorLowered},
    {"LeafCountCut", "ByK", TTreeDamage::LeafCountCut},
};

// Writes the file at Path with the damage Case names. Returns an empty
// string, or what went wrong (the tree has another shape than the damage
// needs). Undamaged: the same file, left whole. CutKey, when given, gets
// the K of the entry a count cut drops (-1 for any other damage): a range
// may miss it, as no cheap check sees the cut.
inline std::string WriteDamagedTreeFile(const std::string& Path, const TDamagedTreeFile& Case,
                                        bool Damaged = true, int32_t* CutKey = nullptr) {
    if (CutKey != nullptr) *CutKey = -1;
    // Small pages: the tree of each index is a root over seven or more
    // leaves.
    TTestFileLayout Layout;
    const std::string Written =
        WriteIndexedTestFile(Path, 512, kDamagedTreeRows, Case.Index, Layout);
    if (!Written.empty() || !Damaged) return Written;
    TFileImage Tree(Path, Layout);
    const int32_t Root = Layout.Root;
    uint8_t* RootPage = Tree.Page(Root);
    if (RootPage == nullptr || TFileImage::IsLeaf(RootPage)) return "the root is no node";
    const std::vector<int32_t> Leaves = Tree.Leaves(Root);
    if (Leaves.size() < 5) return "too few leaves";
    const int32_t KeySize = TFileImage::KeySize(RootPage);
    // The leaf and entry of the record K, by its record ID's key in the
    // leaves' order (ByK holds K in order; the entry number is found by
    // walking).
    const auto Find = [&](int32_t K, uint8_t*& Leaf, int32_t& EntryNo) {
        int32_t Seen = 0;
        for (int32_t No : Leaves) {
            uint8_t* P = Tree.Page(No);
            const int32_t Count = TFileImage::Count(P);
            if (K < Seen + Count) {
                Leaf = P;
                EntryNo = K - Seen;
                return true;
            }
            Seen += Count;
        }
        return false;
    };
    const auto EntryOf = [&](int32_t K) -> uint8_t* {
        uint8_t* Leaf = nullptr;
        int32_t EntryNo = 0;
        return Find(K, Leaf, EntryNo) ? TFileImage::Entry(Leaf, EntryNo) : nullptr;
    };
    const auto LeafOf = [&](int32_t K) -> uint8_t* {
        uint8_t* Leaf = nullptr;
        int32_t EntryNo = 0;
        return Find(K, Leaf, EntryNo) ? Leaf : nullptr;
    };
    const auto SwapBytes = [](uint8_t* A, uint8_t* B, int32_t Size) {
        for (int32_t I = 0; I < Size; ++I) std::swap(A[I], B[I]);
    };
    const int32_t LeafEntrySize = TFileImage::EntrySize(Tree.Page(Leaves[0]));
    const bool ByK = std::string(Case.Index) == "ByK";
    if (!ByK && Case.Damage != TTreeDamage::ChildLinkToOtherLeaf) return "ByK only";
    switch (Case.Damage) {
        case TTreeDamage::NeighboursSwapped:
            SwapBytes(EntryOf(133), EntryOf(134), LeafEntrySize);
            break;
        case TTreeDamage::LeafEndsSwapped: {
            uint8_t* Leaf = LeafOf(130);
            SwapBytes(TFileImage::Entry(Leaf, 0),
                      TFileImage::Entry(Leaf, TFileImage::Count(Leaf) - 1), LeafEntrySize);
            break;
        }
        case TTreeDamage::EntryCopiesAnother:
            std::memcpy(EntryOf(184), EntryOf(169), static_cast<size_t>(LeafEntrySize));
            break;
        case TTreeDamage::RecordIDsSwapped:
            SwapBytes(EntryOf(140) + KeySize, EntryOf(150) + KeySize, BTreeRecordIDSize);
            break;
        case TTreeDamage::RecordPastFileEnd:
            StoreInt32(EntryOf(150) + KeySize, 1 << 24);
            break;
        case TTreeDamage::RecordOnIndexPage:
            StoreInt32(EntryOf(150) + KeySize, Leaves[1]);
            break;
        case TTreeDamage::RecordSlot999:
            StoreUInt16(EntryOf(150) + KeySize + 4, 999);
            break;
        case TTreeDamage::RootFlaggedLeaf:
            RootPage[BTreeHeader::IsLeaf] = 1;
            break;
        case TTreeDamage::ChildLinkToOtherLeaf: {
            // The lowest node on the way to the first leaf: its second child
            // link names another leaf of the index.
            uint8_t* Parent = RootPage;
            while (!TFileImage::IsLeaf(Tree.Page(TFileImage::Child(Parent, 0)))) {
                Parent = Tree.Page(TFileImage::Child(Parent, 0));
            }
            if (TFileImage::Count(Parent) < 2) return "the node has one child";
            const int32_t Other = TFileImage::Child(Parent, 1) == Leaves[3] ? Leaves[4] : Leaves[3];
            StoreInt32(TFileImage::Entry(Parent, 1) + TFileImage::KeySize(Parent), Other);
            break;
        }
        case TTreeDamage::LeafCountZero:
            TFileImage::SetCount(LeafOf(130), 0);
            break;
        case TTreeDamage::LastLeafCountRaised: {
            uint8_t* Last = Tree.Page(Leaves.back());
            TFileImage::SetCount(Last, TFileImage::Count(Last) + 4);
            break;
        }
        case TTreeDamage::SeparatorLowered: {
            uint8_t* Leaf = LeafOf(130);
            bool Lowered = false;
            for (int32_t I = 1; I < TFileImage::Count(RootPage); ++I) {
                if (Tree.Page(TFileImage::Child(RootPage, I)) != Leaf) continue;
                std::memcpy(TFileImage::Entry(RootPage, I), EntryOf(90),
                            static_cast<size_t>(KeySize));
                Lowered = true;
            }
            if (!Lowered) return "the leaf of 130 is no child of the root";
            break;
        }
        case TTreeDamage::LeafCountCut: {
            uint8_t* Leaf = nullptr;
            int32_t EntryNo = 0;
            if (!Find(130, Leaf, EntryNo)) return "no leaf of 130";
            if (CutKey != nullptr) *CutKey = 130 - EntryNo + TFileImage::Count(Leaf) - 1;
            TFileImage::SetCount(Leaf, TFileImage::Count(Leaf) - 1);
            break;
        }
    }
    return Tree.Save(Path);
}

// The order of the index: K, or S descending (records of one S in any
// order, compared by S alone).
inline bool InDamagedTreeOrder(bool ByK, int32_t A, int32_t B) {
    return ByK ? A < B : DamagedIndexText(A) >= DamagedIndexText(B);
}

// What is wrong with the keys a read of the index handed out, in the
// index's order, one fault a line: a record twice, one the file does not
// hold or the read does not want, two out of order. Empty when nothing is.
template <class TWanted>
std::string DamagedTreeOrderFaults(const std::vector<int32_t>& Keys, bool ByK, TWanted Wanted) {
    std::string Faults;
    std::set<int32_t> Seen;
    for (size_t I = 0; I < Keys.size(); ++I) {
        const std::string K = std::to_string(Keys[I]);
        if (!Seen.insert(Keys[I]).second) Faults += "twice: " + K + "\n";
        if (Keys[I] < 0 || Keys[I] >= kDamagedTreeRows || !Wanted(Keys[I])) {
            Faults += "unwanted: " + K + "\n";
        }
        if (I > 0 && !InDamagedTreeOrder(ByK, Keys[I - 1], Keys[I])) {
            Faults += std::to_string(Keys[I - 1]) + " before " + K + "\n";
        }
    }
    return Faults;
}
