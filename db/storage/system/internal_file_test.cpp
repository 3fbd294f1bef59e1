/*
 * Tests the paged files that hold the engine's own data, on a disk database created afresh by the
 * fixture. A typical test writes a file as a chain of linked pages, commits in the system session,
 * and then checks the result from another side: the chain's length, raw page bytes, the stored
 * sizes or what a read returns. Transacted files are tried on rewriting, compression and reading;
 * direct files on finding the page of a byte position and on byte locks. Several tests damage
 * links or sizes in committed pages and expect an error code instead of an endless walk.
 */
#include "db/storage/system/internal_file.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/system/system_file_errors.h"
#include "db/storage/testing/system_files_test_util.h"

namespace {

class InternalFileTest : public TSystemFilesTest {
protected:
    // Pages are 4096 bytes here. Less the 40-byte page header that leaves the 4056 data bytes the
    // tests count with, and on a chain's first page the file's own 10-byte header takes ten of
    // those, so 4046 file bytes fit there.
    void SetUp() override {
        TSystemFilesTest::SetUp();
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    }

    static std::vector<uint8_t> Pattern(int32_t Size) {
        std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
        for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<uint8_t>(I * 7 + I / 251);
        return Bytes;
    }

    // Follows the next-page links until a negative number and counts the pages passed, so a start
    // of -1 gives 0. It does not look for loops, so it may be called on an intact chain only.
    int32_t ChainLength(int32_t PageNo) {
        int32_t Length = 0;
        for (; PageNo >= 0; ++Length) {
            TVDBPage* Page = Manager.GetPage(SystemSessionID, PageNo, true, AnyPageType);
            // The link is taken before the release, because the page is not to be used once it has
            // been given back.
            PageNo = Page->GetNextPage();
            Manager.ReleasePage(Page);
        }
        return Length;
    }

    TVDBDiskPageManager Manager;
};

TEST_F(InternalFileTest, ChainBoundaryLiesAt4046Bytes) {
    // Each pair is a file size and the pages it needs. One page holds 4046 bytes and two hold 4046
    // + 4056 = 8102, so 4047 and 8103 are the first sizes to need one more. An empty file still
    // has one page, which carries its header.
    for (const auto& [Size, Pages] :
         {std::pair{0, 1}, {4046, 1}, {4047, 2}, {8102, 2}, {8103, 3}}) {
        // The computed count and the chain really built below are held against the same number, so
        // the two cannot drift apart.
        EXPECT_EQ(InternalFilePageCount(Size, 4056), Pages) << Size;
        TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMetaData);
        File.CreateFile(SystemSessionID);
        const std::vector<uint8_t> Data = Pattern(Size);
        File.WriteFile(SystemSessionID, Data.data(), 0, 0, Size);
        Manager.Commit(SystemSessionID);
        EXPECT_EQ(ChainLength(File.GetFirstPageNo()), Pages) << Size;
        std::vector<uint8_t> Back(Data.size());
        File.ReadFile(SystemSessionID, Back.data(), true, Size);
        EXPECT_EQ(Back, Data) << Size;
    }
}

