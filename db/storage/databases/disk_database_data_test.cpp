// Database files opened by the process: creation, session slots in both
// modes, a disconnect inside a transaction, commit and rollback (and the
// heap a large one gives back), the table list entries, the database
// tables lock and failed opens.
#include "db/storage/databases/disk_database_data.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/containers/heap_give_back.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/pages/page.h"
#include "db/storage/system/active_sessions_file.h"
#include "db/storage/testing/storage_test_util.h"
#include "db/storage/testing/test_session.h"
#include "platform/scope/scope_exit.h"
#include "platform/testing/faulty_file_test_util.h"

namespace {

// Each test starts from a closed file with four session slots in its own scratch folder. What
// passes between steps lives in that file, so a test reopens it through NewDatabase, or sets Path
// to another file first.
class TDiskDatabaseTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("db.vdb");
        auto Creator = NewDatabase();
        // The slot count is stored in the file when it is created. Objects opened later start with
        // the default 10 and take the 4 over from the active sessions file.
        Creator->MaxConnections = 4;
        Creator->CreateDatabase();
    }

    // The lock waits are cut so that a refused lock fails at once: the default tables lock wait,
    // 4500 tries 20 ms apart, would hold a test for about 90 seconds. The header values have to be
    // set before the first connect, because OpenDatabase copies them into the page manager it
    // makes.
    std::unique_ptr<TVDBDiskDatabaseData> NewDatabase(const TFileHandleFactory& Layer = {}) const {
        auto Database = std::make_unique<TVDBDiskDatabaseData>(Layer);
        Database->DatabaseFileName = Path;
        Database->TablesLockTries = 2;
        Database->TablesLockDelayMs = 0;
        Database->HeaderLockTries = 3;
        Database->HeaderLockDelayMs = 0;
        return Database;
    }

    // MultiUser has to be set before the connect: the first session to connect decides the mode in
    // which the file is opened, and later ones are compared with it.
    static std::unique_ptr<TTestSession> NewSession(bool MultiUser) {
        auto Session = std::make_unique<TTestSession>(-1);
        Session->MultiUser = MultiUser;
        return Session;
    }

    std::string Path;
};

TEST_F(TDiskDatabaseTest, NewFileOpensEmptyWithItsSlots) {
    auto Database = NewDatabase();
    auto Session = NewSession(true);
    Database->ConnectSession(Session.get());
    EXPECT_TRUE(Database->IsOpen());
    // Read back from the file, since this object was never told the number itself.
    EXPECT_EQ(Database->MaxConnections, 4);
    EXPECT_EQ(Database->PageSize, 4096);
    EXPECT_FALSE(Session->RepairNeeded);
    std::vector<std::string> Names;
    Database->GetTableNames(Names);
    EXPECT_TRUE(Names.empty());
    Database->DisconnectSession(Session.get());
    EXPECT_FALSE(Database->IsOpen());
}

TEST_F(TDiskDatabaseTest, SessionIDsFollowTheMode) {
    struct TCase {
        bool MultiUser;
        std::vector<int32_t> IDs;
    };
    // In multi-user mode each session takes a slot of its own. In single-user mode the process
    // holds all the slots, so its sessions share ID 0 and no slot is handed out.
    for (const TCase& Case : {TCase{true, {0, 1, 2}}, TCase{false, {0, 0, 0}}}) {
        SCOPED_TRACE(Case.MultiUser);
        auto Database = NewDatabase();
        std::vector<std::unique_ptr<TTestSession>> Sessions;
        for (const int32_t Expected : Case.IDs) {
            Sessions.push_back(NewSession(Case.MultiUser));
            Database->ConnectSession(Sessions.back().get());
            EXPECT_EQ(Sessions.back()->SessionID, Expected);
        }
        // The first single-user connect locks all the slots; the next two find the flag set and do
        // not try again.
        EXPECT_EQ(Database->SingleUserSlotsHeld, !Case.MultiUser);
        for (auto& Session : Sessions) Database->DisconnectSession(Session.get());
        EXPECT_FALSE(Database->IsOpen());
    }
}

