// The session and the cursor on database files: passwords, sharing, the
// edit codes, and two processes conflicting on a record lock and a table
// lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include "db/components/local/engine_error.h"
#include "db/components/local/local_blob_stream.h"
#include "db/components/local/lock_waits.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/testing/lock_holder_process.h"
#include "db/foundation/errors/engine_log.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/system/table_lock_manager.h"
#include "db/storage/table/database_data.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

// Fixture for tests on one database file in a scratch folder. The engine is started before each
// test and stopped after it, so each begins with a new database list. Sessions made by Bed name
// the same file, so within this process they meet in one shared database object.
class LocalDiskTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartLocalEngine();
        Path = PathOf("main.vdb");
        // Pauses asked of this sleeper are added to Slept instead of being waited out, so a test
        // can check the length of a wait without spending it.
        OldSleeper = SetLockWaitSleeper([this](int32_t Ms) { Slept += Ms; });
    }
    void TearDown() override {
        // The sleeper goes first because its lambda holds this fixture's address. The engine stops
        // before the base teardown, so no database object outlives that step.
        SetLockWaitSleeper(OldSleeper);
        StopLocalEngine();
        TScratchFolderTest::TearDown();
    }

    // The creating session lives only inside this call. Tests therefore open the file anew through
    // sessions of their own.
    void CreateFile(const std::string& Password = "") {
        TVDBLocalSession Creator;
        Creator.DatabaseName = "Main";
        Creator.DatabaseFileName = Path;
        Creator.Password.Password = Password;
        Creator.CreateDatabase();
    }
    // A session that waits for locks without sleeping and whose clock moves
    // only by those waits.
    static void MakePatient(TVDBLocalSession& Session) {
        // The session must already be connected to a disk file. If it isn't, the ASSERT leaves
        // only this helper and the calling test runs on.
        auto* Disk = dynamic_cast<TVDBDiskDatabaseData*>(Session.DatabaseData);
        ASSERT_NE(Disk, nullptr);
        TVDBDatabaseTableLockManager* Locks = Disk->GetTableLockManager();
        // Both lambdas outlive this call, so they share ownership of one counter. A sleep of 40
        // moves NowMs on by 40, which lets a wait measured by the clock come to its end.
        auto Clock = std::make_shared<int64_t>(0);
        Locks->Sleep = [Clock](int32_t Ms) { *Clock += Ms; };
        Locks->NowMs = [Clock] { return *Clock; };
    }
    // MultiUser and the password are set while the session is still unconnected; the caller
    // connects it afterwards, directly or by using a cursor.
    std::unique_ptr<TLocalCursorBed> Bed(bool MultiUser, const std::string& Password = "") {
        auto Result = std::make_unique<TLocalCursorBed>("Main", Path);
        Result->Session.MultiUser = MultiUser;
        Result->Session.Password.Password = Password;
        return Result;
    }

    std::string Path;
    TVDBLockWaitSleeper OldSleeper;
    // Milliseconds that went through the lock wait sleeper. Pauses of a lock manager treated by
    // MakePatient go to its own clock and are not counted here.
    int64_t Slept = 0;
};

TEST_F(LocalDiskTest, PasswordsOfAFileAndOfASecondSession) {
    CreateFile("secret");
    TVDBLocalSession Wrong;
    Wrong.DatabaseName = "Main";
    Wrong.DatabaseFileName = Path;
    Wrong.Password.Password = "guess";
    EXPECT_EQ(NativeErrorOf([&] { Wrong.SetConnected(true); }), 30445);
    Wrong.SetConnected(false);
    // The two are the memory and temporary databases listed by StartLocalEngine. A refused opening
    // must leave no third entry behind.
    EXPECT_EQ(CountListedDatabaseData([](TVDBDatabaseData&) { return true; }), 2);

    auto First = Bed(false, "secret");
    First->Session.SetConnected(true);
    auto Second = Bed(false, "other");
    // The file is already open in this process, so a wrong password is refused with another code
    // than the 30445 of a first opening. The next check shows that the session still points at the
    // shared object.
    EXPECT_EQ(NativeErrorOf([&] { Second->Session.SetConnected(true); }), 20298);
    EXPECT_EQ(Second->Session.DatabaseData, First->Session.DatabaseData);
    Second->Session.SetConnected(false);
    // The same file under a second path must lead to the same database object; two objects on one
    // file would not see each other's state.
    std::filesystem::create_symlink(Path, PathOf("link.vdb"));
    TLocalCursorBed Third("Main", PathOf("link.vdb"));
    Third.Session.Password.Password = "secret";
    Third.Session.SetConnected(true);
    EXPECT_EQ(Third.Session.DatabaseData, First->Session.DatabaseData);
    TVDBLocalSession Creator;
    Creator.DatabaseName = "Main";
    Creator.DatabaseFileName = Path;
    EXPECT_EQ(NativeErrorOf([&] { Creator.CreateDatabase(); }), 20092);
    // Three means memory, temporary and one object for the file, however many sessions and paths
    // were used. The refused CreateDatabase added none.
    EXPECT_EQ(CountListedDatabaseData([](TVDBDatabaseData&) { return true; }), 3);
}

