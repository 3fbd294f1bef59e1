// Database files whose index is damaged, written by the tests themselves:
// table "T" (K integer, S string; index ByK on K, ByS on S descending, as
// THandle makes it; S is longer than ByS keeps, so ByS stores a prefix)
// with one leaf entry or one leaf link of an index changed. Plain pages
// carry no checksum, so nothing notices the change until a walk by that
// index reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/foundation/containers/index_position_cache.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/page.h"
#include "db/storage/testing/disk_table_test_handle.h"

// What is changed.
enum class TIndexDamage {
    // The key's value byte of the entry: its key becomes 0.
    Key,
    // The low byte of the slot of the entry's record ID: the entry names
    // the first record of its record page instead (page and slot 0).
    RecordSlot,
    // The whole entry becomes a copy of the one before it: one record twice
    // under one stored key, the entry's own record lost.
    RepeatsPrevious,
    // The next-page link of the Entry-th leaf (0 the first) names the first
    // leaf: a walk along the links goes back over leaves it passed.
    NextLinkToFirstLeaf,
};

struct TDamagedIndexFile {
    const char* Name;
    int32_t Rows;
    const char* Index;
    // The entry of the index's first leaf that is damaged (the leaf, for a
    // link).
    int32_t Entry;
    TIndexDamage Damage;
    // A walk back that seeks its record afresh at every step lands on the
    // first of two entries of one record and so never steps over the
    // second: the search finds the entry beside its twin (20028), or the
    // walk reaches the other end one record short, which its count raises.
    bool BackwardSeekMissesIt = false;
};

// Whether an error's text names the damage of an index: the walk's 30705,
// the links a descent or a step checks (20033/20034: a leaf linked back is
// met by the first of them to reach it), or a leaf whose entries the search
// for a record finds out of order (20028: one record's entry twice).
inline bool NamesIndexDamage(const std::string& Error) {
    for (const char* Code : {"30705", "20033", "20034", "20028"}) {
        if (Error.find(Code) != std::string::npos) return true;
    }
    return false;
}

inline std::string DamagedIndexText(int32_t K) {
    return "s" + std::to_string(K * 7 % 101);
}

// Where a written test file keeps its pages, and the root of the index
// that is to be damaged.
struct TTestFileLayout {
    int32_t Root = -1;
    int64_t FirstPage = 0;
    int32_t PageSize = 0;
};

// The layout of the file H has open; Index's root, or none for nullptr.
// Returns false when the table has no index of that name.
inline bool LayoutOf(THandle& H, const char* Index, TTestFileLayout& Layout) {
    if (Index != nullptr) {
        const TVDBIndexDef* Def = H.Table->IndexManager->IndexDefs.GetIndexDefByName(Index);
        if (Def == nullptr) return false;
        Layout.Root = Def->RootPage;
    }
    Layout.FirstPage = H.Database->GetDiskPageManager()->GetPagePosition(0);
    Layout.PageSize = H.Database->GetDiskPageManager()->PageSize;
    return true;
}

// Writes a new file at Path with pages of PageSize: table "T" with Rows
// records K = 0 .. Rows - 1, S = DamagedIndexText(K). Returns an empty
// string, or what went wrong ("no index" when the table has no Index).
inline std::string WriteIndexedTestFile(const std::string& Path, int32_t PageSize, int32_t Rows,
                                        const char* Index, TTestFileLayout& Layout) {
    CreateTestDatabaseFile(Path, PageSize);
    THandle H(Path, false);
    H.Create();
    for (int32_t K = 0; K < Rows; ++K) {
        if (!H.Insert(K, DamagedIndexText(K))) return "insert failed";
    }
    return LayoutOf(H, Index, Layout) ? "" : "no index";
}

// The bytes of a closed test file, to be changed in place and written back;
// with the reads of B-tree pages that find what a damage is to change.
class TFileImage {
public:
    TFileImage(const std::string& Path, const TTestFileLayout& Layout)
        : FirstPage(Layout.FirstPage), PageSize(Layout.PageSize) {
        std::ifstream In(Path, std::ios::binary);
        Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }

    // The header of page No; nullptr outside the file.
    uint8_t* PageHeaderOf(int32_t No) {
        const int64_t At = FirstPage + int64_t{No} * PageSize;
        if (No < 0 || At + PageSize > static_cast<int64_t>(Bytes.size())) return nullptr;
        return Bytes.data() + At;
    }
    // The data of page No (past the page header); nullptr outside the file.
    uint8_t* Page(int32_t No) {
        uint8_t* Header = PageHeaderOf(No);
        return Header == nullptr ? nullptr : Header + DiskPageHeaderSize;
    }
    // How many pages the file holds.
    int32_t PageCount() const {
        return static_cast<int32_t>((static_cast<int64_t>(Bytes.size()) - FirstPage) / PageSize);
    }
    // Writes the bytes back to Path: an empty string, or what went wrong.
    std::string Save(const std::string& Path) const {
        std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
        Out.write(reinterpret_cast<const char*>(Bytes.data()),
                  static_cast<std::streamsize>(Bytes.size()));
        return Out ? std::string() : "cannot write";
    }

    // B-tree pages, by their data.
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
    static int32_t NextLeaf(const uint8_t* P) { return LoadInt32(P + BTreeHeader::NextPageNo); }
    // The leaves from the first on, by the first children down and the
    // next links along.
    std::vector<int32_t> Leaves(int32_t Root) {
        int32_t No = Root;
        for (int32_t Depth = 0; Depth < 8 && Page(No) != nullptr && !IsLeaf(Page(No)); ++Depth) {
            No = Child(Page(No), 0);
        }
        std::vector<int32_t> Result;
        while (No != -1 && Page(No) != nullptr && Result.size() < 1000) {
            Result.push_back(No);
            No = NextLeaf(Page(No));
        }
        return Result;
    }

    std::vector<uint8_t> Bytes;
    int64_t FirstPage;
    int32_t PageSize;
};

// Writes the file at Path: Rows records K = 0 .. Rows - 1, then the damage.
// Returns an empty string, or what went wrong.
inline std::string WriteDamagedIndexFile(const std::string& Path, const TDamagedIndexFile& Case) {
    TTestFileLayout Layout;
    const std::string Written = WriteIndexedTestFile(Path, 4096, Case.Rows, Case.Index, Layout);
    if (!Written.empty()) return Written;
    TFileImage File(Path, Layout);
    // Down the first entries to the first leaf.
    const std::vector<int32_t> Leaves = File.Leaves(Layout.Root);
    if (Leaves.empty() || !TFileImage::IsLeaf(File.Page(Leaves[0]))) return "no leaf";
    uint8_t* Leaf = File.Page(Leaves[0]);
    if (Case.Damage == TIndexDamage::NextLinkToFirstLeaf) {
        if (Case.Entry + 1 >= static_cast<int32_t>(Leaves.size())) return "too few leaves";
        StoreInt32(File.Page(Leaves[static_cast<size_t>(Case.Entry)]) + BTreeHeader::NextPageNo,
                   Leaves[0]);
    } else {
        const int32_t EntrySize = TFileImage::EntrySize(Leaf);
        if (Case.Entry >= TFileImage::Count(Leaf)) return "too few entries";
        uint8_t* Entry = TFileImage::Entry(Leaf, Case.Entry);
        if (Case.Damage == TIndexDamage::RepeatsPrevious) {
            if (Case.Entry < 1) return "no entry before it";
            std::memcpy(Entry, Entry - EntrySize, static_cast<size_t>(EntrySize));
        } else {
            // A key column is a null flag, then the value; the record ID is
            // the page (4 bytes), then the slot (2).
            uint8_t& Byte =
                Case.Damage == TIndexDamage::Key ? Entry[1] : Entry[TFileImage::KeySize(Leaf) + 4];
            if (Byte == 0) return "the byte is 0 already";
            Byte = 0;
        }
    }
    return File.Save(Path);
}