TEST_F(TDiskDatabaseTest, FreedMultiUserSlotIsGivenAgain) {
    auto Database = NewDatabase();
    auto First = NewSession(true), Second = NewSession(true), Third = NewSession(true);
    Database->ConnectSession(First.get());
    // Second keeps the file open while First leaves. Without it the file would close, and slot 0
    // would be free simply because of a fresh open.
    Database->ConnectSession(Second.get());
    Database->DisconnectSession(First.get());
    Database->ConnectSession(Third.get());
    EXPECT_EQ(Third->SessionID, 0);
    Database->DisconnectSession(Second.get());
    Database->DisconnectSession(Third.get());
}

TEST_F(TDiskDatabaseTest, OtherModeThanTheOpenFileIsRefused) {
    auto Database = NewDatabase();
    auto Multi = NewSession(true), Single = NewSession(false);
    Database->ConnectSession(Multi.get());
    // The mode is compared after the open but before a slot is taken or the session is listed. The
    // clean-up closes the file only when no session is connected, so Multi goes on undisturbed.
    EXPECT_EQ(NativeErrorOf([&] { Database->ConnectSession(Single.get()); }), 20235);
    EXPECT_EQ(Database->Sessions.size(), 1u);
    Database->DisconnectSession(Multi.get());
}

TEST_F(TDiskDatabaseTest, SingleUserBesideAnotherHandleWorksReadOnly) {
    // A second database object is another handle on the file, as another
    // process would have.
    auto Other = NewDatabase();
    auto OtherSession = NewSession(true);
    Other->ConnectSession(OtherSession.get());

    auto Database = NewDatabase();
    auto Session = NewSession(false);
    // Other holds a slot, so locking all of them fails. The connect still succeeds: the database
    // object turns read-only and passes that on to the session.
    Database->ConnectSession(Session.get());
    EXPECT_FALSE(Database->SingleUserSlotsHeld);
    EXPECT_TRUE(Database->ReadOnly);
    EXPECT_TRUE(Session->ReadOnly);
    // Neither handle may keep map pages between allocations: the other writes.
    EXPECT_FALSE(Database->GetDiskPageManager()->IsSoleWriter());
    EXPECT_FALSE(Other->GetDiskPageManager()->IsSoleWriter());
    Database->DisconnectSession(Session.get());
    Other->DisconnectSession(OtherSession.get());
}

TEST_F(TDiskDatabaseTest, SingleUserHoldsEverySlotUntilTheLastDisconnect) {
    auto Database = NewDatabase();
    auto A = NewSession(false), B = NewSession(false);
    Database->ConnectSession(A.get());
    // Holding every slot, it is the file's only writer.
    EXPECT_TRUE(Database->GetDiskPageManager()->IsSoleWriter());
    Database->ConnectSession(B.get());
    auto Other = NewDatabase();
    auto OtherSession = NewSession(true);
    // The opposite order to the test above: with all slots locked, a multi-user session finds none
    // and is refused instead of becoming read-only. The failed first connect closes the file
    // again, which lets the same object try once more below.
    EXPECT_EQ(NativeErrorOf([&] { Other->ConnectSession(OtherSession.get()); }), 20094);
    EXPECT_FALSE(Other->IsOpen());
    // Two sessions are still listed when A leaves, so DisconnectSession keeps the slots and the
    // sole writer state. They go with B, the last one.
    Database->DisconnectSession(A.get());
    EXPECT_EQ(NativeErrorOf([&] { Other->ConnectSession(OtherSession.get()); }), 20094);
    EXPECT_TRUE(Database->GetDiskPageManager()->IsSoleWriter());
    Database->DisconnectSession(B.get());
    Other->ConnectSession(OtherSession.get());
    EXPECT_FALSE(Other->GetDiskPageManager()->IsSoleWriter());
    Other->DisconnectSession(OtherSession.get());
}

