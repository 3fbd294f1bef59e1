// A commit cut anywhere, by a kill or a power cut, leaves a file that opens
// at the edge of a commit: the one before it or the new one, never a mix and
// never a file that asks for the repair.
//
// The transaction of each case starts from a committed chain root -> A -> B
// -> C -> D of 16 KB pages (four of the file's 4 KB blocks each, the data of
// each page one repeated letter, so a page half old and half new shows) and
// makes it root -> N1 -> A' -> C' -> D -> N2: two new pages, two rewritten
// ones, one removed and the root moved. A dry run lists every write of the
// commit (the journal's included) with where it lands; then each write is
// cut at each 4 KB boundary of the file inside it, or fails whole, with the
// file layer standing for
//   - a kill at that moment: nothing after it reaches either file;
//   - a power cut on top of it (flushed commits): what was written since
//     the last sync of each file is undone as well;
//   - a process that lives on: the write fails twice (its retry too), the
//     commit is put back at once from the journal.
// A failed sync of a flushed commit is run the same way, and so is every
// call the commit makes on the journal's name and folder (the look for it,
// its making, its folder's sync) and every open: a journal made but not yet
// in a synced folder is gone after a power cut, and a failed folder sync
// fails the commit. The writer works beside others or as the file's sole
// writer.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/pages/free_space_manager.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