// The same file undamaged when Damaged is false: the damage is aimed at an
// index the table does not have.
inline std::string WriteDamagedIndexFile(const std::string& Path, const TDamagedIndexFile& Case,
                                         bool Damaged) {
    if (Damaged) return WriteDamagedIndexFile(Path, Case);
    TDamagedIndexFile Whole = Case;
    Whole.Index = "ByNone";
    const std::string Written = WriteDamagedIndexFile(Path, Whole);
    if (Written.empty()) return "a damage was made";
    return Written == "no index" ? "" : Written;
}

// Entry 40 of ByS repeats entry 39: the stored prefixes are equal, and a
// step from that record finds it again.
inline const TDamagedIndexFile kBySRepeatsPreviousFile = {
    "BySEntryRepeatsPrevious", 300, "ByS", 40, TIndexDamage::RepeatsPrevious, true};

// The files the walks are tested on. Each damage sends a walk by the index
// that seeks again at every step back over records it passed, for ever,
// unless the walk checks that it moves on.
inline const TDamagedIndexFile kDamagedIndexFiles[] = {
    // Entry 8 of ByK names record 0: the walk goes 0..7, 0..7, ...
    {"ByKEntryNamesFirstRecord", 12, "ByK", 8, TIndexDamage::RecordSlot},
    // Entry 8 of ByK has key 0: the seek from record 7 no longer finds it.
    {"ByKEntryKeyZero", 12, "ByK", 8, TIndexDamage::Key},
    // An entry of ByS names a record that lies before it in ByS's order.
    {"BySEntryNamesEarlierRecord", 300, "ByS", 80, TIndexDamage::RecordSlot},
    kBySRepeatsPreviousFile,
};

// A file whose ByK leaves link back: the next link of the third leaf names
// the first. Rows enough for six leaves or more.
inline const TDamagedIndexFile kLeafLinkBackFile = {"ByKLeafLinksBack", 3000, "ByK", 2,
                                                    TIndexDamage::NextLinkToFirstLeaf};

// A walk of a whole index of a damaged file: from its first record or its
// last, the cursor seeking again at every step or walking along the leaf
// its position cache keeps.
template <class TFile>
struct TDamagedWalkCase {
    TFile File;
    bool Forward;
    bool Cached;
};

// Every file walked both ways, with and without the cache.
template <class TFile, size_t N>
std::vector<TDamagedWalkCase<TFile>> DamagedWalkCases(const TFile (&Files)[N]) {
    std::vector<TDamagedWalkCase<TFile>> Cases;
    for (const TFile& File : Files) {
        for (bool Forward : {true, false}) {
            for (bool Cached : {false, true}) Cases.push_back({File, Forward, Cached});
        }
    }
    return Cases;
}

// The test name of a walk (Info: the test framework's parameter info).
template <class TInfo>
std::string DamagedWalkName(const TInfo& Info) {
    return std::string(Info.param.File.Name) + (Info.param.Forward ? "Forward" : "Backward") +
           (Info.param.Cached ? "Cached" : "Seeking");
}

// What a walk handed out, in its own order, and the error that ended it.
struct TIndexWalkResult {
    std::vector<int32_t> Keys;
    std::string Error;
    int32_t Code = 0;
};

// Walks Index of H's table as Case says until its end, an error, or more
// than MaxSteps records (a walk in a circle).
template <class TFile>
TIndexWalkResult WalkDamagedIndex(THandle& H, const TDamagedWalkCase<TFile>& Case,
                                  size_t MaxSteps) {
    TIndexWalkResult Walk;
    TVDBIndexPositionCache Cache;
    if (Case.Cached) H.Cursor->PositionCache = &Cache;
    H.Cursor->SetIndexName(Case.File.Index);
    if (Case.Forward) {
        H.Cursor->SetToBegin();
    } else {
        H.Cursor->SetToEnd();
    }
    const uint8_t Mode = Case.Forward ? GetModeNext : GetModePrior;
    try {
        while (Walk.Keys.size() <= MaxSteps &&
               H.Table->GetRecord(H.Cursor.get(), Mode) == GetResultOK) {
            Walk.Keys.push_back(H.KeyOf(H.Cursor->RecordBuffer));
        }
    } catch (const EVDBException& E) {
        Walk.Error = E.what();
        Walk.Code = E.NativeError;
    }
    H.Cursor->PositionCache = nullptr;
    return Walk;
}