TEST_F(InternalFileTest, DirectFileByte4046IsTheFirstDataByteOfItsSecondPage) {
    // One object creates the file and another opens it, so the PageList under test has to be built
    // by OpenFile from the committed pages.
    TVDBInternalDBDirectAccessFile Creator(&Manager, ptTableLocks);
    const int32_t First = Creator.CreateFile(4047);
    Manager.Commit(SystemSessionID);
    TVDBInternalDBDirectAccessFile File(&Manager, ptTableLocks);
    File.OpenFile(First);
    ASSERT_EQ(File.PageList.size(), 2u);
    int32_t PageNo = 0, Offset = 0;
    // The offset counts from the start of the page: 40 for the page header, 10 for the file header
    // and 4045 make 4095, the last byte of the page. Byte 4046 then falls at offset 40 of the
    // second page, as only the first page has a file header.
    File.Seek(4045, PageNo, Offset);
    EXPECT_EQ(PageNo, File.PageList[0]);
    EXPECT_EQ(Offset, 4095);
    File.Seek(4046, PageNo, Offset);
    EXPECT_EQ(PageNo, File.PageList[1]);
    EXPECT_EQ(Offset, 40);

    // A write across the page boundary lands raw in both pages.
    const uint8_t Two[2] = {0xAB, 0xCD};
    EXPECT_EQ(File.DirectWriteBuffer(Two, 2, 4045), 2);
    uint8_t Raw = 0;
    Manager.ReadPageBytes(&Raw, File.PageList[0], 1, 4095);
    EXPECT_EQ(Raw, 0xAB);
    Manager.ReadPageBytes(&Raw, File.PageList[1], 1, 40);
    EXPECT_EQ(Raw, 0xCD);
    uint8_t Back[2] = {};
    EXPECT_EQ(File.DirectReadBuffer(Back, 2, 4045), 2);
    EXPECT_EQ(Back[1], 0xCD);

    // Two bytes at 4046 would end at 4048, one past the 4047 the file was created with. The write
    // is refused; it does not make the file grow.
    EXPECT_EQ(NativeErrorOf([&] { File.DirectWriteBuffer(Two, 2, 4046); }),
              VDBError::DirectFileWriteAfterEnd);
    EXPECT_EQ(NativeErrorOf([&] { File.Seek(4048, PageNo, Offset); }),
              VDBError::DirectFileSeekAfterEnd);
}

TEST_F(InternalFileTest, RegionLocksSpanPagesAndSkipTheHeaders) {
    TVDBInternalDBDirectAccessFile Creator(&Manager, ptTableLocks);
    // This is 12168 bytes; with the 10-byte file header it comes to 12178, ten more than three
    // pages hold, hence the four pages below.
    const int32_t First = Creator.CreateFile(3 * 4056);
    Manager.Commit(SystemSessionID);
    TVDBInternalDBDirectAccessFile File(&Manager, ptTableLocks);
    File.OpenFile(First);
    ASSERT_EQ(File.PageList.size(), 4u);
    EXPECT_FALSE(File.IsRegionLocked(0, 3 * 4056));
    // The first page ends with byte 4045, so this is byte 954 of the second page's data, at page
    // offset 994.
    ASSERT_TRUE(File.LockByte(5000));  // in the second page
    EXPECT_TRUE(File.IsByteLocked(5000));
    EXPECT_TRUE(File.IsRegionLocked(100, 9000));
    EXPECT_TRUE(File.IsRegionLocked(5000, 1));
    // A region is a start and a length. This one covers 5001 to 12000 and the next one 0 to 4999,
    // so both stop just beside the locked byte; a length of 0 covers nothing.
    EXPECT_FALSE(File.IsRegionLocked(5001, 7000));
    EXPECT_FALSE(File.IsRegionLocked(0, 5000));
    EXPECT_FALSE(File.IsRegionLocked(0, 0));
    EXPECT_TRUE(File.UnlockByte(5000));
    // The file lock is the first byte of the first page's header.
    ASSERT_TRUE(File.LockFile());
    EXPECT_TRUE(Manager.IsPageByteLocked(First, 0));
    // The file lock lies in a page header and not among the file's bytes, so a check over the
    // whole file must not see it.
    EXPECT_FALSE(File.IsRegionLocked(0, 3 * 4056));
    EXPECT_TRUE(File.UnlockFile());
}

