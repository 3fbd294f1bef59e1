/*
 * Checks the system directory and the table list both through their classes and as raw bytes of
 * the database file. A new database is compared byte by byte with its expected layout, then opened
 * again to find its system files. The table list tests share a fixture with an opened list and
 * cover name comparison, duplicates, renaming, deleting and the way through save, commit and
 * reload. The last tests look at an enciphered database and at files whose stored size has been
 * overwritten.
 */
#include "db/storage/system/system_directory.h"

#include <cstring>

#include "db/foundation/streams/endian.h"
#include "db/storage/system/system_file_errors.h"
#include "db/storage/testing/system_files_test_util.h"

namespace {

using SystemDirectoryTest = TSystemFilesTest;

TEST_F(SystemDirectoryTest, NewDatabaseIsByteExact) {
    CreateNewDatabase(10);
    const std::vector<uint8_t> Bytes = FileBytes(Path);
    // Six pages of 4096 bytes after the first 380 bytes: 380 + 24576 = 24956. Page N therefore
    // starts at 380 + N * 4096 throughout these tests.
    ASSERT_EQ(Bytes.size(), 24956u);
    EXPECT_EQ(LoadInt32(Bytes.data() + 30), 6);  // TotalPageCount
    EXPECT_EQ(LoadInt32(Bytes.data() + 34), 4);  // LastUsedPageNo
    EXPECT_EQ(Bytes[42], 2);                     // consistent

    const uint8_t* Page2 = Bytes.data() + 380 + 2 * 4096;
    // Within a page the type is a uint16 at offset 8 and the next page an int32 at offset 10,
    // where -1 ends the chain.
    EXPECT_EQ(LoadUInt16(Page2 + 8), ptFileSystemDirectory);
    EXPECT_EQ(LoadInt32(Page2 + 10), -1);
    // The first ten bytes are the file header: its own length 10, two sizes of 10 each and a zero
    // byte. Then come two 5-byte entries in the order they were added: file 2 at page 3 and file 1
    // at page 4.
    const uint8_t Directory[20] = {0x0A, 0x0A, 0, 0, 0, 0x0A, 0,    0, 0, 0x00,
                                   0x02, 0x03, 0, 0, 0, 0x01, 0x04, 0, 0, 0};
    EXPECT_EQ(std::memcmp(Page2 + 40, Directory, sizeof Directory), 0);
    // The 40-byte page header and the 20 bytes above end at 60; the rest of the page must be zero.
    for (int I = 60; I < 4096; ++I) ASSERT_EQ(Page2[I], 0) << I;

    // Page 3: the session slots, plain (never enciphered), ten bytes.
    const uint8_t* Page3 = Bytes.data() + 380 + 3 * 4096;
    EXPECT_EQ(LoadUInt16(Page3 + 8), ptActiveSessionList);
    EXPECT_EQ(Page3[40], 10);
    EXPECT_EQ(LoadInt32(Page3 + 41), 10);
    // Page 4: the empty table list.
    const uint8_t* Page4 = Bytes.data() + 380 + 4 * 4096;
    EXPECT_EQ(LoadUInt16(Page4 + 8), ptTableList);
    EXPECT_EQ(Page4[40], 10);
    // Even an empty list has its page and its file header, with size 0.
    EXPECT_EQ(LoadInt32(Page4 + 41), 0);
}

TEST_F(SystemDirectoryTest, OpeningFindsTheSystemFiles) {
    CreateNewDatabase(10);
    TVDBDiskPageManager Manager;
    OpenShared(Manager);
    TVDBSystemDirectory Directory(&Manager);
    Directory.OpenFile();
    ASSERT_EQ(Directory.Entries.size(), 2u);
    EXPECT_EQ(Directory.FindEntry(SystemFileActiveSessions), 3);
    EXPECT_EQ(Directory.FindEntry(SystemFileTableList), 4);
    EXPECT_EQ(Directory.FindEntry(7), -1);
    // The directory lives at page 2 or nowhere.
    TVDBSystemDirectory Second(&Manager);
    // Page 2 is taken, so the new file gets another page and is refused. It was created in the
    // session all the same, hence the rollback.
    EXPECT_EQ(NativeErrorOf([&] { Second.CreateFile(); }), VDBError::SystemDirectoryPageNo);
    Manager.Rollback(SystemSessionID);
}

// Gives each test an opened and loaded table list of a new database, where that list starts at
// page 4. What a test leaves uncommitted is rolled back before the base class cleans up.
class TableListTest : public TSystemFilesTest {
protected:
    void SetUp() override {
        TSystemFilesTest::SetUp();
        CreateNewDatabase(10);
        OpenShared(Manager);
        List.OpenFile(4);
        List.LoadEntries();
    }
    void TearDown() override {
        Manager.Rollback(SystemSessionID);
        TSystemFilesTest::TearDown();
    }
    TVDBDiskPageManager Manager;
    // Declared after Manager because it keeps a pointer to it: it is then built later and
    // destroyed earlier.
    TVDBTableListFile List{&Manager};
};

TEST_F(TableListTest, NamesAreComparedUnderOneCaseFolding) {
    // The three page numbers differ, so a mix-up of locks, state and metadata pages would show in
    // the GetTableInfo checks below.
    List.AddTable(5, "CUSTOMERS", 10, 11, 12);
    // A hex escape takes in every hex digit that follows it. It ends here because r is not one; a
    // name going on with a letter from a to f would need a split literal.
    List.AddTable(6, "\xC4rger", 20, 21, 22);  // "Ärger" in CP1252
    struct TCase {
        const char* Name;
        int32_t Index;
    };
    // Only ASCII letters fold: "\xE4rger" ("\xE4" is a small a umlaut) is
    // another table.
    for (const TCase& C : {TCase{"Customers", 0}, TCase{"customers", 0}, TCase{"CUSTOMER", -1},
                           TCase{"\xE4rger", -1}, TCase{"\xC4RGER", 1}, TCase{"Arger", -1}}) {
        EXPECT_EQ(List.IndexOfTable(C.Name), C.Index) << C.Name;
    }
    EXPECT_EQ(NativeErrorOf([&] { List.AddTable(7, "Customers", 1, 2, 3); }),
              VDBError::TableAlreadyExists);
    EXPECT_EQ(NativeErrorOf([&] { List.AddTable(7, "\xC4rGER", 1, 2, 3); }),
              VDBError::TableAlreadyExists);
    int32_t ID = 0, Locks = 0, State = 0, Meta = 0;
    List.GetTableInfo("customers", ID, Locks, State, Meta);
    EXPECT_EQ(ID, 5);
    EXPECT_EQ(Locks, 10);
    EXPECT_EQ(State, 11);
    EXPECT_EQ(Meta, 12);
    EXPECT_EQ(NativeErrorOf([&] { List.GetTableInfo("Orders", ID, Locks, State, Meta); }),
              VDBError::TableInfoNotExists);
    EXPECT_EQ(NativeErrorOf([&] { List.RenameTable("Orders", "X"); }),
              VDBError::RenameTableNotExists);
    // The new name differs from the stored one only in ASCII case, so it collides with the other
    // table.
    EXPECT_EQ(NativeErrorOf([&] { List.RenameTable("customers", "\xC4RGER"); }),
              VDBError::TableAlreadyExists);
    EXPECT_EQ(NativeErrorOf([&] { List.DeleteTable("Orders"); }), VDBError::DeleteTableNotExists);
}

// A list written before may hold names that differ only in an accented
// letter's case; each stays reachable on its own.
TEST_F(TableListTest, AccentedLettersOfTableNamesAreNotFolded) {
    // Both adds must pass the duplicate check, as the names differ in their first byte, which is
    // not folded.
    List.AddTable(5, "\xC4rger", 10, 11, 12);  // "Ärger" in CP1252
    List.AddTable(6, "\xE4rger", 20, 21, 22);  // "ärger"
    List.SaveEntries();
    Manager.Commit(SystemSessionID);
    // A second list object sees only what was saved and committed, not what List holds in memory.
    TVDBTableListFile Again(&Manager);
    Again.OpenFile(4);
    Again.LoadEntries();
    struct TCase {
        const char* Name;
        int32_t TableID;
    };
    for (const TCase& C :
         {TCase{"\xC4rger", 5}, TCase{"\xC4RGER", 5}, TCase{"\xE4rger", 6}, TCase{"\xE4RGER", 6}}) {
        int32_t ID = 0, Locks = 0, State = 0, Meta = 0;
        Again.GetTableInfo(C.Name, ID, Locks, State, Meta);
        EXPECT_EQ(ID, C.TableID) << C.Name;
    }
    // Matches the second table through the folding of RGER alone, so the first one has to remain.
    Again.DeleteTable("\xE4RGER");
    EXPECT_TRUE(Again.TableExists("\xC4rger"));
    EXPECT_FALSE(Again.TableExists("\xE4rger"));
}

TEST_F(TableListTest, EntriesRoundTripInOrder) {
    List.AddTable(1, "First", 10, 11, 12);
    List.AddTable(2, "Middle", 20, 21, 22);
    // The 300 letters are cut to 255 when added, and the read below expects the cut name.
    List.AddTable(3, std::string(300, 'L'), 30, 31, 32);
    List.DeleteTable("MIDDLE");
    List.RenameTable("first", "Renamed");
    List.SaveEntries();
    Manager.Commit(SystemSessionID);

    TVDBTableListFile Again(&Manager);
    Again.OpenFile(4);
    // The refused second open leaves the list usable; GetTableNames then loads the entries itself,
    // so no LoadEntries is needed.
    EXPECT_EQ(NativeErrorOf([&] { Again.OpenFile(4); }), VDBError::TableListOpened);
    std::vector<std::string> Names;
    Again.GetTableNames(Names);
    ASSERT_EQ(Names.size(), 2u);
    EXPECT_EQ(Names[0], "Renamed");
    EXPECT_EQ(Names[1], std::string(255, 'L'));
    EXPECT_EQ(Again.Entries[1].TableID, 3);
    EXPECT_EQ(Again.Entries[1].LocksFilePageNo, 30);
    EXPECT_EQ(Again.Entries[1].MostUpdatedPageNo, 31);
    EXPECT_EQ(Again.Entries[1].MetaDataPageNo, 32);
    // Two entries are left of three, and the file has shrunk with the list to 544 bytes.
    EXPECT_EQ(Again.File.GetFullSize(SystemSessionID), 2 * 272);
}

}  // namespace

