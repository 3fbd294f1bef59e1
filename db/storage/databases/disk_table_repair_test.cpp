// What a repair of a damaged database file takes from it. The file holds the
// table "T", its twin "U" (the same fields, other keys) and "B" with BLOB
// values; then one page, one record-page index entry or one BLOB page list
// is damaged, and "T" is opened the way a repair opens it. Whatever the
// file holds, the repair never crashes or reads past a buffer, keeps every
// record of "T" that was not on the damaged page, takes in no record of
// another table and no record twice, and a copy of what it read (what a
// repair writes into the new file) builds indexes that agree with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/btree/btree_page.h"
#include "db/storage/btree/key_ref.h"
#include "db/storage/databases/database_errors.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/databases/disk_table_data.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/pages/page.h"
#include "db/storage/records/blob_page.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/table/index_defs.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

constexpr int32_t RepairRows = 600;
constexpr int32_t ForeignKeyBase = 100000;

std::string RepairText(int32_t K) {
    return "v" + std::to_string(K * 13 % 977);
}

std::string RandomBytes(size_t Size, uint32_t Seed) {
    std::mt19937 Random(Seed);
    std::string Bytes(Size, '\0');
    for (char& C : Bytes) C = static_cast<char>(Random());
    return Bytes;
}

TVDBDiskRecordManager& RecordsOf(THandle& H) {
    return dynamic_cast<TVDBDiskRecordManager&>(*H.Table->RecordManager);
}

// The record pages a table's index lists, in its order.
std::vector<int32_t> ListedPages(THandle& H) {
    TVDBBTreeRecordPageIndex& Index = RecordsOf(H).GetPageIndex();
    std::vector<int32_t> Pages;
    int32_t PageNo = 0;
    if (!Index.GetFirstPage(H.Session.SessionID, PageNo)) return Pages;
    do {
        Pages.push_back(PageNo);
    } while (Index.GetPageAfter(H.Session.SessionID, Pages.back(), PageNo));
    return Pages;
}

// Where the pages of the file stand and what the tables hold, learnt while
// the file was whole.
struct TRepairLayout {
    int64_t FirstPagePosition = 0;
    int32_t PageSize = 0;
    int32_t TotalPages = 0;
    int32_t RecordsPerPage = 0;
    std::vector<int32_t> TablePages;
    std::vector<int32_t> ForeignPages;
    // The page of T's records the damage aims at, and the keys on it.
    int32_t Victim = 0;
    std::set<int32_t> VictimKeys;
    int32_t IndexRootPage = 0;
    // The root of T's record-page index.
    int32_t PageIndexRoot = 0;
    // B: a small value's page, and the first pages of a value of a few
    // pages and of one whose page list runs over two pages.
    int32_t SmallBlobPage = 0;
    int32_t LargeBlobPage = 0;
    int32_t LongBlobPage = 0;
};

// Raw access to the closed file's pages.
class TRawPages {
public:
    TRawPages(const std::string& Path, const TRepairLayout& Layout)
        : Path(Path), Layout(Layout) {}
    std::vector<uint8_t> Read(int32_t PageNo) const {
        std::vector<uint8_t> Bytes(static_cast<size_t>(Layout.PageSize));
        std::ifstream In(Path, std::ios::binary);
        In.seekg(Position(PageNo));
        In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
        return Bytes;
    }
    void Write(int32_t PageNo, const std::vector<uint8_t>& Bytes) const {
        std::fstream Out(Path, std::ios::binary | std::ios::in | std::ios::out);
        Out.seekp(Position(PageNo));
        Out.write(reinterpret_cast<const char*>(Bytes.data()),
                  static_cast<std::streamsize>(Bytes.size()));
    }
    // Changes the page's bytes in place.
    void Change(int32_t PageNo, const std::function<void(uint8_t* Page)>& Edit) const {
        std::vector<uint8_t> Bytes = Read(PageNo);
        Edit(Bytes.data());
        Write(PageNo, Bytes);
    }

private:
    int64_t Position(int32_t PageNo) const {
        return Layout.FirstPagePosition + int64_t{PageNo} * Layout.PageSize;
    }
    std::string Path;
    const TRepairLayout& Layout;
};

enum class TIndexState {
    // The header's record count agrees with the index: the index is what
    // the repair has to go by.
    Agreeing,
    // The header's count is off: the repair rebuilds the index.
    OutOfStep,
};

struct TRepairCase {
    const char* Name;
    // Run on the open table "T" before its last insert commits.
    std::function<void(THandle& H, const TRepairLayout& Layout)> BeforeLastInsert;
    // Run on the closed file.
    std::function<void(const TRawPages& File, const TRepairLayout& Layout)> OnFile;
    // Whether the records on the victim page may be lost.
    bool VictimLost = false;
    // Whether the repair leaves out pages it must report (the index listed
    // pages that are not the table's).
    bool LeavesPagesOut = true;
};

