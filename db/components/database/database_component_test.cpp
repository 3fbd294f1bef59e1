// The database component on real database files: passwords, sharing one
// handle, transactions, datasets, the session's databases and the repair
// copy with its faults.
#include "db/components/database/database_component.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "db/components/local/local_engine.h"
#include "db/components/testing/local_cursor_test_bed.h"
#include "db/components/ui/headless_user_interface.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/storage/table/database_data.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/dataset/memory_dataset.h"
#include "platform/dataset/testing/test_support.h"
#include "platform/testing/faulty_file_test_util.h"

namespace {

// Runs the database component against real files in a scratch folder, with the session layer
// started and stopped around every test. A test usually creates the file, adds tables through a
// cursor bed that is gone again before the component opens the file, and then opens, shares,
// closes or repairs it. What the component asks or shows is recorded by a headless user interface,
// and table copying can be replaced by an installed copier. File bytes, the list of open database
// data and the leftover ".tmp" file show what a failure left behind.
class DatabaseComponentTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartSessionLayer();
        Path = PathOf("main.vdb");
    }
    void TearDown() override {
        // The copier is one static for the whole process and may capture locals of the finished
        // test. An empty one makes repairs use the built-in table copy again.
        InstallTableCopier(nullptr);
        // Stopped before the base class tears down the scratch folder that held the database
        // files.
        StopSessionLayer();
        TScratchFolderTest::TearDown();
    }

    // Name and sharing flag are set before the alias, since a duplicate alias raises inside this
    // function: the sharing flag decides whether the alias may be used twice, and the message
    // starts with the component's name.
    std::unique_ptr<TVDBDatabase> NewDatabase(const std::string& Alias, bool Shared = false) {
        auto Db = std::make_unique<TVDBDatabase>();
        Db->SetName(Alias + "Component");
        Db->HandleShared = Shared;
        Db->SetDatabaseName(Alias);
        Db->SetDatabaseFileName(Path);
        return Db;
    }
    void CreateFile(const std::string& Password = "") {
        auto Db = NewDatabase("Creator");
        Db->Password = Password;
        Db->CreateDatabase();
        // Creating leaves the component closed, and it is destroyed on return, so the file is free
        // for the next one.
        EXPECT_FALSE(Db->GetConnected());
    }
    // Adds a table of a few rows to the file.
    void AddTable(const std::string& Name) {
        // The bed lives only for this call. The one row it leaves, id 1, is what the repair test
        // later expects in each copied table.
        TLocalCursorBed Bed("Main", Path);
        TBufferedCursor& Cursor = Bed.NewCursor(Name);
        TLocalCursorBed::CreatePeople(Cursor);
        TLocalCursorBed::Insert(Cursor, 1, "Anna");
    }
    // The predicate accepts every entry, so this is the plain count. The tests see 2 while their
    // file is closed and 3 while it is open, however many components share it.
    static int ListedDatabases() {
        return CountListedDatabaseData([](TVDBDatabaseData&) { return true; });
    }
    // Returns an empty string when nothing is raised, so comparing with a message also fails if
    // the action succeeds. Exceptions not derived from std::exception pass through.
    static std::string ErrorOf(const std::function<void()>& Action) {
        try {
            Action();
        } catch (const std::exception& Error) {
            return Error.what();
        }
        return "";
    }

    std::string Path;
};

TEST_F(DatabaseComponentTest, AWrongPasswordInSilentModeFailsAtOnce) {
    CreateFile("secret");
    TVDBHeadlessUserInterface Ui;
    TVDBUserInterfaceScope Scope(Ui);
    auto Db = NewDatabase("Main");
    Db->Password = "guess";
    Db->SilentMode = true;
    EXPECT_EQ(NativeErrorOf([&] { Db->Open(); }), 30445);
    EXPECT_FALSE(Db->GetConnected());
    // Silent mode must not fall back to the password dialog; the interface is installed only to
    // prove that.
    EXPECT_TRUE(Ui.Calls.empty());
    // The failed attempt left no database object behind.
    EXPECT_EQ(ListedDatabases(), 2);
}