// Named: the test programs compile in unity batches with other tests.
namespace commit_journal_test {

using TOp = TFileFaultPlan::TOperation;
using TFailure = TFileFaultPlan::TFailure;

constexpr uint16_t JournalTestPageSize = 16384;
constexpr int32_t Session = 0;

enum class TAfterFault : uint8_t { Kill, PowerCut, LiveOn };

// A page's data is one letter throughout; '?' when it is not.
char LetterOf(TVDBPage* Page) {
    const uint8_t* Data = Page->GetPageData();
    const int32_t Size = Page->GetPageDataSize();
    for (int32_t I = 1; I < Size; ++I) {
        if (Data[I] != Data[0]) return '?';
    }
    return static_cast<char>(Data[0]);
}

void SetLetter(TVDBPage* Page, char Letter) {
    std::memset(Page->GetPageData(), Letter, static_cast<size_t>(Page->GetPageDataSize()));
    Page->Dirty = true;
}

// What a reopened file shows.
struct TOutcome {
    bool Repair = false;
    int32_t Counter = 0;
    std::string Letters;
    bool RemovedPageUsed = false;
    bool JournalHot = false;
};

// The highest page the map marks in use that is not a map page; -1 when none.
int32_t LastMarkedPage(TVDBDiskPageManager& Manager) {
    TVDBDatabaseFreeSpaceManager* Map = Manager.GetFreeSpaceManager();
    for (int32_t P = Manager.HeaderTotalPageCount() - 1; P >= 0; --P) {
        if (!Map->IsMapPage(P) && Map->IsPageUsed(P)) return P;
    }
    return -1;
}

class CommitJournalTest : public TScratchFolderTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        const std::string Path = PathOf("old.vdb");
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, JournalTestPageSize);
        {
            TBorrowedPage Root(&Manager, Manager.AddNewPage(SystemSessionID, ptTableList));
            RootPageNo = Root->PageNo;
            int32_t Next = -1;
            for (const char Letter : {'d', 'c', 'b', 'a'}) {
                TBorrowedPage Page(&Manager, Manager.AddNewPage(SystemSessionID, ptTableRecord));
                SetLetter(Page.Get(), Letter);
                Page->SetNextPage(Next);
                Next = Page->PageNo;
                OldPages.insert(OldPages.begin(), Next);
            }
            Root->SetNextPage(Next);
        }
        Manager.Commit(SystemSessionID, true);
        Manager.CloseDatabase();
        OldBytes = FileBytes(Path);
    }

    void RunTransaction(TVDBDiskPageManager& Manager, bool Flush) {
        TBorrowedPage Root(&Manager, Manager.GetPage(Session, RootPageNo, true, ptTableList));
        TBorrowedPage A(&Manager, Manager.GetPage(Session, OldPages[0], true, ptTableRecord));
        TBorrowedPage B(&Manager, Manager.GetPage(Session, OldPages[1], true, ptTableRecord));
        TBorrowedPage C(&Manager, Manager.GetPage(Session, OldPages[2], true, ptTableRecord));
        TBorrowedPage D(&Manager, Manager.GetPage(Session, OldPages[3], true, ptTableRecord));
        TBorrowedPage N1(&Manager, Manager.AddNewPage(Session, ptTableRecord));
        TBorrowedPage N2(&Manager, Manager.AddNewPage(Session, ptTableRecord));
        SetLetter(N1.Get(), 'N');
        SetLetter(N2.Get(), 'M');
        SetLetter(A.Get(), 'A');
        SetLetter(C.Get(), 'C');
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
                     bool Exclusive) {
        bool MultiUser = !Exclusive, ReadOnly = false;
        Manager.OpenDatabase(Path, TVDBPassword{}, MultiUser, Exclusive, Repair, ReadOnly);
    }

    // Opens the file afresh (which settles a journal) and reads the chain.
    TOutcome Reopen(const std::string& Path, bool ReadOnly = false) {
        TOutcome Result;
        TVDBDiskPageManager Reader;
        if (ReadOnly) {
            bool MultiUser = false;
            Reader.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Result.Repair, ReadOnly);
            EXPECT_FALSE(Reader.GetDatabaseFile().CanWrite());
        } else {
            Open(Reader, Path, Result.Repair, false);
        }
        Result.Counter = Reader.HeaderCommitCounter();
        TVDBJournalHead Head;
        Result.JournalHot = Reader.GetJournal().ReadHead(Head) &&
                            Head.CommitCounter == Reader.HeaderCommitCounter();
        if (Result.Repair) return Result;
        EXPECT_EQ(Reader.HeaderState(), StateConsistent);
        // The header's last used page is never past the map's (a kill
        // between an allocation's map write and its header write leaves it
        // below, which allocation tolerates), nor below a page in use.
        const int32_t LastUsed = Reader.HeaderLastUsedPageNo();
        EXPECT_LE(LastUsed, LastMarkedPage(Reader));
        const int32_t Total = Reader.HeaderTotalPageCount();
        EXPECT_GE(Reader.GetDatabaseFile().GetSize(),
                  Reader.PagesPos + int64_t{Total} * JournalTestPageSize);
        TBorrowedPage Root(&Reader, Reader.GetPage(0, RootPageNo, false, ptTableList));
        for (int32_t P = Root->GetNextPage(); P != -1 && Result.Letters.size() < 16;) {
            if (P < 0 || P >= Total) {
                ADD_FAILURE() << "page " << P << " outside the file";
                break;
            }
            EXPECT_TRUE(Reader.GetFreeSpaceManager()->IsPageUsed(P)) << "free page " << P;
            EXPECT_LE(P, LastUsed) << "a page in use past the last used page";
            TBorrowedPage Page(&Reader, Reader.GetPage(0, P, false, ptTableRecord));
            Result.Letters.push_back(LetterOf(Page.Get()));
            P = Page->GetNextPage();
        }
        Result.RemovedPageUsed = Reader.GetFreeSpaceManager()->IsPageUsed(OldPages[1]);
        return Result;
    }

    std::string FreshCopy(const std::string& Name) {
        const std::string Path = PathOf(Name);
        WriteFileBytes(Path, OldBytes);
        std::remove(TVDBPageJournal::PathFor(Path).c_str());
        return Path;
    }

    // A whole journal head written by hand beside the file of a finished
    // transaction, with the counter before it, and a record of zeros.
    void WriteStaleJournal(const std::string& Path) {
        TVDBPageJournal Journal;
        Journal.SetDatabaseFile(Path);
        TVDBJournalHead Head;
        Head.PageSize = JournalTestPageSize;
        Head.CommitCounter = 1;
        Head.FileSize = static_cast<int64_t>(OldBytes.size());
        Head.HeaderPos = 0;
        Head.PagesPos = DefaultPagesPos;
        std::memcpy(Head.Header.data(), OldBytes.data(), MainHeaderSize);
        Journal.Begin(Head);
        std::vector<uint8_t> Zeros(JournalTestPageSize, 0);
        Journal.Add(OldPages[0], Zeros.data());
        Journal.Write(false);
    }

    // Which write of the transaction (1-based) writes page C in place: a dry
    // run lists the writes.
    int64_t WriteOfPageC() {
        auto Dry = std::make_shared<TFileFaultPlan>();
        const std::string DryPath = FreshCopy("dry.vdb");
        TVDBDiskPageManager Manager(FaultyFileFactory(Dry));
        bool Repair = false;
        Open(Manager, DryPath, Repair, GetParam());
        Dry->Reset();
        RunTransaction(Manager, false);
        const int64_t At = Manager.GetPagePosition(OldPages[2]);
        for (size_t I = 0; I < Dry->Writes().size(); ++I) {
            const TFileFaultPlan::TWriteExtent& Write = Dry->Writes()[I];
            if (Write.Path == DryPath && Write.Position == At) return static_cast<int64_t>(I) + 1;
        }
        return 0;
    }

    // Runs the transaction in Manager, killed inside page C's write in place
    // at its second 4 KB boundary: the journal and the mark are on the file,
    // pages before C too.
    void KillInsidePageC(TVDBDiskPageManager& Manager, TFileFaultPlan& Plan, int64_t WriteOfC) {
        Plan.Reset();
        Plan.CrashAtFault = true;
        Plan.Fail(TOp::Write, WriteOfC, TFailure::CutAtBlock, EIO, 2);
        EXPECT_THROW(RunTransaction(Manager, false), EVDBException);
        // The dead process's handle goes without a word.
        try {
            Manager.Rollback(Session);
        } catch (const EVDBException&) {
        }
    }

    int32_t RootPageNo = -1;
    std::vector<int32_t> OldPages;
    std::vector<uint8_t> OldBytes;
};