TEST_F(TDiskDatabaseTest, DisconnectInsideATransactionDropsItsPages) {
    for (const bool MultiUser : {true, false}) {
        SCOPED_TRACE(MultiUser);
        auto Database = NewDatabase();
        // Keeper holds the file open. If Leaving were the last session, the close would discard
        // the page manager with its pending pages, and the rollback would not be tested.
        auto Keeper = NewSession(MultiUser), Leaving = NewSession(MultiUser);
        Database->ConnectSession(Keeper.get());
        Database->ConnectSession(Leaving.get());
        const int32_t Slot = Leaving->SessionID;
        // Set by hand, without starting a transaction. DisconnectSession then calls the session's
        // own rollback and afterwards drops whatever is still pending under its ID.
        Leaving->InTransaction = true;
        TVDBPage* Page = Database->PageManager->AddNewPage(Slot, ptTableRecord);
        Database->PageManager->ReleasePage(Page);
        ASSERT_TRUE(Database->PageManager->HasPendingChanges(Slot));

        Database->DisconnectSession(Leaving.get());
        EXPECT_FALSE(Leaving->InTransaction);
        // The next session given the slot starts with nothing of it.
        auto Next = NewSession(MultiUser);
        Database->ConnectSession(Next.get());
        // Multi-user: Keeper has slot 0, so slot 1 is freed and given out again. Single-user: the
        // ID is 0 for all three sessions.
        EXPECT_EQ(Next->SessionID, Slot);
        EXPECT_FALSE(Database->PageManager->HasPendingChanges(Slot));
        // A page left over from Leaving would be written by this commit under the new session's
        // name.
        Database->Commit(Slot, false);
        Database->DisconnectSession(Next.get());
        Database->DisconnectSession(Keeper.get());
    }
}

// The pages the map marks used, as a process of its own sees them.
std::vector<int32_t> UsedPageNumbers(const std::string& Path) {
    // A bare page manager takes no session slot and does not run ConnectSession, which is what
    // gives back the pages of dead sessions. The map can therefore be read between the steps
    // without changing what the test is about to check.
    TVDBDiskPageManager Manager;
    bool MultiUser = false, Repair = false, ReadOnly = true;
    Manager.OpenDatabase(Path, {}, MultiUser, false, Repair, ReadOnly);
    std::vector<int32_t> Used;
    for (int32_t PageNo = 0; PageNo < Manager.HeaderTotalPageCount(); ++PageNo) {
        if (Manager.GetFreeSpaceManager()->IsPageUsed(PageNo)) Used.push_back(PageNo);
    }
    return Used;
}

// A process sharing the file dies with its transaction open, its new pages
// marked used on the file. The next process to connect gives them back,
// beside a live session of a third process whose own new pages stay.
TEST_F(TDiskDatabaseTest, PagesOfASessionThatDiedWithItsTransactionOpenAreGivenBackAtTheNextConnect) {
    auto Database = NewDatabase();
    auto Keeper = NewSession(true);
    Database->ConnectSession(Keeper.get());
    const std::vector<int32_t> Before = UsedPageNumbers(Path);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    // The child opens the file through an object of its own and leaves the inherited one alone,
    // which belongs to the parent's session.
    if (Child == 0) {
        auto Dying = NewDatabase();
        auto Session = NewSession(true);
        Dying->ConnectSession(Session.get());
        for (int I = 0; I < 50; ++I) {
            Dying->PageManager->ReleasePage(
                Dying->PageManager->AddNewPage(Session->SessionID, ptTableRecord));
        }
        // SIGKILL runs no destructors. An ordinary exit from this scope would destroy the database
        // object in good order, which is not the death tested here.
        raise(SIGKILL);
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status));
    // Shows that there is something to give back: the 50 pages are marked on the file although no
    // commit took place. Without this check the test would also pass if nothing had been left
    // behind.
    EXPECT_EQ(UsedPageNumbers(Path).size(), Before.size() + 50);
    // The live session's new page is no one's to give back.
    TVDBPage* Live = Database->PageManager->AddNewPage(Keeper->SessionID, ptTableRecord);
    const int32_t LivePage = Live->PageNo;
    Database->PageManager->ReleasePage(Live);
    auto Later = NewDatabase();
    auto LaterSession = NewSession(true);
    Later->ConnectSession(LaterSession.get());
    // The pages used before plus the live one, with none of the 50. The live page may have any
    // number, while UsedPageNumbers counts upwards, hence the sort.
    std::vector<int32_t> Expected = Before;
    Expected.push_back(LivePage);
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(UsedPageNumbers(Path), Expected);
    Database->Commit(Keeper->SessionID, false);
    Later->DisconnectSession(LaterSession.get());
    Database->DisconnectSession(Keeper.get());
}