// The bed's cleanup never raises: a test stopped inside a transaction
// reports its own failure instead of ending the process in a raise during
// unwinding, and the transaction is rolled back.
TEST_F(LocalDiskTest, ABedLeftInsideATransactionRollsItBackQuietly) {
    // Static, so the sink's lambda can count without a capture. The reset on the next line matters
    // when the test runs more than once in one process.
    static int Logged = 0;
    Logged = 0;
    const TVDBEngineLogSink Before = SetEngineLogSink([](int32_t, std::string_view) { ++Logged; });
    CreateFile();
    {
        // Writer is destroyed at the end of this block with its transaction still open, while the
        // counting sink is in place. That cleanup is what the test is about.
        auto Writer = Bed(false);
        TBufferedCursor& C = Writer->NewCursor();
        TLocalCursorBed::CreatePeople(C);
        Writer->Session.StartTransaction();
        ASSERT_EQ(TLocalCursorBed::Insert(C, 7, "Seven"), 0);
    }
    SetEngineLogSink(Before);
    EXPECT_EQ(Logged, 0);
    auto Reader = Bed(false);
    TBufferedCursor& C = Reader->NewCursor();
    C.OpenWithBuffers();
    // A new session finds no row 7, so the insert was rolled back and not written by the cleanup.
    EXPECT_TRUE(C.Ids().empty());
}

// A session that leaves inside a transaction takes the transaction back
// with it, beside a session that stays: nothing of it may wait under its
// session number for the next session to commit.
TEST_F(LocalDiskTest, ADisconnectInsideATransactionRollsItBack) {
    CreateFile();
    // This session keeps the shared database object alive. Without it the object could go with the
    // leaving session, and a leftover transaction would have nowhere to wait.
    auto Staying = Bed(false);
    TLocalCursorBed::CreatePeople(Staying->NewCursor());
    {
        TLocalCursorBed Leaving("Main", Path);
        TBufferedCursor& C = Leaving.NewCursor();
        C.OpenWithBuffers();
        Leaving.Session.StartTransaction();
        ASSERT_EQ(TLocalCursorBed::Insert(C, 7, "Seven"), 0);
        // Only the cursor is closed here. The transaction is still open when the session
        // disconnects on the next line.
        C.Close();
        EXPECT_NO_THROW(Leaving.Session.SetConnected(false));
        EXPECT_FALSE(Leaving.Session.GetConnected());
        EXPECT_FALSE(Leaving.Session.InTransaction);
    }
    auto Next = Bed(false);
    TBufferedCursor& N = Next->NewCursor();
    N.OpenWithBuffers();
    Next->Session.StartTransaction();
    ASSERT_EQ(TLocalCursorBed::Insert(N, 8, "Eight"), 0);
    Next->Session.Commit(true);
    // Had the insert of 7 been left behind, this commit could have written it along with 8.
    EXPECT_EQ(N.Ids(), std::vector<int32_t>{8});
}

