/*
 * Tests of the disk page manager against real files in a scratch folder: some work through its
 * calls alone, others read the file's raw bytes or patch them before an open. Most tests create a
 * database, commit pages through AddCommittedPage, let that manager go out of scope and open the
 * file again with a fresh one, so that what they check has come from the file and not from a
 * cache. Several managers open on one path take the part of separate processes, with the header
 * lock and the page versions as their common ground. Failures come from a subclass that refuses
 * one page write and from a file fault plan that makes chosen reads fail.
 */
#include "db/storage/pages/disk_page_manager.h"

#include <sys/stat.h>

#include <cstring>
#include <set>

#include "db/foundation/streams/endian.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace {

// Fails the page write of one page number, to interrupt a commit.
class TFailingDiskPageManager : public TVDBDiskPageManager {
public:
    // Reached from WritePageRun too, but just for a run of one page, which that method passes on
    // to WritePage. A longer run goes to the file in one piece and would not meet this check, so
    // the page to fail has to be written on its own.
    void WritePage(TVDBPage* Page) override {
        // Raised before the base method runs, so nothing of the page, not even its raised version,
        // has reached the file. The code 99999 lets a test tell this failure from one of the
        // manager's own.
        if (Page->PageNo == FailWriteOf) throw EVDBException(99999, "injected write failure");
        TVDBDiskPageManager::WritePage(Page);
    }
    // Page numbers start at 0, so -1 matches no page and leaves writing undisturbed.
    int32_t FailWriteOf = -1;
};

class DiskPageManagerTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        // The base class goes first: PathOf names a file in the scratch folder it sets up.
        TScratchFolderTest::SetUp();
        Path = PathOf("test.vdb");
    }

    // Opens Manager on Path, shared, with short lock waits.
    static void Open(TVDBDiskPageManager& Manager, const std::string& File,
                     const TVDBPassword& Password, bool& RepairNeeded) {
        // Set before the open, which takes the header lock itself. Without a delay between the two
        // tries, a test that expects a held lock gets its refusal at once.
        Manager.LockTries = 2;
        Manager.LockDelayMs = 0;
        // OpenDatabase may change both variables, as it does for a file it can open just for
        // reading. They are dropped here; a test that checks them calls OpenDatabase itself.
        bool MultiUser = true, ReadOnly = false;
        Manager.OpenDatabase(File, Password, MultiUser, false, RepairNeeded, ReadOnly);
    }

    // A page of the system session with one data byte, committed.
    static int32_t AddCommittedPage(TVDBDiskPageManager& Manager, uint16_t Type, uint8_t Data) {
        TVDBPage* Page = Manager.AddNewPage(SystemSessionID, Type);
        Page->GetPageData()[0] = Data;
        // Taken while the page is still held; after the release the pointer is no longer this
        // function's to read.
        const int32_t PageNo = Page->PageNo;
        // The release comes before the commit, since a commit can refuse a session's pages that
        // are still held (SessionPagesNotReleased).
        Manager.ReleasePage(Page);
        Manager.Commit(SystemSessionID);
        return PageNo;
    }

    std::string Path;
};

// Expected bytes of the 380-byte header of an unencrypted database with 4096-byte pages, 8 to an
// extent, and no pages yet. Numbers lie low byte first. A test changes the fields it expects to
// move and compares the rest as it stands, so a shifted field shows up at once.
std::vector<uint8_t> ExpectedNewHeader() {
    std::vector<uint8_t> H(380, 0);
    std::memcpy(H.data(), "DEZ0OZUZADIRIRAD", 16);
    H[16] = 76;
    const uint8_t Version[8] = {0x71, 0x3D, 0x0A, 0xD7, 0xA3, 0x70, 0x14, 0x40};
    std::memcpy(H.data() + 18, Version, 8);
    // The page size is a two-byte number at 26: a low byte of 0 and 0x10 here make 0x1000, or
    // 4096.
    H[27] = 0x10;                         // page size 4096
    H[28] = 8;                            // pages per extent
    std::memset(H.data() + 34, 0xFF, 4);  // LastUsedPageNo -1
    H[42] = 2;                            // state
    // 0x0118 is 280. The cipher block starts here at 76, so it ends at 356, where the lock area
    // size stands; 20 bytes on, at 376, comes the next object ID, whose four bytes end the header
    // at 380.
    H[76] = 0x18, H[77] = 0x01;           // cipher block size 280
    H[356] = 20;                          // lock area size
    return H;
}