// A process sharing the file dies inside its commit, after the commit wrote
// its new pages over their pending marks and before the header that ends it.
// The next process to connect puts the commit back and gives the pages back:
// the map is as before the transaction, and no repair is asked.
TEST_F(TDiskDatabaseTest, NewPagesOfASessionKilledInsideItsCommitAreGivenBackAtTheNextConnect) {
    const std::vector<int32_t> Before = UsedPageNumbers(Path);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        // The plan reaches the file through the file layer given to the constructor, so only the
        // child's file operations can fail.
        auto Plan = std::make_shared<TFileFaultPlan>();
        auto Dying = NewDatabase(FaultyFileFactory(Plan));
        auto Session = NewSession(true);
        Dying->ConnectSession(Session.get());
        for (int I = 0; I < 50; ++I) {
            Dying->PageManager->ReleasePage(
                Dying->PageManager->AddNewPage(Session->SessionID, ptTableRecord));
        }
        // A flushed commit of new pages alone syncs its journal, then its
        // pages before the header that ends it: dead at that second sync,
        // every new page written and nothing after reaching the files.
        Plan->Reset();
        Plan->CrashAtFault = true;
        // The 2 depends on the order of syncs in a flushed commit. If that order changes, this
        // number has to follow, or the process dies at another stage and the test no longer covers
        // the one it describes.
        Plan->Fail(TFileFaultPlan::TOperation::Sync, 2);
        // The exception has to stop here. GoogleTest would catch one that left the test body, and
        // the child would carry on as a second test run instead of reaching the kill.
        try {
            Dying->Commit(Session->SessionID, true);
        } catch (...) {
            // Dead from the fault on; the kill below ends it.
        }
        raise(SIGKILL);
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status));
    auto Later = NewDatabase();
    auto LaterSession = NewSession(true);
    // The dead session had slot 0, and this one is given slot 0 too. The connect must therefore
    // also clear what the previous holder of its own slot left, not just the pages of other slots.
    Later->ConnectSession(LaterSession.get());
    EXPECT_FALSE(LaterSession->RepairNeeded);
    Later->DisconnectSession(LaterSession.get());
    EXPECT_EQ(UsedPageNumbers(Path), Before);
}

TEST_F(TDiskDatabaseTest, CommitWritesAndRollbackDrops) {
    auto Database = NewDatabase();
    auto Session = NewSession(true);
    Database->ConnectSession(Session.get());
    TVDBPageManager& Pages = *Database->PageManager;
    // The count before either page is added. It is a lower bound for the check below, as the file
    // may grow by more than the one page needed.
    const int32_t Before = Pages.GetTotalPageCount();

    TVDBPage* Dropped = Pages.AddNewPage(Session->SessionID, ptTableRecord);
    const int32_t DroppedNo = Dropped->PageNo;
    Pages.ReleasePage(Dropped);
    Database->Rollback(Session->SessionID);
    EXPECT_FALSE(Pages.HasPendingChanges(Session->SessionID));

    TVDBPage* Kept = Pages.AddNewPage(Session->SessionID, ptTableRecord);
    const int32_t KeptNo = Kept->PageNo;
    Kept->GetPageData()[0] = 0x5A;
    Pages.ReleasePage(Kept);
    Database->Commit(Session->SessionID, true);
    EXPECT_EQ(KeptNo, DroppedNo);  // the rolled-back number came back
    EXPECT_GE(Pages.GetTotalPageCount(), Before);
    Database->DisconnectSession(Session.get());

    // The last disconnect destroyed the page manager, so the byte read below comes from the file
    // and not from memory. The reference Pages is dangling from here on; the new manager is
    // reached through Database->PageManager.
    Database->ConnectSession(Session.get());
    TVDBPage* Read =
        Database->PageManager->GetPage(Session->SessionID, KeptNo, true, ptTableRecord);
    EXPECT_EQ(Read->GetPageData()[0], 0x5A);
    Database->PageManager->ReleasePage(Read);
    Database->DisconnectSession(Session.get());
}