TEST_F(DatabaseComponentTest, APasswordHandlerSuppliesTheRightOne) {
    CreateFile("secret");
    auto Db = NewDatabase("Main");
    Db->Password = "guess";
    int Asked = 0;
    // The handler puts the new password into the component, and Continue = true asks for another
    // attempt. One call is enough here: "guess" fails, "secret" opens.
    Db->OnPassword = [&](TVDBDatabase& Sender, bool& Continue) {
        ++Asked;
        Sender.Password = "secret";
        Continue = true;
    };
    Db->Open();
    EXPECT_TRUE(Db->GetConnected());
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Db->PageSize, 4096);
    EXPECT_EQ(ListedDatabases(), 3);
    Db->Close();
    EXPECT_EQ(ListedDatabases(), 2);
}

TEST_F(DatabaseComponentTest, ThePasswordDialogAnswersOrCancels) {
    CreateFile("secret");
    TVDBHeadlessUserInterface Ui;
    TVDBUserInterfaceScope Scope(Ui);
    auto Db = NewDatabase("Main");
    // The component starts without a password, so the first attempt fails, the dialog supplies
    // "wrong", that fails too, and the second dialog supplies "secret": two calls in all.
    Ui.Passwords = {"wrong", "secret"};
    Db->Open();
    EXPECT_TRUE(Db->GetConnected());
    ASSERT_EQ(Ui.Calls.size(), 2u);
    EXPECT_EQ(Ui.Calls[0].Kind, TVDBHeadlessUserInterface::TKind::PasswordDialog);
    EXPECT_EQ(Ui.Calls[0].Message, "");
    Db->Close();

    // Both queued answers are used up, so this dialog is cancelled: one call, then the same error
    // as a wrong password in silent mode. The component keeps the password it had before the
    // attempt.
    Db->Password = "guess";
    Ui.Calls.clear();
    EXPECT_EQ(NativeErrorOf([&] { Db->Open(); }), 30445);
    EXPECT_EQ(Ui.Calls.size(), 1u);
    EXPECT_FALSE(Db->GetConnected());
    EXPECT_EQ(Db->Password, "guess");
}

TEST_F(DatabaseComponentTest, NamesVersionAndAMissingFile) {
    auto Db = NewDatabase("Main");
    EXPECT_EQ(Db->GetCurrentVersion(), "5.11 ");
    EXPECT_EQ(Db->GetSessionName(), "Default");
    EXPECT_EQ(ErrorOf([&] { Db->Open(); }),
              "MainComponent: Database file '" + Path + "' does not exist");
    // Aliases are compared without regard to case, so "main" collides with the "Main" still held
    // by Db, even though that one is not open.
    EXPECT_EQ(ErrorOf([&] { NewDatabase("main"); }),
              "mainComponent: Duplicate database name 'main'");
    TVDBDatabase Unnamed;
    EXPECT_EQ(ErrorOf([&] { Unnamed.Open(); }), "Database name missing");

    CreateFile();
    AddTable("Kunden");
    std::vector<std::string> Names;
    // Both calls open a closed database by themselves but differ afterwards: GetTableNames closes
    // it again, while TableExists leaves it open. The refused renaming below depends on that open
    // state.
    Db->GetTableNames(Names);
    EXPECT_EQ(Names, std::vector<std::string>{"Kunden"});
    EXPECT_FALSE(Db->GetConnected());
    EXPECT_TRUE(Db->TableExists("KUNDEN"));
    EXPECT_TRUE(Db->GetConnected());
    EXPECT_EQ(ErrorOf([&] { Db->SetDatabaseName("Other"); }),
              "MainComponent: Cannot perform this operation on an open database");
}

TEST_F(DatabaseComponentTest, TwoSharedComponentsShareOneHandleUntilTheLastCloses) {
    CreateFile();
    AddTable("Kunden");
    auto Lender = NewDatabase("QLVDB", true);
    auto Borrower = NewDatabase("QLVDB", true);
    // The order of opening decides the roles: the first component owns the handle, the second
    // borrows it.
    Lender->Open();
    Borrower->Open();
    EXPECT_EQ(Borrower->GetHandle(), Lender->GetHandle());
    EXPECT_TRUE(Borrower->GetHandleBorrowed());
    EXPECT_FALSE(Lender->GetHandleBorrowed());

    // The lender goes first: the borrower keeps a working connection.
    TVDBLocalSession* Shared = Borrower->GetHandle();
    // Closing the lender must not destroy the session object the borrower still uses, so the
    // handle is kept in Shared and checked directly.
    Lender->Close();
    EXPECT_TRUE(Shared->GetConnected());
    EXPECT_TRUE(Borrower->TableExists("Kunden"));
    EXPECT_EQ(ListedDatabases(), 3);
    // A newcomer borrows from the one still open.
    Lender->Open();
    // The former lender is now the one that borrows, and gets the same session object back.
    EXPECT_EQ(Lender->GetHandle(), Shared);
    Lender->Close();
    Borrower->Close();
    EXPECT_EQ(ListedDatabases(), 2);

    // Without sharing the alias is taken.
    EXPECT_THROW(NewDatabase("QLVDB"), EDatabaseError);
}

