// Every write, sync and read of a transaction that fails, in turn, leaves a
// file that reopens as the old committed state or the new one, never a mix,
// or that is marked for repair by the header state byte.
//
// The transaction starts from a committed chain root -> A -> B -> C -> D and
// makes it root -> N1 -> A' -> C' -> D -> N2: two new pages (allocated
// before the commit), two rewritten pages, one removed page (freed inside
// the commit) and the root moved. A dry run counts the operations of each
// kind; then each one is failed in turn, with the file layer standing for:
//   - a crash at the fault: nothing after it reaches the file;
//   - a crash followed by a power loss (commits with flush only): writes
//     since the last good sync are undone as well;
//   - a process that lives on: the operation fails twice (the retry too),
//     the caller rolls back and closes the database.
// The writer works beside others or as the file's sole writer (whose map
// changes wait for the commit). The commit goes without the page journal, as
// where none can be made beside the file; commit_journal_test.cpp runs the
// commit with it, where no cut commit asks for the repair.
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace {

using TOp = TFileFaultPlan::TOperation;
using TFailure = TFileFaultPlan::TFailure;

constexpr uint16_t FaultPageSize = 1024;
constexpr int PayloadSize = 8;
constexpr int32_t Session = 0;

enum class TAfterFault : uint8_t { Crash, PowerLoss, LiveOn };

struct TFaultCase {
    bool Flush;
    TOp Operation;
    TFailure How;
    TAfterFault After;
};

// The committed content: the payloads along the chain, and the pages that
// hold them.
struct TChain {
    std::vector<std::string> Payloads;
    std::vector<int32_t> Pages;
    bool RemovedPageUsed = false;
};

std::string PayloadOf(TVDBPage* Page) {
    return std::string(reinterpret_cast<const char*>(Page->GetPageData()), PayloadSize);
}

void SetPayload(TVDBPage* Page, const std::string& Payload) {
    std::memcpy(Page->GetPageData(), Payload.data(), PayloadSize);
    Page->Dirty = true;
}

class CommitFaultTest : public TScratchFolderTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(PathOf("old.vdb"), TVDBPassword{}, 8, FaultPageSize);
        {
            TBorrowedPage Root(&Manager, Manager.AddNewPage(SystemSessionID, ptTableList));
            RootPageNo = Root->PageNo;
            int32_t Next = -1;
            for (const char* Payload : {"D-old---", "C-old---", "B-old---", "A-old---"}) {
                TBorrowedPage Page(&Manager, Manager.AddNewPage(SystemSessionID, ptTableRecord));
                SetPayload(Page.Get(), Payload);
                Page->SetNextPage(Next);
                Next = Page->PageNo;
                OldPages.insert(OldPages.begin(), Next);
            }
            Root->SetNextPage(Next);
        }
        Manager.Commit(SystemSessionID, true);
        Manager.CloseDatabase();
        OldBytes = FileBytes(PathOf("old.vdb"));
    }

    // The transaction under test; raises where the file layer fails it.
    void RunTransaction(TVDBDiskPageManager& Manager, bool Flush) {
        TBorrowedPage Root(&Manager, Manager.GetPage(Session, RootPageNo, true, ptTableList));
        TBorrowedPage A(&Manager, Manager.GetPage(Session, OldPages[0], true, ptTableRecord));
        TBorrowedPage B(&Manager, Manager.GetPage(Session, OldPages[1], true, ptTableRecord));
        TBorrowedPage C(&Manager, Manager.GetPage(Session, OldPages[2], true, ptTableRecord));
        TBorrowedPage D(&Manager, Manager.GetPage(Session, OldPages[3], true, ptTableRecord));
        TBorrowedPage N1(&Manager, Manager.AddNewPage(Session, ptTableRecord));
        TBorrowedPage N2(&Manager, Manager.AddNewPage(Session, ptTableRecord));
        SetPayload(N1.Get(), "N1-new--");
        SetPayload(N2.Get(), "N2-new--");
        SetPayload(A.Get(), "A-new---");
        SetPayload(C.Get(), "C-new---");
        N2->SetNextPage(-1);
        D->SetNextPage(N2->PageNo);
        D->Dirty = true;
        A->SetNextPage(C->PageNo);
        N1->SetNextPage(A->PageNo);
        Root->SetNextPage(N1->PageNo);
        Root->Dirty = true;
        const int32_t Removed = B->PageNo;
        for (TBorrowedPage* Page : {&Root, &A, &B, &C, &D, &N1, &N2}) {
            Manager.ReleasePage(Page->Release());
        }
        Manager.RemovePage(Session, Removed);
        Manager.Commit(Session, Flush);
    }

    static void Open(TVDBDiskPageManager& Manager, const std::string& Path, bool& Repair,
                     bool Exclusive = false) {
        bool MultiUser = false, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, Exclusive, Repair, ReadOnly);
        EXPECT_EQ(Manager.IsSoleWriter(), Exclusive);
    }

    // Opens the file afresh and reads the chain; Repair tells whether the
    // header marks the file for repair (then the chain is not followed).
    TChain Reopen(const std::string& Path, bool& Repair, int32_t& CommitCounter) {
        TVDBDiskPageManager Reader;
        Repair = false;
        Open(Reader, Path, Repair);
        CommitCounter = Reader.HeaderCommitCounter();
        TChain Chain;
        if (Repair) return Chain;
        EXPECT_EQ(Reader.HeaderState(), StateConsistent);
        const int32_t Total = Reader.HeaderTotalPageCount();
        EXPECT_GE(Reader.GetDatabaseFile().GetSize(),
                  Reader.PagesPos + int64_t{Total} * FaultPageSize);
        TBorrowedPage Root(&Reader, Reader.GetPage(0, RootPageNo, false, ptTableList));
        for (int32_t P = Root->GetNextPage(); P != -1 && Chain.Pages.size() < 16;) {
            if (P < 0 || P >= Total) {
                ADD_FAILURE() << "page " << P << " outside the file";
                break;
            }
            EXPECT_TRUE(Reader.GetFreeSpaceManager()->IsPageUsed(P)) << "free page " << P;
            TBorrowedPage Page(&Reader, Reader.GetPage(0, P, false, ptTableRecord));
            Chain.Payloads.push_back(PayloadOf(Page.Get()));
            Chain.Pages.push_back(P);
            P = Page->GetNextPage();
        }
        Chain.RemovedPageUsed = Reader.GetFreeSpaceManager()->IsPageUsed(OldPages[1]);
        return Chain;
    }

    // A copy of the old committed file, with a plan that counts from now.
    std::string FreshCopy(const std::string& Name) {
        const std::string Path = PathOf(Name);
        WriteFileBytes(Path, OldBytes);
        return Path;
    }

    int32_t RootPageNo = -1;
    std::vector<int32_t> OldPages;
    std::vector<uint8_t> OldBytes;
};

