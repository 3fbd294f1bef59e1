// A large transaction in every open mode: the changed pages past the kept
// limit that may not reach the database file before the commit wait in a
// spill file of the session, come back when the session reads them, are
// written at the commit and dropped at the rollback; other readers of the
// file never see them, a killed writer leaves the file as it was, and the
// work of a page access does not grow with the pages the transaction holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/pages/spill_file.h"
#include "db/storage/testing/page_pattern.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace page_spill {

constexpr int32_t Session = 0;
constexpr int32_t PageBytes = 1024;
constexpr int32_t ChangedLimit = 32;

enum class TMode { Exclusive, SingleUser, Shared };

struct TModeCase {
    const char* Name;
    TMode Mode;
};

const TModeCase Modes[] = {
    {"exclusive", TMode::Exclusive}, {"single-user", TMode::SingleUser}, {"shared", TMode::Shared}};

using page_pattern::Fill;
using page_pattern::Holds;

class PageSpillTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("spill.vdb");
        // Spill files go to the scratch folder, where the test can look.
        const char* Before = std::getenv("TMPDIR");
        if (Before != nullptr) OldTmpDir = Before;
        HadTmpDir = Before != nullptr;
        SpillDir = PathOf("tmp");
        std::filesystem::create_directory(SpillDir);
        setenv("TMPDIR", SpillDir.c_str(), 1);
    }
    void TearDown() override {
        if (HadTmpDir) {
            setenv("TMPDIR", OldTmpDir.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        TScratchFolderTest::TearDown();
    }

    // A new file of Count committed pages filled in round 0.
    void CreateFile(int32_t Count, const TVDBPassword& Password = {}) {
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, Password, 8, PageBytes);
        for (int32_t I = 0; I < Count; ++I) {
            TBorrowedPage Page(&Manager, Manager.AddNewPage(SystemSessionID, ptTableBlob));
            Fill(Page.Get(), 0);
            Committed.push_back(Page->PageNo);
        }
        Manager.Commit(SystemSessionID);
    }
    void Open(TVDBDiskPageManager& Manager, TMode Mode, const TVDBPassword& Password = {}) {
        bool MultiUser = Mode == TMode::Shared, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, Password, MultiUser, Mode == TMode::Exclusive, Repair,
                             ReadOnly);
        ASSERT_FALSE(Repair);
        ASSERT_EQ(Manager.MultiUser, Mode == TMode::Shared);
        Manager.MaxChangedPages = ChangedLimit;
    }
    // Every committed page changed to Round, let go at once, then Count
    // new pages.
    static void ChangeAll(TVDBDiskPageManager& Manager, const std::vector<int32_t>& Pages,
                          uint8_t Round, int32_t NewCount, std::vector<int32_t>& New) {
        for (const int32_t PageNo : Pages) {
            TBorrowedPage Page(&Manager, Manager.GetPage(Session, PageNo, true, ptTableBlob));
            Fill(Page.Get(), Round);
        }
        for (int32_t I = 0; I < NewCount; ++I) {
            TBorrowedPage Page(&Manager, Manager.AddNewPage(Session, ptTableBlob));
            Fill(Page.Get(), Round);
            New.push_back(Page->PageNo);
        }
    }
    static bool ReadAll(TVDBDiskPageManager& Manager, int32_t SessionID,
                        const std::vector<int32_t>& Pages, uint8_t Round) {
        for (const int32_t PageNo : Pages) {
            TBorrowedPage Page(&Manager, Manager.GetPage(SessionID, PageNo, true, ptTableBlob));
            if (!Holds(Page.Get(), Round)) {
                ADD_FAILURE() << "page " << PageNo << " is not of round " << int{Round};
                return false;
            }
        }
        return true;
    }
    int64_t SpillFilesNamed() const {
        int64_t Count = 0;
        for (const auto& Entry : std::filesystem::directory_iterator(SpillDir)) {
            (void)Entry;
            ++Count;
        }
        return Count;
    }

    std::string Path, SpillDir, OldTmpDir;
    bool HadTmpDir = false;
    std::vector<int32_t> Committed;
};