TEST_F(DatabaseComponentTest, Transactions) {
    CreateFile();
    auto Db = NewDatabase("Main");
    EXPECT_EQ(ErrorOf([&] { Db->Commit(); }),
              "MainComponent: Cannot perform this operation on a closed database");
    // Asking for the state of a closed database answers false, whereas Commit on it raises.
    EXPECT_FALSE(Db->GetInTransaction());
    Db->Open();
    Db->StartTransaction();
    EXPECT_TRUE(Db->GetInTransaction());
    // Transactions do not nest. The refused start leaves the first one running, which the Commit
    // below then ends.
    EXPECT_EQ(ErrorOf([&] { Db->StartTransaction(); }), "Database already in transaction");
    Db->Commit();
    EXPECT_FALSE(Db->GetInTransaction());
    Db->StartTransaction();
    Db->Rollback();
    EXPECT_FALSE(Db->GetInTransaction());
}

TEST_F(DatabaseComponentTest, ClosingClosesTheDatasetsFirst) {
    CreateFile();
    auto Db = NewDatabase("Main");
    Db->Open();
    TMemoryDataSet First;
    TMemoryDataSet Second;
    // Memory datasets have no tie to the file, so only their entry in the component's list can get
    // them closed. Close also empties that list.
    for (TMemoryDataSet* DataSet : {&First, &Second}) {
        DefinePeople(*DataSet);
        DataSet->Open();
        Db->AddDataSet(DataSet);
    }
    EXPECT_EQ(Db->GetDataSetCount(), 2);
    Db->Close();
    EXPECT_FALSE(First.Active());
    EXPECT_FALSE(Second.Active());
    EXPECT_EQ(Db->GetDataSetCount(), 0);
    EXPECT_FALSE(Db->GetConnected());
}

TEST_F(DatabaseComponentTest, TheSessionOpensAndFreesItsOwnDatabases) {
    CreateFile();
    TVDBSession* Session = DefaultSession();
    auto Placed = NewDatabase("Placed");
    // Keeps the connection open when the reference count falls back to 0; only deactivating the
    // session closes it below.
    Placed->SetKeepConnection(true);
    EXPECT_EQ(Session->OpenDatabase("placed"), Placed.get());
    EXPECT_EQ(Placed->RefCount, 1);
    Session->CloseDatabase(Placed.get());
    EXPECT_TRUE(Placed->GetConnected());
    EXPECT_EQ(Placed->RefCount, 0);

    std::vector<int> Events;
    Session->OnDatabaseNotify = [&](int Event, TVDBDatabase*) { Events.push_back(Event); };
    Session->SetActive(false);
    EXPECT_FALSE(Placed->GetConnected());
    // The session closes a component it did not create but leaves it listed, as the test still
    // owns it.
    EXPECT_EQ(Session->GetDatabases().size(), 1u);
    EXPECT_EQ(Events, std::vector<int>{1});
    // The handler captures the local Events by reference and the session lives on until TearDown,
    // so it is removed here.
    Session->OnDatabaseNotify = nullptr;
}

TEST_F(DatabaseComponentTest, ADatabaseOutlivingItsSessionForgetsIt) {
    CreateFile();
    auto Db = NewDatabase("Main");
    Db->Open();
    // Stopping the layer closes the open component and clears its session pointer.
    StopSessionLayer();
    EXPECT_FALSE(Db->GetConnected());
    EXPECT_EQ(Db->GetSession(), nullptr);
    // Destroyed while no session layer exists, which is the case under test. The layer is started
    // again afterwards because TearDown stops it.
    Db.reset();
    StartSessionLayer();
}