// Lists PageNo in T's record-page index as a full page, the header's count
// agreeing.
void ListInIndex(THandle& H, const TRepairLayout& Layout, int32_t PageNo) {
    TVDBDiskRecordManager& Records = RecordsOf(H);
    Records.GetPageIndex().AddRecords(H.Session.SessionID, PageNo, Layout.RecordsPerPage);
    Records.RecordCount += Layout.RecordsPerPage;
}

std::vector<uint8_t> Filled(const TRepairLayout& Layout, uint8_t Byte) {
    return std::vector<uint8_t>(static_cast<size_t>(Layout.PageSize), Byte);
}

const std::vector<TRepairCase>& RecordPageCases() {
    static const std::vector<TRepairCase> Cases = {
        {"ListedPageHoldsAnotherTablesRecords", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Write(L.Victim, File.Read(L.ForeignPages[1]));
         },
         true},
        {"ListedPageIsABlobPage", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Write(L.Victim, File.Read(L.SmallBlobPage));
         },
         true},
        {"ListedPageIsAnIndexPage", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Write(L.Victim, File.Read(L.IndexRootPage));
         },
         true},
        {"ListedPageIsZeros", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) { File.Write(L.Victim, Filled(L, 0)); },
         true},
        {"ListedPageIsOnes", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Write(L.Victim, Filled(L, 0xFF));
         },
         true},
        {"ListedPageIsRandomBytes", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             const std::string Bytes = RandomBytes(static_cast<size_t>(L.PageSize), 17);
             File.Write(L.Victim, std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
         },
         true},
        {"ListedPageIsRandomBytesUnderARecordPageHeader", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Change(L.Victim, [&](uint8_t* Page) {
                 const std::string Bytes = RandomBytes(static_cast<size_t>(L.PageSize), 29);
                 std::copy(Bytes.begin() + DiskPageHeaderSize, Bytes.end(),
                           Page + DiskPageHeaderSize);
             });
         },
         true},
        {"ListedPageWasFreed", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Change(L.Victim, [](uint8_t* Page) {
                 StoreInt32(Page + PageHeader::Version, UnknownPageVersion);
             });
         },
         true},
        {"ListedPageIsOfAnotherType", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Change(L.Victim, [](uint8_t* Page) {
                 StoreUInt16(Page + PageHeader::PageType, ptTableBlob);
             });
         },
         true},
        {"BitmapBitsPastTheSlotCount", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Change(L.Victim, [&](uint8_t* Page) {
                 const int32_t Last = (L.RecordsPerPage - 1) / 8;
                 Page[DiskPageHeaderSize + Last] |=
                     static_cast<uint8_t>(0xFF << (L.RecordsPerPage % 8));
             });
         },
         true},
        {"PageIndexRootIsZeros", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Write(L.PageIndexRoot, Filled(L, 0));
         },
         false, false},
        {"PageIndexRootIsOnesUnderItsHeader", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Change(L.PageIndexRoot, [&](uint8_t* Page) {
                 std::fill(Page + DiskPageHeaderSize, Page + L.PageSize, 0xFF);
             });
         },
         false, false},
        {"PageIndexRootIsRandomUnderItsHeader", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Change(L.PageIndexRoot, [&](uint8_t* Page) {
                 const std::string Bytes = RandomBytes(static_cast<size_t>(L.PageSize), 41);
                 std::copy(Bytes.begin() + DiskPageHeaderSize, Bytes.end(),
                           Page + DiskPageHeaderSize);
             });
         },
         false, false},
        {"PageIndexRootIsARecordPage", nullptr,
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Write(L.PageIndexRoot, File.Read(L.ForeignPages[0]));
         },
         false, false},
        {"IndexListsAPagePastTheFilesEnd",
         [](THandle& H, const TRepairLayout& L) { ListInIndex(H, L, L.TotalPages + 40); }, nullptr,
         false},
        {"IndexListsPageZero", [](THandle& H, const TRepairLayout& L) { ListInIndex(H, L, 0); },
         nullptr, false},
        {"IndexListsPageOne", [](THandle& H, const TRepairLayout& L) { ListInIndex(H, L, 1); },
         nullptr, false},
        {"IndexListsANegativePage",
         [](THandle& H, const TRepairLayout& L) { ListInIndex(H, L, -7); }, nullptr, false},
        {"IndexListsAnotherTablesPage",
         [](THandle& H, const TRepairLayout& L) { ListInIndex(H, L, L.ForeignPages[2]); },
         nullptr, false},
        {"IndexListsABlobPage",
         [](THandle& H, const TRepairLayout& L) { ListInIndex(H, L, L.LargeBlobPage); }, nullptr,
         false},
        {"IndexListsItsOwnIndexPage",
         [](THandle& H, const TRepairLayout& L) {
             ListInIndex(H, L, RecordsOf(H).GetPageIndex().GetRootPageNo());
         },
         nullptr, false},
    };
    return Cases;
}

class TRepairFileTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("damaged.vdb");
        CreateTestDatabaseFile(Path);
    }

    std::unique_ptr<THandle> Handle() const { return std::make_unique<THandle>(Path, false); }

    // U and B whole (B's long value only when asked: it is costly to write).
    void FillOtherTables(bool WithLongValue) {
        {
            auto U = Handle();
            U->Create("U");
            for (int32_t K = 0; K < RepairRows; ++K) {
                ASSERT_TRUE(U->Insert(ForeignKeyBase + K, RepairText(K)));
            }
            Layout.ForeignPages = ListedPages(*U);
        }
        auto B = Handle();
        B->CreateWithBlob("B");
        const int32_t P = B->Table->Records().GetPageManager()->PageDataSize;
        for (int32_t K = 0; K < 4; ++K) ASSERT_TRUE(B->InsertWithBlob(K, SmallValue(K)));
        ASSERT_TRUE(B->InsertWithBlob(10, RandomBytes(static_cast<size_t>(3 * P), 10)));
        // More data pages than one list page holds.
        if (WithLongValue) {
            ASSERT_TRUE(B->InsertWithBlob(11, LongValue(P)));
        }
        for (const auto& [K, Address] : BlobAddresses(*B)) {
            if (K == 0) Layout.SmallBlobPage = Address.PageNo;
            if (K == 10) Layout.LargeBlobPage = Address.PageNo;
            if (K == 11) Layout.LongBlobPage = Address.PageNo;
        }
    }
    static std::string SmallValue(int32_t K) { return "small value " + std::to_string(K); }
    static std::string LongValue(int32_t P) {
        return RandomBytes(static_cast<size_t>(P / 4 + 40) * static_cast<size_t>(P), 11);
    }

    std::map<int32_t, TVDBBlobAddress> BlobAddresses(THandle& H) {
        std::map<int32_t, TVDBBlobAddress> Result;
        H.Cursor->IndexObjectID = -1;
        H.Cursor->SetToBegin();
        while (H.Table->GetRecord(H.Cursor.get(), GetModeNext) == GetResultOK) {
            TVDBBlobCacheEntry* Entry = nullptr;
            TVDBBlobAddress Address;
            H.Table->Blobs().GetFieldBlob(H.Cursor->RecordBuffer, 1, Entry, Address);
            Result[H.KeyOf(H.Cursor->RecordBuffer)] = Address;
            H.Table->ReleaseRecordBuffer(H.Cursor->RecordBuffer);
        }
        return Result;
    }

    // T all but its last record, then damaged as the case says; the layout
    // learnt on the way.
    void MakeDamagedFile(const TRepairCase& Case, TIndexState State,
                         bool WithLongValue = false) {
        FillOtherTables(WithLongValue);
        {
            auto H = Handle();
            H->Create();
            for (int32_t K = 0; K + 1 < RepairRows; ++K) ASSERT_TRUE(H->Insert(K, RepairText(K)));
            TVDBDiskRecordManager& Records = RecordsOf(*H);
            TVDBDiskPageManager& Pages = *H->Database->GetDiskPageManager();
            Layout.FirstPagePosition = Pages.GetPagePosition(0);
            Layout.PageSize = Pages.PageSize;
            Layout.RecordsPerPage = Records.GetRecordsPerPage();
            Layout.IndexRootPage =
                H->Table->IndexManager->IndexDefs.GetIndexDefByName("ByK")->RootPage;
            Layout.TablePages = ListedPages(*H);
            Layout.PageIndexRoot = Records.GetPageIndex().GetRootPageNo();
            ASSERT_GE(Layout.TablePages.size(), 3u);
            Layout.Victim = Layout.TablePages[1];
            Layout.TotalPages = Pages.GetTotalPageCount();
            H->Cursor->IndexObjectID = -1;
            H->Cursor->SetToBegin();
            while (H->Table->GetRecord(H->Cursor.get(), GetModeNext) == GetResultOK) {
                if (RecordIDPageNo(H->Cursor->RecordID) == Layout.Victim) {
                    Layout.VictimKeys.insert(H->KeyOf(H->Cursor->RecordBuffer));
                }
            }
            ASSERT_FALSE(Layout.VictimKeys.empty());
            if (Case.BeforeLastInsert) Case.BeforeLastInsert(*H, Layout);
            if (State == TIndexState::OutOfStep) Records.RecordCount += 3;
            // The last record goes to the last page, not the victim.
            ASSERT_TRUE(H->Insert(RepairRows - 1, RepairText(RepairRows - 1)));
        }
        if (Case.OnFile) Case.OnFile(TRawPages(Path, Layout), Layout);
    }

    // Opens T as a repair does (the database in repair mode, the table
    // repaired on open) and reads it in physical order.
    std::unique_ptr<THandle> OpenForRepair() {
        auto H = Handle();
        H->Database->SetRepairMode(true);
        TTestCursor& C = H->Unconnected();
        H->Table->RepairOnOpen = true;
        C.Connect();
        return H;
    }

    // Walks T in physical order; every key read, repeats kept.
    static std::vector<std::pair<int32_t, std::string>> Walk(THandle& H) {
        std::vector<std::pair<int32_t, std::string>> Rows;
        H.Cursor->IndexObjectID = -1;
        H.Cursor->SetToBegin();
        while (H.Table->GetRecord(H.Cursor.get(), GetModeNext) == GetResultOK) {
            Rows.emplace_back(H.KeyOf(H.Cursor->RecordBuffer), H.TextOf(H.Cursor->RecordBuffer));
            if (Rows.size() > static_cast<size_t>(4 * RepairRows)) break;
        }
        return Rows;
    }

    std::string Path;
    TRepairLayout Layout;
};