TEST_F(InternalFileTest, ShrinkingCutsTheChainAndRemovesTheCutPages) {
    TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMetaData);
    File.CreateFile(SystemSessionID);
    // 10000 bytes fill 4046 + 4056 and leave 1898 for a third page.
    const std::vector<uint8_t> Big = Pattern(10000);
    File.WriteFile(SystemSessionID, Big.data(), 0, 0, 10000);
    Manager.Commit(SystemSessionID);
    ASSERT_EQ(ChainLength(File.GetFirstPageNo()), 3);
    // The page numbers have to be noted now: after the shrinking write the chain no longer leads
    // to these pages.
    const int32_t Second = File.GetChainPageNo(SystemSessionID, 1);
    const int32_t Third = File.GetChainPageNo(SystemSessionID, 2);

    const std::vector<uint8_t> Small = Pattern(100);
    File.WriteFile(SystemSessionID, Small.data(), 0, 0, 100);
    Manager.Commit(SystemSessionID);
    EXPECT_EQ(ChainLength(File.GetFirstPageNo()), 1);
    // Freed pages carry the unknown version.
    EXPECT_EQ(Manager.ReadPageVersion(Second), UnknownPageVersion);
    EXPECT_EQ(Manager.ReadPageVersion(Third), UnknownPageVersion);
    std::vector<uint8_t> Back(100);
    File.ReadFile(SystemSessionID, Back.data(), true, 100);
    EXPECT_EQ(Back, Small);
}

// A file that fits its first page before and after a write is rewritten on
// that page alone; one that grows past it or shrinks back into it still
// gets or gives up the pages of its chain. Each write reads back whole,
// with its sizes, in the same session and after the commit.
TEST_F(InternalFileTest, RewritesKeepSizesAndChainAcrossThePageBoundary) {
    TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMostUpdated);
    File.CreateFile(SystemSessionID);
    Manager.Commit(SystemSessionID);
    // The order matters, since each write starts from the chain the one before it left: 60 to 12
    // stays on one page, 0 to 4047 adds a page, 4047 to 200 gives it up, and 30 to 9000 adds two
    // at once.
    for (const auto& [Size, Pages] : {std::pair{60, 1}, {12, 1}, {4046, 1}, {0, 1}, {4047, 2},
                                      {200, 1}, {30, 1}, {9000, 3}, {4046, 1}, {77, 1}}) {
        // The source starts three bytes into the buffer, so the first byte stored is 21 and not 0,
        // and even the write of size 0 gets a real pointer.
        const std::vector<uint8_t> Data = Pattern(Size + 3);
        File.WriteFile(SystemSessionID, Data.data() + 3, 0, 0, Size);
        for (const bool Committed : {false, true}) {
            if (Committed) Manager.Commit(SystemSessionID);
            // These start values are ones no case expects, so an output that GetSize left unset
            // would fail the checks.
            int32_t Stored = -1, Full = -1;
            uint8_t Algorithm = 9;
            bool JustRead = false;
            File.GetSize(SystemSessionID, Stored, true, JustRead, Algorithm, Full);
            EXPECT_EQ(Stored, Size) << Size;
            EXPECT_EQ(Full, Size) << Size;
            EXPECT_EQ(Algorithm, 0) << Size;
            std::vector<uint8_t> Back(static_cast<size_t>(Size));
            File.ReadFile(SystemSessionID, Back.data(), true, Size);
            EXPECT_TRUE(std::equal(Back.begin(), Back.end(), Data.begin() + 3)) << Size;
        }
        EXPECT_EQ(ChainLength(File.GetFirstPageNo()), Pages) << Size;
    }
}

TEST_F(InternalFileTest, CompressedFilesRoundTripAndKeepTheirHeader) {
    TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMetaData);
    File.CreateFile(SystemSessionID);
    // Mostly one letter, so that the stored size can fall below 20000, but with another value at
    // every 13th place, so that the comparison after the read is not one of constant bytes.
    std::vector<uint8_t> Data(20000, 'a');
    for (size_t I = 0; I < Data.size(); I += 13) Data[I] = static_cast<uint8_t>(I);
    File.WriteFile(SystemSessionID, Data.data(), 6, 1, 20000);
    Manager.Commit(SystemSessionID);
    int32_t Stored = 0, Full = 0;
    bool JustRead = false;
    uint8_t Algorithm = 0;
    File.GetSize(SystemSessionID, Stored, true, JustRead, Algorithm, Full);
    EXPECT_EQ(Full, 20000);
    EXPECT_EQ(Algorithm, 1);
    EXPECT_LT(Stored, 20000);
    std::vector<uint8_t> Back(20000);
    File.ReadFile(SystemSessionID, Back.data(), true, 20000);
    EXPECT_EQ(Back, Data);
    // An empty file has nothing to compress and is stored plain.
    File.WriteFile(SystemSessionID, nullptr, 6, 1, 0);
    // Asked before the commit: the session already sees the size of its own write.
    EXPECT_EQ(File.GetFullSize(SystemSessionID), 0);
    Manager.Commit(SystemSessionID);
}

