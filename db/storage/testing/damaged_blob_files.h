// Database files whose BLOB pages are damaged, written by the tests
// themselves: table "T" (K integer, B a BLOB; index ByK on K, as
// THandle::CreateWithBlob makes it) on 512-byte pages with four records:
// three short values packed on one shared page, and the long value of K = 2
// over five pages, its page list starting on its last data page and going
// on to a page of its own. Then one change to one page. Plain pages carry
// no checksum: nothing notices until a read of the value meets the change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/pages/page.h"
#include "db/storage/records/blob_page.h"
#include "db/storage/testing/damaged_index_files.h"
#include "db/storage/testing/disk_table_test_handle.h"

enum class TBlobDamage {
    // The kind byte of the shared page, of the long value's first page or
    // of its second data page names an index page.
    SharedPageKind,
    FirstPageKind,
    DataPageKind,
    // The stored length of the last short value: past the end of its page,
    // or four bytes short of the value.
    ShortLengthPastPage,
    ShortLengthCut,
    // The stored length of the long value, one byte more or one less (the
    // count of its pages stays right).
    LongLengthRaised,
    LongLengthCut,
    // The next-page link of the list's first page names that page itself,
    // a page past the end of the file, or the root of the index ByK.
    ListLinkToItself,
    ListLinkPastFile,
    ListLinkToIndexPage,
    // The list's entry for the second data page names the third: one page
    // listed twice.
    ListEntryNamesAnother,
};

struct TDamagedBlobFile {
    const char* Name;
    TBlobDamage Damage;
};

inline constexpr int32_t kDamagedBlobRows = 4;
inline constexpr int32_t kDamagedBlobPageSize = 512;
// The record whose value is long.
inline constexpr int32_t kLongBlobKey = 2;

inline const TDamagedBlobFile kDamagedBlobFiles[] = {
    {"SharedPageKind", TBlobDamage::SharedPageKind},
    {"FirstPageKind", TBlobDamage::FirstPageKind},
    {"DataPageKind", TBlobDamage::DataPageKind},
    {"ShortLengthPastPage", TBlobDamage::ShortLengthPastPage},
    {"ShortLengthCut", TBlobDamage::ShortLengthCut},
    {"LongLengthRaised", TBlobDamage::LongLengthRaised},
    {"LongLengthCut", TBlobDamage::LongLengthCut},
    {"ListLinkToItself", TBlobDamage::ListLinkToItself},
    {"ListLinkPastFile", TBlobDamage::ListLinkPastFile},
    {"ListLinkToIndexPage", TBlobDamage::ListLinkToIndexPage},
    {"ListEntryNamesAnother", TBlobDamage::ListEntryNamesAnother},
};

// The value of record K. The long one fills its last data page to ten
// bytes short of its end, so that its list of five pages takes two there
// and goes on to a page of its own.
inline std::string DamagedBlobValue(int32_t K) {
    const std::string Head = "value " + std::to_string(K) + ":";
    if (K != kLongBlobKey) return Head + std::string(static_cast<size_t>(20 + 7 * K), 's');
    const int32_t Data = kDamagedBlobPageSize - DiskPageHeaderSize;
    std::string Value = Head;
    while (Value.size() < static_cast<size_t>(5 * Data - 32 - 10)) {
        Value += static_cast<char>('a' + Value.size() % 26);
    }
    return Value;
}