const std::string OldLetters = "abcd";
const std::string NewLetters = "NACdM";

struct TCutCase {
    bool Flush;
    TOp Operation;
    int64_t Nth;
    TFailure How;
    int Boundary;
    TAfterFault After;
};

TEST_P(CommitJournalTest, ACommitCutAtAnyWriteOrBoundaryOpensAtACommitsEdge) {
    std::vector<TCutCase> Cases;
    for (const bool Flush : {false, true}) {
        // The dry run: every write of the commit and where it lands.
        auto Plan = std::make_shared<TFileFaultPlan>();
        const std::string Path = FreshCopy("dry.vdb");
        int64_t Syncs = 0;
        {
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            bool Repair = false;
            Open(Manager, Path, Repair, GetParam());
            Plan->Reset();
            RunTransaction(Manager, Flush);
            Syncs = Plan->Count(TOp::Sync);
            const std::vector<TFileFaultPlan::TWriteExtent> Writes = Plan->Writes();
            int64_t JournalWrites = 0;
            for (size_t I = 0; I < Writes.size(); ++I) {
                const int64_t Nth = static_cast<int64_t>(I) + 1;
                if (Writes[I].Path != Path) ++JournalWrites;
                const int64_t Inside =
                    TFileFaultPlan::BoundariesInside(Writes[I].Position, Writes[I].Count);
                for (const TAfterFault After :
                     {TAfterFault::Kill, TAfterFault::PowerCut, TAfterFault::LiveOn}) {
                    if (After == TAfterFault::PowerCut && !Flush) continue;
                    Cases.push_back({Flush, TOp::Write, Nth, TFailure::Error, 1, After});
                    if (After == TAfterFault::LiveOn) continue;
                    for (int Boundary = 1; Boundary <= Inside; ++Boundary) {
                        Cases.push_back({Flush, TOp::Write, Nth, TFailure::CutAtBlock, Boundary,
                                         After});
                    }
                }
            }
            // The journal was written, and its head wiped at the end.
            EXPECT_GE(JournalWrites, 2);
            // The journal was looked for, made, its folder synced, opened.
            for (const TOp Op : {TOp::Look, TOp::Make, TOp::FolderSync, TOp::Open}) {
                EXPECT_GE(Plan->Count(Op), 1) << static_cast<int>(Op);
                for (int64_t Nth = 1; Nth <= Plan->Count(Op); ++Nth) {
                    for (const TAfterFault After :
                         {TAfterFault::Kill, TAfterFault::PowerCut, TAfterFault::LiveOn}) {
                        if (After == TAfterFault::PowerCut && !Flush) continue;
                        Cases.push_back({Flush, Op, Nth, TFailure::Error, 1, After});
                    }
                }
            }
            EXPECT_EQ(Plan->Count(TOp::Remove) + Plan->Count(TOp::Rename), 0);
            for (int64_t Nth = 1; Nth <= Syncs; ++Nth) {
                for (const TAfterFault After :
                     {TAfterFault::Kill, TAfterFault::PowerCut, TAfterFault::LiveOn}) {
                    Cases.push_back({Flush, TOp::Sync, Nth, TFailure::Error, 1, After});
                }
            }
        }
        // Flushed: the journal, the pages, the header; unflushed: none.
        EXPECT_EQ(Syncs, Flush ? 3 : 0);
        const TOutcome Done = Reopen(Path);
        EXPECT_EQ(Done.Letters, NewLetters);
        EXPECT_FALSE(Done.Repair);
        EXPECT_FALSE(Done.JournalHot);
    }

    int Old = 0, New = 0;
    for (const TCutCase& Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << "flush " << Case.Flush << ", operation " << static_cast<int>(Case.Operation)
                     << " #" << Case.Nth << ", failure " << static_cast<int>(Case.How)
                     << ", boundary " << Case.Boundary << ", after "
                     << static_cast<int>(Case.After));
        auto Plan = std::make_shared<TFileFaultPlan>();
        const std::string Path = FreshCopy("case.vdb");
        bool Failed = false;
        {
            TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
            bool Opened = false;
            Open(Manager, Path, Opened, GetParam());
            Plan->Reset();
            Plan->CrashAtFault = Case.After != TAfterFault::LiveOn;
            Plan->Fail(Case.Operation, Case.Nth, Case.How, EIO, Case.Boundary);
            if (Case.After == TAfterFault::LiveOn) {
                Plan->Fail(Case.Operation, Case.Nth + 1, TFailure::Error);
            }
            try {
                RunTransaction(Manager, Case.Flush);
            } catch (const EVDBException&) {
                Failed = true;
            }
            EXPECT_TRUE(Plan->HasFired());
            // A journal whose folder entry may not be on the disk protects
            // nothing: the commit fails. (One that could not be made at all
            // leaves the commit to go as without a journal.)
            if (Case.Operation == TOp::FolderSync) {
                EXPECT_TRUE(Failed) << "the commit went on after a failed folder sync";
            }
            if (Failed && Case.After == TAfterFault::LiveOn) {
                // Put back at once: nothing is left for the next open.
                TVDBJournalHead Head;
                EXPECT_FALSE(Manager.GetJournal().ReadHead(Head) &&
                             Head.CommitCounter == Manager.HeaderCommitCounter());
                EXPECT_NO_THROW(Manager.Rollback(Session));
                EXPECT_NO_THROW(Manager.CloseDatabase());
            }
        }
        if (Case.After == TAfterFault::PowerCut) {
            ASSERT_TRUE(Plan->LoseUnsyncedWrites(Path));
            // The journal, when the commit got as far as making it.
            const std::string Journal = TVDBPageJournal::PathFor(Path);
            if (access(Journal.c_str(), F_OK) == 0) {
                ASSERT_TRUE(Plan->LoseUnsyncedWrites(Journal));
            }
        }
        TOutcome Outcome;
        ASSERT_NO_THROW(Outcome = Reopen(Path));
        EXPECT_FALSE(Outcome.Repair) << "the cut commit asks for the repair";
        if (Outcome.Letters == OldLetters) {
            ++Old;
            EXPECT_EQ(Outcome.Counter, 1);
            EXPECT_TRUE(Outcome.RemovedPageUsed);
        } else {
            EXPECT_EQ(Outcome.Letters, NewLetters) << "neither the old state nor the new";
            EXPECT_EQ(Outcome.Counter, 2);
            EXPECT_FALSE(Outcome.RemovedPageUsed);
            ++New;
        }
        // A commit that reported success is there, power cut or not.
        if (!Failed) {
            EXPECT_EQ(Outcome.Letters, NewLetters);
        }
        // Settled by the open: opened again, nothing changes.
        TOutcome Again;
        ASSERT_NO_THROW(Again = Reopen(Path));
        EXPECT_EQ(Again.Letters, Outcome.Letters);
        EXPECT_FALSE(Again.JournalHot);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(Old, 0);
    EXPECT_GT(New, 0);
    RecordProperty("Cases", static_cast<int>(Cases.size()));
    RecordProperty("Old", Old);
    RecordProperty("New", New);
}

