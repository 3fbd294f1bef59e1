// A commit that failed is never taken again in part: its transaction is
// refused every later commit until it is rolled back, and the file holds
// none of it; after the rollback the session commits as before.
//
// The transaction rewrites every one of 300 committed pages (each page's
// data one letter throughout) and adds pages; the commit fails at a page
// write in its middle (the write's retry too) or at its last sync, the
// process living on. The writer shares the file or holds it exclusively.
// Beside other writers, a writer killed inside its commit leaves no page of
// its transaction marked used once the next process has put the commit back
// and connected.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/foundation/compression/crc32c.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace commit_retry_test {

using TOp = TFileFaultPlan::TOperation;
using TFailure = TFileFaultPlan::TFailure;

constexpr uint16_t RetryPageSize = 1024;
constexpr int32_t OldPageCount = 300;
constexpr int32_t NewPageCount = 20;
constexpr int32_t Session = 0;

class CommitRetryTest : public TScratchFolderTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("retry.vdb");
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, RetryPageSize);
        for (int32_t I = 0; I < OldPageCount; ++I) {
            TBorrowedPage Page(&Manager, Manager.AddNewPage(SystemSessionID, ptTableRecord));
            std::memset(Page->GetPageData(), 'a', Page->GetPageDataSize());
            Page->Dirty = true;
            OldPages.push_back(Page->PageNo);
        }
        Manager.Commit(SystemSessionID, true);
    }

    void Open(TVDBDiskPageManager& Manager) {
        bool MultiUser = !GetParam(), Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, GetParam(), Repair, ReadOnly);
        ASSERT_FALSE(Repair);
    }

    // Every old page gets Letter, and new pages are added.
    static void Change(TVDBDiskPageManager& Manager, const std::vector<int32_t>& Pages,
                       char Letter) {
        for (const int32_t PageNo : Pages) {
            TBorrowedPage Page(&Manager, Manager.GetPage(Session, PageNo, true, ptTableRecord));
            std::memset(Page->GetPageData(), Letter, Page->GetPageDataSize());
            Page->Dirty = true;
        }
        for (int32_t I = 0; I < NewPageCount; ++I) {
            TBorrowedPage Page(&Manager, Manager.AddNewPage(Session, ptTableRecord));
            std::memset(Page->GetPageData(), Letter, Page->GetPageDataSize());
            Page->Dirty = true;
        }
    }

    // The letters the old pages hold, as a new reader of the file sees them.
    std::set<char> Letters() {
        TVDBDiskPageManager Reader;
        bool MultiUser = true, Repair = false, ReadOnly = false;
        Reader.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
        EXPECT_FALSE(Repair);
        std::set<char> Found;
        for (const int32_t PageNo : OldPages) {
            TBorrowedPage Page(&Reader, Reader.GetPage(Session, PageNo, false, ptTableRecord));
            Found.insert(static_cast<char>(Page->GetPageData()[0]));
        }
        return Found;
    }

    // The commit's file operations, of a transaction that fails nowhere
    // (as they stand at the commit's end, before the close's own): Pages
    // (all the old ones when none are given) rewritten, new pages added.
    TFileFaultPlan DryRun(bool Flush, const std::vector<int32_t>* Pages = nullptr) {
        auto Dry = std::make_shared<TFileFaultPlan>();
        TVDBDiskPageManager Manager(FaultyFileFactory(Dry));
        Open(Manager);
        Change(Manager, Pages != nullptr ? *Pages : OldPages, 'x');
        Dry->Reset();
        Manager.Commit(Session, Flush);
        return *Dry;
    }

    // The pages the file's map marks used, as a new shared open finds them.
    std::vector<int32_t> UsedPages() {
        TVDBDiskPageManager Manager;
        bool MultiUser = true, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
        EXPECT_FALSE(Repair);
        std::vector<int32_t> Used;
        for (int32_t PageNo = 0; PageNo < Manager.HeaderTotalPageCount(); ++PageNo) {
            if (Manager.GetFreeSpaceManager()->IsPageUsed(PageNo)) Used.push_back(PageNo);
        }
        return Used;
    }

    // The file with no spare pages at its end (its size then tells what a
    // transaction left), as its bytes.
    std::vector<uint8_t> WithoutSparePages() {
        TVDBDiskPageManager Manager;
        bool MultiUser = false, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
        Manager.TruncateUnusedPages();
        Manager.CloseDatabase();
        return FileBytes(Path);
    }

    // Two old pages to write over: the journal then holds images beside its
    // list of new pages, and the commit makes few writes to cut.
    std::vector<int32_t> TwoOldPages() const { return {OldPages[0], OldPages[OldPageCount / 2]}; }

    // From Committed, a writer beside others rewrites Pages, adds new ones
    // and commits; its Nth write fails How, and it is dead from there on:
    // nothing later reaches either file.
    void KillInCommit(const std::vector<uint8_t>& Committed, const std::vector<int32_t>& Pages,
                      bool Flush, int64_t Nth, TFileFaultPlan::TFailure How) {
        WriteFileBytes(Path, Committed);
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        auto Plan = std::make_shared<TFileFaultPlan>();
        TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
        Open(Manager);
        Change(Manager, Pages, 'b');
        Plan->Reset();
        Plan->CrashAtFault = true;
        Plan->Fail(TOp::Write, Nth, How);
        EXPECT_THROW(Manager.Commit(Session, Flush), EVDBException);
        EXPECT_TRUE(Plan->HasFired());
    }

    // The next connect: a shared open that asks no repair gives back the
    // pages of the dead session; how many.
    int32_t GiveBackAtTheNextConnect() {
        TVDBDiskPageManager Next;
        bool MultiUser = true, Repair = false, ReadOnly = false;
        Next.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
        EXPECT_FALSE(Repair);
        const int32_t Given = Next.GiveBackPendingPages(Session);
        Next.CloseDatabase();
        return Given;
    }

    // The numbers (counted from 1) of the plan's writes to the database file.
    std::vector<int64_t> WritesToTheFile(const TFileFaultPlan& Plan) const {
        std::vector<int64_t> Writes;
        for (size_t I = 0; I < Plan.Writes().size(); ++I) {
            if (Plan.Writes()[I].Path == Path) Writes.push_back(static_cast<int64_t>(I) + 1);
        }
        return Writes;
    }

    std::string Path;
    std::vector<int32_t> OldPages;
};