const std::vector<std::string> OldPayloads{"A-old---", "B-old---", "C-old---", "D-old---"};
const std::vector<std::string> NewPayloads{"N1-new--", "A-new---", "C-new---", "D-old---",
                                           "N2-new--"};

TEST_P(CommitFaultTest, EveryFailedStepLeavesTheOldOrTheNewStateOrAMarkForRepair) {
    // The dry runs: how many operations of each kind a transaction makes,
    // and that it commits the new state when nothing fails.
    std::array<std::array<int64_t, 4>, 2> Counts{};
    for (const bool Flush : {false, true}) {
        auto Plan = std::make_shared<TFileFaultPlan>();
        const std::string Path = FreshCopy("dry.vdb");
        {
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            Manager.UseJournal = false;
            bool Repair = false;
            Open(Manager, Path, Repair, GetParam());
            Plan->Reset();
            RunTransaction(Manager, Flush);
            for (const TOp Op : {TOp::Read, TOp::Write, TOp::Sync, TOp::Truncate}) {
                Counts[Flush][static_cast<size_t>(Op)] = Plan->Count(Op);
            }
        }
        bool Repair = true;
        int32_t Counter = 0;
        EXPECT_EQ(Reopen(Path, Repair, Counter).Payloads, NewPayloads);
        EXPECT_FALSE(Repair);
        ASSERT_GT(Counts[Flush][static_cast<size_t>(TOp::Write)], 8);
        EXPECT_EQ(Counts[Flush][static_cast<size_t>(TOp::Sync)], Flush ? 3 : 0);
    }

    std::vector<TFaultCase> Cases;
    for (const bool Flush : {false, true}) {
        for (const TAfterFault After :
             {TAfterFault::Crash, TAfterFault::PowerLoss, TAfterFault::LiveOn}) {
            if (After == TAfterFault::PowerLoss && !Flush) continue;
            Cases.push_back({Flush, TOp::Write, TFailure::Error, After});
            Cases.push_back({Flush, TOp::Write, TFailure::ShortWrite, After});
            Cases.push_back({Flush, TOp::Read, TFailure::Error, After});
            Cases.push_back({Flush, TOp::Truncate, TFailure::Error, After});
            if (Flush) Cases.push_back({Flush, TOp::Sync, TFailure::Error, After});
        }
    }
    int Old = 0, New = 0, Repair = 0, Runs = 0;
    for (const TFaultCase& Case : Cases) {
        const int64_t Steps = Counts[Case.Flush][static_cast<size_t>(Case.Operation)];
        for (int64_t Nth = 1; Nth <= Steps; ++Nth) {
            SCOPED_TRACE(testing::Message() << "flush " << Case.Flush << ", operation "
                                            << static_cast<int>(Case.Operation) << ", failure "
                                            << static_cast<int>(Case.How) << ", after "
                                            << static_cast<int>(Case.After) << ", step " << Nth);
            ++Runs;
            auto Plan = std::make_shared<TFileFaultPlan>();
            const std::string Path = FreshCopy("case.vdb");
            bool Failed = false;
            {
                TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
                Manager.UseJournal = false;
                bool Opened = false;
                Open(Manager, Path, Opened, GetParam());
                Plan->Reset();
                Plan->CrashAtFault = Case.After != TAfterFault::LiveOn;
                Plan->Fail(Case.Operation, Nth, Case.How);
                if (Case.After == TAfterFault::LiveOn) {
                    // The retry after the handle check fails as well.
                    Plan->Fail(Case.Operation, Nth + 1, TFailure::Error);
                }
                try {
                    RunTransaction(Manager, Case.Flush);
                } catch (const EVDBException&) {
                    Failed = true;
                }
                EXPECT_TRUE(Plan->HasFired());
                if (Failed && Case.After == TAfterFault::LiveOn) {
                    EXPECT_NO_THROW(Manager.Rollback(Session));
                    EXPECT_NO_THROW(Manager.CloseDatabase());
                }
            }
            if (Case.After == TAfterFault::PowerLoss) {
                ASSERT_TRUE(Plan->LoseUnsyncedWrites(Path));
            }
            bool Marked = false;
            int32_t Counter = 0;
            TChain Chain;
            ASSERT_NO_THROW(Chain = Reopen(Path, Marked, Counter));
            if (Marked) {
                ++Repair;
            } else if (Chain.Payloads == OldPayloads) {
                ++Old;
                EXPECT_EQ(Counter, 1);
                EXPECT_TRUE(Chain.RemovedPageUsed);
            } else {
                EXPECT_EQ(Chain.Payloads, NewPayloads) << "a mix of both states";
                EXPECT_EQ(Counter, 2);
                // The removed page is freed inside the commit, never before.
                EXPECT_FALSE(Chain.RemovedPageUsed);
                ++New;
            }
            // A transaction that reports success committed.
            if (!Failed) {
                EXPECT_FALSE(Marked);
            }
            if (HasFatalFailure()) return;
        }
    }
    // The table reached every outcome the protocol allows.
    EXPECT_GT(Old, 0);
    EXPECT_GT(Repair, 0);
    RecordProperty("Runs", Runs);
    RecordProperty("Old", Old);
    RecordProperty("New", New);
    RecordProperty("Repair", Repair);
}

INSTANTIATE_TEST_SUITE_P(BesideOthersOrSole, CommitFaultTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "SoleWriter" : "BesideOthers";
                         });

}  // namespace