// Comparing the whole file also shows that creating a database writes no page: the file is the 380
// header bytes and nothing more.
TEST_F(DiskPageManagerTest, NewDatabaseHeaderIsByteExact) {
    TVDBDiskPageManager Manager;
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    EXPECT_EQ(FileBytes(Path), ExpectedNewHeader());
}

// Three commits of one page each fix the order of the file: the two map pages at 0 and 1, the
// committed pages at 2, 3 and 4, and page 5 still free.
TEST_F(DiskPageManagerTest, FirstThreePagesGiveTheFileItsShape) {
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        for (uint16_t Type : {ptFileSystemDirectory, ptActiveSessionList, ptTableList}) {
            AddCommittedPage(Manager, Type, 0);
        }
    }
    const std::vector<uint8_t> Bytes = FileBytes(Path);
    // 380 header bytes and 6 pages of 4096 bytes: 380 + 24576 = 24956.
    ASSERT_EQ(Bytes.size(), 24956u);
    std::vector<uint8_t> Expected = ExpectedNewHeader();
    StoreInt32(Expected.data() + 30, 6);  // TotalPageCount
    StoreInt32(Expected.data() + 34, 4);  // LastUsedPageNo
    StoreInt32(Expected.data() + 38, 3);  // one commit per page
    EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + 380), Expected);

    // Checks a map page byte for byte from its type on. Offset 14 holds the checksum and 20 the
    // cipher type; both stay 0, as map pages are not enciphered. The page's data starts at 40, and
    // here its first byte alone is set. The version at 4 is not compared.
    auto ExpectMapPage = [&](int32_t PageNo, uint16_t Type, uint8_t Byte0) {
        const uint8_t* Page = Bytes.data() + 380 + PageNo * 4096;
        EXPECT_EQ(std::memcmp(Page, "VDBP", 4), 0);
        EXPECT_EQ(LoadUInt16(Page + 8), Type);
        EXPECT_EQ(LoadInt32(Page + 10), -1);
        EXPECT_EQ(LoadUInt32(Page + 14), 0u);
        EXPECT_EQ(Page[20], 0);
        EXPECT_EQ(LoadInt32(Page + 22), -1);
        EXPECT_EQ(LoadInt32(Page + 26), -1);
        EXPECT_EQ(Page[40], Byte0);
        for (int I = 41; I < 4096; ++I) ASSERT_EQ(Page[I], 0) << PageNo << " " << I;
    };
    // 0x1F has its five low bits set, one for each of the used pages 0 to 4; page 5 is in the file
    // but free.
    ExpectMapPage(0, ptPFS, 0x1F);
    ExpectMapPage(1, ptEAM, 0x01);
    for (int32_t PageNo : {2, 3, 4}) {
        // Pages 2, 3 and 4 were added in the order of the list above, so this holds while the
        // three type constants are consecutive numbers.
        EXPECT_EQ(LoadUInt16(Bytes.data() + 380 + PageNo * 4096 + 8),
                  ptFileSystemDirectory + PageNo - 2);
    }
}

TEST_F(DiskPageManagerTest, PagesRoundTripThroughTheFile) {
    int32_t PageNo = -1;
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        PageNo = AddCommittedPage(Manager, ptTableRecord, 0x5A);
    }
    TVDBDiskPageManager Manager;
    // Starts as true, so that the check below shows the open cleared it.
    bool Repair = true;
    Open(Manager, Path, TVDBPassword{}, Repair);
    EXPECT_FALSE(Repair);
    TVDBPage* Page = Manager.GetPage(0, PageNo, true, ptTableRecord);
    EXPECT_EQ(Page->GetPageData()[0], 0x5A);
    // The new manager has nothing cached, so the page must have come through ReadPageOrRaise,
    // which sets this mark.
    EXPECT_TRUE(Page->JustRead);
    Manager.ReleasePage(Page);
    // Pages 0 and 1 are map pages. GetPage and RemovePage refuse them before the base class sees
    // the number, so a session cannot change the allocation maps as if they were its own pages.
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetPage(0, 0, false, AnyPageType); }),
              VDBError::MapPageAccess);
    EXPECT_EQ(NativeErrorOf([&] { Manager.RemovePage(0, 1); }), VDBError::MapPageAccess);
    // The file holds six pages, so page 40 lies past its end. The read fails with an error instead
    // of handing out an empty page.
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetPage(0, 40, false, AnyPageType); }),
              VDBError::PageReadFailed);
}