// A transaction that leaves much memory behind gives the free heap back to
// the system at its end, whether committed or rolled back; a small one
// does not (trimming walks the whole heap). The threshold is lowered so
// that a few thousand pages pass it.
TEST_F(TDiskDatabaseTest, ALargeTransactionGivesTheFreedHeapBackAtItsEnd) {
    constexpr int32_t PageCount = 3000;  // past the shared cache's 1,000 pages
    struct TCase {
        const char* Name;
        bool Commit;
        int64_t Threshold;
        bool GivesBack;
    };
    // 1 MiB. The data of 3000 pages of 4096 bytes comes to 12,288,000 bytes, well past it, while
    // the same pages stay below the normal threshold used in the last two cases.
    const int64_t Low = int64_t{1} << 20;
    for (const TCase& Case : {TCase{"commit past the threshold", true, Low, true},
                              TCase{"rollback past the threshold", false, Low, true},
                              TCase{"commit below it", true, HeapGiveBackFreedBytes, false},
                              TCase{"rollback below it", false, HeapGiveBackFreedBytes, false}}) {
        SCOPED_TRACE(Case.Name);
        const int64_t Kept = TransactionHeapGiveBackBytes.exchange(Case.Threshold);
        // The threshold belongs to the whole process, so it is put back after each case, also when
        // the case ends early. Declared before Database, the guard runs after the database object
        // is gone.
        TScopeExit Restore([Kept] { TransactionHeapGiveBackBytes = Kept; });
        MemoryManager.ReleaseKeptMapped();
        auto Database = NewDatabase();
        // Shared with other processes, the file takes no page before the
        // commit, so the transaction holds every page until its end.
        auto Session = NewSession(true);
        Database->ConnectSession(Session.get());
        TVDBPageManager& Pages = *Database->PageManager;
        for (int32_t I = 0; I < PageCount; ++I) {
            TVDBPage* Page = Pages.AddNewPage(Session->SessionID, ptTableRecord);
            Page->GetPageData()[0] = static_cast<uint8_t>(I);
            Pages.ReleasePage(Page);
        }
        // The counter runs on through the whole process, so the difference is checked. It is taken
        // right around the commit or rollback to leave out what connecting and disconnecting do.
        const int64_t GiveBacksBefore = TransactionHeapGiveBacks.load();
        if (Case.Commit) {
            Database->Commit(Session->SessionID, false);
        } else {
            Database->Rollback(Session->SessionID);
        }
        EXPECT_EQ(TransactionHeapGiveBacks.load() - GiveBacksBefore, Case.GivesBack ? 1 : 0);
        EXPECT_FALSE(Pages.HasPendingChanges(Session->SessionID));
        Database->DisconnectSession(Session.get());
    }
}

TEST_F(TDiskDatabaseTest, TableEntriesAreKeptInTheFile) {
    auto Database = NewDatabase();
    auto Session = NewSession(true);
    Database->ConnectSession(Session.get());
    // The page numbers are made up: the list only stores them, and no table is opened from them
    // here.
    Database->AddTableEntry(77, "Kunden", 10, 11, 12);
    EXPECT_EQ(NativeErrorOf([&] { Database->AddTableEntry(78, "KUNDEN", 1, 2, 3); }), 30395);
    // Changes to the table list are pending under the system session, not under the user's
    // session, so this is the ID to commit. Without it the entry would not be in the file at the
    // next open.
    Database->Commit(SystemSessionID, false);
    Database->DisconnectSession(Session.get());

    Database->ConnectSession(Session.get());
    int32_t ID = 0, Locks = 0, Header = 0, Metadata = 0;
    // Names are matched without regard to case, as the refused KUNDEN above shows from the other
    // side.
    Database->GetTableEntry("kunden", ID, Locks, Header, Metadata);
    EXPECT_EQ(ID, 77);
    EXPECT_EQ(Locks, 10);
    EXPECT_EQ(Header, 11);
    EXPECT_EQ(Metadata, 12);
    // The rename and the deletion below are not committed. Look-ups still see them, because the
    // list is read with the system session's pending changes.
    Database->RenameTableEntry("Kunden", "Anlagen");
    std::vector<std::string> Names;
    Database->GetTableNames(Names);
    EXPECT_EQ(Names, std::vector<std::string>{"Anlagen"});
    Database->DeleteTableEntry("Anlagen");
    EXPECT_EQ(
        NativeErrorOf([&] { Database->GetTableEntry("Anlagen", ID, Locks, Header, Metadata); }),
        30396);
    Database->DisconnectSession(Session.get());

    // Closed: no table list.
    EXPECT_EQ(NativeErrorOf([&] { Database->GetTableEntry("X", ID, Locks, Header, Metadata); }),
              20129);
    // The three operations share the check for a missing list but each passes its own code: 20129
    // for a look-up, 20130 for a deletion, 20131 for a rename.
    EXPECT_EQ(NativeErrorOf([&] { Database->DeleteTableEntry("X"); }), 20130);
    EXPECT_EQ(NativeErrorOf([&] { Database->RenameTableEntry("X", "Y"); }), 20131);
}