TEST_F(DatabaseComponentTest, DeactivationFreesASessionMadeDatabase) {
    TVDBSession* Session = DefaultSession();
    // The memory database needs no file.
    TVDBDatabase* Made = Session->OpenDatabase("MEMORY");
    EXPECT_TRUE(Made->GetSessionCreated());
    EXPECT_TRUE(Made->SilentMode);
    EXPECT_EQ(Session->GetDatabases().size(), 1u);
    Session->SetActive(false);
    // Made points to a freed object from here on, so only the session's list is checked.
    EXPECT_TRUE(Session->GetDatabases().empty());
}

TEST_F(DatabaseComponentTest, ARepairThatMissesATableKeepsTheOriginal) {
    CreateFile();
    AddTable("Kunden");
    AddTable("Anlagen");
    const std::vector<uint8_t> Before = FileBytes(Path);
    auto Db = NewDatabase("Main");
    // Every table fails.
    InstallTableCopier([](const TVDBTableCopy& Copy, std::string&, bool&) {
        throw std::runtime_error("cannot read " + Copy.TableName);
    });
    // Each failing table is caught and logged on its own and the loop goes on, so both names
    // appear in the log. One failure is enough to make the result false, whatever else was copied.
    std::string Log;
    EXPECT_FALSE(Db->RepairDatabase(Log));
    EXPECT_NE(Log.find("Problem occured while copying table 'Kunden'"), std::string::npos);
    EXPECT_NE(Log.find("Problem occured while copying table 'Anlagen'"), std::string::npos);
    EXPECT_EQ(FileBytes(Path), Before);
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));

    // One of two tables fails: the same.
    InstallTableCopier([](const TVDBTableCopy& Copy, std::string&, bool&) {
        if (Copy.TableName == "Anlagen") throw std::runtime_error("damaged");
    });
    EXPECT_FALSE(Db->RepairDatabase(Log));
    // The exact match also shows that the log of the previous repair was cleared.
    EXPECT_EQ(Log, "Problem occured while copying table 'Anlagen': 'damaged'\n");
    EXPECT_EQ(FileBytes(Path), Before);
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));
    EXPECT_FALSE(Db->GetConnected());
    // The repair opens the source exclusively and must put the flag back even when it fails.
    EXPECT_FALSE(Db->Exclusive);
}

TEST_F(DatabaseComponentTest, ACopyThatRaisesRemovesTheTemporaryFile) {
    CreateFile();
    AddTable("Kunden");
    const std::vector<uint8_t> Before = FileBytes(Path);
    auto Db = NewDatabase("Main");
    std::vector<std::string> Seen;
    InstallTableCopier([&](const TVDBTableCopy& Copy, std::string&, bool&) {
        Seen.push_back(Copy.DestinationFileName);
        throw 7;  // not an exception of the engine: the whole copy fails
    });
    std::string Log;
    // An int slips past the handler that logs a failed table. The outer one restores the flags and
    // rethrows, and the scope guard in RepairDatabase removes the temporary file.
    EXPECT_THROW(Db->RepairDatabase(Log), int);
    EXPECT_EQ(Seen, std::vector<std::string>{Path + ".tmp"});
    EXPECT_EQ(FileBytes(Path), Before);
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));
    EXPECT_FALSE(Db->GetConnected());
}

TEST_F(DatabaseComponentTest, ACompleteCopyReplacesTheFileAndCancelKeepsIt) {
    CreateFile();
    AddTable("Kunden");
    auto Db = NewDatabase("Main");
    std::vector<int> Progress;
    Db->OnRepairProgress = [&](TComponent&, int Percent, bool&) { Progress.push_back(Percent); };
    // A copier that cancels: the old file stays.
    InstallTableCopier(
        [](const TVDBTableCopy&, std::string&, bool& Continue) { Continue = false; });
    std::string Log;
    EXPECT_FALSE(Db->RepairDatabase(Log));
    EXPECT_TRUE(Db->TableExists("Kunden"));
    // TableExists opened the database, and a repair demands a closed one.
    Db->Close();

    // A copier that copies nothing but succeeds: the empty copy replaces
    // the file, which shows it was the copy that took its place.
    InstallTableCopier([](const TVDBTableCopy& Copy, std::string&, bool& Continue) {
        Copy.OnProgress(*Copy.Source, Copy.ToPercent, Continue);
    });
    Progress.clear();
    EXPECT_TRUE(Db->RepairDatabase(Log));
    EXPECT_EQ(Log, "");
    // With one table, ToPercent is (0 + 1) * 100 / 1 = 100, reported by the copier; the second 100
    // comes from the copy routine after its loop.
    EXPECT_EQ(Progress, (std::vector<int>{100, 100}));
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));
    EXPECT_FALSE(Db->TableExists("Kunden"));
}