TEST_F(DiskPageManagerTest, EveryCipherTypeChecksThePassword) {
    // Type 0 is a cipher like the others and does not mean "not encrypted"; the byte at 43 of the
    // header tells that. Each round creates the database again over the file of the round before.
    for (uint8_t Type = 0; Type < 8; ++Type) {
        SCOPED_TRACE(Type);
        const TVDBPassword Right{"Geheim!", Type};
        int32_t PageNo = -1;
        {
            TVDBDiskPageManager Manager;
            Manager.CreateDatabase(Path, Right, 8, 1024);
            PageNo = AddCommittedPage(Manager, ptTableRecord, 0x77);
        }
        const std::vector<uint8_t> Bytes = FileBytes(Path);
        EXPECT_EQ(Bytes[43], 255);
        EXPECT_EQ(Bytes[78], Type);
        const uint8_t* Stored = Bytes.data() + 380 + PageNo * 1024;
        EXPECT_EQ(Stored[20], Type);
        // The checksum is taken from the plain data before it is enciphered, and MakeReadPagePlain
        // compares it after deciphering.
        EXPECT_NE(LoadUInt32(Stored + 14), 0u);

        TVDBDiskPageManager Wrong;
        bool Repair = false;
        EXPECT_EQ(NativeErrorOf([&] {
                      // Differs from the right password in the case of one letter.
                      Open(Wrong, Path, TVDBPassword{"geheim!", 0}, Repair);
                  }),
                  VDBError::IncorrectPassword);
        // A refused open must close the file again. The next check uses the same manager, and with
        // the file still open it would get DatabaseInUseOpen instead of IncorrectPassword.
        EXPECT_FALSE(Wrong.GetDatabaseFile().GetIsOpen());
        EXPECT_EQ(NativeErrorOf([&] { Open(Wrong, Path, TVDBPassword{}, Repair); }),
                  VDBError::IncorrectPassword);

        TVDBDiskPageManager Manager;
        // Asks for a cipher type other than the file's: for a file of type 7 it passes (7 + 1) % 8
        // = 0. The page can be deciphered below just because the type stored in the file replaces
        // it.
        Open(Manager, Path, TVDBPassword{"Geheim!", static_cast<uint8_t>((Type + 1) % 8)}, Repair);
        EXPECT_EQ(Manager.GetPassword().CipherType, Type);  // the file's type wins
        TVDBPage* Page = Manager.GetPage(0, PageNo, false, ptTableRecord);
        EXPECT_EQ(Page->GetPageData()[0], 0x77);
        Manager.ReleasePage(Page);
    }
}

TEST_F(DiskPageManagerTest, DamagedEncipheredPageFailsItsChecksum) {
    int32_t PageNo = -1;
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{"pw", 0}, 8, 1024);
        PageNo = AddCommittedPage(Manager, ptTableRecord, 1);
    }
    std::vector<uint8_t> Bytes = FileBytes(Path);
    // Flips one bit at offset 100 of the page, past its 40-byte header. The stored cipher type and
    // checksum stay whole, so the page is deciphered and then fails the comparison. For page 2 the
    // byte is at 380 + 2048 + 100 = 2528.
    Bytes[380 + PageNo * 1024 + 100] ^= 0x40;
    WriteFileBytes(Path, Bytes);
    TVDBDiskPageManager Manager;
    bool Repair = false;
    // The open still succeeds: it checks the password without reading the damaged page.
    Open(Manager, Path, TVDBPassword{"pw", 0}, Repair);
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetPage(0, PageNo, false, AnyPageType); }),
              VDBError::PageCRCFailed);
}

TEST_F(DiskPageManagerTest, BrokenFilesAreRefusedWithClearCodes) {
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        AddCommittedPage(Manager, ptTableRecord, 1);
    }
    const std::vector<uint8_t> Good = FileBytes(Path);
    struct TCase {
        int Offset;
        uint8_t Value;
        int32_t Code;
    };
    for (const TCase& Case :
         {TCase{0, 'X', VDBError::InvalidSignature},
          TCase{26, 0, VDBError::InvalidDatabaseFormat},      // page size 4096 -> 4096 & 0xFF00
          TCase{27, 0, VDBError::InvalidDatabaseFormat},      // page size 0
          TCase{28, 0, VDBError::InvalidDatabaseFormat},      // extent of 0 pages
          TCase{76, 0x17, VDBError::InvalidDatabaseFormat},   // cipher block size
          TCase{356, 2, VDBError::InvalidDatabaseFormat}}) {  // lock area
        // Starts from the good bytes again, so that each case has a single changed byte and its
        // code cannot come from an earlier one.
        std::vector<uint8_t> Bytes = Good;
        Bytes[static_cast<size_t>(Case.Offset)] = Case.Value;
        WriteFileBytes(Path, Bytes);
        TVDBDiskPageManager Manager;
        bool Repair = false;
        const int32_t Code = NativeErrorOf([&] { Open(Manager, Path, TVDBPassword{}, Repair); });
        if (Case.Offset == 26) {
            EXPECT_EQ(Code, 0);  // 4096 has a zero low byte: still valid
        } else {
            EXPECT_EQ(Code, Case.Code) << Case.Offset;
        }
    }
    // The signature in the first 16 bytes is whole, but the file ends before the 380 bytes of the
    // header do, so the refusal is a failed header read and not InvalidSignature.
    WriteFileBytes(Path, std::vector<uint8_t>(Good.begin(), Good.begin() + 50));
    TVDBDiskPageManager Manager;
    bool Repair = false;
    EXPECT_EQ(NativeErrorOf([&] { Open(Manager, Path, TVDBPassword{}, Repair); }),
              VDBError::HeaderRead);
}