TEST_F(PageSpillTest, ChangedPagesPastTheLimitRoundTripAtCommitAndRollback) {
    const TVDBPassword Enciphered{"pw", 0};
    for (const TModeCase& Case : Modes) {
        for (const TVDBPassword* Password : {static_cast<const TVDBPassword*>(nullptr), &Enciphered}) {
            SCOPED_TRACE(std::string(Case.Name) + (Password ? " enciphered" : ""));
            const TVDBPassword Used = Password ? *Password : TVDBPassword{};
            Committed.clear();
            std::filesystem::remove(Path);
            CreateFile(200, Used);
            for (const bool Commit : {false, true}) {
                SCOPED_TRACE(Commit ? "commit" : "rollback");
                std::vector<int32_t> New;
                {
                    TVDBDiskPageManager Manager;
                    Open(Manager, Case.Mode, Used);
                    ChangeAll(Manager, Committed, 1, 150, New);
                    auto& Pages = Manager.SessionPages(Session);
                    // Memory holds no more than the limit; the rest went to
                    // the spill file or, where allowed, to the file.
                    EXPECT_LE(Pages.DirtyPages.GetCount(), ChangedLimit + 1);
                    if (Case.Mode != TMode::Exclusive) {
                        EXPECT_GT(Pages.SpilledCount(), 150);
                    }
                    // Read in the session: every change, from memory or back
                    // from the spill file, twice over.
                    EXPECT_TRUE(ReadAll(Manager, Session, Committed, 1));
                    EXPECT_TRUE(ReadAll(Manager, Session, New, 1));
                    EXPECT_TRUE(ReadAll(Manager, Session, Committed, 1));
                    if (Commit) {
                        Manager.Commit(Session);
                    } else {
                        Manager.Rollback(Session);
                    }
                    EXPECT_EQ(Pages.SpilledCount(), 0);
                    EXPECT_FALSE(Manager.HasUncommittedPages());
                    EXPECT_TRUE(ReadAll(Manager, Session, Committed, Commit ? 1 : 0));
                    Manager.CloseDatabase();
                }
                EXPECT_EQ(SpillFilesNamed(), 0);
                TVDBDiskPageManager Again;
                Open(Again, TMode::Shared, Used);
                EXPECT_TRUE(ReadAll(Again, Session, Committed, Commit ? 1 : 0));
                if (Commit) {
                    EXPECT_TRUE(ReadAll(Again, Session, New, 1));
                }
                Again.CloseDatabase();
                if (Commit) break;
            }
        }
    }
}

TEST_F(PageSpillTest, AnotherReaderOfTheSharedFileNeverSeesSpilledPages) {
    for (const TMode Mode : {TMode::Shared, TMode::SingleUser}) {
        SCOPED_TRACE(Mode == TMode::Shared ? "shared" : "single-user");
        Committed.clear();
        std::filesystem::remove(Path);
        CreateFile(200);
        const std::vector<uint8_t> Before = FileBytes(Path);
        TVDBDiskPageManager Writer;
        Open(Writer, Mode);
        std::vector<int32_t> New;
        ChangeAll(Writer, Committed, 1, 0, New);
        ASSERT_GT(Writer.SessionPages(Session).SpilledCount(), 100);
        // The file's bytes are the committed ones, page for page.
        EXPECT_EQ(FileBytes(Path), Before);
        // Another session of this process and another handle read the
        // committed pages.
        EXPECT_TRUE(ReadAll(Writer, Session + 1, Committed, 0));
        if (Mode == TMode::Shared) {
            TVDBDiskPageManager Reader;
            Open(Reader, TMode::Shared);
            EXPECT_TRUE(ReadAll(Reader, Session, Committed, 0));
            Reader.CloseDatabase();
        }
        Writer.Rollback(Session);
        Writer.CloseDatabase();
    }
}

