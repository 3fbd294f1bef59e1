/*
 * Checks how local sessions find, share and free database data objects, and how they create
 * databases and end transactions. The session tests run on a started engine with a fake disk
 * access, whose Files entries, keyed by canonical path, stand for the database files it knows.
 * Sharing is judged by comparing DatabaseData pointers, by the fake's count of opens and by how
 * many objects the engine lists for a path. Expected failures are compared by their native error
 * number. The last test drives the engine alone.
 */
#include "db/components/local/local_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "db/components/local/local_engine.h"
#include "db/components/testing/fake_disk_database.h"
#include "db/storage/table/database_data.h"
#include "db/storage/testing/storage_test_util.h"

namespace {

// Gives each test a started engine, the fake access and one known file, main.vdb, without a
// password.
class LocalSessionTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        StartLocalEngine();
        Access = std::make_unique<TFakeDiskDatabaseAccess>();
        Path = PathOf("main.vdb");
        // The file has to exist before its canonical path is taken: only then is that the real
        // path, the one a link to it also leads to.
        WriteFileBytes(Path, {1});
        Access->Files[CanonicalDatabasePath(Path)] = {};
    }
    void TearDown() override {
        // The sessions go first: their destructors disconnect, which needs the engine's list and
        // the disk access. The fake goes after the engine, whose stop frees the objects still
        // listed.
        Sessions.clear();
        StopLocalEngine();
        Access.reset();
        TScratchFolderTest::TearDown();
    }

    // Returns a session that is set up but not connected. Each is held by its own pointer, so the
    // reference stays valid when a later call makes the vector grow.
    TVDBLocalSession& NewSession(const std::string& FileName, const std::string& Password = "",
                                 const std::string& Name = "Main") {
        Sessions.push_back(std::make_unique<TVDBLocalSession>());
        TVDBLocalSession& Session = *Sessions.back();
        Session.DatabaseName = Name;
        Session.DatabaseFileName = FileName;
        Session.Password.Password = Password;
        return Session;
    }
    // Gives 1 while sessions share the file's object and 0 once it is freed. "MEMORY" and "TEMP"
    // are passed over because they are not paths.
    static int ListedFor(const std::string& FileName) {
        return CountListedDatabaseData([&](TVDBDatabaseData& Data) {
            return Data.DatabaseFileName != "MEMORY" && Data.DatabaseFileName != "TEMP" &&
                   CanonicalDatabasePath(Data.DatabaseFileName) == CanonicalDatabasePath(FileName);
        });
    }

    std::unique_ptr<TFakeDiskDatabaseAccess> Access;
    std::vector<std::unique_ptr<TVDBLocalSession>> Sessions;
    std::string Path;
};

TEST_F(LocalSessionTest, SessionsOfOneFileShareOneDataObjectMatchedByItsRealPath) {
    std::filesystem::create_symlink(Path, PathOf("link.vdb"));
    TVDBLocalSession& First = NewSession(Path);
    TVDBLocalSession& Second = NewSession(PathOf("link.vdb"));
    TVDBLocalSession& Third = NewSession(Dir + "/./sub/../main.vdb");
    // Third's path leads through this folder. It is made in time, as paths are compared only when
    // a session connects.
    std::filesystem::create_directory(PathOf("sub"));
    First.SetConnected(true);
    Second.SetConnected(true);
    Third.SetConnected(true);
    EXPECT_EQ(First.DatabaseData, Second.DatabaseData);
    EXPECT_EQ(First.DatabaseData, Third.DatabaseData);
    EXPECT_EQ(Access->Opens, 1);
    EXPECT_EQ(ListedFor(Path), 1);
    // First set neither value; Connect copied both back from the database object.
    EXPECT_EQ(First.PageSize, 4096);
    EXPECT_EQ(First.MaxConnections, 10);

    First.SetConnected(false);
    EXPECT_FALSE(First.GetConnected());
    EXPECT_TRUE(Second.GetConnected());
    // Two sessions still use the object, so it stays listed until the last of them disconnects.
    EXPECT_EQ(ListedFor(Path), 1);
    Second.SetConnected(false);
    Third.SetConnected(false);
    EXPECT_EQ(ListedFor(Path), 0);
}