TEST_F(LocalDiskTest, EditCodesOnATableOfAFile) {
    CreateFile();
    auto B = Bed(false);
    TBufferedCursor& A = B->NewCursor();
    TLocalCursorBed::CreatePeople(A);
    ASSERT_EQ(TLocalCursorBed::Insert(A, 1, "Ann"), 0);
    ASSERT_EQ(TLocalCursorBed::Insert(A, 2, "Bob"), 0);
    // A second cursor of the same session, so the conflicts below arise between two cursors and
    // not between two sessions.
    TBufferedCursor& Other = B->NewCursor();
    Other.OpenWithBuffers();

    ASSERT_TRUE(A.Seek(1));
    A.BeginEdit();
    // A takes its copy of record 1 while the name is still Ann. Other then posts Theirs, so A's
    // later post finds a stored record that no longer matches and is refused.
    A.KeepBeforeEdit();
    A.SetText(1, "Mine");
    ASSERT_TRUE(Other.Seek(1));
    Other.KeepBeforeEdit();
    Other.SetText(1, "Theirs");
    Other.PostRecord(false);
    ASSERT_EQ(Other.LastErrorCode, 0);
    A.PostRecord(false);
    EXPECT_EQ(A.LastErrorCode, VDBEngineResult::ModifiedOnUpdate);
    // Seeking again replaces A's refused edit in the buffer with the stored record, so the text
    // compared is the one in the table.
    ASSERT_TRUE(A.Seek(1));
    EXPECT_EQ(A.TextAt(1), "Theirs");

    ASSERT_TRUE(A.Seek(2));
    ASSERT_TRUE(Other.Seek(2));
    Other.DeleteRecord();
    A.DeleteRecord();
    EXPECT_EQ(A.LastErrorCode, VDBEngineResult::DeletedOnDelete);
    // Two rows were inserted and Other deleted one. A's refused delete must not lower the count a
    // second time.
    EXPECT_EQ(A.GetRecordCount(), 1);
}

TEST_F(LocalDiskTest, BlobValuesOfAFileAreWrittenReadAndCopiedToAMemoryTable) {
    CreateFile();
    auto B = Bed(false);
    TBufferedCursor& C = B->NewCursor();
    TLocalCursorBed::CreatePeople(C);
    ASSERT_EQ(TLocalCursorBed::Insert(C, 1, "Ann"), 0);
    ASSERT_TRUE(C.Seek(1));
    C.BeginEdit();
    C.KeepBeforeEdit();
    const std::string Text(5000, 'm');
    TVDBLocalBLOBStream* Writer = C.OpenBlob(false, true, false, BlobModeWrite, 2);
    ASSERT_NE(Writer, nullptr);
    Writer->Write(Text.data(), static_cast<int64_t>(Text.size()));
    C.PostRecord(false);
    ASSERT_EQ(C.LastErrorCode, 0);
    // The record is sought again after the post, so the value read back comes from the stored
    // record and not from the edit just finished.
    ASSERT_TRUE(C.Seek(1));
    TVDBStream* Reader = C.OpenBlob(2, BlobModeRead);
    std::string Read(static_cast<size_t>(Reader->GetSize()), '\0');
    Reader->Read(Read.data(), static_cast<int64_t>(Read.size()));
    C.CloseBlob(Reader);
    EXPECT_EQ(Read, Text);

    TLocalCursorBed Memory("MEMORY");
    TBufferedCursor& Copy = Memory.NewCursor("Copy");
    TLocalCursorBed::CreatePeople(Copy, false);
    // No row is inserted into the memory table. The buffer is only prepared, and the blob is
    // copied into it and read back from there.
    Copy.InitRecordBuffer(Copy.RecordBuffer, false);
    C.CopyFieldValueTo(2, false, 2, Copy);
    TVDBStream* Copied = Copy.OpenBlob(2, BlobModeRead);
    EXPECT_EQ(Copied->GetSize(), 5000);
    Copy.CloseBlob(Copied);
}

