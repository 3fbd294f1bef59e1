// Database files whose index is damaged by one byte, written by the tests
// themselves: table "T" (K integer, S string; index ByK on K, ByS on S
// descending, as THandle makes it) with one byte of one leaf entry of an
// index set to 0. Plain pages carry no checksum, so nothing notices the
// change until a walk by that index reaches the entry.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/page.h"
#include "db/storage/testing/disk_table_test_handle.h"

// Which byte of the entry.
enum class TEntryByte {
    // The key's value byte: the entry's key becomes 0.
    Key,
    // The low byte of the slot of the entry's record ID: the entry names
    // the first record of its record page instead (page and slot 0).
    RecordSlot,
};

struct TDamagedIndexFile {
    const char* Name;
    int32_t Rows;
    const char* Index;
    // The entry of the index's first leaf that is damaged.
    int32_t Entry;
    TEntryByte Byte;
};

inline std::string DamagedIndexText(int32_t K) {
    return "s" + std::to_string(K * 7 % 101);
}

// Writes the file at Path: Rows records K = 0 .. Rows - 1, then the byte.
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
    const int32_t KeySize = LoadUInt16(Leaf + BTreeHeader::KeySize);
    const int32_t WithID = Leaf[BTreeHeader::HasRecordID] != 0 ? BTreeRecordIDSize : 0;
    const int32_t EntrySize = KeySize + BTreeRecordIDSize + WithID;
    if (Case.Entry >= LoadUInt16(Leaf + BTreeHeader::EntryCount)) return "too few entries";
    uint8_t* Entry = Leaf + BTreeHeader::Size + LoadInt16(Leaf + BTreeHeader::ExtraHeaderSize) +
                     Case.Entry * EntrySize;
    // A key column is a null flag, then the value; the record ID is the
    // page (4 bytes), then the slot (2).
    uint8_t& Byte = Case.Byte == TEntryByte::Key ? Entry[1] : Entry[KeySize + 4];
    if (Byte == 0) return "the byte is 0 already";
    Byte = 0;
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
    return Out ? std::string() : "cannot write";
}

// The files the walks are tested on. Each damage sends a walk by the index
// that seeks again at every step back over records it passed, for ever,
// unless the walk checks that it moves on.
inline const TDamagedIndexFile kDamagedIndexFiles[] = {
    // Entry 8 of ByK names record 0: the walk goes 0..7, 0..7, ...
    {"ByKEntryNamesFirstRecord", 12, "ByK", 8, TEntryByte::RecordSlot},
    // Entry 8 of ByK has key 0: the seek from record 7 no longer finds it.
    {"ByKEntryKeyZero", 12, "ByK", 8, TEntryByte::Key},
    // An entry of ByS names a record that lies before it in ByS's order.
    {"BySEntryNamesEarlierRecord", 300, "ByS", 80, TEntryByte::RecordSlot},
};
