// Database files whose index tree is damaged by a few bytes, written by the
// tests themselves: table "T" (K integer, S string; index ByK on K, ByS on S
// descending, as THandle makes it) with 300 records K = 0 .. 299, then one
// change of 1 to 6 bytes to an entry, a record ID, a page's count or flag, a
// child link or a separator of one index. Plain pages carry no checksum:
// nothing notices until a read meets the change.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/page.h"
#include "db/storage/testing/damaged_index_files.h"
#include "db/storage/testing/disk_table_test_handle.h"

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

// The pages of one index in a file's bytes.
class TTreeImage {
public:
    TTreeImage(std::vector<uint8_t>& Bytes, int64_t FirstPage, int32_t PageSize)
        : Bytes(Bytes), FirstPage(FirstPage), PageSize(PageSize) {}

    // The data of page No (past the page header); nullptr outside the file.
    uint8_t* Page(int32_t No) const {
        const int64_t At = FirstPage + int64_t{No} * PageSize;
        if (No < 0 || At + PageSize > static_cast<int64_t>(Bytes.size())) return nullptr;
        return Bytes.data() + At + DiskPageHeaderSize;
    }
    static bool IsLeaf(const uint8_t* P) { return P[BTreeHeader::IsLeaf] != 0; }
    static int32_t Count(const uint8_t* P) { return LoadUInt16(P + BTreeHeader::EntryCount); }
    static void SetCount(uint8_t* P, int32_t Count) {
        StoreUInt16(P + BTreeHeader::EntryCount, static_cast<uint16_t>(Count));
    }
    static int32_t KeySize(const uint8_t* P) { return LoadUInt16(P + BTreeHeader::KeySize); }
    static int32_t EntrySize(const uint8_t* P) {
        return KeySize(P) + (IsLeaf(P) ? BTreeRecordIDSize : NodePayloadSize) +
               (P[BTreeHeader::HasRecordID] != 0 ? BTreeRecordIDSize : 0);
    }
    static uint8_t* Entry(uint8_t* P, int32_t I) {
        return P + BTreeHeader::Size + LoadInt16(P + BTreeHeader::ExtraHeaderSize) +
               I * EntrySize(P);
    }
    static int32_t Child(uint8_t* P, int32_t I) { return LoadInt32(Entry(P, I) + KeySize(P)); }
    // The leaves from the first on, by the first children down and the
    // next links along.
    std::vector<int32_t> Leaves(int32_t Root) const {
        int32_t No = Root;
        for (int32_t Depth = 0; Depth < 8 && Page(No) != nullptr && !IsLeaf(Page(No)); ++Depth) {
            No = Child(Page(No), 0);
        }
        std::vector<int32_t> Result;
        while (No != -1 && Page(No) != nullptr && Result.size() < 1000) {
            Result.push_back(No);
            No = LoadInt32(Page(No) + BTreeHeader::NextPageNo);
        }
        return Result;
    }

    std::vector<uint8_t>& Bytes;
    int64_t FirstPage;
    int32_t PageSize;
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
    CreateTestDatabaseFile(Path, 512);
    int32_t Root = -1;
    int64_t FirstPage = 0;
    int32_t PageSize = 0;
    {
        THandle H(Path, false);
        H.Create();
        for (int32_t K = 0; K < kDamagedTreeRows; ++K) {
            if (!H.Insert(K, DamagedIndexText(K))) return "insert failed";
        }
        const TVDBIndexDef* Def = H.Table->IndexManager->IndexDefs.GetIndexDefByName(Case.Index);
        if (Def == nullptr) return "no index";
        Root = Def->RootPage;
        FirstPage = H.Database->GetDiskPageManager()->GetPagePosition(0);
        PageSize = H.Database->GetDiskPageManager()->PageSize;
    }
    if (!Damaged) return "";
    std::vector<uint8_t> Bytes;
    {
        std::ifstream In(Path, std::ios::binary);
        Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    TTreeImage Tree(Bytes, FirstPage, PageSize);
    uint8_t* RootPage = Tree.Page(Root);
    if (RootPage == nullptr || TTreeImage::IsLeaf(RootPage)) return "the root is no node";
    const std::vector<int32_t> Leaves = Tree.Leaves(Root);
    if (Leaves.size() < 5) return "too few leaves";
    const int32_t KeySize = TTreeImage::KeySize(RootPage);
    // The leaf and entry of the record K, by its record ID's key in the
    // leaves' order (ByK holds K in order; the entry number is found by
    // walking).
    const auto Find = [&](int32_t K, uint8_t*& Leaf, int32_t& EntryNo) {
        int32_t Seen = 0;
        for (int32_t No : Leaves) {
            uint8_t* P = Tree.Page(No);
            const int32_t Count = TTreeImage::Count(P);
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
        return Find(K, Leaf, EntryNo) ? TTreeImage::Entry(Leaf, EntryNo) : nullptr;
    };
    const auto LeafOf = [&](int32_t K) -> uint8_t* {
        uint8_t* Leaf = nullptr;
        int32_t EntryNo = 0;
        return Find(K, Leaf, EntryNo) ? Leaf : nullptr;
    };
    const auto SwapBytes = [](uint8_t* A, uint8_t* B, int32_t Size) {
        for (int32_t I = 0; I < Size; ++I) std::swap(A[I], B[I]);
    };
    const int32_t LeafEntrySize = TTreeImage::EntrySize(Tree.Page(Leaves[0]));
    const bool ByK = std::string(Case.Index) == "ByK";
    if (!ByK && Case.Damage != TTreeDamage::ChildLinkToOtherLeaf) return "ByK only";
    switch (Case.Damage) {
        case TTreeDamage::NeighboursSwapped:
            SwapBytes(EntryOf(133), EntryOf(134), LeafEntrySize);
            break;
        case TTreeDamage::LeafEndsSwapped: {
            uint8_t* Leaf = LeafOf(130);
            SwapBytes(TTreeImage::Entry(Leaf, 0),
                      TTreeImage::Entry(Leaf, TTreeImage::Count(Leaf) - 1), LeafEntrySize);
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
            while (!TTreeImage::IsLeaf(Tree.Page(TTreeImage::Child(Parent, 0)))) {
                Parent = Tree.Page(TTreeImage::Child(Parent, 0));
            }
            if (TTreeImage::Count(Parent) < 2) return "the node has one child";
            const int32_t Other = TTreeImage::Child(Parent, 1) == Leaves[3] ? Leaves[4] : Leaves[3];
            StoreInt32(TTreeImage::Entry(Parent, 1) + TTreeImage::KeySize(Parent), Other);
            break;
        }
        case TTreeDamage::LeafCountZero:
            TTreeImage::SetCount(LeafOf(130), 0);
            break;
        case TTreeDamage::LastLeafCountRaised: {
            uint8_t* Last = Tree.Page(Leaves.back());
            TTreeImage::SetCount(Last, TTreeImage::Count(Last) + 4);
            break;
        }
        case TTreeDamage::SeparatorLowered: {
            uint8_t* Leaf = LeafOf(130);
            bool Lowered = false;
            for (int32_t I = 1; I < TTreeImage::Count(RootPage); ++I) {
                if (Tree.Page(TTreeImage::Child(RootPage, I)) != Leaf) continue;
                std::memcpy(TTreeImage::Entry(RootPage, I), EntryOf(90),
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
            if (CutKey != nullptr) *CutKey = 130 - EntryNo + TTreeImage::Count(Leaf) - 1;
            TTreeImage::SetCount(Leaf, TTreeImage::Count(Leaf) - 1);
            break;
        }
    }
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
    return Out ? std::string() : "cannot write";
}