TEST_P(CommitRetryTest, AFailedCommitIsRefusedUntilRolledBackAndLeavesNoneOfItsChanges) {
    struct TCase {
        const char* Name;
        bool Flush;
        TOp Operation;
        // Which one fails: the middle write to the database file, or the
        // last sync.
        bool Last;
    };
    const TCase Cases[] = {
        {"a page write in the middle, flushed", true, TOp::Write, false},
        {"a page write in the middle", false, TOp::Write, false},
        {"the last sync, flushed", true, TOp::Sync, true},
        {"the last sync", false, TOp::Sync, true},
    };
    const std::vector<uint8_t> Committed = FileBytes(Path);
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFileBytes(Path, Committed);
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        // The dry run: which write is the middle one, how many syncs.
        int64_t Nth = 0;
        {
            const TFileFaultPlan Dry = DryRun(Case.Flush);
            if (Case.Operation == TOp::Sync) {
                Nth = Dry.Count(TOp::Sync);
            } else {
                const std::vector<int64_t> Writes = WritesToTheFile(Dry);
                ASSERT_GT(Writes.size(), 4U);
                Nth = Writes[Writes.size() / 2];
            }
        }
        WriteFileBytes(Path, Committed);
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        ASSERT_GT(Nth, 0);

        auto Plan = std::make_shared<TFileFaultPlan>();
        {
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            Open(Manager);
            Change(Manager, OldPages, 'b');
            Plan->Reset();
            Plan->Fail(Case.Operation, Nth);
            // A write is tried once more after a failure: that fails too.
            if (Case.Operation == TOp::Write) Plan->Fail(TOp::Write, Nth + 1);
            EXPECT_THROW(Manager.Commit(Session, Case.Flush), EVDBException);
            EXPECT_TRUE(Plan->HasFired());
            // Asked again, the commit takes neither part of the transaction
            // nor an empty one for it.
            try {
                Manager.Commit(Session, Case.Flush);
                ADD_FAILURE() << "a commit after a failed one was taken";
            } catch (const EVDBException& Error) {
                EXPECT_EQ(Error.NativeError, VDBError::CommitAfterFailedCommit) << Error.what();
            }
            if (!GetParam()) {
                EXPECT_EQ(Letters(), std::set<char>{'a'});
            }
            EXPECT_NO_THROW(Manager.Rollback(Session));
            // The rollback ends it: the session commits again.
            Change(Manager, OldPages, 'c');
            EXPECT_NO_THROW(Manager.Commit(Session, Case.Flush));
        }
        EXPECT_EQ(Letters(), std::set<char>{'c'});
        if (HasFatalFailure()) return;
    }
}