class DiskTableRepair : public TRepairFileTest,
                        public ::testing::WithParamInterface<std::tuple<size_t, TIndexState>> {};

// The engine log's reports while a test runs.
std::vector<int32_t>& LoggedCodes() {
    static std::vector<int32_t> Codes;
    return Codes;
}

class TLogCapture {
public:
    TLogCapture() : Previous(SetEngineLogSink([](int32_t Code, std::string_view) {
                        LoggedCodes().push_back(Code);
                    })) {
        LoggedCodes().clear();
    }
    ~TLogCapture() { SetEngineLogSink(Previous); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

private:
    TVDBEngineLogSink Previous;
};

TEST_P(DiskTableRepair, KeepsEveryIntactRecordAndTakesInNoOther) {
    const TRepairCase& Case = RecordPageCases()[std::get<0>(GetParam())];
    MakeDamagedFile(Case, std::get<1>(GetParam()));
    if (HasFatalFailure()) return;
    ASSERT_NE(Layout.RecordsPerPage % 8, 0) << "the bitmap's last byte must have bits to spare";

    std::vector<std::pair<int32_t, std::string>> Rows;
    {
        TLogCapture Log;
        auto H = OpenForRepair();
        // What the repair left out is reported, never passed over silently.
        EXPECT_EQ(LoggedCodes(), Case.LeavesPagesOut
                                     ? std::vector<int32_t>{VDBError::DiskRepairDroppedPages}
                                     : std::vector<int32_t>{});
        Rows = Walk(*H);
    }
    std::set<int32_t> Seen;
    for (const auto& [K, S] : Rows) {
        EXPECT_TRUE(Seen.insert(K).second) << "key " << K << " read twice";
        ASSERT_TRUE(K >= 0 && K < RepairRows) << "a record not of the table: key " << K;
        EXPECT_EQ(S, RepairText(K)) << "key " << K;
    }
    for (int32_t K = 0; K < RepairRows; ++K) {
        if (Case.VictimLost && Layout.VictimKeys.count(K) != 0) continue;
        EXPECT_EQ(Seen.count(K), 1u) << "intact record lost: key " << K;
    }

    // What the repair writes into the new file builds indexes that agree
    // with it.
    CreateTestDatabaseFile(PathOf("repaired.vdb"));
    THandle Copy(PathOf("repaired.vdb"), false);
    Copy.Create();
    for (const auto& [K, S] : Rows) ASSERT_TRUE(Copy.Insert(K, S));
    std::vector<int32_t> ByK = Copy.KeysInIndex("ByK");
    EXPECT_EQ(std::set<int32_t>(ByK.begin(), ByK.end()), Seen);
    EXPECT_EQ(ByK.size(), Seen.size());
    EXPECT_EQ(Copy.KeysInIndex("ByS").size(), Seen.size());
}

// After the repair the damaged file's own table is whole again: its counts,
// its record-page index, its indexes and what a walk reads agree, and a
// second repair finds the same.
TEST_P(DiskTableRepair, LeavesATableWhoseCountAgreesWithItsWalk) {
    const TRepairCase& Case = RecordPageCases()[std::get<0>(GetParam())];
    MakeDamagedFile(Case, std::get<1>(GetParam()));
    if (HasFatalFailure()) return;
    size_t First = 0;
    {
        auto H = OpenForRepair();
        First = Walk(*H).size();
        EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()), static_cast<int64_t>(First));
    }
    TLogCapture Log;
    auto H = OpenForRepair();
    EXPECT_EQ(Walk(*H).size(), First);
    EXPECT_EQ(LoggedCodes(), std::vector<int32_t>{});
    // Its indexes name the records it kept, no more.
    EXPECT_EQ(H->KeysInIndex("ByK").size(), First);
    EXPECT_EQ(H->KeysInIndex("ByS").size(), First);
}

std::string RepairCaseName(
    const ::testing::TestParamInfo<std::tuple<size_t, TIndexState>>& Info) {
    return std::string(RecordPageCases()[std::get<0>(Info.param)].Name) +
           (std::get<1>(Info.param) == TIndexState::Agreeing ? "_IndexAgreeing"
                                                              : "_IndexOutOfStep");
}

INSTANTIATE_TEST_SUITE_P(
    DamagedPages, DiskTableRepair,
    ::testing::Combine(::testing::Range<size_t>(0, RecordPageCases().size()),
                       ::testing::Values(TIndexState::Agreeing, TIndexState::OutOfStep)),
    RepairCaseName);

// --- What a repair leaves allocated, and the table's indexes -----------