TEST_F(LocalDiskTest, TableLevelEdgeCasesOnAFile) {
    CreateFile();
    auto B = Bed(false);
    TBufferedCursor& Empty = B->NewCursor("NoFields");
    // The table has no field definitions. Any error will do, but the refusal must leave no table
    // behind, as the next check shows.
    EXPECT_NE(NativeErrorOf([&] { Empty.CreateTable(); }), 0);
    EXPECT_FALSE(B->Session.TableExists("NoFields"));
    TBufferedCursor& Orders = B->NewCursor("Orders");
    TLocalCursorBed::CreatePeople(Orders);
    // Renaming a table to exactly its own name is an error, while the next line changes only the
    // case of the letters and must succeed.
    EXPECT_EQ(NativeErrorOf([&] { Orders.RenameTable("Orders"); }), 30452);
    Orders.RenameTable("ORDERS");
    EXPECT_TRUE(B->Session.TableExists("ORDERS"));
    TBufferedCursor& Missing = B->NewCursor("Missing");
    EXPECT_EQ(NativeErrorOf([&] { Missing.DeleteTable(); }), 20132);
    Orders.DeleteTable();
    EXPECT_FALSE(B->Session.TableExists("ORDERS"));
}

// In multi-user mode begin edit reads the record again under its locks.
TEST_F(LocalDiskTest, BeginEditSeesChangesOfAnotherSession) {
    CreateFile();
    auto Mine = Bed(true);
    TBufferedCursor& A = Mine->NewCursor();
    TLocalCursorBed::CreatePeople(A);
    ASSERT_EQ(TLocalCursorBed::Insert(A, 1, "Ann"), 0);
    ASSERT_EQ(TLocalCursorBed::Insert(A, 2, "Bob"), 0);
    // This comes after CreatePeople, because MakePatient needs the database object of a connected
    // session.
    MakePatient(Mine->Session);
    auto Theirs = Bed(true);
    TBufferedCursor& Other = Theirs->NewCursor();
    Other.OpenWithBuffers();
    ASSERT_NE(Mine->Session.SessionID, Theirs->Session.SessionID);

    ASSERT_TRUE(A.Seek(1));
    ASSERT_TRUE(Other.Seek(1));
    Other.BeginEdit();
    ASSERT_EQ(Other.LastErrorCode, 0);
    Other.KeepBeforeEdit();
    Other.SetText(1, "Changed");
    Other.PostRecord(false);
    ASSERT_EQ(Other.LastErrorCode, 0);
    // A copy of A's buffer, which still holds Ann. The failed BeginEdit must report the change
    // without loading the new record over it.
    const std::vector<unsigned char> Stale = A.Buffer;
    A.BeginEdit();
    EXPECT_EQ(A.LastErrorCode, VDBEngineResult::ModifiedOnUpdate);
    EXPECT_EQ(A.Buffer, Stale);

    ASSERT_TRUE(A.Seek(2));
    ASSERT_TRUE(Other.Seek(2));
    Other.DeleteRecord();
    ASSERT_EQ(Other.LastErrorCode, 0);
    A.BeginEdit();
    // The record is gone when the edit begins, so the code is the one for an update, not the
    // DeletedOnDelete that a delete gets.
    EXPECT_EQ(A.LastErrorCode, VDBEngineResult::DeletedOnUpdate);
    // Both failures gave their locks back: the other session edits freely.
    ASSERT_TRUE(Other.Seek(1));
    Other.BeginEdit();
    EXPECT_EQ(Other.LastErrorCode, 0);
    Other.CancelEdit(false);
}

// A child process holds a lock until the parent has tried and failed.
class TwoProcessTest : public LocalDiskTest {
protected:
    void SetUp() override {
        LocalDiskTest::SetUp();
        CreateFile();
        auto Setup = Bed(true);
        TBufferedCursor& C = Setup->NewCursor();
        TLocalCursorBed::CreatePeople(C);
        ASSERT_EQ(TLocalCursorBed::Insert(C, 1, "Ann"), 0);
        // Nothing of this process's file state may reach the child.
        Setup.reset();
    }

    // Runs Hold in a child; once it holds, Try runs on a session of this
    // process, then the child lets go (Release) and ends.
    void WhileAnotherProcessHolds(TLockHolderProcess::TCursorAction Hold,
                                  TLockHolderProcess::TCursorAction Release,
                                  const std::function<void(TLocalCursorBed&)>& Try) {
        TLockHolderProcess Child;
        // The child starts before this process connects to the file, so it has no open session of
        // the parent to inherit.
        ASSERT_TRUE(Child.Start("Main", Path, "People", Hold, Release));
        auto Mine = Bed(true);
        Mine->Session.SetConnected(true);
        MakePatient(Mine->Session);
        Try(*Mine);
        // An ASSERT that fails inside Try only leaves that lambda, so control still gets here and
        // the child is told to end.
        EXPECT_TRUE(Child.Finish());
    }
};