// A process that dies inside a commit leaves the header lock free and the
// state byte at 1: the next process to take the lock puts the commit back
// before it does anything else, and every process then sees the old state.
TEST_P(CommitJournalTest, AnotherProcessSettlesACommitCutOffBeforeUsingTheFile) {
    if (GetParam()) GTEST_SKIP() << "a file opened exclusively has no other process";
    const int64_t WriteOfC = WriteOfPageC();
    ASSERT_GT(WriteOfC, 0);
    const std::string Path = FreshCopy("shared.vdb");
    auto Plan = std::make_shared<TFileFaultPlan>();
    TVDBDiskPageManager Other;
    bool Repair = false;
    Open(Other, Path, Repair, false);
    {
        TVDBDiskPageManager Dying(FaultyFileFactory(Plan));
        Open(Dying, Path, Repair, false);
        KillInsidePageC(Dying, *Plan, WriteOfC);
        uint8_t State = 0;
        Other.GetDatabaseFile().ReadBufferOrRaise(&State, 10464, MainHeader::State, 1);
        EXPECT_EQ(State, StateCommitting);
    }
    // The other process's first header lock settles it.
    EXPECT_GT(Other.GetTotalPageCount(), 0);
    EXPECT_EQ(Other.HeaderState(), StateConsistent);
    EXPECT_EQ(Other.HeaderCommitCounter(), 1);
    {
        TBorrowedPage Root(&Other, Other.GetPage(0, RootPageNo, true, ptTableList));
        EXPECT_EQ(Root->GetNextPage(), OldPages[0]);
        TBorrowedPage A(&Other, Other.GetPage(0, OldPages[0], true, ptTableRecord));
        EXPECT_EQ(LetterOf(A.Get()), 'a');
    }
    // And it commits on top of the old state.
    RunTransaction(Other, false);
    Other.CloseDatabase();
    const TOutcome After = Reopen(Path);
    EXPECT_EQ(After.Letters, NewLetters);
    EXPECT_FALSE(After.Repair);
}