// The copy that takes the file's place is on the disk first, and its new
// entry after: a power cut right after the repair finds the copy under the
// name, whole. A folder sync that fails is reported, not taken for one.
TEST_F(DatabaseComponentTest, ARepairsReplacementOfTheFileOutlivesAPowerCut) {
    CreateFile();
    AddTable("Kunden");
    auto Db = NewDatabase("Main");
    InstallTableCopier([](const TVDBTableCopy& Copy, std::string&, bool& Continue) {
        Copy.OnProgress(*Copy.Source, Copy.ToPercent, Continue);
    });
    auto Plan = std::make_shared<TFileFaultPlan>();
    // RepairDatabase uses this layer only for syncing the copy, renaming it and syncing the
    // folder, so the plan counts and fails just those steps.
    Db->RepairFileLayer = FaultyFileFactory(Plan);
    std::string Log;
    // The copy has no table: it shows that the copy took the name.
    const auto HoldsTheCopy = [&] {
        // Closed before and after the look, because TableExists leaves the database open and the
        // next repair needs it closed.
        Db->Close();
        const bool Copy = !Db->TableExists("Kunden");
        Db->Close();
        return Copy;
    };
    ASSERT_TRUE(Db->RepairDatabase(Log)) << Log;
    EXPECT_EQ(Plan->Count(TFileFaultPlan::TOperation::Sync), 1) << "the copy was not synced";
    ASSERT_TRUE(Plan->PowerCut());
    EXPECT_TRUE(HoldsTheCopy()) << "the power cut brought the damaged file back";

    AddTable("Kunden");
    Plan->Reset();
    // By the time the folder is synced the rename is done, so the error reports a replacement that
    // may not last, not one that failed.
    Plan->Fail(TFileFaultPlan::TOperation::FolderSync, 1);
    EXPECT_EQ(NativeErrorOf([&] { Db->RepairDatabase(Log); }),
              VDBError::ReplaceDatabaseFolderNotSynced);
}

TEST_F(DatabaseComponentTest, AFileLeftMidCommitAsksForARepair) {
    CreateFile();
    AddTable("Kunden");
    std::vector<uint8_t> Bytes = FileBytes(Path);
    Bytes[42] = 1;  // the state a writer leaves when it dies mid-commit
    WriteFileBytes(Path, Bytes);

    TVDBHeadlessUserInterface Ui;
    TVDBUserInterfaceScope Scope(Ui);
    auto Db = NewDatabase("Main");
    // Declining still opens the file and leaves the mark in it, so the next Open asks again.
    Ui.Answers = {false};
    Db->Open();
    ASSERT_EQ(Ui.Calls.size(), 1u);
    EXPECT_EQ(Ui.Calls[0].Kind, TVDBHeadlessUserInterface::TKind::Confirm);
    EXPECT_EQ(Ui.Calls[0].Message,
              "Database file was not correctly closed last time. Do you want to repair it?");
    EXPECT_TRUE(Db->TableExists("Kunden"));
    Db->Close();

    // Yes, with a table that cannot be copied: the log is shown, the file
    // kept.
    InstallTableCopier([](const TVDBTableCopy& Copy, std::string&, bool&) {
        throw std::runtime_error("cannot read " + Copy.TableName);
    });
    Ui.Calls.clear();
    Ui.Answers = {true};
    // The repair opens the source with SilentMode set, so the mark still in the file does not
    // raise the question a second time. After the failed repair Open carries on with the original.
    Db->Open();
    EXPECT_TRUE(Db->GetConnected());
    ASSERT_EQ(Ui.Calls.size(), 2u);
    EXPECT_EQ(Ui.Calls[1].Kind, TVDBHeadlessUserInterface::TKind::Warning);
    EXPECT_NE(Ui.Calls[1].Message.find("'Kunden'"), std::string::npos);
    // The count runs over the whole test: the declined repair made no window, and this one was
    // released when the repair ended.
    EXPECT_EQ(Ui.WaitWindowsCreated, 1);
    EXPECT_TRUE(Ui.LiveWaitWindows.empty());
    EXPECT_TRUE(Db->TableExists("Kunden"));
    Db->Close();
    InstallTableCopier(nullptr);

    // An answer by handler replaces the question; silent mode asks nothing.
    Ui.Calls.clear();
    int Asked = 0;
    Db->OnNeedRepair = [&](TVDBDatabase&, bool& DoRepair) {
        ++Asked;
        DoRepair = false;
    };
    Db->Open();
    Db->Close();
    // Removed so that the last Open is quiet because of SilentMode alone.
    Db->OnNeedRepair = nullptr;
    Db->SilentMode = true;
    Db->Open();
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(Ui.Calls.empty());
}

