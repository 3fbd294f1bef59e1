// A commit relies on its journal only once the journal can be had and its
// folder entry is on the disk:
//   - a journal that cannot be looked for, made or opened fails the commit
//     with the reason and changes nothing; the transaction stays whole and
//     commits once the journal can be had;
//   - a journal another process holds a moment is waited for as a lock is;
//   - the folder is synced before a commit uses a journal, however its
//     handle was opened (to read it, after a failed folder sync) and whoever
//     made it (another process, killed before it synced the folder);
//   - a failed folder sync is not retried and believed: the entry is made
//     again for the next sync to write.
// "On the disk" is the fault layer's model of a power cut (an entry made in
// a folder not synced since, or synced by a sync that failed, goes).
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace commit_journal_folder_test {

using TOp = TFileFaultPlan::TOperation;
using TFailure = TFileFaultPlan::TFailure;

constexpr uint16_t FolderTestPageSize = 1024;
constexpr int32_t Session = 0;

class CommitJournalFolderTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("folder.vdb");
        JournalPath = TVDBPageJournal::PathFor(Path);
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, FolderTestPageSize);
        TBorrowedPage Page(&Manager, Manager.AddNewPage(SystemSessionID, ptTableRecord));
        SetLetter(Page.Get(), 'a');
        PageNo = Page->PageNo;
        Manager.ReleasePage(Page.Release());
        Manager.Commit(SystemSessionID, true);
        Manager.CloseDatabase();
        std::remove(JournalPath.c_str());
    }

    static void SetLetter(TVDBPage* Page, char Letter) {
        std::memset(Page->GetPageData(), Letter, static_cast<size_t>(Page->GetPageDataSize()));
        Page->Dirty = true;
    }

    void Open(TVDBDiskPageManager& Manager) {
        bool MultiUser = true, Repair = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
        Manager.LockTries = 4;
        Manager.LockDelayMs = 0;
    }

    // Rewrites the committed page: its before-image goes to the journal.
    void Change(TVDBDiskPageManager& Manager, char Letter) {
        TBorrowedPage Page(&Manager, Manager.GetPage(Session, PageNo, true, ptTableRecord));
        SetLetter(Page.Get(), Letter);
    }

    char LetterOnFile() {
        TVDBDiskPageManager Reader;
        Open(Reader);
        TBorrowedPage Page(&Reader, Reader.GetPage(Session, PageNo, false, ptTableRecord));
        return static_cast<char>(Page->GetPageData()[0]);
    }

    std::string Path;
    std::string JournalPath;
    int32_t PageNo = -1;
};

TEST_F(CommitJournalFolderTest, ACommitWithoutItsJournalFailsWithTheReasonAndChangesNothing) {
    struct TCase {
        const char* Name;
        TOp Operation;
        int Error;
        int Times;
        int32_t Raised;
    };
    const TCase Cases[] = {
        {"the look fails", TOp::Look, EIO, 1, VDBError::JournalOpenFailed},
        {"the disk is full", TOp::Make, ENOSPC, 1, VDBError::JournalOpenFailed},
        {"the make fails", TOp::Make, EIO, 1, VDBError::JournalOpenFailed},
        {"no descriptor left", TOp::Open, EMFILE, 3, VDBError::JournalOpenFailed},
        {"held past the wait", TOp::Open, ErrorSharingViolation, 4, VDBError::JournalBusy},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::remove(JournalPath.c_str());
        const std::vector<uint8_t> Before = FileBytes(Path);
        auto Plan = std::make_shared<TFileFaultPlan>();
        TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
        Open(Manager);
        Change(Manager, 'b');
        Plan->Reset();
        for (int N = 1; N <= Case.Times; ++N) Plan->Fail(Case.Operation, N, TFailure::Error, Case.Error);
        try {
            Manager.Commit(Session, false);
            ADD_FAILURE() << "a commit went on without its journal";
        } catch (const EVDBException& Error) {
            EXPECT_EQ(Error.NativeError, Case.Raised) << Error.what();
            EXPECT_NE(std::string(Error.what()).find(JournalPath), std::string::npos)
                << Error.what();
        }
        EXPECT_EQ(FileBytes(Path), Before) << "the database file changed";
        // Nothing of it was written: the transaction commits whole.
        Plan->Reset();
        EXPECT_NO_THROW(Manager.Commit(Session, false));
        Manager.CloseDatabase();
        EXPECT_EQ(LetterOnFile(), 'b');
        // Back to the first state for the next case.
        TVDBDiskPageManager Again;
        Open(Again);
        Change(Again, 'a');
        Again.Commit(Session, true);
    }
}