TEST_F(TwoProcessTest, ARecordLockedByAnotherProcessRefusesEditAndDelete) {
    WhileAnotherProcessHolds(
        [](TBufferedCursor& C) {
            // It throws instead of asserting because this runs in the child, where a gtest failure
            // would be recorded in that process only.
            if (!C.Seek(1)) throw std::runtime_error("no record");
            C.BeginEdit();
        },
        [](TBufferedCursor& C) { C.CancelEdit(false); },
        [this](TLocalCursorBed& Mine) {
            TBufferedCursor& C = Mine.NewCursor();
            C.OpenWithBuffers();
            ASSERT_TRUE(C.Seek(1));
            C.BeginEdit();
            EXPECT_EQ(C.LastErrorCode, VDBEngineResult::RecordLocked);
            C.DeleteRecord();
            EXPECT_EQ(C.LastErrorCode, VDBEngineResult::RecordLocked);
            EXPECT_EQ(C.GetRecordCount(), 1);
            EXPECT_EQ(Slept, 0);  // the delete's table lock came at the first try
        });
}

TEST_F(TwoProcessTest, ATableLockOfAnotherProcessRefusesPostAndDelete) {
    WhileAnotherProcessHolds(
        [](TBufferedCursor& C) {
            if (!C.LockTable(1, LockWaitOnce)) C.LastErrorCode = -13;
        },
        [](TBufferedCursor& C) { C.UnlockTable(1, TVDBNotHeld::Raise); },
        [this](TLocalCursorBed& Mine) {
            TBufferedCursor& C = Mine.NewCursor();
            C.OpenWithBuffers();
            EXPECT_EQ(TLocalCursorBed::Insert(C, 2, "Bob"), VDBEngineResult::TableLocked);
            // 2249 pauses of 40 ms make 89960 ms, about a minute and a half. That fits 2250 tries,
            // as no pause follows the last one.
            EXPECT_EQ(Slept, int64_t{2249} * 40);
            ASSERT_TRUE(C.Seek(1));
            // Cleared so that the delete's wait is measured alone.
            Slept = 0;
            C.DeleteRecord();
            EXPECT_EQ(C.LastErrorCode, VDBEngineResult::TableLocked);
            // The delete waits in other steps: 899 pauses of 100 ms, 89900 ms in all, which fits
            // 900 tries.
            EXPECT_EQ(Slept, int64_t{899} * 100);
            EXPECT_EQ(C.GetRecordCount(), 1);
        });
}