TEST_F(InternalFileTest, FailuresHaveTheirCodes) {
    TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMetaData);
    uint8_t Buffer[100] = {};
    // Nothing has been created or opened on this object yet, which has a code of its own, apart
    // from the one for reading past the end.
    EXPECT_EQ(NativeErrorOf([&] { File.ReadFile(SystemSessionID, Buffer, true, 1); }),
              VDBError::TransactedFileClosed);
    File.CreateFile(SystemSessionID);
    EXPECT_EQ(NativeErrorOf([&] { File.CreateFile(SystemSessionID); }),
              VDBError::TransactedFileExists);
    File.WriteFile(SystemSessionID, Buffer, 0, 0, 50);
    // The file holds 50 bytes. A read of 100 is refused as a whole and not cut down to what is
    // there.
    EXPECT_EQ(NativeErrorOf([&] { File.ReadFile(SystemSessionID, Buffer, true, 100); }),
              VDBError::TransactedFileReadSize);
    Manager.Commit(SystemSessionID);

    TVDBInternalDBDirectAccessFile Direct(&Manager, ptActiveSessionList);
    EXPECT_EQ(NativeErrorOf([&] { Direct.LockFile(); }), VDBError::DirectFileClosed);
    const int32_t First = Direct.CreateFile(10);
    Manager.Commit(SystemSessionID);
    // The chain was created with pages of type ptActiveSessionList, so opening it as ptTableLocks
    // must fail, and the failed open must leave the object closed.
    TVDBInternalDBDirectAccessFile WrongType(&Manager, ptTableLocks);
    EXPECT_EQ(NativeErrorOf([&] { WrongType.OpenFile(First); }), VDBError::DirectFileWrongPageType);
    EXPECT_FALSE(WrongType.IsOpen());
}

TEST_F(InternalFileTest, ALoopedChainIsRefusedNotWalkedForever) {
    TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMetaData);
    File.CreateFile(SystemSessionID);
    // 5000 bytes take two pages; the second one's link is then pointed back at the first.
    const std::vector<uint8_t> Data = Pattern(5000);
    File.WriteFile(SystemSessionID, Data.data(), 0, 0, 5000);
    Manager.Commit(SystemSessionID);
    const int32_t Second = File.GetChainPageNo(SystemSessionID, 1);
    TVDBPage* Page = Manager.GetPage(SystemSessionID, Second, true, ptTableMetaData);
    Page->SetNextPage(File.GetFirstPageNo());
    Page->Dirty = true;
    Manager.ReleasePage(Page);
    Manager.Commit(SystemSessionID);
    EXPECT_EQ(NativeErrorOf([&] { File.DeleteFile(SystemSessionID, -1); }),
              VDBError::InternalFileChainBroken);
    Manager.Rollback(SystemSessionID);
}