class DiskTableRepairSpace : public TRepairFileTest {
protected:
    // The file's pages in use, map pages aside.
    int32_t UsedPages() const {
        auto H = Handle();
        TVDBDiskPageManager& Pages = *H->Database->GetDiskPageManager();
        TVDBDatabaseFreeSpaceManager& Map = *Pages.GetFreeSpaceManager();
        int32_t Used = 0;
        for (int32_t P = 0; P < Pages.GetTotalPageCount(); ++P) {
            if (!Map.IsMapPage(P) && Map.IsPageUsed(P)) ++Used;
        }
        return Used;
    }
    // A repair of T and a walk of it.
    size_t Repair() {
        auto H = OpenForRepair();
        return Walk(*H).size();
    }
    // The keys a walk by the index reads, stopping past any whole walk.
    static std::vector<int32_t> WalkByIndex(THandle& H, const std::string& IndexName) {
        std::vector<int32_t> Keys;
        H.Cursor->SetIndexName(IndexName);
        H.Cursor->SetToBegin();
        while (H.Table->GetRecord(H.Cursor.get(), GetModeNext) == GetResultOK &&
               Keys.size() <= 2 * RepairRows) {
            Keys.push_back(H.KeyOf(H.Cursor->RecordBuffer));
        }
        H.Cursor->IndexObjectID = -1;
        return Keys;
    }
};

// Every repair builds the table's indexes anew: the old trees go back to the
// free space, so repairing again and again takes no more room than once.
TEST_F(DiskTableRepairSpace, RepeatedRepairsLeaveAsManyPagesInUseAsOne) {
    const std::vector<const char*> Damages = {"Whole", "ListedPageIsZeros",
                                              "PageIndexRootIsZeros"};
    for (const char* Name : Damages) {
        SCOPED_TRACE(Name);
        TearDown();
        SetUp();
        TRepairCase Case{"Whole", nullptr, nullptr};
        for (const TRepairCase& C : RecordPageCases()) {
            if (std::string(C.Name) == Name) Case = C;
        }
        MakeDamagedFile(Case, TIndexState::Agreeing);
        if (HasFatalFailure()) return;
        const int32_t Before = UsedPages();
        const size_t Kept = Repair();
        const int32_t AfterOne = UsedPages();
        if (std::string(Name) == "Whole") {
            EXPECT_EQ(Kept, static_cast<size_t>(RepairRows));
            EXPECT_LE(AfterOne, Before);
        }
        EXPECT_EQ(Repair(), Kept);
        EXPECT_EQ(UsedPages(), AfterOne);
        EXPECT_EQ(Repair(), Kept);
        EXPECT_EQ(UsedPages(), AfterOne);
    }
}

// A repair that builds the record-page index and the indexes anew gives
// their old trees back when they prove to be the table's, also where their
// entries name a page the repair drops: the file has no more pages in use
// afterwards than before. (Trees whose shape is lost, or that name another
// table's pages, stay allocated: they cannot be told from another table's.)
TEST_F(DiskTableRepairSpace, ARepairGivesBackTheOldTreesItReplaces) {
    const std::vector<const char*> Damages = {
        "ListedPageIsZeros",       "ListedPageIsOnes",           "ListedPageIsRandomBytes",
        "ListedPageWasFreed",      "ListedPageIsOfAnotherType",  "ListedPageIsABlobPage",
        "ListedPageIsAnIndexPage", "BitmapBitsPastTheSlotCount", "IndexListsAPagePastTheFilesEnd",
        "IndexListsPageZero",      "IndexListsANegativePage",    "IndexListsABlobPage",
        "IndexListsItsOwnIndexPage"};
    for (const char* Name : Damages) {
        SCOPED_TRACE(Name);
        TearDown();
        SetUp();
        const TRepairCase* Case = nullptr;
        for (const TRepairCase& C : RecordPageCases()) {
            if (std::string(C.Name) == Name) Case = &C;
        }
        ASSERT_NE(Case, nullptr);
        MakeDamagedFile(*Case, TIndexState::Agreeing);
        if (HasFatalFailure()) return;
        const int32_t Before = UsedPages();
        Repair();
        EXPECT_LE(UsedPages(), Before);
    }
}

// Entry 5 of ByK's first leaf made to name the record of entry 9: a walk by
// the index reads that record twice and misses others, or goes round without
// end.
void MakeCircularIndexEntry(const TRawPages& File, const TRepairLayout& Layout) {
    std::vector<uint8_t> Page = File.Read(Layout.IndexRootPage);
    int32_t Leaf = Layout.IndexRootPage;
    const auto EntryAt = [&](const std::vector<uint8_t>& Bytes, int32_t E, int32_t PayloadSize) {
        const uint8_t* Data = Bytes.data() + DiskPageHeaderSize;
        const int32_t KeySize = LoadUInt16(Data + BTreeHeader::KeySize);
        const int32_t Extra = LoadInt16(Data + BTreeHeader::ExtraHeaderSize);
        const int32_t WithID = Data[BTreeHeader::HasRecordID] != 0 ? BTreeRecordIDSize : 0;
        return DiskPageHeaderSize + BTreeHeader::Size + Extra +
               E * (KeySize + PayloadSize + WithID) + KeySize;
    };
    if (Page[DiskPageHeaderSize + BTreeHeader::IsLeaf] == 0) {
        Leaf = LoadInt32(Page.data() + EntryAt(Page, 0, NodePayloadSize));
        Page = File.Read(Leaf);
    }
    ASSERT_GE(LoadUInt16(Page.data() + DiskPageHeaderSize + BTreeHeader::EntryCount), 10);
    std::copy_n(Page.begin() + EntryAt(Page, 9, BTreeRecordIDSize), BTreeRecordIDSize,
                Page.begin() + EntryAt(Page, 5, BTreeRecordIDSize));
    File.Write(Leaf, Page);
}