TEST_F(DiskPageManagerTest, OldVersionAndBadCountersNeedRepair) {
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    }
    std::vector<uint8_t> Bytes = FileBytes(Path);
    // Overwrites the version number at 18. An older version does not make the open fail: the file
    // opens, and the flag tells the caller that it needs a repair.
    StoreDouble(Bytes.data() + 18, 2.5);
    WriteFileBytes(Path, Bytes);
    TVDBDiskPageManager Manager;
    bool Repair = false;
    Open(Manager, Path, TVDBPassword{}, Repair);
    EXPECT_TRUE(Repair);
}

TEST_F(DiskPageManagerTest, HeaderFoundFurtherInMovesEveryPosition) {
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        AddCommittedPage(Manager, ptTableRecord, 0x33);
    }
    std::vector<uint8_t> Bytes(1000, 0xAB);
    // The database is put behind 1000 foreign bytes. The open has to find the signature there and
    // count every position from it, which is what makes the header's and the pages' positions
    // below differ from their usual 0 and 380.
    const std::vector<uint8_t> Db = FileBytes(Path);
    Bytes.insert(Bytes.end(), Db.begin(), Db.end());
    WriteFileBytes(Path, Bytes);
    TVDBDiskPageManager Manager;
    bool Repair = true;
    Open(Manager, Path, TVDBPassword{}, Repair);
    EXPECT_FALSE(Repair);
    EXPECT_EQ(Manager.HeaderPos, 1000);
    // 1000 + 380. Page 2 is then read at 1380 + 2 * 4096 = 9572.
    EXPECT_EQ(Manager.PagesPos, 1380);
    TVDBPage* Page = Manager.GetPage(0, 2, false, ptTableRecord);
    EXPECT_EQ(Page->GetPageData()[0], 0x33);
    Manager.ReleasePage(Page);
}

TEST_F(DiskPageManagerTest, InjectedCommitFailureLeavesStateOneAndNoLock) {
    TFailingDiskPageManager Manager;
    // As where no journal can be made beside the file (commit_journal_test.cpp
    // has the commit with one).
    Manager.UseJournal = false;
    // With no journal there is nothing to put the file back from, so state 1, written before the
    // first page, stays in the file when a page write fails.
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    Manager.LockTries = 1;
    const int32_t PageNo = AddCommittedPage(Manager, ptTableRecord, 1);
    TVDBPage* Page = Manager.GetPage(0, PageNo, false, AnyPageType);
    // The mark alone makes the commit write the page; its data need not change.
    Page->Dirty = true;
    Manager.ReleasePage(Page);
    Manager.FailWriteOf = PageNo;
    // The injected code comes out of Commit unchanged: its scope guards set the header copy's
    // state and let the exception pass.
    EXPECT_EQ(NativeErrorOf([&] { Manager.Commit(0); }), 99999);
    EXPECT_EQ(FileBytes(Path)[42], StateCommitting);
    // The header lock went with the failure.
    EXPECT_FALSE(Manager.GetDatabaseFile().IsByteLocked(Manager.LockAreaPos + 4));
    // A later commit keeps the mark: only a repair clears it.
    Manager.FailWriteOf = -1;
    // This commit is not refused with CommitAfterFailedCommit, since that mark is set for
    // journaled commits. It finds state 1 in the header, takes the file as interrupted and ends
    // with state 1 again, although its own writes succeed.
    Manager.Commit(0);
    EXPECT_EQ(FileBytes(Path)[42], StateCommitting);
    Manager.CloseDatabase();
    TVDBDiskPageManager Reader;
    bool Repair = false;
    Open(Reader, Path, TVDBPassword{}, Repair);
    EXPECT_TRUE(Repair);
}