TEST_F(LocalSessionTest, NamesInAnotherLetterCaseAreAnotherFile) {
    // Only the fake knows MAIN.vdb and no such file is written, so on a case-sensitive file system
    // its canonical path is the normalised one with its letter case kept.
    Access->Files[CanonicalDatabasePath(PathOf("MAIN.vdb"))] = {};
    TVDBLocalSession& Lower = NewSession(Path);
    TVDBLocalSession& Upper = NewSession(PathOf("MAIN.vdb"));
    Lower.SetConnected(true);
    Upper.SetConnected(true);
    EXPECT_NE(Lower.DatabaseData, Upper.DatabaseData);
}

TEST_F(LocalSessionTest, MemoryAndTempAreSelectedOnlyByTheirExactNames) {
    TVDBLocalSession& Memory = NewSession("", "", "MEMORY");
    TVDBLocalSession& Temp = NewSession("", "", "TEMP");
    Memory.SetConnected(true);
    Temp.SetConnected(true);
    EXPECT_EQ(Memory.DatabaseData->DatabaseFileName, "MEMORY");
    EXPECT_EQ(Temp.DatabaseData->DatabaseFileName, "TEMP");
    EXPECT_EQ(Memory.SessionID, 0);
    Memory.SetConnected(false);
    Temp.SetConnected(false);
    // Never freed: a new session finds the same objects.
    EXPECT_EQ(CountListedDatabaseData([](TVDBDatabaseData&) { return true; }), 2);

    // In lower case the name selects a database file. The fake has no entry for it, so the open
    // fails with 30001.
    TVDBLocalSession& Lower = NewSession(PathOf("memory"), "", "memory");
    EXPECT_EQ(NativeErrorOf([&] { Lower.SetConnected(true); }), 30001);
    // The failed connect leaves the session holding the new object, and only the disconnect below
    // takes it off the list.
    ASSERT_TRUE(Lower.GetConnected());
    EXPECT_TRUE(Access->IsDiskDatabase(*Lower.DatabaseData));
    Lower.SetConnected(false);
    EXPECT_EQ(ListedFor(PathOf("memory")), 0);
}

TEST_F(LocalSessionTest, PasswordPaths) {
    Access->Files[CanonicalDatabasePath(Path)].Password = "secret";
    TVDBLocalSession& Wrong = NewSession(Path, "guess");
    // This session makes the object, so its password is refused while the file is opened, with
    // 30445. A session that joins an open object gets 20298 from Connect instead, as Second does
    // below.
    EXPECT_EQ(NativeErrorOf([&] { Wrong.SetConnected(true); }), 30445);
    // The clean-up of the database component: disconnect frees the object.
    Wrong.SetConnected(false);
    EXPECT_EQ(ListedFor(Path), 0);

    TVDBLocalSession& First = NewSession(Path, "secret");
    First.SetConnected(true);
    EXPECT_EQ(First.Password.Password, "secret");
    TVDBLocalSession& Second = NewSession(Path, "other");
    EXPECT_EQ(NativeErrorOf([&] { Second.SetConnected(true); }), 20298);
    // Second was refused after it had joined. Its disconnect must leave the object alone, since
    // First still uses it.
    EXPECT_TRUE(Second.GetConnected());
    Second.SetConnected(false);
    EXPECT_EQ(ListedFor(Path), 1);
    TVDBLocalSession& Third = NewSession(Path, "secret");
    Third.SetConnected(true);
    // Second and Third joined the object First had opened, and the refused open of Wrong is not
    // counted.
    EXPECT_EQ(Access->Opens, 1);
}

TEST_F(LocalSessionTest, AnUnencryptedFileComparesNoPassword) {
    TVDBLocalSession& First = NewSession(Path);
    First.SetConnected(true);
    TVDBLocalSession& Second = NewSession(Path, "anything");
    Second.SetConnected(true);
    // The password given is not compared but replaced by the object's stored one, which is empty.
    EXPECT_EQ(Second.Password.Password, "");
}