// The repair builds the index anew, and a walk by it reads every record once.
TEST_F(DiskTableRepairSpace, AnIndexEntryNamingAnotherRecordIsRebuilt) {
    MakeDamagedFile(TRepairCase{"Whole", nullptr, nullptr, false, false}, TIndexState::Agreeing);
    if (HasFatalFailure()) return;
    MakeCircularIndexEntry(TRawPages(Path, Layout), Layout);
    if (HasFatalFailure()) return;

    auto H = OpenForRepair();
    std::vector<int32_t> Keys = WalkByIndex(*H, "ByK");
    EXPECT_EQ(Keys.size(), static_cast<size_t>(RepairRows));
    EXPECT_EQ(std::set<int32_t>(Keys.begin(), Keys.end()).size(), static_cast<size_t>(RepairRows));
    EXPECT_TRUE(std::is_sorted(Keys.begin(), Keys.end()));
    EXPECT_EQ(WalkByIndex(*H, "ByS").size(), static_cast<size_t>(RepairRows));
}

// The same damage in a file whose free-space map cannot give the new tree a
// page: the index cannot be built anew, and its old tree, never proven, must
// not be kept to mislead a walk. The repair is refused instead.
TEST_F(DiskTableRepairSpace, AnIndexThatCannotBeBuiltAnewRefusesTheRepair) {
    MakeDamagedFile(TRepairCase{"Whole", nullptr, nullptr, false, false}, TIndexState::Agreeing);
    if (HasFatalFailure()) return;
    const TRawPages File(Path, Layout);
    MakeCircularIndexEntry(File, Layout);
    if (HasFatalFailure()) return;
    int32_t EAMPage = 0;
    {
        auto H = Handle();
        EAMPage = H->Database->GetDiskPageManager()->GetFreeSpaceManager()->GetEAMPageNo(0);
    }
    File.Change(EAMPage, [](uint8_t* Page) { StoreUInt16(Page + PageHeader::PageType, ptTableRecord); });

    std::unique_ptr<THandle> H;
    try {
        H = OpenForRepair();
    } catch (const EVDBException& Error) {
        EXPECT_EQ(Error.NativeError, VDBError::FindFreePageRead);
        return;
    }
    // A repair that opens the table keeps no index that misleads a walk.
    const std::vector<int32_t> Keys = WalkByIndex(*H, "ByK");
    EXPECT_EQ(Keys.size(), static_cast<size_t>(RepairRows));
    EXPECT_EQ(std::set<int32_t>(Keys.begin(), Keys.end()).size(), static_cast<size_t>(RepairRows));
}