TEST_F(PageSpillTest, AWriterKilledWithSpilledPagesLeavesTheFileAsBefore) {
    for (const TModeCase& Case : Modes) {
        SCOPED_TRACE(Case.Name);
        Committed.clear();
        std::filesystem::remove(Path);
        CreateFile(200);
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            TVDBDiskPageManager Manager;
            bool MultiUser = Case.Mode == TMode::Shared, Repair = false, ReadOnly = false;
            Manager.OpenDatabase(Path, {}, MultiUser, Case.Mode == TMode::Exclusive, Repair,
                                 ReadOnly);
            Manager.MaxChangedPages = ChangedLimit;
            std::vector<int32_t> New;
            ChangeAll(Manager, Committed, 1, 100, New);
            // Killed in the middle of the transaction, the spill file open.
            raise(SIGKILL);
            _exit(0);
        }
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFSIGNALED(Status));
        // No spill file is left by name, and the file reads as committed.
        EXPECT_EQ(SpillFilesNamed(), 0);
        TVDBDiskPageManager Manager;
        Open(Manager, TMode::Shared);
        EXPECT_TRUE(ReadAll(Manager, Session, Committed, 0));
        Manager.CloseDatabase();
    }
}

// The commit of a transaction with parked pages dies at one of its writes
// (the journal's or the file's): the next open finds the file as it was
// before the transaction, every page of it. A commit that goes through
// holds every change.
TEST_F(PageSpillTest, ACommitWithSpilledPagesKilledAtAnyWriteIsAllOrNothing) {
    for (const TMode Mode : {TMode::Shared, TMode::SingleUser}) {
        SCOPED_TRACE(Mode == TMode::Shared ? "shared" : "single-user");
        Committed.clear();
        std::filesystem::remove(Path);
        CreateFile(200);
        const std::vector<uint8_t> Original = FileBytes(Path);
        const auto Change = [&](TVDBDiskPageManager& Manager) {
            Open(Manager, Mode);
            std::vector<int32_t> New;
            ChangeAll(Manager, Committed, 1, 0, New);
            ASSERT_GT(Manager.SessionPages(Session).SpilledCount(), 100);
        };
        int64_t Writes = 0;
        {
            auto Plan = std::make_shared<TFileFaultPlan>();
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            Change(Manager);
            Plan->Reset();
            Manager.Commit(Session, true);
            Writes = Plan->Count(TFileFaultPlan::TOperation::Write);
            Manager.CloseDatabase();
        }
        ASSERT_GT(Writes, 3);
        for (const int64_t Nth : {int64_t{1}, int64_t{2}, Writes / 3, Writes / 2, Writes - 1}) {
            SCOPED_TRACE(testing::Message() << "killed at write " << Nth << " of " << Writes);
            WriteFileBytes(Path, Original);
            {
                auto Plan = std::make_shared<TFileFaultPlan>();
                TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
                Change(Manager);
                Plan->Reset();
                Plan->CrashAtFault = true;
                Plan->Fail(TFileFaultPlan::TOperation::Write, Nth);
                EXPECT_THROW(Manager.Commit(Session, true), EVDBException);
                EXPECT_TRUE(Plan->HasFired());
            }
            TVDBDiskPageManager Reader;
            Open(Reader, TMode::Shared);
            EXPECT_EQ(Reader.HeaderState(), StateConsistent);
            EXPECT_TRUE(ReadAll(Reader, Session, Committed, 0));
            Reader.CloseDatabase();
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(PageSpillTest, APageAccessDoesWorkIndependentOfThePagesTheTransactionHolds) {
    // The work the write-ahead does per page access, for transactions of a
    // few times and of many times the kept limit: the same bound for both.
    for (const TModeCase& Case : Modes) {
        SCOPED_TRACE(Case.Name);
        double PerAccess[2] = {0, 0};
        int Index = 0;
        for (const int32_t Count : {4 * ChangedLimit, 64 * ChangedLimit}) {
            Committed.clear();
            std::filesystem::remove(Path);
            CreateFile(Count);
            TVDBDiskPageManager Manager;
            Open(Manager, Case.Mode);
            std::vector<int32_t> New;
            ChangeAll(Manager, Committed, 1, 0, New);
            // Then each page read again, twice: the transaction holds
            // every page changed.
            const int64_t Before = Manager.AheadPagesVisited;
            EXPECT_TRUE(ReadAll(Manager, Session, Committed, 1));
            EXPECT_TRUE(ReadAll(Manager, Session, Committed, 1));
            PerAccess[Index++] =
                static_cast<double>(Manager.AheadPagesVisited - Before) / (2.0 * Count);
            Manager.Commit(Session);
            EXPECT_TRUE(ReadAll(Manager, Session, Committed, 1));
            Manager.CloseDatabase();
        }
        // A batch looks at a quarter of the limit once a quarter of the
        // limit of accesses: about one page an access.
        EXPECT_LE(PerAccess[0], 2.0);
        EXPECT_LE(PerAccess[1], 2.0);
    }
}

TEST_F(PageSpillTest, WithNoSpillFileALookUpAnswersAndANewPageRaises) {
    // No folder for the file: the pages past the limit stay in memory, a
    // look-up still answers, and with the work per access of a working
    // file; a new page, which needs the room, raises.
    setenv("TMPDIR", PathOf("missing").c_str(), 1);
    for (const TMode Mode : {TMode::SingleUser, TMode::Shared}) {
        SCOPED_TRACE(Mode == TMode::Shared ? "shared" : "single-user");
        Committed.clear();
        std::filesystem::remove(Path);
        const int32_t Count = 8 * ChangedLimit;
        CreateFile(Count);
        TVDBDiskPageManager Manager;
        Open(Manager, Mode);
        std::vector<int32_t> New;
        const int64_t Before = Manager.AheadPagesVisited;
        ChangeAll(Manager, Committed, 1, 0, New);
        EXPECT_TRUE(ReadAll(Manager, Session, Committed, 1));
        EXPECT_LE(static_cast<double>(Manager.AheadPagesVisited - Before) / (2.0 * Count), 2.0);
        EXPECT_EQ(NativeErrorOf([&] { Manager.AddNewPage(Session, ptTableBlob); }),
                  SpillFileCreate);
        Manager.Commit(Session);
        Manager.CloseDatabase();
        TVDBDiskPageManager Reader;
        Open(Reader, Mode);
        EXPECT_TRUE(ReadAll(Reader, Session, Committed, 1));
        Reader.CloseDatabase();
    }
}

TEST_F(PageSpillTest, SpillFileKeepsEachPageItsLatestBytesAndReusesSlots) {
    TVDBSpillFile Spill({}, PageBytes);
    std::vector<uint8_t> Bytes(PageBytes), Back(PageBytes);
    for (int32_t PageNo = 0; PageNo < 10; ++PageNo) {
        std::memset(Bytes.data(), PageNo, Bytes.size());
        Spill.Put(PageNo, Bytes.data(), static_cast<uint32_t>(PageNo * 3));
    }
    std::memset(Bytes.data(), 0xEE, Bytes.size());
    Spill.Put(4, Bytes.data(), 99);
    Spill.Forget(7);
    std::memset(Bytes.data(), 0xDD, Bytes.size());
    Spill.Put(70, Bytes.data(), 70);
    EXPECT_EQ(Spill.Count(), 10);
    EXPECT_FALSE(Spill.Contains(7));
    EXPECT_EQ(Spill.Get(4, Back.data()), 99u);
    EXPECT_EQ(Back[0], 0xEE);
    EXPECT_EQ(Spill.Get(70, Back.data()), 70u);
    EXPECT_EQ(Back[PageBytes - 1], 0xDD);
    EXPECT_EQ(Spill.Get(9, Back.data()), 27u);
    EXPECT_EQ(Back[0], 9);
    EXPECT_EQ(Spill.SortedPageNos(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 8, 9, 70}));
    try {
        Spill.Get(7, Back.data());
        ADD_FAILURE() << "a page not parked was read";
    } catch (const EVDBException& Error) {
        EXPECT_EQ(Error.NativeError, SpillFileRead);
    }
    EXPECT_EQ(SpillFilesNamed(), 0);
    Spill.Close();
    EXPECT_EQ(Spill.Count(), 0);
}

// The spill file of an open transaction, as the process holds it: the
// status of every descriptor that leads into the spill folder.
std::vector<struct stat> OpenSpillFiles(const std::string& SpillDir) {
    std::vector<struct stat> Found;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code Error;
        const std::string Target = std::filesystem::read_symlink(Entry.path(), Error).string();
        if (Error || Target.rfind(SpillDir + "/", 0) != 0) continue;
        struct stat Info {};
        if (stat(Entry.path().c_str(), &Info) == 0) Found.push_back(Info);
    }
    return Found;
}

// Links planted in the spill folder under every name the file could once
// be given lead to a file of someone else's that must stay as it is; the
// spill file itself is readable by its owner alone and has no name.
TEST_F(PageSpillTest, SpillFileIsPrivateAndFollowsNoPlantedLink) {
    CreateFile(100);
    const std::string Victim = PathOf("victim");
    {
        std::ofstream Out(Victim);
        Out << "not yours";
    }
    chmod(Victim.c_str(), 0444);
    for (int N = 0; N < 256; ++N) {
        const std::string Name =
            SpillDir + "/vdbspill-" + std::to_string(getpid()) + "-" + std::to_string(N) + ".tmp";
        ASSERT_EQ(symlink(Victim.c_str(), Name.c_str()), 0);
    }
    TVDBDiskPageManager Manager;
    Open(Manager, TMode::Shared);
    std::vector<int32_t> New;
    ChangeAll(Manager, Committed, 1, 0, New);
    const std::vector<struct stat> Spill = OpenSpillFiles(SpillDir);
    EXPECT_EQ(Spill.size(), 1u);
    for (const struct stat& Info : Spill) {
        EXPECT_EQ(Info.st_mode & 0777, 0600u);
        EXPECT_EQ(Info.st_nlink, 0u);
    }
    Manager.Commit(Session);
    EXPECT_TRUE(ReadAll(Manager, Session, Committed, 1));
    Manager.CloseDatabase();
    struct stat Info {};
    ASSERT_EQ(stat(Victim.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0444u);
    std::ifstream In(Victim);
    std::string Held;
    std::getline(In, Held);
    EXPECT_EQ(Held, "not yours");
    EXPECT_EQ(SpillFilesNamed(), 256);
}

// A cipher that fails on a page to be parked fails the change that parks
// it; one that fails on a page read back fails the read. Neither hands on
// bytes half enciphered.
TEST_F(PageSpillTest, ACipherFailureOnTheSpillFileFailsTheWriteOrTheRead) {
    const TVDBPassword Password{"pw", 0};
    CreateFile(100, Password);
    for (const bool AtRead : {false, true}) {
        SCOPED_TRACE(AtRead ? "read back" : "parked");
        TVDBDiskPageManager Manager;
        Open(Manager, TMode::Shared, Password);
        std::vector<int32_t> New;
        if (AtRead) {
            ChangeAll(Manager, Committed, 1, 0, New);
        } else {
            // In the cache, so that only the spill file meets the cipher.
            ASSERT_TRUE(ReadAll(Manager, Session, Committed, 0));
        }
        // A type no cipher exists for stands for a cipher that fails.
        auto& InForce = const_cast<TVDBPassword&>(Manager.GetPassword());
        InForce.CipherType = 200;
        const int32_t Code = NativeErrorOf([&] {
            if (AtRead) {
                // The oldest change: parked.
                Manager.ReleasePage(Manager.GetPage(Session, Committed[0], true, ptTableBlob));
            } else {
                ChangeAll(Manager, Committed, 1, 0, New);
            }
        });
        EXPECT_EQ(Code, AtRead ? SpillOpenFailed : SpillSealFailed);
        InForce.CipherType = Password.CipherType;
        Manager.Rollback(Session);
        Manager.CloseDatabase();
    }
    TVDBDiskPageManager Manager;
    Open(Manager, TMode::Shared, Password);
    EXPECT_TRUE(ReadAll(Manager, Session, Committed, 0));
    Manager.CloseDatabase();
}

// Which pages the map marks used (map pages too), and whether every page
// it marks used beside the map pages holds a page: the file's own header,
// a stored version, as the commit leaves it.
std::vector<bool> UsedPages(const std::string& Path) {
    TVDBDiskPageManager Manager;
    bool MultiUser = false, Repair = false, ReadOnly = true;
    Manager.OpenDatabase(Path, {}, MultiUser, false, Repair, ReadOnly);
    std::vector<bool> Used;
    for (int32_t PageNo = 0; PageNo < Manager.HeaderTotalPageCount(); ++PageNo) {
        Used.push_back(Manager.GetFreeSpaceManager()->IsPageUsed(PageNo));
        if (!Used.back() || Manager.GetFreeSpaceManager()->IsMapPage(PageNo)) continue;
        uint8_t Head[8] = {};
        Manager.ReadPageBytes(Head, PageNo, 8, 0);
        EXPECT_EQ(std::memcmp(Head, "VDBP", 4), 0) << "page " << PageNo << " holds no page";
        EXPECT_LT(LoadInt32(Head + 4), PageVersionWrap) << "page " << PageNo << " was never written";
    }
    Manager.CloseDatabase();
    return Used;
}

// A writer of a shared file killed with its transaction open, small or
// spilling, leaves the pages it allocated marked used on the file with
// nothing in them. The next process that finds its session gone gives them
// back without a repair: the file's size and map are as before the
// transaction, and every page the map marks used holds a page.
TEST_F(PageSpillTest, PagesOfAWriterKilledWithItsTransactionOpenAreGivenBack) {
    struct TCase {
        const char* Name;
        int32_t NewCount;
        bool Spills;
    };
    for (const TCase& Case : {TCase{"small", 10, false}, TCase{"spilling", 300, true}}) {
        SCOPED_TRACE(Case.Name);
        Committed.clear();
        std::filesystem::remove(Path);
        CreateFile(200);
        {
            // No spare pages at its end: the size tells what was left.
            TVDBDiskPageManager Manager;
            Open(Manager, TMode::Exclusive);
            Manager.TruncateUnusedPages();
            Manager.CloseDatabase();
        }
        const auto SizeBefore = std::filesystem::file_size(Path);
        const std::vector<bool> MapBefore = UsedPages(Path);
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            TVDBDiskPageManager Manager;
            bool MultiUser = true, Repair = false, ReadOnly = false;
            Manager.OpenDatabase(Path, {}, MultiUser, false, Repair, ReadOnly);
            Manager.MaxChangedPages = ChangedLimit;
            std::vector<int32_t> New;
            ChangeAll(Manager, Case.Spills ? Committed : std::vector<int32_t>{}, 1, Case.NewCount,
                      New);
            raise(SIGKILL);
            _exit(0);
        }
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        ASSERT_TRUE(WIFSIGNALED(Status));
        EXPECT_GT(std::filesystem::file_size(Path), SizeBefore) << "nothing was allocated";
        TVDBDiskPageManager Manager;
        Open(Manager, TMode::Shared);
        EXPECT_EQ(Manager.GiveBackPendingPages(Session + 1), 0);
        EXPECT_EQ(Manager.GiveBackPendingPages(Session), Case.NewCount);
        EXPECT_TRUE(ReadAll(Manager, Session, Committed, 0));
        Manager.CloseDatabase();
        EXPECT_EQ(std::filesystem::file_size(Path), SizeBefore);
        EXPECT_EQ(UsedPages(Path), MapBefore);
    }
}

}  // namespace page_spill