// A process killed after its journal reached the file and before its
// commit marked it leaves a journal hot by the commit counter alone. Another
// process that lives on and allocates meanwhile (its map pages and the
// header change, the commit counter does not) must keep what it allocated
// when a third one opens the file: that journal belongs to a file state
// written over since, and putting it back would free the live writer's
// pages under it for the next allocation to take.
TEST_P(CommitJournalTest, AJournalOfADeadProcessIsNeverPutBackOverALiveWritersPages) {
    if (GetParam()) GTEST_SKIP() << "a file opened exclusively has no other process";
    // Which write of the transaction is the commit's mark: the first header
    // write after the journal's first write.
    int64_t WriteOfMark = 0;
    {
        auto Dry = std::make_shared<TFileFaultPlan>();
        const std::string DryPath = FreshCopy("dry.vdb");
        TVDBDiskPageManager Manager(FaultyFileFactory(Dry));
        bool Repair = false;
        Open(Manager, DryPath, Repair, false);
        Dry->Reset();
        RunTransaction(Manager, false);
        bool Journaled = false;
        for (size_t I = 0; I < Dry->Writes().size() && WriteOfMark == 0; ++I) {
            const TFileFaultPlan::TWriteExtent& Write = Dry->Writes()[I];
            if (Write.Path == TVDBPageJournal::PathFor(DryPath)) Journaled = true;
            if (Journaled && Write.Path == DryPath && Write.Position == 0) {
                WriteOfMark = static_cast<int64_t>(I) + 1;
            }
        }
    }
    ASSERT_GT(WriteOfMark, 0);
    const std::string Path = FreshCopy("three.vdb");
    constexpr int32_t LiveSession = 1;
    TVDBDiskPageManager Live;
    bool Repair = false;
    Open(Live, Path, Repair, false);
    auto Plan = std::make_shared<TFileFaultPlan>();
    {
        TVDBDiskPageManager Dying(FaultyFileFactory(Plan));
        Open(Dying, Path, Repair, false);
        Plan->Reset();
        Plan->CrashAtFault = true;
        Plan->Fail(TOp::Write, WriteOfMark);
        EXPECT_THROW(RunTransaction(Dying, false), EVDBException);
        try {
            Dying.Rollback(Session);
        } catch (const EVDBException&) {
        }
    }
    {
        TVDBJournalHead Head;
        TVDBPageJournal Journal;
        Journal.SetDatabaseFile(Path, true);
        ASSERT_TRUE(Journal.ReadHead(Head));
        // Hot by the commit counter, and the commit never marked the file.
        EXPECT_GT(Live.GetTotalPageCount(), 0);
        EXPECT_EQ(Head.CommitCounter, Live.HeaderCommitCounter());
        EXPECT_EQ(Live.HeaderState(), StateConsistent);
    }
    // The live writer allocates, uncommitted yet.
    std::vector<int32_t> Mine;
    for (int32_t I = 0; I < 60; ++I) {
        TBorrowedPage Page(&Live, Live.AddNewPage(LiveSession, ptTableRecord));
        SetLetter(Page.Get(), 'L');
        Mine.push_back(Page->PageNo);
    }
    // A third process opens the file, and allocates as well.
    TVDBDiskPageManager Third;
    Open(Third, Path, Repair, false);
    EXPECT_FALSE(Repair);
    for (const int32_t PageNo : Mine) {
        EXPECT_TRUE(Third.GetFreeSpaceManager()->IsPageUsed(PageNo)) << "page " << PageNo;
    }
    Live.Commit(LiveSession);
    std::vector<int32_t> Theirs;
    for (int32_t I = 0; I < 60; ++I) {
        TBorrowedPage Page(&Third, Third.AddNewPage(Session, ptTableRecord));
        SetLetter(Page.Get(), 'T');
        Theirs.push_back(Page->PageNo);
    }
    Third.Commit(Session);
    for (const int32_t PageNo : Theirs) {
        EXPECT_EQ(std::count(Mine.begin(), Mine.end(), PageNo), 0) << "page " << PageNo;
    }
    for (const int32_t PageNo : Mine) {
        TBorrowedPage Page(&Third, Third.GetPage(Session, PageNo, true, ptTableRecord));
        EXPECT_EQ(LetterOf(Page.Get()), 'L') << "page " << PageNo;
    }
    Third.CloseDatabase();
    Live.CloseDatabase();
    // The file's committed chain is the one before the dead commit.
    EXPECT_EQ(Reopen(Path).Letters, OldLetters);
}