// Beside other writers a transaction's new pages are marked used on the file
// as they are allocated, each marked as the session's until its commit or
// rollback, so that pages of a process that dies with the transaction open
// are given back. A commit that fails (its journal put back at once, or left
// on the file for the next header lock) leaves those pages to its rollback;
// a process killed before that rollback leaves them to the next connect. In
// every case the file's map ends as before the transaction.
TEST_P(CommitRetryTest, NewPagesOfAFailedCommitAreGivenBackByItsRollbackOrTheNextConnect) {
    if (GetParam()) GTEST_SKIP() << "a file opened exclusively marks no page before its commit";
    struct TCase {
        const char* Name;
        // How many writes from the commit's last one on fail: 2 (the write
        // and its retry) leaves the put-back to do its work; 4 fail its
        // first write too.
        int32_t FailedWrites;
        bool Killed;
    };
    const TCase Cases[] = {
        {"put back, then rolled back", 2, false},
        {"put back, then killed before the rollback", 2, true},
        {"left on the file, then rolled back", 4, false},
        {"left on the file, then killed before the rollback", 4, true},
    };
    const std::vector<uint8_t> Committed = FileBytes(Path);
    const std::vector<int32_t> Before = UsedPages();
    int64_t Nth = 0;
    {
        const std::vector<int64_t> Writes = WritesToTheFile(DryRun(false));
        // The header that ends the commit: every new page is written by then.
        ASSERT_GT(Writes.size(), 4U);
        Nth = Writes.back();
    }
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFileBytes(Path, Committed);
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        auto Plan = std::make_shared<TFileFaultPlan>();
        {
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            Open(Manager);
            Change(Manager, OldPages, 'b');
            Plan->Reset();
            for (int32_t I = 0; I < Case.FailedWrites; ++I) Plan->Fail(TOp::Write, Nth + I);
            EXPECT_THROW(Manager.Commit(Session, false), EVDBException);
            {
                // Whether the journal is still hot on the file.
                TVDBJournalHead Head;
                TVDBPageJournal Journal;
                Journal.SetDatabaseFile(Path, true);
                EXPECT_EQ(Journal.ReadHead(Head), Case.FailedWrites > 2);
            }
            if (Case.Killed) {
                // Dead from here: nothing it does later reaches the file.
                Plan->CrashAtFault = true;
                for (const TOp Operation : {TOp::Write, TOp::Truncate, TOp::Sync}) {
                    Plan->Fail(Operation, Plan->Count(Operation) + 1);
                }
            } else {
                EXPECT_NO_THROW(Manager.Rollback(Session));
            }
        }
        if (Case.Killed) {
            EXPECT_EQ(GiveBackAtTheNextConnect(), NewPageCount);
        }
        EXPECT_EQ(UsedPages(), Before);
        EXPECT_EQ(Letters(), std::set<char>{'a'});
        if (HasFatalFailure()) return;
    }
}

// The commit writes its new pages' own bytes over their pending marks. A
// process killed after that and before the header that ends the commit
// leaves its commit for the next one to put back, and the marks come back
// with it: the next connect gives the pages back, and the file has the size
// and the map it had before the transaction, with no repair asked. Every
// write of the commit (the journal's included) up to that header is the
// last one the process makes, failed whole or cut at the first 4 KB
// boundary of the file inside it.
TEST_P(CommitRetryTest, NewPagesOfACommitKilledAfterWritingThemAreGivenBackAtTheNextConnect) {
    if (GetParam()) GTEST_SKIP() << "a file opened exclusively marks no page before its commit";
    const std::vector<uint8_t> Committed = WithoutSparePages();
    const std::vector<int32_t> Before = UsedPages();
    const std::vector<int32_t> Rewritten = TwoOldPages();
    for (const bool Flush : {false, true}) {
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        const TFileFaultPlan Dry = DryRun(Flush, &Rewritten);
        const std::vector<int64_t> Writes = WritesToTheFile(Dry);
        ASSERT_GT(Writes.size(), 4U);
        // The header that ends the commit is the last write to the file.
        for (int64_t Nth = 1; Nth <= Writes.back(); ++Nth) {
            const TFileFaultPlan::TWriteExtent& Write = Dry.Writes()[static_cast<size_t>(Nth - 1)];
            for (const TFailure How : {TFailure::Error, TFailure::CutAtBlock}) {
                if (How == TFailure::CutAtBlock &&
                    TFileFaultPlan::BoundariesInside(Write.Position, Write.Count) == 0) {
                    continue;
                }
                SCOPED_TRACE(testing::Message()
                             << (Flush ? "flushed, " : "") << "write " << Nth << " of "
                             << Writes.back() << (Write.Path == Path ? " (file)" : " (journal)")
                             << (How == TFailure::Error ? " failed" : " cut"));
                KillInCommit(Committed, Rewritten, Flush, Nth, How);
                EXPECT_EQ(GiveBackAtTheNextConnect(), NewPageCount);
                EXPECT_EQ(FileBytes(Path).size(), Committed.size());
                EXPECT_EQ(UsedPages(), Before);
                EXPECT_EQ(Letters(), std::set<char>{'a'});
                if (HasFatalFailure()) return;
            }
        }
    }
}