// A free-space map damaged as the repair fuzz target damages pages (its
// bits cleared or set, bytes overwritten, a map page replaced by a copy of
// another page or given another type): the repair rebuilds the map from
// the pages the file proves in use, takes the pages of T's new trees from
// it, and no table loses a page to them. A map that hands out a page in use
// would have them overwrite another table's, or the system's, pages.
TEST_F(DiskTableRepairSpace, ADamagedFreeSpaceMapIsRebuiltAndTheRepairGoesOn) {
    struct TMapDamage {
        const char* Name;
        bool OnEAM;  // else the PFS page
        std::function<void(uint8_t* Page, const TRawPages& File, const TRepairLayout& Layout)>
            Edit;
    };
    const auto Fill = [](uint8_t Byte) {
        return [Byte](uint8_t* Page, const TRawPages&, const TRepairLayout& Layout) {
            std::memset(Page + DiskPageHeaderSize, Byte,
                        static_cast<size_t>(Layout.PageSize - DiskPageHeaderSize));
        };
    };
    const auto OfType = [](uint16_t Type) {
        return [Type](uint8_t* Page, const TRawPages&, const TRepairLayout&) {
            StoreUInt16(Page + PageHeader::PageType, Type);
        };
    };
    const auto RandomData = [](uint8_t* Page, const TRawPages&, const TRepairLayout& Layout) {
        const std::string Bytes =
            RandomBytes(static_cast<size_t>(Layout.PageSize - DiskPageHeaderSize), 7);
        std::memcpy(Page + DiskPageHeaderSize, Bytes.data(), Bytes.size());
    };
    const auto CopyOfARecordPage = [](uint8_t* Page, const TRawPages& File,
                                      const TRepairLayout& Layout) {
        const std::vector<uint8_t> Other = File.Read(Layout.Victim);
        std::copy(Other.begin(), Other.end(), Page);
    };
    const TMapDamage Damages[] = {
        {"every page free by the PFS page", false, Fill(0)},
        {"every page used by the PFS page", false, Fill(255)},
        {"PFS page of random bytes", false, RandomData},
        {"PFS page of another type", false, OfType(ptTableRecord)},
        {"PFS page a copy of a record page", false, CopyOfARecordPage},
        {"every extent free by the EAM page", true, Fill(0)},
        {"every extent full by the EAM page", true, Fill(255)},
        {"EAM page of random bytes", true, RandomData},
        {"EAM page of another type", true, OfType(ptTableRecord)},
    };
    for (const TMapDamage& Damage : Damages) {
        SCOPED_TRACE(Damage.Name);
        TearDown();
        SetUp();
        MakeDamagedFile(TRepairCase{"Whole", nullptr, nullptr, false, false},
                        TIndexState::Agreeing);
        if (HasFatalFailure()) return;
        // What every table holds, and where the map lies.
        std::map<int32_t, std::string> Rows, ForeignRows, Values;
        int32_t MapPage = 0;
        {
            auto H = Handle();
            H->Open();
            Rows = H->Contents();
            H->Close();
            H->Unconnected("U").Connect();
            ForeignRows = H->Contents();
            H->Close();
            H->Unconnected("B").Connect();
            Values = H->BlobContents();
            H->Close();
            TVDBDatabaseFreeSpaceManager& Map =
                *H->Database->GetDiskPageManager()->GetFreeSpaceManager();
            MapPage = Damage.OnEAM ? Map.GetEAMPageNo(0) : Map.GetPFSPageNo(0);
        }
        ASSERT_EQ(Rows.size(), static_cast<size_t>(RepairRows));
        const TRawPages File(Path, Layout);
        File.Change(MapPage, [&](uint8_t* Page) { Damage.Edit(Page, File, Layout); });

        {
            std::unique_ptr<THandle> H;
            ASSERT_NO_THROW(H = OpenForRepair());
            const std::vector<int32_t> Keys = WalkByIndex(*H, "ByK");
            EXPECT_EQ(Keys.size(), static_cast<size_t>(RepairRows));
            EXPECT_TRUE(std::is_sorted(Keys.begin(), Keys.end()));
            EXPECT_EQ(WalkByIndex(*H, "ByS").size(), static_cast<size_t>(RepairRows));
        }
        // Every table reads as before, in a file whose map now marks every
        // page its content proves in use.
        auto H = Handle();
        H->Open();
        EXPECT_EQ(H->Contents(), Rows);
        EXPECT_EQ(H->KeysInIndex("ByK").size(), static_cast<size_t>(RepairRows));
        H->Close();
        H->Unconnected("U").Connect();
        EXPECT_EQ(H->Contents(), ForeignRows);
        H->Close();
        H->Unconnected("B").Connect();
        EXPECT_EQ(H->BlobContents(), Values);
        H->Close();
        TVDBDiskPageManager& Pages = *H->Database->GetDiskPageManager();
        TVDBDatabaseFreeSpaceManager& Map = *Pages.GetFreeSpaceManager();
        const int32_t Total = Pages.GetTotalPageCount();
        const std::vector<bool> InUse = Pages.PagesInUseByContent(Total);
        int32_t Unmarked = 0;
        for (int32_t P = 0; P < Total; ++P) {
            if (InUse[static_cast<size_t>(P)] && !Map.IsPageUsed(P)) ++Unmarked;
        }
        EXPECT_EQ(Unmarked, 0);
    }
}

// --- BLOB values --------------------------------------------------------

// The page list of a large value: where it starts, from its first page.
struct TBlobList {
    int32_t ListPage = 0;
    int32_t Offset = 0;
    int32_t Count = 0;
};

TBlobList BlobListOf(const TRawPages& File, int32_t FirstPage) {
    const std::vector<uint8_t> Page = File.Read(FirstPage);
    const uint8_t* Data = Page.data() + DiskPageHeaderSize + BlobHeaderSize;
    return {LoadInt32(Data), LoadUInt16(Data + 4), LoadInt32(Data + 6)};
}

// Names PageNo in the I-th entry of the large value's page list.
void SetListEntry(const TRawPages& File, int32_t FirstPage, int32_t I, int32_t PageNo) {
    const TBlobList List = BlobListOf(File, FirstPage);
    File.Change(List.ListPage, [&](uint8_t* Page) {
        StoreInt32(Page + DiskPageHeaderSize + List.Offset + 4 * I, PageNo);
    });
}

struct TBlobRepairCase {
    const char* Name;
    std::function<void(const TRawPages& File, const TRepairLayout& Layout)> OnFile;
    // The keys of the records whose values are damaged.
    std::set<int32_t> DamagedKeys;
};

