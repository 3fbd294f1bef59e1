// Database files whose index is damaged, written by the tests themselves:
// table "T" (K integer, S string; index ByK on K, ByS on S descending, as
// THandle makes it; S is longer than ByS keeps, so ByS stores a prefix)
// with one leaf entry or one leaf link of an index changed. Plain pages
// carry no checksum, so nothing notices the change until a walk by that
// index reaches it.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// Writes the file at Path: Rows records K = 0 .. Rows - 1, then the damage.
// Returns an empty string, or what went wrong.
inline std::string WriteDamagedIndexFile(const std::string& Path, const TDamagedIndexFile& Case) {
    CreateTestDatabaseFile(Path);
    int32_t PageNo = -1;
    int64_t FirstPage = 0;
    int32_t PageSize = 0;
    {
        THandle H(Path, false);
        H.Create();
        for (int32_t K = 0; K < Case.Rows; ++K) {
            if (!H.Insert(K, DamagedIndexText(K))) return "insert failed";
        }
        const TVDBIndexDef* Def = H.Table->IndexManager->IndexDefs.GetIndexDefByName(Case.Index);
        if (Def == nullptr) return "no index";
        PageNo = Def->RootPage;
        FirstPage = H.Database->GetDiskPageManager()->GetPagePosition(0);
        PageSize = H.Database->GetDiskPageManager()->PageSize;
    }
    std::vector<uint8_t> Bytes;
    {
        std::ifstream In(Path, std::ios::binary);
        Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    const auto PageAt = [&](int32_t No) -> uint8_t* {
        const int64_t At = FirstPage + int64_t{No} * PageSize;
        if (No < 0 || At + PageSize > static_cast<int64_t>(Bytes.size())) return nullptr;
        return Bytes.data() + At + DiskPageHeaderSize;
    };
    // Down the first entries to the first leaf.
    for (int32_t Depth = 0; Depth < 8; ++Depth) {
        const uint8_t* Data = PageAt(PageNo);
        if (Data == nullptr) return "page out of the file";
        if (Data[BTreeHeader::IsLeaf] != 0) break;
        const int32_t KeySize = LoadUInt16(Data + BTreeHeader::KeySize);
        PageNo = LoadInt32(Data + BTreeHeader::Size + LoadInt16(Data + BTreeHeader::ExtraHeaderSize) +
                           KeySize);
    }
    uint8_t* Leaf = PageAt(PageNo);
    if (Leaf == nullptr || Leaf[BTreeHeader::IsLeaf] == 0) return "no leaf";
    if (Case.Damage == TIndexDamage::NextLinkToFirstLeaf) {
        const int32_t First = PageNo;
        for (int32_t Hop = 0; Hop < Case.Entry; ++Hop) {
            Leaf = PageAt(LoadInt32(Leaf + BTreeHeader::NextPageNo));
            if (Leaf == nullptr) return "too few leaves";
        }
        if (LoadInt32(Leaf + BTreeHeader::NextPageNo) == -1) return "the leaf is the last";
        StoreInt32(Leaf + BTreeHeader::NextPageNo, First);
    } else {
        const int32_t KeySize = LoadUInt16(Leaf + BTreeHeader::KeySize);
        const int32_t WithID = Leaf[BTreeHeader::HasRecordID] != 0 ? BTreeRecordIDSize : 0;
        const int32_t EntrySize = KeySize + BTreeRecordIDSize + WithID;
        if (Case.Entry >= LoadUInt16(Leaf + BTreeHeader::EntryCount)) return "too few entries";
        uint8_t* Entry = Leaf + BTreeHeader::Size +
                         LoadInt16(Leaf + BTreeHeader::ExtraHeaderSize) + Case.Entry * EntrySize;
        if (Case.Damage == TIndexDamage::RepeatsPrevious) {
            if (Case.Entry < 1) return "no entry before it";
            std::memcpy(Entry, Entry - EntrySize, static_cast<size_t>(EntrySize));
        } else {
            // A key column is a null flag, then the value; the record ID is
            // the page (4 bytes), then the slot (2).
            uint8_t& Byte = Case.Damage == TIndexDamage::Key ? Entry[1] : Entry[KeySize + 4];
            if (Byte == 0) return "the byte is 0 already";
            Byte = 0;
        }
    }
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
    return Out ? std::string() : "cannot write";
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