// A whole file read with its sizes read once: the bytes and the size, or
// -1 with the buffer untouched for an empty file or one past the capacity,
// stored plain or compressed.
TEST_F(InternalFileTest, WholeFileReadsWithinCapacityOnly) {
    struct TCase {
        int32_t Size;
        uint8_t Mode;
        int32_t Capacity;
        int32_t Expected;
    };
    // The fields are size, mode, capacity and expected answer. 100 bytes in 99 miss by one, and
    // 9000 in 8999 with mode 1 shows that a compressed file has to fit by its full size.
    for (const TCase& Case : {TCase{0, 0, 100, -1}, {1, 0, 1, 1}, {100, 0, 100, 100},
                              {100, 0, 99, -1}, {4046, 0, 5000, 4046}, {4047, 0, 5000, 4047},
                              {9000, 0, 9000, 9000}, {9000, 1, 9000, 9000}, {9000, 1, 8999, -1}}) {
        TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMetaData);
        File.CreateFile(SystemSessionID);
        const std::vector<uint8_t> Data = Pattern(Case.Size);
        // The case of size 0 skips the write, so it reads a file that has only been created.
        if (Case.Size > 0) File.WriteFile(SystemSessionID, Data.data(), 0, Case.Mode, Case.Size);
        Manager.Commit(SystemSessionID);
        // The 0xEE filling lets the check below tell an untouched buffer from one that was partly
        // filled before the refusal.
        std::vector<uint8_t> Back(static_cast<size_t>(std::max(Case.Capacity, 1)), 0xEE);
        EXPECT_EQ(File.ReadWholeFile(SystemSessionID, Back.data(), true, Case.Capacity),
                  Case.Expected)
            << Case.Size << " in " << Case.Capacity;
        if (Case.Expected < 0) {
            EXPECT_TRUE(std::all_of(Back.begin(), Back.end(), [](uint8_t B) { return B == 0xEE; }))
                << Case.Size << " in " << Case.Capacity;
        } else {
            Back.resize(static_cast<size_t>(Case.Size));
            EXPECT_EQ(Back, Data) << Case.Size;
        }
    }
}

// A chain longer than the pages a walk holds in place: read back whole, and
// a link back to any earlier page (among the first pages, into the pages
// past them, or from past them into the first) refused on reading and on
// deleting, never walked again. A link from the last page is past the
// file's bytes: a read stops before it, a delete refuses it.
TEST_F(InternalFileTest, LongChainReadsWholeAndRefusesEveryLoop) {
    TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMetaData);
    File.CreateFile(SystemSessionID);
    // This is 121580 bytes; with the file header 121590, which is 90 short of filling 30 pages.
    const int32_t Size = 30 * 4056 - 100;
    const std::vector<uint8_t> Data = Pattern(Size);
    File.WriteFile(SystemSessionID, Data.data(), 0, 0, Size);
    Manager.Commit(SystemSessionID);
    ASSERT_EQ(ChainLength(File.GetFirstPageNo()), 30);
    std::vector<uint8_t> Back(Data.size());
    File.ReadFile(SystemSessionID, Back.data(), true, Size);
    EXPECT_EQ(Back, Data);

    // Takes page numbers, not positions in the chain. It commits so that later calls meet the
    // changed link, and that commit covers anything else pending in the system session too.
    const auto SetNext = [&](int32_t PageNo, int32_t Next) {
        TVDBPage* Page = Manager.GetPage(SystemSessionID, PageNo, true, ptTableMetaData);
        Page->SetNextPage(Next);
        Page->Dirty = true;
        Manager.ReleasePage(Page);
        Manager.Commit(SystemSessionID);
    };
    // These are positions in the chain counted from 0, so 29 is the last page. The target is never
    // later than the source, so each case closes a loop; 15 to 15 is a page that links to itself.
    for (const auto& [From, To] : {std::pair{1, 0}, {5, 2}, {15, 15}, {16, 3}, {17, 16},
                                   {20, 0}, {29, 18}, {29, 28}}) {
        // Both page numbers are looked up while the chain is whole, and the old link is kept,
        // because once SetNext has run the pages after this one can no longer be reached.
        const int32_t FromPage = File.GetChainPageNo(SystemSessionID, From);
        TVDBPage* Page = Manager.GetPage(SystemSessionID, FromPage, true, ptTableMetaData);
        const int32_t Original = Page->GetNextPage();
        Manager.ReleasePage(Page);
        SetNext(FromPage, File.GetChainPageNo(SystemSessionID, To));
        const int32_t ReadError =
            NativeErrorOf([&] { File.ReadFile(SystemSessionID, Back.data(), true, Size); });
        if (From < 29) {
            EXPECT_EQ(ReadError, VDBError::InternalFileChainBroken) << From << " -> " << To;
        } else {
            EXPECT_EQ(ReadError, 0) << From << " -> " << To;
            EXPECT_EQ(Back, Data);
        }
        EXPECT_EQ(NativeErrorOf([&] { File.DeleteFile(SystemSessionID, -1); }),
                  VDBError::InternalFileChainBroken)
            << From << " -> " << To;
        // Must come before SetNext, whose commit would otherwise make permanent whatever the
        // refused delete had already changed in this session.
        Manager.Rollback(SystemSessionID);
        SetNext(FromPage, Original);
    }
    // With the links restored the file must read whole again, which shows that the refused deletes
    // took no page away.
    File.ReadFile(SystemSessionID, Back.data(), true, Size);
    EXPECT_EQ(Back, Data);
}

}  // namespace