// Writes the file at Path with the damage Case names (none when Damaged is
// false). Returns an empty string, or what went wrong (the pages are laid
// out otherwise than the damage needs).
inline std::string WriteDamagedBlobFile(const std::string& Path, const TDamagedBlobFile& Case,
                                        bool Damaged = true) {
    CreateTestDatabaseFile(Path, kDamagedBlobPageSize);
    TTestFileLayout Layout;
    {
        THandle H(Path, false);
        H.CreateWithBlob();
        for (int32_t K = 0; K < kDamagedBlobRows; ++K) {
            if (!H.InsertWithBlob(K, DamagedBlobValue(K))) return "insert failed";
        }
        if (!LayoutOf(H, "ByK", Layout)) return "no index";
    }
    if (!Damaged) return "";
    TFileImage File(Path, Layout);
    const int64_t LongSize = static_cast<int64_t>(DamagedBlobValue(kLongBlobKey).size());
    int32_t Shared = -1;
    int32_t First = -1;
    for (int32_t No = 0; No < File.PageCount(); ++No) {
        if (LoadUInt16(File.PageHeaderOf(No) + PageHeader::PageType) != ptTableBlob) continue;
        const uint8_t* Data = File.Page(No);
        if (LoadInt64(Data + 6) == LongSize && LoadInt64(Data + 14) == LongSize) {
            First = No;
        } else if (LoadUInt16(Data) == kDamagedBlobRows - 1) {
            Shared = No;
        }
    }
    if (Shared < 0 || First < 0) return "no shared page or no long value";
    // The long value's locator: where its list starts, and how many pages.
    uint8_t* FirstData = File.Page(First);
    const int32_t ListPage = LoadInt32(FirstData + BlobHeaderSize);
    const int32_t ListOffset = LoadUInt16(FirstData + BlobHeaderSize + 4);
    if (LoadInt32(FirstData + BlobHeaderSize + 6) != 5 || File.Page(ListPage) == nullptr) {
        return "the long value is not on five pages";
    }
    if (ListOffset != kDamagedBlobPageSize - DiskPageHeaderSize - 10) {
        return "the list does not go on to a page of its own";
    }
    const int32_t SecondData = LoadInt32(File.Page(ListPage) + ListOffset + 4);
    uint8_t* SharedData = File.Page(Shared);
    // The last short value's entry: past the entries before it.
    int32_t Last = BlobCountSize;
    for (int32_t I = 0; I + 1 < LoadUInt16(SharedData); ++I) {
        Last += BlobHeaderSize + static_cast<int32_t>(LoadInt64(SharedData + Last + 6));
    }
    const auto SetKind = [&](int32_t No) {
        if (File.PageHeaderOf(No) == nullptr) return false;
        StoreUInt16(File.PageHeaderOf(No) + PageHeader::PageType, ptTableIndex);
        return true;
    };
    const auto AddToLength = [](uint8_t* Header, int64_t By) {
        StoreInt64(Header + 6, LoadInt64(Header + 6) + By);
    };
    uint8_t* ListHeader = File.PageHeaderOf(ListPage);
    switch (Case.Damage) {
        case TBlobDamage::SharedPageKind:
            SetKind(Shared);
            break;
        case TBlobDamage::FirstPageKind:
            SetKind(First);
            break;
        case TBlobDamage::DataPageKind:
            if (!SetKind(SecondData)) return "no second data page";
            break;
        case TBlobDamage::ShortLengthPastPage:
            AddToLength(SharedData + Last, kDamagedBlobPageSize);
            break;
        case TBlobDamage::ShortLengthCut:
            AddToLength(SharedData + Last, -4);
            break;
        case TBlobDamage::LongLengthRaised:
            AddToLength(FirstData, 1);
            break;
        case TBlobDamage::LongLengthCut:
            AddToLength(FirstData, -1);
            break;
        case TBlobDamage::ListLinkToItself:
            StoreInt32(ListHeader + PageHeader::NextPage, ListPage);
            break;
        case TBlobDamage::ListLinkPastFile:
            StoreInt32(ListHeader + PageHeader::NextPage, File.PageCount() + 100);
            break;
        case TBlobDamage::ListLinkToIndexPage:
            StoreInt32(ListHeader + PageHeader::NextPage, Layout.Root);
            break;
        case TBlobDamage::ListEntryNamesAnother: {
            // The first entry on the list's second page.
            const uint8_t* Next = File.Page(LoadInt32(ListHeader + PageHeader::NextPage));
            if (Next == nullptr) return "no second list page";
            StoreInt32(File.Page(ListPage) + ListOffset + 4, LoadInt32(Next));
            break;
        }
    }
    return File.Save(Path);
}