namespace {

TEST_F(SystemDirectoryTest, EncipheredDatabaseKeepsItsLockTargetsPlain) {
    const TVDBPassword Password{"secret", 1};
    {
        // The inner scope ends this manager before the file's bytes are read and the database is
        // opened a second time.
        TVDBDiskPageManager Manager;
        Manager.CreateDatabase(Path, Password, 8, 4096);
        CreateDatabaseSystemFiles(Manager, 10);
    }
    const std::vector<uint8_t> Bytes = FileBytes(Path);
    ASSERT_EQ(Bytes.size(), 24956u);
    // The session slots page is plain; the system directory is not.
    EXPECT_EQ(Bytes[380 + 3 * 4096 + 40], 10);
    EXPECT_EQ(LoadInt32(Bytes.data() + 380 + 3 * 4096 + 41), 10);
    // These five bytes begin the directory's page data in a plain database, as the byte-exact test
    // shows; here they must not appear.
    EXPECT_NE(std::memcmp(Bytes.data() + 380 + 2 * 4096 + 40, "\x0A\x0A\0\0\0", 5), 0);

    TVDBDiskPageManager Manager;
    Manager.LockTries = 3;
    Manager.LockDelayMs = 0;
    bool MultiUser = true, Repair = false, ReadOnly = false;
    Manager.OpenDatabase(Path, Password, MultiUser, false, Repair, ReadOnly);
    TVDBSystemDirectory Directory(&Manager);
    Directory.OpenFile();
    EXPECT_EQ(Directory.FindEntry(SystemFileActiveSessions), 3);
    EXPECT_EQ(Directory.FindEntry(SystemFileTableList), 4);
}

}  // namespace