// A read-only open never shows the pages of a commit cut off as a committed
// file, whether the mark of the commit reached the file or a power cut lost
// it: it puts the commit back when the file may be written (under the lock,
// as a writer would), and is refused with one message when it may not,
// leaving the file and the journal for a writer.
TEST_P(CommitJournalTest, AReadOnlyOpenPutsACutCommitBackOrIsRefused) {
    const int64_t WriteOfC = WriteOfPageC();
    ASSERT_GT(WriteOfC, 0);
    struct TCase {
        const char* Name;
        bool MarkLost;
        bool Writable;
    };
    const TCase Cases[] = {
        {"marked, writable", false, true},
        {"mark lost, writable", true, true},
        {"marked, read-only medium", false, false},
        {"mark lost, read-only medium", true, false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Path = FreshCopy("cut.vdb");
        {
            auto Plan = std::make_shared<TFileFaultPlan>();
            TVDBDiskPageManager Dying(FaultyFileFactory(Plan));
            bool Repair = false;
            Open(Dying, Path, Repair, GetParam());
            KillInsidePageC(Dying, *Plan, WriteOfC);
        }
        std::vector<uint8_t> Cut = FileBytes(Path);
        ASSERT_EQ(Cut[MainHeader::State], StateCommitting);
        if (Case.MarkLost) {
            Cut[MainHeader::State] = StateConsistent;
            WriteFileBytes(Path, Cut);
        }
        const std::string JournalPath = TVDBPageJournal::PathFor(Path);
        const std::vector<uint8_t> Journal = FileBytes(JournalPath);
        if (Case.Writable) {
            const TOutcome Outcome = Reopen(Path, true);
            EXPECT_FALSE(Outcome.Repair);
            EXPECT_FALSE(Outcome.JournalHot);
            EXPECT_EQ(Outcome.Letters, OldLetters);
            EXPECT_EQ(Outcome.Counter, 1);
            EXPECT_TRUE(Outcome.RemovedPageUsed);
            continue;
        }
        auto Plan = std::make_shared<TFileFaultPlan>();
        Plan->ReadOnlyMedium = true;
        TVDBDiskPageManager Reader(FaultyFileFactory(Plan));
        bool MultiUser = false, Repair = false, ReadOnly = true;
        try {
            Reader.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly);
            ADD_FAILURE() << "a cut commit was shown as the file";
        } catch (const EVDBException& Error) {
            EXPECT_EQ(Error.NativeError, VDBError::JournalHotReadOnly);
            EXPECT_NE(std::string(Error.what()).find(JournalPath), std::string::npos)
                << Error.what();
        }
        EXPECT_FALSE(Reader.GetDatabaseFile().GetIsOpen());
        EXPECT_EQ(FileBytes(Path), Cut);
        EXPECT_EQ(FileBytes(JournalPath), Journal);
        // A writer puts it back.
        const TOutcome Outcome = Reopen(Path);
        EXPECT_FALSE(Outcome.Repair);
        EXPECT_EQ(Outcome.Letters, OldLetters);
    }
    // A stale journal is no reason to refuse, nor to write anything.
    const std::string Path = FreshCopy("done.vdb");
    {
        TVDBDiskPageManager Manager;
        bool Repair = false;
        Open(Manager, Path, Repair, GetParam());
        RunTransaction(Manager, false);
    }
    WriteStaleJournal(Path);
    const std::vector<uint8_t> StaleJournal = FileBytes(TVDBPageJournal::PathFor(Path));
    auto Plan = std::make_shared<TFileFaultPlan>();
    Plan->ReadOnlyMedium = true;
    TVDBDiskPageManager Reader(FaultyFileFactory(Plan));
    bool MultiUser = false, Repair = true, ReadOnly = true;
    const std::vector<uint8_t> Committed = FileBytes(Path);
    ASSERT_NO_THROW(Reader.OpenDatabase(Path, TVDBPassword{}, MultiUser, false, Repair, ReadOnly));
    EXPECT_FALSE(Repair);
    EXPECT_EQ(Reader.HeaderCommitCounter(), 2);
    Reader.CloseDatabase();
    EXPECT_EQ(FileBytes(Path), Committed);
    EXPECT_EQ(FileBytes(TVDBPageJournal::PathFor(Path)), StaleJournal);
}