// The wait a cursor asks for reaches the lock manager as it was given: the
// tries as tries, the delay as the delay, for a table lock and for the
// record lock of an edit (15 tries 100 ms apart).
TEST_F(TwoProcessTest, ALockWaitReachesTheLockManagerAsTheCursorGaveIt) {
    std::vector<int32_t> Pauses;
    // Does the work of MakePatient and also notes each pause. It runs inside Try, after
    // MakePatient, and so replaces the functions set there.
    const auto CountPauses = [&Pauses](TLocalCursorBed& Mine) {
        auto* Disk = dynamic_cast<TVDBDiskDatabaseData*>(Mine.Session.DatabaseData);
        ASSERT_NE(Disk, nullptr);
        auto Clock = std::make_shared<int64_t>(0);
        Disk->GetTableLockManager()->Sleep = [Clock, &Pauses](int32_t Ms) {
            *Clock += Ms;
            Pauses.push_back(Ms);
        };
        Disk->GetTableLockManager()->NowMs = [Clock] { return *Clock; };
    };
    WhileAnotherProcessHolds(
        [](TBufferedCursor& C) {
            if (!C.LockTable(1, LockWaitOnce)) C.LastErrorCode = -13;
        },
        [](TBufferedCursor& C) { C.UnlockTable(1, TVDBNotHeld::Raise); },
        [&](TLocalCursorBed& Mine) {
            CountPauses(Mine);
            TBufferedCursor& C = Mine.NewCursor();
            C.OpenWithBuffers();
            EXPECT_FALSE(C.LockTable(TableExclusiveLock, {.Tries = 3, .DelayMs = 40}));
            // Three tries have two pauses between them. Each may be anything from half the delay
            // to just under it, so only the range 20 to 39 is checked.
            ASSERT_EQ(Pauses.size(), 2U);
            for (const int32_t Ms : Pauses) {
                EXPECT_GE(Ms, 20);
                EXPECT_LT(Ms, 40);
            }
        });
    Pauses.clear();
    WhileAnotherProcessHolds(
        [](TBufferedCursor& C) {
            if (!C.Seek(1)) throw std::runtime_error("no record");
            C.BeginEdit();
        },
        [](TBufferedCursor& C) { C.CancelEdit(false); },
        [&](TLocalCursorBed& Mine) {
            CountPauses(Mine);
            TBufferedCursor& C = Mine.NewCursor();
            C.OpenWithBuffers();
            ASSERT_TRUE(C.Seek(1));
            C.BeginEdit();
            EXPECT_EQ(C.LastErrorCode, VDBEngineResult::RecordLocked);
            // Fifteen tries give fourteen pauses, and for a record lock each is exactly the delay.
            EXPECT_EQ(Pauses, std::vector<int32_t>(14, 100));
        });
}

// Two processes insert into one table outside transactions at the same
// time: every AUTOINC value is handed out once, whichever process takes it,
// and each process sees its own last value among them.
TEST_F(TwoProcessTest, AutoincValuesOfTwoProcessesInsertingAtOnceNeverRepeat) {
    constexpr int32_t PerProcess = 100;
    // Each process waits for the other's locks as the program does.
    SetLockWaitSleeper(OldSleeper);
    {
        auto Setup = Bed(true);
        TLocalCursorBed::CreateIdName(Setup->NewCursor("Counted"), {.Counter = true});
    }
    TLockHolderProcess Child;
    // The hold action is empty and the inserts sit in the release action, so the child begins them
    // only at LetGo, when the parent's cursor is already open.
    ASSERT_TRUE(Child.Start(
        "Main", Path, "Counted", [](TBufferedCursor&) {},
        [](TBufferedCursor& C) {
            // The child's ids start at 1000 and the parent's run from 0 to 99, so only the AUTOINC
            // values could collide.
            for (int32_t I = 0; I < PerProcess; ++I) {
                if (TLocalCursorBed::Insert(C, 1000 + I, "Child") != 0) {
                    throw std::runtime_error("insert refused");
                }
            }
        }));
    auto Mine = Bed(true);
    TBufferedCursor& C = Mine->NewCursor("Counted");
    C.OpenWithBuffers();
    Child.LetGo();
    std::vector<int32_t> MyValues;
    for (int32_t I = 0; I < PerProcess; ++I) {
        ASSERT_EQ(TLocalCursorBed::Insert(C, I, "Parent"), 0);
        MyValues.push_back(C.IntAt(2));
    }
    // The child must have ended before the rows are counted, or some of its inserts could be
    // missing.
    ASSERT_TRUE(Child.Finish());

    std::set<int32_t> Seen;
    C.SetToBegin();
    int32_t Count = 0;
    while (C.GetRecord(GetModeNext) == GetResultOK) {
        ++Count;
        EXPECT_TRUE(Seen.insert(C.IntAt(2)).second) << "AUTOINC " << C.IntAt(2) << " twice";
    }
    EXPECT_EQ(Count, 2 * PerProcess);
    EXPECT_EQ(Seen.size(), static_cast<size_t>(2 * PerProcess));
    for (const int32_t Value : MyValues) EXPECT_EQ(Seen.count(Value), 1u) << Value;
    // The child may have taken later values. If the parent's last was 187 and the table's highest
    // is 200, the cursor must still answer 187.
    EXPECT_EQ(C.GetLastAutoincValue(2), MyValues.back());
}

}  // namespace