// A sole writer reads the table list once and then answers from what it
// read; each of its own changes, and a rollback of the system session that
// takes one back, is seen by the next look-up. The same steps in
// multi-user mode read the file every time.
TEST_F(TDiskDatabaseTest, TableListLookUpsFollowEveryChangeOfTheProcess) {
    struct TStep {
        const char* Name;
        std::function<void(TVDBDiskDatabaseData&)> Change;
        std::vector<std::string> Names;
    };
    // The steps build on each other in one open database: Names is the whole list expected after
    // the step, and the next step starts from it.
    const std::vector<TStep> Steps = {
        {"added", [](TVDBDiskDatabaseData& D) { D.AddTableEntry(1, "A", 1, 2, 3); }, {"A"}},
        {"committed", [](TVDBDiskDatabaseData& D) { D.Commit(SystemSessionID, false); }, {"A"}},
        {"added again, refused",
         [](TVDBDiskDatabaseData& D) {
             // AddTableEntry marks the entries in memory as out of date before it tries to add, so
             // a refusal leaves nothing behind that a later look-up would trust.
             EXPECT_EQ(NativeErrorOf([&] { D.AddTableEntry(2, "a", 4, 5, 6); }), 30395);
         },
         {"A"}},
        {"added, looked up while pending",
         [](TVDBDiskDatabaseData& D) {
             // The look-up reads B while it is still pending, so the entries must not be kept as
             // current. If they were, the rollback in the next step would take B out of the file,
             // but a sole writer would go on listing it.
             D.AddTableEntry(2, "B", 4, 5, 6);
             int32_t ID = 0, Locks = 0, Header = 0, Metadata = 0;
             D.GetTableEntry("B", ID, Locks, Header, Metadata);
             EXPECT_EQ(ID, 2);
         },
         {"A", "B"}},
        {"rolled back", [](TVDBDiskDatabaseData& D) { D.Rollback(SystemSessionID); }, {"A"}},
        {"renamed",
         [](TVDBDiskDatabaseData& D) {
             D.RenameTableEntry("A", "C");
             D.Commit(SystemSessionID, false);
         },
         {"C"}},
        {"renamed, rolled back",
         [](TVDBDiskDatabaseData& D) {
             D.RenameTableEntry("C", "E");
             D.Rollback(SystemSessionID);
         },
         {"C"}},
        {"deleted",
         [](TVDBDiskDatabaseData& D) {
             D.DeleteTableEntry("C");
             D.Commit(SystemSessionID, false);
         },
         {}},
    };
    for (const bool MultiUser : {false, true}) {
        SCOPED_TRACE(MultiUser);
        // Each mode gets a fresh file, as both runs expect to start with an empty list.
        // NewDatabase follows Path, so the creator and the object under test use the same one.
        Path = PathOf(MultiUser ? "multi.vdb" : "single.vdb");
        NewDatabase()->CreateDatabase();
        auto Database = NewDatabase();
        auto Session = NewSession(MultiUser);
        Database->ConnectSession(Session.get());
        // Makes sure that the two runs really take the two ways: answering from memory is allowed
        // to a sole writer alone.
        ASSERT_EQ(Database->GetDiskPageManager()->IsSoleWriter(), !MultiUser);
        for (const TStep& Step : Steps) {
            SCOPED_TRACE(Step.Name);
            Step.Change(*Database);
            std::vector<std::string> Names;
            Database->GetTableNames(Names);
            EXPECT_EQ(Names, Step.Names);
            // All names used in any step, so that a name which should be gone is looked up as well
            // and has to give 30396. A result of 0 means that nothing was raised.
            for (const char* Name : {"A", "B", "C", "E"}) {
                int32_t ID = 0, Locks = 0, Header = 0, Metadata = 0;
                const bool Listed =
                    std::find(Step.Names.begin(), Step.Names.end(), Name) != Step.Names.end();
                EXPECT_EQ(NativeErrorOf([&] {
                              Database->GetTableEntry(Name, ID, Locks, Header, Metadata);
                          }),
                          Listed ? 0 : 30396)
                    << Name;
            }
        }
        Database->DisconnectSession(Session.get());
    }
}