// The cases the journal must not take for a commit of this file.
TEST_P(CommitJournalTest, AJournalThatIsNotHotIsSetAsideAndAFileWithoutOneIsRepaired) {
    const std::string Path = FreshCopy("aside.vdb");
    // A journal of a finished commit (its counter is behind the file's).
    {
        TVDBDiskPageManager Manager;
        bool Repair = false;
        Open(Manager, Path, Repair, GetParam());
        RunTransaction(Manager, false);
    }
    const std::vector<uint8_t> Committed = FileBytes(Path);
    WriteStaleJournal(Path);
    TOutcome Outcome = Reopen(Path);
    EXPECT_EQ(Outcome.Letters, NewLetters);
    EXPECT_FALSE(Outcome.JournalHot);
    EXPECT_EQ(FileBytes(Path), Committed) << "a stale journal was put into the file";

    // A file in state 1 with no journal: as a writer without one leaves it.
    std::vector<uint8_t> Marked = OldBytes;
    Marked[MainHeader::State] = StateCommitting;
    const std::string Legacy = PathOf("legacy.vdb");
    WriteFileBytes(Legacy, Marked);
    TVDBDiskPageManager Reader;
    bool Repair = false;
    Open(Reader, Legacy, Repair, GetParam());
    EXPECT_TRUE(Repair);
    Reader.CloseDatabase();
    EXPECT_EQ(FileBytes(Legacy), Marked);
}