TEST_F(DatabaseComponentTest, ARepairCopiesEveryTableWithItsRecordsAndIndexes) {
    CreateFile();
    AddTable("Kunden");
    AddTable("Anlagen");
    {
        TLocalCursorBed Bed("Main", Path);
        TBufferedCursor& Cursor = Bed.NewCursor("Anlagen");
        Cursor.OpenWithBuffers();
        // Only this table gets a second row, so the copied contents tell the two tables apart.
        ASSERT_EQ(TLocalCursorBed::Insert(Cursor, 2, "Bert"), 0);
    }
    std::vector<uint8_t> Bytes = FileBytes(Path);
    Bytes[42] = 1;
    WriteFileBytes(Path, Bytes);

    TVDBHeadlessUserInterface Ui;
    TVDBUserInterfaceScope Scope(Ui);
    auto Db = NewDatabase("Main");
    Ui.Answers = {true};
    Db->Open();
    // Nothing was lost, so there is no log to show.
    ASSERT_EQ(Ui.Calls.size(), 1u);
    // No copier is installed, so this repair runs the built-in table copy behind one wait window.
    EXPECT_EQ(Ui.WaitWindowsCreated, 1);
    Db->Close();
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));
    {
        TLocalCursorBed Bed("Main", Path);
        TBufferedCursor& Kunden = Bed.NewCursor("Kunden");
        Kunden.OpenWithBuffers();
        EXPECT_EQ(Kunden.Ids(), std::vector<int32_t>{1});
        TBufferedCursor& Anlagen = Bed.NewCursor("Anlagen");
        Anlagen.OpenWithBuffers();
        EXPECT_EQ(Anlagen.Ids(), (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(Anlagen.GetIndexDefs().GetCount(), 1);
        // The key came along: a second record 2 is refused.
        EXPECT_NE(TLocalCursorBed::Insert(Anlagen, 2, "Twice"), 0);
    }
    // The repaired file opens without the question.
    Ui.Calls.clear();
    Db->Open();
    EXPECT_TRUE(Ui.Calls.empty());
}

TEST_F(DatabaseComponentTest, AnOldFormatIsConvertedAfterANotice) {
    CreateFile();
    std::vector<uint8_t> Bytes = FileBytes(Path);
    // The opener reads a format number as a double at offset 18; 2.5 counts as old.
    StoreDouble(Bytes.data() + 18, 2.5);
    WriteFileBytes(Path, Bytes);

    TVDBHeadlessUserInterface Ui;
    TVDBUserInterfaceScope Scope(Ui);
    auto Db = NewDatabase("Main");
    Db->Open();
    ASSERT_EQ(Ui.Calls.size(), 1u);
    EXPECT_EQ(Ui.Calls[0].Kind, TVDBHeadlessUserInterface::TKind::Information);
    // rfind with start position 0 can match only at the beginning, so this is a prefix test that
    // leaves the rest of the notice open.
    EXPECT_EQ(Ui.Calls[0].Message.rfind("Database file you are opening is of old format.", 0), 0u);
    // The file had no tables, so the copy is complete and took its place.
    EXPECT_GE(LoadDouble(FileBytes(Path).data() + 18), 2.99);
    EXPECT_FALSE(std::filesystem::exists(Path + ".tmp"));
    EXPECT_TRUE(Db->GetConnected());
}

}  // namespace