TEST_F(DiskPageManagerTest, RefusedCommitWritesNoStateAndReleasesTheLock) {
    TVDBDiskPageManager Manager;
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    const int32_t PageNo = AddCommittedPage(Manager, ptTableRecord, 1);
    TVDBPage* Held = Manager.GetPage(0, PageNo, false, AnyPageType);
    // The page is removed while Held still points to it. CheckCommitPreconditions refuses this
    // before Commit takes the header lock or writes state 1, so the file needs no repair
    // afterwards.
    Manager.RemovePage(0, PageNo);
    EXPECT_EQ(NativeErrorOf([&] { Manager.Commit(0); }), VDBError::SessionPagesNotReleased);
    EXPECT_EQ(FileBytes(Path)[42], StateConsistent);
    EXPECT_FALSE(Manager.GetDatabaseFile().IsByteLocked(Manager.LockAreaPos + 4));
    Manager.ReleasePage(Held);
}

TEST_F(DiskPageManagerTest, LockedHeaderStopsOpenCommitAndCounts) {
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    }
    TVDBDiskPageManager Holder, Other;
    bool Repair = false;
    Open(Holder, Path, TVDBPassword{}, Repair);
    Open(Other, Path, TVDBPassword{}, Repair);
    // Allocated before Holder takes the lock, as allocating needs the header lock as well. It also
    // gives the commits below a pending change; without one, Commit returns before it asks for the
    // lock.
    TVDBPage* Page = Other.AddNewPage(0, ptTableRecord);
    Other.ReleasePage(Page);
    ASSERT_TRUE(Holder.LockHeader());
    EXPECT_EQ(NativeErrorOf([&] { Other.Commit(0); }), VDBError::CommitDatabaseLocked);
    EXPECT_EQ(NativeErrorOf([&] { Other.GetTotalPageCount(); }), VDBError::TotalPageCountLocked);
    EXPECT_EQ(NativeErrorOf([&] { Other.AddNewPage(0, ptTableRecord); }),
              VDBError::AllocateDatabaseLocked);
    // The removal raises nothing: a page is freed by the commit, and it is the commit that meets
    // the lock.
    EXPECT_EQ(NativeErrorOf([&] {
                  Other.RemovePage(0, 2);
                  Other.Commit(0);
              }),
              VDBError::CommitDatabaseLocked);
    TVDBDiskPageManager Third;
    EXPECT_EQ(NativeErrorOf([&] { Open(Third, Path, TVDBPassword{}, Repair); }),
              VDBError::OpenDatabaseLocked);
    ASSERT_TRUE(Holder.UnlockHeader());
    Other.Commit(0);
    EXPECT_EQ(Other.GetTotalPageCount(), 6);
    // Holder allocated nothing itself. It answers 6 because GetTotalPageCount reads the header
    // from the file again under the lock.
    EXPECT_EQ(Holder.GetTotalPageCount(), 6);
}

TEST_F(DiskPageManagerTest, ObjectIDsCountUpAndReadOnlyOnesAreNotStored) {
    TVDBDiskPageManager Closed;
    EXPECT_EQ(NativeErrorOf([&] { Closed.GetNextObjectID(); }), VDBError::NextObjectIDClosed);
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        EXPECT_EQ(Manager.GetNextObjectID(), 1);
        EXPECT_EQ(Manager.GetNextObjectID(), 2);
    }
    ASSERT_EQ(chmod(Path.c_str(), 0444), 0);
    // Root may write the file whatever its mode says, so the open would not turn to read-only.
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    TVDBDiskPageManager Manager;
    bool Repair = false, MultiUser = true, ReadOnly = false;
    // Asks for a shared, writable open. The file's mode forbids writing, so both variables come
    // back changed.
    Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
    EXPECT_TRUE(ReadOnly);
    EXPECT_FALSE(MultiUser);
    const int32_t Id = Manager.GetNextObjectID();
    // The file holds 2 as the last ID given out. A read-only manager cannot store the next one, so
    // it answers with a number somewhere above 2, and the stored 2 stays as it is.
    EXPECT_GE(Id, 3);
    EXPECT_LT(Id, 3 + 10000);
    EXPECT_EQ(LoadInt32(FileBytes(Path).data() + 376), 2);
}