TEST_F(LocalSessionTest, CreatingAnOpenDatabaseFailsAndKeepsOneObject) {
    TVDBLocalSession& Open = NewSession(Path);
    Open.SetConnected(true);
    TVDBLocalSession& Creator = NewSession(Path);
    EXPECT_EQ(NativeErrorOf([&] { Creator.CreateDatabase(); }), 20092);
    EXPECT_EQ(ListedFor(Path), 1);
    TVDBLocalSession& Memory = NewSession("", "", "MEMORY");
    // The "MEMORY" object is listed from the engine's start, so it counts as already open.
    EXPECT_EQ(NativeErrorOf([&] { Memory.CreateDatabase(); }), 20092);
}

TEST_F(LocalSessionTest, CreateWritesTheFileAndLeavesTheSessionDisconnected) {
    const std::string NewPath = PathOf("new.vdb");
    TVDBLocalSession& Creator = NewSession(NewPath, "pw");
    Creator.CreateDatabase();
    EXPECT_FALSE(Creator.GetConnected());
    EXPECT_EQ(ListedFor(NewPath), 0);
    EXPECT_TRUE(std::filesystem::exists(NewPath));
    // Nothing is listed for the file any more, so this connect makes a new object and opens what
    // the creation wrote, with the same password.
    Creator.SetConnected(true);
    EXPECT_EQ(Creator.Password.Password, "pw");
}

// The MEMORY database changes its records in place at once: a rollback
// could not take them back, so no transaction starts there.
TEST_F(LocalSessionTest, TheMemoryDatabaseRefusesATransaction) {
    TVDBLocalSession& Session = NewSession("", "", "MEMORY");
    Session.SetConnected(true);
    EXPECT_EQ(NativeErrorOf([&] { Session.StartTransaction(); }),
              VDBError::MemoryDatabaseNoTransactions);
    EXPECT_FALSE(Session.InTransaction);
    // The refused start left InTransaction false, so the rollback finds no transaction to end.
    EXPECT_EQ(NativeErrorOf([&] { Session.Rollback(); }), 20229);
}

TEST_F(LocalSessionTest, CommitAndRollbackOutsideATransactionFail) {
    // "TEMP" accepts transactions and needs no file.
    TVDBLocalSession& Session = NewSession("", "", "TEMP");
    Session.SetConnected(true);
    EXPECT_EQ(NativeErrorOf([&] { Session.Commit(true); }), 20229);
    EXPECT_EQ(NativeErrorOf([&] { Session.Rollback(); }), 20229);
    Session.StartTransaction();
    Session.Rollback();
    EXPECT_FALSE(Session.InTransaction);
    // The rollback has ended the transaction, so a commit straight after it fails like one that
    // never had a start.
    EXPECT_EQ(NativeErrorOf([&] { Session.Commit(false); }), 20229);
    Session.StartTransaction();
    Session.Commit(false);
    EXPECT_FALSE(Session.InTransaction);
}

TEST_F(LocalSessionTest, ALookupOnASessionThatIsNotConnectedListsNothingNew) {
    TVDBLocalSession& Session = NewSession(PathOf("other.vdb"));
    std::vector<std::string> Names;
    Session.GetTableNames(Names);
    EXPECT_TRUE(Names.empty());
    EXPECT_FALSE(Session.TableExists("T"));
    // Both lookups found no object and answered empty and false; neither may leave one listed for
    // the file.
    EXPECT_EQ(ListedFor(PathOf("other.vdb")), 0);
}

TEST(LocalEngineTest, StartListsMemoryAndTempAndStopFreesEverything) {
    StartLocalEngine();
    // The second start must do nothing: 2 objects are expected, not 4.
    StartLocalEngine();
    EXPECT_EQ(CountListedDatabaseData([](TVDBDatabaseData&) { return true; }), 2);
    EXPECT_FALSE(GetDesignTimeMode());
    StopLocalEngine();
    EXPECT_EQ(CountListedDatabaseData([](TVDBDatabaseData&) { return true; }), 0);
    EXPECT_FALSE(LocalEngineStarted());
}

}  // namespace