// A close looking whether it may remove the journal holds it exclusively
// for a moment: the commit's open waits for it (the lock wait, shortened
// here to attempts without a pause) and goes on with the journal.
TEST_F(CommitJournalFolderTest, AJournalHeldAMomentByAnotherProcessIsWaitedFor) {
    auto Plan = std::make_shared<TFileFaultPlan>();
    TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
    Open(Manager);
    Change(Manager, 'b');
    Plan->Reset();
    for (int N = 1; N <= 3; ++N) {
        Plan->Fail(TOp::Open, N, TFailure::Error, ErrorSharingViolation);
    }
    EXPECT_NO_THROW(Manager.Commit(Session, false));
    EXPECT_EQ(Plan->Count(TOp::Open), 4);
    int64_t JournalWrites = 0;
    for (const TFileFaultPlan::TWriteExtent& Write : Plan->Writes()) {
        if (Write.Path == JournalPath) ++JournalWrites;
    }
    EXPECT_GT(JournalWrites, 0) << "the commit went without its journal";
    Manager.CloseDatabase();
    EXPECT_EQ(LetterOnFile(), 'b');
}

// Each case leaves a journal whose folder entry is not on the disk, then
// commits through a manager that must sync it before relying on it.
TEST_F(CommitJournalFolderTest, AJournalsFolderEntryIsOnTheDiskBeforeACommitReliesOnIt) {
    enum class TLeft : uint8_t { FailedSyncThenOpenedToRead, FailedSync, MakerKilled };
    struct TCase {
        const char* Name;
        TLeft Left;
    };
    const TCase Cases[] = {
        {"a failed folder sync, the journal then opened to read", TLeft::FailedSyncThenOpenedToRead},
        {"a failed folder sync, synced again", TLeft::FailedSync},
        {"its maker killed before the folder sync", TLeft::MakerKilled},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::remove(JournalPath.c_str());
        auto Plan = std::make_shared<TFileFaultPlan>();
        auto Committer = std::make_unique<TVDBDiskPageManager>(FaultyFileFactory(Plan));
        Open(*Committer);
        Change(*Committer, 'b');
        Plan->Reset();
        Plan->CrashAtFault = Case.Left == TLeft::MakerKilled;
        Plan->Fail(TOp::FolderSync, 1);
        EXPECT_THROW(Committer->Commit(Session, true), EVDBException);
        ASSERT_EQ(access(JournalPath.c_str(), F_OK), 0);
        ASSERT_TRUE(Plan->HasUnsyncedEntry(JournalPath));
        if (Case.Left == TLeft::MakerKilled) {
            // Another process, on the same disk, commits next.
            Committer.reset();
            Plan->CrashAtFault = false;
            Plan->Reset();
            Plan->Made(JournalPath);
            Committer = std::make_unique<TVDBDiskPageManager>(FaultyFileFactory(Plan));
            Open(*Committer);
            Change(*Committer, 'b');
        } else if (Case.Left == TLeft::FailedSyncThenOpenedToRead) {
            // As the check for a cut commit of a file in state 1 does.
            TVDBJournalHead Head;
            Committer->GetJournal().ReadHead(Head);
        }
        EXPECT_NO_THROW(Committer->Commit(Session, true));
        EXPECT_FALSE(Plan->HasUnsyncedEntry(JournalPath))
            << "a commit relied on a journal a power cut may take";
        EXPECT_NO_THROW(Committer->Rollback(Session));
        Committer->CloseDatabase();
        EXPECT_EQ(LetterOnFile(), 'b');
        // Back to the first state for the next case.
        TVDBDiskPageManager Again;
        Open(Again);
        Change(Again, 'a');
        Again.Commit(Session, true);
        if (HasFatalFailure()) return;
    }
}

}  // namespace commit_journal_folder_test