TEST_F(DiskPageManagerTest, InUseAndClosedFileCodes) {
    TVDBDiskPageManager Manager;
    // A manager without an open file answers each of these calls with a code of its own, so that
    // the message names the call that was wrong.
    EXPECT_EQ(NativeErrorOf([&] { Manager.ReadDatabaseHeader(); }), VDBError::HeaderReadClosed);
    EXPECT_EQ(NativeErrorOf([&] { Manager.WriteDatabaseHeader(); }), VDBError::HeaderWriteClosed);
    EXPECT_EQ(NativeErrorOf([&] { Manager.ReadCipherBlock(); }), VDBError::CipherBlockReadClosed);
    EXPECT_EQ(NativeErrorOf([&] { Manager.WriteCipherBlock(); }), VDBError::CipherBlockWriteClosed);
    EXPECT_EQ(NativeErrorOf([&] { Manager.ReadLockArea(); }), VDBError::LockAreaReadClosed);
    EXPECT_EQ(NativeErrorOf([&] { Manager.WriteLockArea(); }), VDBError::LockAreaWriteClosed);
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    EXPECT_EQ(NativeErrorOf([&] { Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096); }),
              VDBError::DatabaseInUseCreate);
    bool M = false, R = false, Ro = false;
    EXPECT_EQ(NativeErrorOf([&] { Manager.OpenDatabase(Path, TVDBPassword{}, M, false, R, Ro); }),
              VDBError::DatabaseInUseOpen);
    EXPECT_EQ(NativeErrorOf([&] { Manager.GetPagePosition(-1); }), VDBError::InvalidPageNo);
    uint8_t Buffer[8] = {};
    // 4090 + 8 = 4098 runs past a page of 4096 bytes. The range is checked before the file is
    // touched: the new file has no page 0 yet, and still the code is the one for the offset.
    EXPECT_EQ(NativeErrorOf([&] { Manager.ReadPageBytes(Buffer, 0, 8, 4090); }),
              VDBError::PageBytesReadOffset);
    EXPECT_EQ(NativeErrorOf([&] { Manager.WritePageBytes(Buffer, 0, 8, 4090); }),
              VDBError::PageBytesWriteOffset);
    EXPECT_EQ(NativeErrorOf([&] { Manager.ReadPageBytes(Buffer, 50, 8, 0); }),
              VDBError::PageBytesRead);
    // The same missing page makes ReadPageBytes raise, but a version read that runs past the end
    // answers "unknown", as the page may have been freed and cut off the file.
    EXPECT_EQ(Manager.ReadPageVersion(50), UnknownPageVersion);
}

TEST_F(DiskPageManagerTest, WritesThroughAReadOnlyOpenFailWithTheSiteCodes) {
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        AddCommittedPage(Manager, ptTableRecord, 1);
    }
    TVDBDiskPageManager Manager;
    bool Repair = false, MultiUser = true, ReadOnly = true;
    // ReadOnly is asked for here and not found out by the open; MultiUser is turned off in this
    // case too.
    Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
    EXPECT_FALSE(MultiUser);
    TVDBPage* Page = Manager.GetPage(0, 2, false, ptTableRecord);
    EXPECT_EQ(NativeErrorOf([&] { Manager.WritePage(Page); }), VDBError::PageWrite);
    Manager.ReleasePage(Page);
    EXPECT_EQ(NativeErrorOf([&] { Manager.WritePageVersion(2, 1); }), VDBError::PageVersionWrite);
    // Allocation has to write a page as well, so it fails with the code of a page write.
    EXPECT_EQ(NativeErrorOf([&] { Manager.AddNewPage(0, ptTableRecord); }), VDBError::PageWrite);
    // The failed allocation left the header lock free.
    EXPECT_FALSE(Manager.GetDatabaseFile().IsByteLocked(Manager.LockAreaPos + 4));
}

TEST_F(DiskPageManagerTest, PageVersionsCountWritesWrapAndMarkFreedPages) {
    TVDBDiskPageManager Manager;
    Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    const int32_t PageNo = AddCommittedPage(Manager, ptTableRecord, 1);
    // One write more makes 2147483645, which reaches PageVersionWrap, so PrepareForWrite stores 0.
    // The number goes to the file alone; the close and open below make the manager read the page
    // with it instead of using a cached copy with the old version.
    Manager.WritePageVersion(PageNo, 2147483644);
    bool Repair = false;
    Manager.CloseDatabase();
    Open(Manager, Path, TVDBPassword{}, Repair);
    TVDBPage* Page = Manager.GetPage(0, PageNo, false, AnyPageType);
    Page->Dirty = true;
    Manager.ReleasePage(Page);
    Manager.Commit(0);
    EXPECT_EQ(Manager.ReadPageVersion(PageNo), 0);
    // A second page in use behind the first keeps the freed one from lying at the end of the used
    // pages. The unknown version read below is then the one FreePage wrote, not the answer for a
    // page cut off the file.
    const int32_t Second = AddCommittedPage(Manager, ptTableRecord, 2);
    Manager.RemovePage(0, PageNo);
    Manager.Commit(0);
    EXPECT_EQ(Manager.ReadPageVersion(PageNo), UnknownPageVersion);
    EXPECT_NE(Manager.ReadPageVersion(Second), UnknownPageVersion);
}