// The list of new pages in the journal of a commit put back is checked
// before a page of it is marked: a list whose checksum fails is passed over
// (the pages stay used, as they did before lists were kept), one of a shape
// no commit writes is passed over whole, and pages the put-back file has as
// its own (a map page, a page whose image went back) or does not have (past
// its end) are never marked, so never given back; the commit's own new
// pages named beside them still are.
TEST_P(CommitRetryTest, AListOfNewPagesThatIsDamagedOrNamesOtherPagesFreesNoneOfThem) {
    if (GetParam()) GTEST_SKIP() << "a file opened exclusively marks no page before its commit";
    const std::vector<uint8_t> Committed = WithoutSparePages();
    const std::vector<int32_t> Before = UsedPages();
    const std::vector<int32_t> Rewritten = TwoOldPages();
    const std::string JournalPath = TVDBPageJournal::PathFor(Path);
    std::remove(JournalPath.c_str());
    const int64_t LastWrite = WritesToTheFile(DryRun(false, &Rewritten)).back();
    {
        TVDBDiskPageManager Manager;
        bool MultiUser = true, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
        ASSERT_TRUE(Manager.GetFreeSpaceManager()->IsMapPage(0));
    }
    enum class TList : uint8_t { Damaged, TooManyRuns, OverflowingRun, OtherPagesBeside };
    struct TCase {
        const char* Name;
        TList List;
        int32_t GivenBack;
    };
    const TCase Cases[] = {
        {"checksum fails", TList::Damaged, 0},
        {"more runs than a record holds", TList::TooManyRuns, 0},
        {"a run past the largest page number", TList::OverflowingRun, 0},
        {"a map page, a page written over and pages past the end beside the new ones",
         TList::OtherPagesBeside, NewPageCount},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Killed at the header that ends the commit: every new page written.
        KillInCommit(Committed, Rewritten, false, LastWrite, TFailure::Error);
        std::vector<uint8_t> Journal = FileBytes(JournalPath);
        ASSERT_GE(Journal.size(), static_cast<size_t>(JournalHeadSize));
        const uint32_t Salt = LoadUInt32(Journal.data() + 8);
        const size_t RecordSize = JournalRecordHeadSize + RetryPageSize;
        uint8_t* List = nullptr;
        for (size_t At = JournalHeadSize; At + RecordSize <= Journal.size(); At += RecordSize) {
            if (LoadInt32(Journal.data() + At) == NewPagesRecordNo) List = Journal.data() + At;
        }
        ASSERT_NE(List, nullptr) << "the journal lists no new page";
        uint8_t* Payload = List + JournalRecordHeadSize;
        const int32_t Runs = LoadInt32(Payload + 4);
        ASSERT_GT(Runs, 0);
        const auto AddRun = [&](int32_t First, int32_t Count) {
            const int32_t Index = LoadInt32(Payload + 4);
            StoreInt32(Payload + 8 + Index * 8, First);
            StoreInt32(Payload + 8 + Index * 8 + 4, Count);
            StoreInt32(Payload + 4, Index + 1);
        };
        switch (Case.List) {
            case TList::Damaged:
                break;
            case TList::TooManyRuns:
                StoreInt32(Payload + 4, (RetryPageSize - 8) / 8 + 1);
                break;
            case TList::OverflowingRun:
                AddRun(INT32_MAX - 1, 2);
                break;
            case TList::OtherPagesBeside:
                AddRun(0, 1);
                AddRun(OldPages[0], 1);
                AddRun(static_cast<int32_t>(Committed.size() / RetryPageSize) + 10, 5);
                break;
        }
        if (Case.List != TList::Damaged) {
            uint8_t Key[8];
            StoreUInt32(Key, Salt);
            StoreInt32(Key + 4, NewPagesRecordNo);
            StoreUInt32(List + 4, CRC32C(CRC32C(0, Key, sizeof(Key)), Payload, RetryPageSize));
        } else {
            Payload[8] ^= 1;
        }
        WriteFileBytes(JournalPath, Journal);
        EXPECT_EQ(GiveBackAtTheNextConnect(), Case.GivenBack);
        const std::vector<int32_t> Used = UsedPages();
        EXPECT_TRUE(std::includes(Used.begin(), Used.end(), Before.begin(), Before.end()));
        if (Case.GivenBack == NewPageCount) {
            EXPECT_EQ(Used, Before);
            EXPECT_EQ(FileBytes(Path).size(), Committed.size());
        }
        EXPECT_EQ(Letters(), std::set<char>{'a'});
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(SharedOrExclusive, CommitRetryTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "Exclusive" : "Shared";
                         });

}  // namespace commit_retry_test