namespace {

// A damaged size in the chain header of a system file is refused before any
// buffer is sized from it: a plain file's size past its stored bytes, and a
// compressed one's past what any database's list holds.
TEST_F(SystemDirectoryTest, DamagedSystemFileSizesAreRefused) {
    // Expected depends on the algorithm alone: 0 is measured against the stored size, while 1
    // passes that check and meets the 64 MiB limit.
    struct TCase {
        int32_t PageNo;
        uint8_t Algorithm;
        int32_t Expected;
    };
    for (const TCase& Case : {TCase{2, 0, VDBError::TransactedFileReadShort},
                              TCase{4, 0, VDBError::TransactedFileReadShort},
                              TCase{2, 1, VDBError::SystemListTooLarge},
                              TCase{4, 1, VDBError::SystemListTooLarge}}) {
        // Names the case in a failure message: 41 is page 4 with algorithm 1.
        SCOPED_TRACE(Case.PageNo * 10 + Case.Algorithm);
        std::filesystem::remove(Path);
        // Each case damages the file, so each starts from a new one.
        CreateNewDatabase(10);
        std::vector<uint8_t> Bytes = FileBytes(Path);
        uint8_t* Header = Bytes.data() + 380 + Case.PageNo * 4096 + 40;
        // Only the full size is raised, to the largest int32; the stored size stays at 10 for the
        // directory and 0 for the table list.
        StoreInt32(Header + InternalFileHeader::FullSize, 0x7FFFFFFF);
        Header[InternalFileHeader::Algorithm] = Case.Algorithm;
        WriteFileBytes(Path, Bytes);
        // Declared inside the loop, so it is gone before the next case removes the file.
        TVDBDiskPageManager Manager;
        OpenShared(Manager);
        if (Case.PageNo == 2) {
            TVDBSystemDirectory Directory(&Manager);
            EXPECT_EQ(NativeErrorOf([&] { Directory.OpenFile(); }), Case.Expected);
        } else {
            TVDBTableListFile List(&Manager);
            // Opening the table list does not load its entries, so the error is expected from
            // GetTableNames, while the directory reads its entries as it opens.
            List.OpenFile(4);
            std::vector<std::string> Names;
            EXPECT_EQ(NativeErrorOf([&] { List.GetTableNames(Names); }), Case.Expected);
        }
        Manager.Rollback(SystemSessionID);
    }
}

}  // namespace