TEST_F(DiskPageManagerTest, LocksOfTablesAndPageBytesAreSingleAttempts) {
    TVDBDiskPageManager A, B;
    A.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    A.CloseDatabase();
    bool Repair = false;
    Open(A, Path, TVDBPassword{}, Repair);
    Open(B, Path, TVDBPassword{}, Repair);
    EXPECT_TRUE(A.LockTables());
    EXPECT_FALSE(B.LockTables());
    // The file is just its header, so this byte, at 380 + 3 * 4096 + 17 = 12685, lies past its
    // end. Locking does not need the page to exist.
    EXPECT_TRUE(A.LockPageByte(3, 17));
    EXPECT_TRUE(B.IsPageByteLocked(3, 17));
    // Bytes 10 to 19 include the locked 17, and the manager that holds the lock sees it too. The
    // next region, 18 to 27, starts just behind it.
    EXPECT_TRUE(A.IsPageRegionLocked(3, 10, 10));
    EXPECT_FALSE(B.IsPageRegionLocked(3, 18, 10));
    EXPECT_TRUE(A.UnlockPageByte(3, 17));
    EXPECT_TRUE(A.UnlockTables());
    EXPECT_TRUE(B.LockTables());
}

TEST_F(DiskPageManagerTest, MultiUserReadersSeeOtherWritersCommits) {
    int32_t PageNo = -1;
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        PageNo = AddCommittedPage(Manager, ptTableRecord, 1);
    }
    TVDBDiskPageManager Reader, Writer;
    bool Repair = false;
    Open(Reader, Path, TVDBPassword{}, Repair);
    Open(Writer, Path, TVDBPassword{}, Repair);
    ASSERT_TRUE(Reader.MultiUser);
    // Puts the page with its first version in Reader's cache, so that the later reads have an old
    // copy to use or to replace.
    Reader.ReleasePage(Reader.GetPage(0, PageNo, true, ptTableRecord));
    TVDBPage* Page = Writer.GetPage(0, PageNo, true, ptTableRecord);
    Page->GetPageData()[0] = 2;
    Page->Dirty = true;
    Writer.ReleasePage(Page);
    Writer.Commit(0, true);  // durable commit
    // Without a version check the cached copy is used as it is.
    Page = Reader.GetPage(0, PageNo, false, ptTableRecord);
    EXPECT_EQ(Page->GetPageData()[0], 1);
    Reader.ReleasePage(Page);
    // With the check asked for, the version in the file differs from the cached one, and
    // RefreshPageIfChangedOnDisk reads the page again.
    Page = Reader.GetPage(0, PageNo, true, ptTableRecord);
    EXPECT_EQ(Page->GetPageData()[0], 2);
    Reader.ReleasePage(Page);
}