namespace {

// A chain whose stored size claims far more than its pages and whose second
// page links back to the first: reading it must stop at the loop, not walk
// (and buffer) the two gigabytes the size claims.
TEST_F(InternalFileTest, DamagedSizeAndLoopedChainAreRefusedWhenRead) {
    TVDBInternalDBTransactedAccessFile File(&Manager, ptTableMetaData);
    File.CreateFile(SystemSessionID);
    std::vector<uint8_t> Data = Pattern(20000);
    File.WriteFile(SystemSessionID, Data.data(), 0, 1, 20000);
    Manager.Commit(SystemSessionID);
    const int32_t First = File.GetFirstPageNo();
    const int32_t Second = File.GetChainPageNo(SystemSessionID, 1);
    TVDBPage* Page = Manager.GetPage(SystemSessionID, First, true, ptTableMetaData);
    // 0x7FFFFFFF is 2147483647, the largest int32. Both sizes are raised, so neither of them ends
    // the read before it meets the loop.
    StoreInt32(Page->GetPageData() + InternalFileHeader::StoredSize, 0x7FFFFFFF);
    StoreInt32(Page->GetPageData() + InternalFileHeader::FullSize, 0x7FFFFFFF);
    Page->Dirty = true;
    Manager.ReleasePage(Page);
    Page = Manager.GetPage(SystemSessionID, Second, true, ptTableMetaData);
    Page->SetNextPage(First);
    Page->Dirty = true;
    Manager.ReleasePage(Page);
    Manager.Commit(SystemSessionID);
    EXPECT_EQ(NativeErrorOf([&] { File.ReadFile(SystemSessionID, Data.data(), true, 20000); }),
              VDBError::InternalFileChainBroken);

    TVDBInternalDBDirectAccessFile Direct(&Manager, ptActiveSessionList);
    const int32_t DirectFirst = Direct.CreateFile(5000);
    Manager.Commit(SystemSessionID);
    // One four-byte buffer serves in turn for the false size, for reading the second page's number
    // and for the false link.
    uint8_t Link[4];
    StoreInt32(Link, 0x7FFFFFFF);
    Manager.WritePageBytes(Link, DirectFirst, 4,
                           DiskPageHeaderSize + InternalFileHeader::StoredSize);
    Manager.ReadPageBytes(Link, DirectFirst, 4, PageHeader::NextPage);
    const int32_t DirectSecond = LoadInt32(Link);
    // A negative number would mean that the file has a single page, with no second one to link
    // back from.
    ASSERT_GE(DirectSecond, 0);
    StoreInt32(Link, DirectFirst);
    Manager.WritePageBytes(Link, DirectSecond, 4, PageHeader::NextPage);
    // The open itself has to fail, since it walks the chain to fill PageList.
    EXPECT_EQ(NativeErrorOf([&] { Direct.OpenFile(DirectFirst); }),
              VDBError::InternalFileChainBroken);
}

}  // namespace