TEST_F(TDiskDatabaseTest, AnotherHandlesTableEntryIsNotLostBySavingTheList) {
    auto A = NewDatabase(), B = NewDatabase();
    auto SessionA = NewSession(true), SessionB = NewSession(true);
    A->ConnectSession(SessionA.get());
    B->ConnectSession(SessionB.get());
    A->AddTableEntry(1, "A", 1, 2, 3);
    A->Commit(SystemSessionID, false);
    // B read the list at its open, when it was still empty. Saving rewrites the list whole, so
    // without the fresh read in AddTableEntry the file would end up with B alone.
    B->AddTableEntry(2, "B", 4, 5, 6);
    B->Commit(SystemSessionID, false);
    std::vector<std::string> Names;
    // A has to read the file again as well: its own last read came before B's entry.
    A->GetTableNames(Names);
    EXPECT_EQ(Names, (std::vector<std::string>{"A", "B"}));
    A->DisconnectSession(SessionA.get());
    B->DisconnectSession(SessionB.get());
}

TEST_F(TDiskDatabaseTest, TablesLockIsExclusiveBetweenHandles) {
    auto A = NewDatabase(), B = NewDatabase();
    auto SessionA = NewSession(true), SessionB = NewSession(true);
    A->ConnectSession(SessionA.get());
    B->ConnectSession(SessionB.get());
    A->LockTables();
    // Gives up after the two tries set in NewDatabase, with no wait between them.
    EXPECT_EQ(NativeErrorOf([&] { B->LockTables(); }), 20210);
    A->UnlockTables();
    B->LockTables();
    B->UnlockTables();
    // B has already released the lock, so there is nothing to unlock, and that is reported instead
    // of ignored.
    EXPECT_EQ(NativeErrorOf([&] { B->UnlockTables(); }), 20211);
    A->DisconnectSession(SessionA.get());
    B->DisconnectSession(SessionB.get());
}

TEST_F(TDiskDatabaseTest, RepairModeIsTheFreeSpaceManagersFlag) {
    auto Database = NewDatabase();
    auto Session = NewSession(false);
    Database->ConnectSession(Session.get());
    EXPECT_FALSE(Database->GetRepairMode());
    Database->SetRepairMode(true);
    EXPECT_TRUE(Database->GetRepairMode());
    Database->DisconnectSession(Session.get());
    // The flag goes with the page manager at the close, and a closed database answers false.
    // Whoever opens the file again has to set it again.
    EXPECT_FALSE(Database->GetRepairMode());
}

TEST_F(TDiskDatabaseTest, FailedOpenLeavesTheObjectClosed) {
    // Overwrites the good file with 8192 equal bytes, the size of two pages, so the file exists
    // but has no valid header.
    WriteFileBytes(Path, std::vector<uint8_t>(8192, 0x11));
    auto Database = NewDatabase();
    auto Session = NewSession(true);
    // Any error will do: the test does not fix which check refuses the file first.
    EXPECT_NE(NativeErrorOf([&] { Database->ConnectSession(Session.get()); }), 0);
    EXPECT_FALSE(Database->IsOpen());
    EXPECT_TRUE(Database->Sessions.empty());
}

TEST_F(TDiskDatabaseTest, CreateRefusesAnOpenFileAndBadGeometry) {
    auto Database = NewDatabase();
    auto Session = NewSession(true);
    Database->ConnectSession(Session.get());
    EXPECT_NE(NativeErrorOf([&] { Database->CreateDatabase(); }), 0);
    Database->DisconnectSession(Session.get());
    auto Other = NewDatabase();
    Other->DatabaseFileName = PathOf("other.vdb");
    // Page sizes are stored in 16 bits, at most 65535. The range is checked before the cast, which
    // would otherwise turn 70000 into 4464 and create a file with a size nobody asked for.
    Other->PageSize = 70000;
    EXPECT_EQ(NativeErrorOf([&] { Other->CreateDatabase(); }), 20237);
}

TEST_F(TDiskDatabaseTest, FreeIfUnusedOnlyWithoutSessions) {
    // Taken out of the unique_ptr because FreeIfUnused deletes the object itself; the smart
    // pointer would delete it a second time.
    auto* Database = NewDatabase().release();
    auto Session = NewSession(true);
    Database->ConnectSession(Session.get());
    EXPECT_FALSE(Database->FreeIfUnused());
    Database->DisconnectSession(Session.get());
    // The pointer is dangling after this call, so nothing may follow that uses it.
    EXPECT_TRUE(Database->FreeIfUnused());
}

}  // namespace