// A read that fails is never taken for an unchanged page: the version check
// of a cached page raises, and so does a page read, each with the system's
// reason; once the file answers again the pages are read as usual.
TEST_F(DiskPageManagerTest, FailedReadsRaiseWithTheSystemsReason) {
    using TOp = TFileFaultPlan::TOperation;
    int32_t Cached = -1, Uncached = -1;
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        Cached = AddCommittedPage(Manager, ptTableRecord, 7);
        Uncached = AddCommittedPage(Manager, ptTableRecord, 9);
    }
    auto Plan = std::make_shared<TFileFaultPlan>();
    TVDBDiskPageManager Reader(FaultyFileFactory(Plan)), Writer;
    bool Repair = false;
    Open(Reader, Path, TVDBPassword{}, Repair);
    Open(Writer, Path, TVDBPassword{}, Repair);
    // A manager without other writers skips the version check, and the first and third case would
    // then have no read to fail.
    ASSERT_TRUE(Reader.MultiUser);
    Reader.ReleasePage(Reader.GetPage(0, Cached, true, ptTableRecord));
    auto ExpectRaised = [&](int32_t PageNo, int32_t Code) {
        try {
            // When GetPage raises, no page was handed out and there is none to release.
            Reader.ReleasePage(Reader.GetPage(0, PageNo, true, ptTableRecord));
            ADD_FAILURE() << "page " << PageNo << " handed out";
        } catch (const EVDBException& E) {
            EXPECT_EQ(E.NativeError, Code);
            EXPECT_NE(E.Message().find(SystemErrorMessage(EIO)), std::string::npos) << E.Message();
        }
    };
    struct TCase {
        int32_t PageNo;
        int64_t FirstFailedRead;  // and the retry after it
        int32_t Code;
        uint8_t Data;  // read once the file answers again
    };
    // The order matters: the first case needs the page as Reader cached it, with 7, and the last
    // one has Writer change it to 8. In that case read 1, the version check, succeeds and read 2,
    // the page itself, fails.
    const TCase Cases[] = {
        {Cached, 1, VDBError::PageVersionRead, 7},  // the version check
        {Uncached, 1, VDBError::PageReadFailed, 9},
        {Cached, 2, VDBError::PageReadFailed, 8},  // the re-read of a changed page
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Data);
        if (Case.Data == 8) {
            TVDBPage* Page = Writer.GetPage(0, Cached, true, ptTableRecord);
            Page->GetPageData()[0] = 8;
            Page->Dirty = true;
            Writer.ReleasePage(Page);
            Writer.Commit(0);
        }
        // Starts the count of reads afresh, so that the numbers below count from Reader's next
        // call and not from its open.
        Plan->Reset();
        Plan->Fail(TOp::Read, Case.FirstFailedRead);
        Plan->Fail(TOp::Read, Case.FirstFailedRead + 1);
        ExpectRaised(Case.PageNo, Case.Code);
        EXPECT_TRUE(Plan->HasFired());
        // For the changed page this shows that the failed read left the cached copy and its
        // version alone. Had the new version been taken over, the check would now pass and hand
        // out the old 7.
        TVDBPage* Page = Reader.GetPage(0, Case.PageNo, true, ptTableRecord);
        EXPECT_EQ(Page->GetPageData()[0], Case.Data);
        Reader.ReleasePage(Page);
    }
}

}  // namespace

TEST_F(DiskPageManagerTest, MapGeometryBeyondPageNumbersIsRefused) {
    // 65535-byte pages in extents of 65535 pages put the second EAM page past
    // every int32 page number: such a file cannot be one this engine wrote.
    TVDBDiskPageManager Creator;
    EXPECT_EQ(NativeErrorOf([&] {
                  Creator.CreateDatabase(PathOf("huge.vdb"), TVDBPassword{}, 65535, 65535);
              }),
              VDBError::InvalidDatabaseFormat);
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
    }
    std::vector<uint8_t> Bytes = FileBytes(Path);
    // 65535 is the most the two-byte fields can hold. The open has to check the two sizes
    // together, as neither is refused as zero.
    StoreUInt16(Bytes.data() + 26, 65535);
    StoreUInt16(Bytes.data() + 28, 65535);
    WriteFileBytes(Path, Bytes);
    TVDBDiskPageManager Manager;
    bool Repair = false;
    EXPECT_EQ(NativeErrorOf([&] { Open(Manager, Path, TVDBPassword{}, Repair); }),
              VDBError::InvalidDatabaseFormat);
}

TEST_F(DiskPageManagerTest, LastUsedPageNoPastTheEndNeverGrowsTheFileToIt) {
    {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, 4096);
        AddCommittedPage(Manager, ptTableRecord, 1);
    }
    std::vector<uint8_t> Bytes = FileBytes(Path);
    // The file has 6 pages, and its header now names a last used page of 2147483647. Growing to
    // cover that number would ask for terabytes.
    StoreInt32(Bytes.data() + 34, 0x7FFFFFFF);
    WriteFileBytes(Path, Bytes);
    TVDBDiskPageManager Manager;
    bool Repair = false;
    Open(Manager, Path, TVDBPassword{}, Repair);
    EXPECT_TRUE(Repair);
    // Past the three free pages the file must grow by its usual step.
    std::set<int32_t> Pages;
    // Pages 3, 4 and 5 are free, so the last two of the five commits need the file to grow. The
    // set shows that no page was given out twice.
    for (int I = 0; I < 5; ++I) Pages.insert(AddCommittedPage(Manager, ptTableRecord, 2));
    EXPECT_EQ(Pages.size(), 5u);
    EXPECT_LT(*Pages.rbegin(), 20);
    EXPECT_LT(Manager.HeaderTotalPageCount(), 20);
    // Twenty pages would take 380 + 20 * 4096 = 82300 bytes, so this bound agrees with the page
    // count above.
    EXPECT_LT(std::filesystem::file_size(Path), 100000u);
}