// The journal's removals go through the file layer too: the one before a
// file is made under a name stops the create when it fails, the one at the
// close leaves a journal the next open finds stale.
TEST_P(CommitJournalTest, AFailedJournalRemovalStopsACreateAndOnlyDelaysAClose) {
    const std::string Path = PathOf("made.vdb");
    const std::string JournalPath = TVDBPageJournal::PathFor(Path);
    WriteStaleJournal(Path);
    const std::vector<uint8_t> Left = FileBytes(JournalPath);
    auto Plan = std::make_shared<TFileFaultPlan>();
    {
        TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
        Plan->Fail(TOp::Remove, 1, TFailure::Error, EIO);
        try {
            Manager.CreateDatabase(Path, TVDBPassword{}, 8, JournalTestPageSize);
            ADD_FAILURE() << "a file was made beside the journal of another";
        } catch (const EVDBException& Error) {
            EXPECT_EQ(Error.NativeError, VDBError::JournalRemoveFailed);
            EXPECT_NE(std::string(Error.what()).find(JournalPath), std::string::npos)
                << Error.what();
        }
        EXPECT_TRUE(Plan->HasFired());
        EXPECT_FALSE(Manager.GetDatabaseFile().GetIsOpen());
        EXPECT_EQ(FileBytes(JournalPath), Left);
        // Asked again, the removal goes through and the file is made.
        Plan->Reset();
        Manager.CreateDatabase(Path, TVDBPassword{}, 8, JournalTestPageSize);
        EXPECT_EQ(Plan->Count(TOp::Remove), 1);
        EXPECT_NE(access(JournalPath.c_str(), F_OK), 0);
        Manager.CloseDatabase();
    }

    const std::string Used = FreshCopy("used.vdb");
    {
        TVDBDiskPageManager Manager(FaultyFileFactory(Plan));
        bool Repair = false;
        Open(Manager, Used, Repair, GetParam());
        RunTransaction(Manager, false);
        Plan->Reset();
        Plan->Fail(TOp::Remove, 1, TFailure::Error, EIO);
        EXPECT_NO_THROW(Manager.CloseDatabase());
        EXPECT_TRUE(Plan->HasFired());
    }
    EXPECT_EQ(access(TVDBPageJournal::PathFor(Used).c_str(), F_OK), 0);
    const TOutcome Outcome = Reopen(Used);
    EXPECT_EQ(Outcome.Letters, NewLetters);
    EXPECT_FALSE(Outcome.Repair);
    EXPECT_FALSE(Outcome.JournalHot);
}

INSTANTIATE_TEST_SUITE_P(BesideOthersOrSole, CommitJournalTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& Info) {
                             return Info.param ? "SoleWriter" : "BesideOthers";
                         });

}  // namespace commit_journal_test