const std::vector<TBlobRepairCase>& BlobCases() {
    static const std::vector<TBlobRepairCase> Cases = {
        {"ListLocatorNamesARecordPage",
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Change(L.LargeBlobPage, [&](uint8_t* Page) {
                 StoreInt32(Page + DiskPageHeaderSize + BlobHeaderSize, L.TablePages[0]);
             });
         },
         {10}},
        {"ListLocatorNamesThePageItself",
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Change(L.LargeBlobPage, [&](uint8_t* Page) {
                 StoreInt32(Page + DiskPageHeaderSize + BlobHeaderSize, L.LargeBlobPage);
             });
         },
         {10}},
        {"DataEntryNamesARecordPage",
         [](const TRawPages& File, const TRepairLayout& L) {
             SetListEntry(File, L.LargeBlobPage, 1, L.TablePages[0]);
         },
         {10}},
        {"DataEntryNamesPastTheFilesEnd",
         [](const TRawPages& File, const TRepairLayout& L) {
             SetListEntry(File, L.LargeBlobPage, 2, L.TotalPages + 1000);
         },
         {10}},
        {"DataEntryIsNegative",
         [](const TRawPages& File, const TRepairLayout& L) {
             SetListEntry(File, L.LargeBlobPage, 1, -3);
         },
         {10}},
        {"DataEntryNamesPageZero",
         [](const TRawPages& File, const TRepairLayout& L) {
             SetListEntry(File, L.LargeBlobPage, 1, 0);
         },
         {10}},
        {"ListPageLinksToItself",
         [](const TRawPages& File, const TRepairLayout& L) {
             const TBlobList List = BlobListOf(File, L.LongBlobPage);
             File.Change(List.ListPage, [&](uint8_t* Page) {
                 StoreInt32(Page + PageHeader::NextPage, List.ListPage);
             });
         },
         {11}},
        {"ListPageLinksToARecordPage",
         [](const TRawPages& File, const TRepairLayout& L) {
             const TBlobList List = BlobListOf(File, L.LongBlobPage);
             File.Change(List.ListPage, [&](uint8_t* Page) {
                 StoreInt32(Page + PageHeader::NextPage, L.TablePages[0]);
             });
         },
         {11}},
        {"ListPageLinksPastTheFilesEnd",
         [](const TRawPages& File, const TRepairLayout& L) {
             const TBlobList List = BlobListOf(File, L.LongBlobPage);
             File.Change(List.ListPage, [&](uint8_t* Page) {
                 StoreInt32(Page + PageHeader::NextPage, L.TotalPages + 1000);
             });
         },
         {11}},
        {"SmallValuesPageIsARecordPage",
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Write(L.SmallBlobPage, File.Read(L.TablePages[0]));
         },
         {0, 1, 2, 3}},
        {"LargeValuesFirstPageIsZeros",
         [](const TRawPages& File, const TRepairLayout& L) {
             File.Write(L.LargeBlobPage, Filled(L, 0));
         },
         {10}},
    };
    return Cases;
}

class DiskBlobRepair : public TRepairFileTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(DiskBlobRepair, ADamagedValueIsRefusedAndEveryOtherOneReadsWhole) {
    const TBlobRepairCase& Case = BlobCases()[GetParam()];
    // T stays whole: only B's value is damaged.
    MakeDamagedFile(TRepairCase{"Whole", nullptr, nullptr, false, false}, TIndexState::Agreeing, true);
    if (HasFatalFailure()) return;
    TRawPages File(Path, Layout);
    ASSERT_GT(BlobListOf(File, Layout.LongBlobPage).Count,
              (Layout.PageSize - DiskPageHeaderSize) / 4)
        << "the long value's list must run over two pages";
    Case.OnFile(File, Layout);

    auto H = Handle();
    H->Database->SetRepairMode(true);
    TTestCursor& C = H->Unconnected("B");
    H->Table->RepairOnOpen = true;
    C.Connect();
    const int32_t P = H->Table->Records().GetPageManager()->PageDataSize;
    std::map<int32_t, std::string> Expected;
    for (int32_t K = 0; K < 4; ++K) Expected[K] = SmallValue(K);
    Expected[10] = RandomBytes(static_cast<size_t>(3 * P), 10);
    Expected[11] = LongValue(P);
    std::set<int32_t> Keys;
    H->Cursor->IndexObjectID = -1;
    H->Cursor->SetToBegin();
    while (H->Table->GetRecord(H->Cursor.get(), GetModeNext) == GetResultOK) {
        const int32_t K = H->KeyOf(H->Cursor->RecordBuffer);
        Keys.insert(K);
        std::string Value;
        const int32_t Code = NativeErrorOf([&] { Value = H->GetBlob(); });
        H->Table->ReleaseRecordBuffer(H->Cursor->RecordBuffer);
        if (Case.DamagedKeys.count(K) != 0) {
            EXPECT_TRUE(Code != 0 || Value == Expected[K]) << "key " << K << " read garbage";
        } else {
            EXPECT_EQ(Code, 0) << "key " << K;
            EXPECT_TRUE(Value == Expected[K]) << "key " << K;
        }
    }
    EXPECT_EQ(Keys, (std::set<int32_t>{0, 1, 2, 3, 10, 11}));
}

INSTANTIATE_TEST_SUITE_P(DamagedValues, DiskBlobRepair,
                         ::testing::Range<size_t>(0, BlobCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             return std::string(BlobCases()[Info.param].Name);
                         });

}  // namespace
