// Tables of a database file: create, insert, update, delete and reopen (in
// this process and in another one), the internal files, emptying, renaming
// and deleting, repair on open, failed changes that leave nothing behind,
// and the locks between two handles on one file.
#include "db/storage/databases/disk_table_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/foundation/streams/endian.h"
#include "db/foundation/testing/error_code_of_test_util.h"
#include "db/foundation/values/data_types.h"
#include "db/storage/databases/disk_database_data.h"
#include "db/storage/pages/table_pages_cache.h"
#include "db/storage/records/disk_blob_manager.h"
#include "db/storage/records/disk_record_manager.h"
#include "db/storage/system/internal_file.h"
#include "db/storage/system/table_lock_manager.h"
#include "db/storage/table/record_image.h"
#include "db/storage/testing/disk_table_test_handle.h"
#include "db/storage/testing/storage_test_util.h"
#include "db/storage/testing/table_test_util.h"
#include "db/storage/testing/test_table.h"

namespace {

// Runs tables of a database file through whole life cycles and compares what a cursor reads back
// with maps kept in plain memory. A test works through handles, each with its own database object,
// session and cursor on the file named by Path; two handles on one Path act as two users, and a
// forked child acts as another process. Handles are closed, destroyed or reopened between steps,
// so that expectations are met by what was stored and not only by what one object remembers. Tests
// that need a failure break an index or remove a slot behind the table's back, then check records,
// keys and counters together. The last test uses the page cache alone, without a database file.
class TDiskTableTest : public TScratchFolderTest {
protected:
    void SetUp() override {
        TScratchFolderTest::SetUp();
        Path = PathOf("t.vdb");
        CreateTestDatabaseFile(Path);
    }
    // Path is read at the call, so a test that assigns another Path directs its later handles to
    // that file, those made inside child processes too.
    std::unique_ptr<THandle> Handle(bool MultiUser = false) const {
        return std::make_unique<THandle>(Path, MultiUser);
    }

    // Two-round tests: the first round creates the table, the second opens it.
    std::unique_ptr<THandle> RoundHandle(bool SecondRound) const {
        auto H = Handle();
        // Both rounds work on the same file, so the second one also finds the rows the first one
        // stored. The first handle has to be gone by then, which holds where the caller declares
        // it inside the loop body.
        if (SecondRound) {
            H->Open();
        } else {
            H->Create();
        }
        return H;
    }

    // Runs Child in a new process; true when it exited with 0.
    static bool InChildProcess(const std::function<bool()>& Child) {
        // The child starts as a copy of this process, the parent's handles included. Child
        // therefore makes a handle of its own and leaves those of the parent alone.
        const pid_t Pid = fork();
        if (Pid == 0) {
            bool Ok = false;
            try {
                // A failed expectation recorded in the child would stay in the child's memory, so
                // the verdict has to travel as the returned bool. An exception counts as false.
                Ok = Child();
            } catch (...) {
            }
            // Leaves at once, without static destructors or the rest of the test run, which belong
            // to the parent. Handles made inside Child have already been destroyed when Child
            // returned.
            _exit(Ok ? 0 : 1);
        }
        int Status = 0;
        waitpid(Pid, &Status, 0);
        // The first test keeps a child that was killed by a signal from passing, since its exit
        // status means nothing.
        return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }

    // Set anew for each test by SetUp; the tests that loop over cases give each case a file of its
    // own.
    std::string Path;
};

// Keys run from 0 to Count - 1, while the strings follow another order: key 10 gives "row70" and
// key 143 gives "row1", as 1001 % 1000 is 1. Because 7 and 1000 share no factor, the strings stay
// distinct up to 1000 rows, so an index on them has no duplicates.
std::map<int32_t, std::string> Sample(int32_t Count) {
    std::map<int32_t, std::string> Rows;
    for (int32_t K = 0; K < Count; ++K) Rows[K] = "row" + std::to_string(K * 7 % 1000);
    return Rows;
}

// The same map follows each change made to the table, so it is the reference for this process, for
// the child and for the last reopening. The first handle ends with its block, before any child is
// started.
TEST_F(TDiskTableTest, CreateInsertUpdateDeleteSurviveReopenInAnotherProcess) {
    std::map<int32_t, std::string> Expected = Sample(250);
    {
        auto H = Handle();
        H->Create();
        for (const auto& [K, S] : Expected) ASSERT_TRUE(H->Insert(K, S));
        // Changes the 50 keys 0, 5, ..., 245. Find puts the cursor on the record first, and
        // BeginEdit comes before the buffer is filled, because the update has to know the old
        // values to take the old keys out of the indexes.
        for (int32_t K = 0; K < 250; K += 5) {
            ASSERT_TRUE(H->Find(K));
            H->Cursor->BeginEdit();
            Expected[K] = "changed" + std::to_string(K);
            H->Fill(K, Expected[K]);
            ASSERT_TRUE(H->Table->UpdateRecord(H->Cursor.get()));
        }
        // Deletes the 36 keys 3, 10, ..., 248, which leaves 214 records. Some of them, such as 10
        // and 45, were updated just before, so deleting a changed record is covered as well.
        for (int32_t K = 3; K < 250; K += 7) {
            ASSERT_TRUE(H->Find(K));
            ASSERT_TRUE(H->Table->DeleteRecord(H->Cursor.get()));
            Expected.erase(K);
        }
        EXPECT_EQ(H->Contents(), Expected);
    }
    EXPECT_TRUE(InChildProcess([&] {
        auto H = Handle();
        H->Open();
        // A map is walked in ascending key order, which is the order the index ByK has to give.
        std::vector<int32_t> Sorted;
        for (const auto& Entry : Expected) Sorted.push_back(Entry.first);
        // Records, index and stored count are checked separately, since each is kept in a
        // different place and one could be right while another is stale.
        return H->Contents() == Expected && H->KeysInIndex("ByK") == Sorted &&
               H->Table->InternalGetRecordCount(H->Cursor.get()) ==
                   static_cast<int64_t>(Expected.size());
    }));
    // And the other way round: a child writes, this process reads.
    EXPECT_TRUE(InChildProcess([&] {
        auto H = Handle();
        H->Open();
        // Key 1000 lies outside the sample's 0 to 249, so it cannot meet an existing record.
        return H->Insert(1000, "from the child");
    }));
    auto H = Handle();
    H->Open();
    Expected[1000] = "from the child";
    EXPECT_EQ(H->Contents(), Expected);
}

// The cursors lock disk tables and reread their metadata by this kind.
TEST_F(TDiskTableTest, SaysItIsADiskTable) {
    auto H = Handle();
    H->Create();
    ASSERT_NE(H->Table, nullptr);
    EXPECT_EQ(H->Table->GetKind(), TVDBTableKind::Disk);
}

// One update that moves a record in both indexes and one delete are made among 120 rows; the index
// walks then show that old keys went and new ones arrived.
TEST_F(TDiskTableTest, IndexesFollowEveryChange) {
    auto H = Handle();
    H->Create();
    for (const auto& [K, S] : Sample(120)) ASSERT_TRUE(H->Insert(K, S));
    ASSERT_TRUE(H->Find(10));
    H->Cursor->BeginEdit();
    // Key 10 becomes 500 and its string "zzz", so the record moves from near the start of ByK to
    // its end and to the front of the descending ByS.
    H->Fill(500, "zzz");
    ASSERT_TRUE(H->Table->UpdateRecord(H->Cursor.get()));
    ASSERT_TRUE(H->Find(11));
    ASSERT_TRUE(H->Table->DeleteRecord(H->Cursor.get()));
    const std::vector<int32_t> ByK = H->KeysInIndex("ByK");
    // The update replaces one key and adds none, the delete takes one: 120 - 1 = 119. A leftover
    // old key of the updated record would make it 120.
    EXPECT_EQ(ByK.size(), 119u);
    EXPECT_TRUE(std::is_sorted(ByK.begin(), ByK.end()));
    EXPECT_EQ(ByK.back(), 500);
    EXPECT_EQ(H->KeysInIndex("ByS").front(), 500);  // "zzz" first, descending
    H->Close();
    H->Open();
    EXPECT_EQ(H->KeysInIndex("ByK"), ByK);
}

// With no neighbour left to move to, the cursor must not go on standing on the deleted record.
TEST_F(TDiskTableTest, DeletingTheOnlyRecordLeavesTheCursorAtBOF) {
    auto H = Handle();
    H->Create();
    ASSERT_TRUE(H->Insert(1, "a"));
    ASSERT_TRUE(H->Find(1));
    ASSERT_TRUE(H->Table->DeleteRecord(H->Cursor.get()));
    EXPECT_TRUE(H->Cursor->AtBOF);
    EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()), 0);
    // A delete without a current record reports false and does not raise.
    EXPECT_FALSE(H->Table->DeleteRecord(H->Cursor.get()));
}

// Looks at the stored bytes and not at the managers: the table list gives the first page of each
// internal file, and the algorithm byte in that page tells how the content is packed.
TEST_F(TDiskTableTest, MetadataIsCompressedAndTheHeaderIsNot) {
    auto H = Handle();
    H->Create();
    int32_t ID = 0, Locks = 0, Header = 0, Metadata = 0;
    H->Database->GetTableEntry("T", ID, Locks, Header, Metadata);
    EXPECT_EQ(ID, H->Table->TableID);
    TVDBPageManager& Pages = *H->Database->PageManager;
    auto AlgorithmOf = [&](int32_t PageNo, uint16_t Type) {
        TBorrowedPage Page(&Pages, Pages.GetPage(0, PageNo, true, Type));
        return Page->GetPageData()[InternalFileHeader::Algorithm];
    };
    // The page type passed along has to fit the kind of internal file, hence a different one for
    // each call.
    EXPECT_EQ(AlgorithmOf(Metadata, ptTableMetaData), 1);
    EXPECT_EQ(AlgorithmOf(Header, ptTableMostUpdated), 0);
}

// Emptying has to drop the records and index keys but keep the fields and indexes. The change
// counter is the delicate part: if it started again from 0, a stamp taken before the emptying
// could match once more and old pages would pass as current.
TEST_F(TDiskTableTest, EmptyKeepsDefinitionsAndMovesTheChangeCounterOn) {
    auto H = Handle();
    H->Create();
    for (const auto& [K, S] : Sample(60)) ASSERT_TRUE(H->Insert(K, S));
    const int32_t Before = H->Table->RecordManager->ChangeCounter;
    // The table is closed here, so EmptyTable has to open what it needs by itself; the later
    // connection then reads the outcome.
    H->Cursor->Disconnect();
    H->Table->EmptyTable(H->Cursor.get());
    H->Cursor->Connect();
    EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()), 0);
    // Read back from the header: never back to 0, never below the old stamp.
    EXPECT_GT(H->Table->RecordManager->ChangeCounter, Before);
    EXPECT_EQ(H->Table->IndexManager->IndexDefs.GetCount(), 2);
    EXPECT_TRUE(H->Contents().empty());
    ASSERT_TRUE(H->Insert(5, "again"));
    // Only the new key may appear. A key of the old 60 rows would show that an index tree outlived
    // its records.
    EXPECT_EQ(H->KeysInIndex("ByK"), std::vector<int32_t>{5});
}

// Both operations are run on a table that no cursor has open, and are judged by the names the
// database lists afterwards.
TEST_F(TDiskTableTest, RenameAndDeleteChangeTheTableList) {
    auto H = Handle();
    H->Create();
    ASSERT_TRUE(H->Insert(1, "a"));
    H->Cursor->Disconnect();
    H->Table->RenameTable("U", H->Cursor.get());
    std::vector<std::string> Names;
    H->Database->GetTableNames(Names);
    EXPECT_EQ(Names, std::vector<std::string>{"U"});
    const int32_t PagesBefore = H->Database->PageManager->GetTotalPageCount();
    H->Cursor->TableName = "U";
    H->Table->DeleteTable(H->Cursor.get(), false);
    Names.clear();
    H->Database->GetTableNames(Names);
    EXPECT_TRUE(Names.empty());
    // Freed pages may stay in the file as free space, so the count need not fall; the deletion
    // just must not make the file grow.
    EXPECT_LE(H->Database->PageManager->GetTotalPageCount(), PagesBefore);
}

TEST_F(TDiskTableTest, ExclusiveOpenBesideAnotherCursorOfTheProcessIsRefused) {
    auto H = Handle(true);
    H->Create();
    // The cursor is made without connecting, so that Exclusive can be set before the opening that
    // has to obey it.
    TTestCursor Second(*H->Table, H->Session, TTestCursor::TUnconnected{});
    Second.Exclusive = true;
    EXPECT_EQ(NativeErrorOf([&] { Second.Connect(); }), 20242);
    // The one cursor left is the handle's own; the refused one must not stay in the list, where it
    // would count as a user of the table.
    EXPECT_EQ(H->Table->Cursors.size(), 1u);
}

// A cursor is entered in the table's list while it connects, so a refused lock has to undo that
// entry and also close the table, which was opened just for this cursor.
TEST_F(TDiskTableTest, CursorThatMissesItsTableLockIsNotLeftListed) {
    auto Holder = Handle(true);
    Holder->Create();
    Holder->Close();
    // Reopened because the exclusive mode is chosen at the opening.
    Holder->Open(true);  // exclusive
    auto Other = Handle(true);
    TTestCursor& C = Other->Unconnected();
    EXPECT_EQ(NativeErrorOf([&] { C.Connect(); }), 20209);
    EXPECT_TRUE(Other->Table->Cursors.empty());
    EXPECT_FALSE(Other->Table->IsOpen());
    Holder->Close();
    // The same cursor object tries again and gets in, which shows that the failed attempt left
    // neither a lock nor a half-open state behind.
    C.Connect();
    EXPECT_EQ(Other->Table->Cursors.size(), 1u);
}

// Each handle has its own page copies and header counters, so every insert builds on pages the
// other one may have written last. Working from stale copies would lose records or miscount.
TEST_F(TDiskTableTest, TwoHandlesSeeEachOthersCommittedRecords) {
    auto A = Handle(true), B = Handle(true);
    A->Create();
    B->Open();
    for (int32_t K = 0; K < 50; ++K) {
        // A inserts the even keys and B the odd ones. The count is then read through B, so after
        // each even key B has to notice a change it did not make.
        ASSERT_TRUE((K % 2 == 0 ? A : B)->Insert(K, "k" + std::to_string(K)));
        EXPECT_EQ(B->Table->InternalGetRecordCount(B->Cursor.get()), K + 1);
    }
    // Key 49 was the last one and came from B, so A is now the handle that has to reread the
    // header.
    EXPECT_EQ(A->Table->InternalGetRecordCount(A->Cursor.get()), 50);
    EXPECT_EQ(B->Table->InternalGetRecordCount(B->Cursor.get()), 50);
    EXPECT_EQ(A->Contents(), B->Contents());
    EXPECT_EQ(A->Contents().size(), 50u);
    std::vector<int32_t> All(50);
    for (int32_t K = 0; K < 50; ++K) All[static_cast<size_t>(K)] = K;
    EXPECT_EQ(B->KeysInIndex("ByK"), All);
}

// The commit needs the table locks before it writes anything. With one refused, nothing may reach
// the file, while the session's changes stay pending until it rolls back.
TEST_F(TDiskTableTest, CommitWhoseTableLocksCannotBeTakenCommitsNothing) {
    auto A = Handle(true), B = Handle(true);
    A->Create();
    B->Open();
    // The flag keeps the insert from being committed at once, which is what happens to a change
    // outside a transaction.
    A->Session.InTransaction = true;
    ASSERT_TRUE(A->Insert(1, "pending"));
    // A read lock held by another session is enough to refuse the commit its locks.
    ASSERT_TRUE(B->Table->LockTable(B->Session.SessionID, TableReadLock, TVDBEditLocks::Ignore,
                                    LockWaitOnce));
    EXPECT_EQ(NativeErrorOf([&] { A->Database->Commit(A->Session.SessionID, false); }), 20233);
    B->Table->UnlockTable(B->Session.SessionID, TableReadLock, TVDBNotHeld::Raise);
    EXPECT_TRUE(B->Contents().empty());
    // The refused commit did not end the transaction, so A gives up its pending pages explicitly;
    // the flag is cleared by hand afterwards.
    A->Database->Rollback(A->Session.SessionID);
    A->Session.InTransaction = false;
    EXPECT_TRUE(A->Contents().empty());
}

// Outside a transaction a failed change must be rolled back whole. Otherwise the next successful
// insert would commit the lost record, and its key in the first index, along with its own.
TEST_F(TDiskTableTest, FailedInsertOutsideATransactionLeavesNothing) {
    auto H = Handle();
    H->Create();
    ASSERT_TRUE(H->Insert(1, "kept"));
    // The second index cannot take keys: the insert fails after the record
    // and the first index's key were written.
    const int32_t Counter = H->Table->RecordManager->ChangeCounter;
    EXPECT_NE(H->InsertWithBrokenIndex("ByS", 2, "lost"), 0);
    // Rolled back, yet the change counter does not come back to a value a
    // stamp was taken at.
    EXPECT_GT(H->Table->RecordManager->ChangeCounter, Counter);
    EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()), 1);
    EXPECT_FALSE(H->HasKey("ByK", 2));
    // This commit is the one that would carry leftovers into the file; the reopening below then
    // looks for them.
    ASSERT_TRUE(H->Insert(3, "next"));
    H->Close();
    H->Open();
    EXPECT_EQ(H->Contents(), (std::map<int32_t, std::string>{{1, "kept"}, {3, "next"}}));
    EXPECT_EQ(H->KeysInIndex("ByK"), (std::vector<int32_t>{1, 3}));
}

// Here the whole session cannot be rolled back, as that would also lose record 1, which belongs to
// the same transaction. The failed insert has to take back just its own record and keys.
TEST_F(TDiskTableTest, FailedInsertInsideATransactionTakesItsRecordAndKeysBack) {
    auto H = Handle();
    H->Create();
    H->Session.InTransaction = true;
    ASSERT_TRUE(H->Insert(1, "kept"));
    EXPECT_NE(H->InsertWithBrokenIndex("ByS", 2, "lost"), 0);
    // Committing and not rolling back is the point: whatever the failed insert left pending would
    // now be stored.
    H->Database->Commit(H->Session.SessionID, false);
    H->Session.InTransaction = false;
    EXPECT_EQ(H->Contents(), (std::map<int32_t, std::string>{{1, "kept"}}));
    EXPECT_FALSE(H->HasKey("ByK", 2));
}

// The first round works outside a transaction with key 1, the second inside one with key 11 on the
// same file. In both, the old keys have left the indexes when the record write fails, so they have
// to be put back.
TEST_F(TDiskTableTest, FailedUpdateRestoresTheOldKeysAndAddsNoNewOnes) {
    for (const bool InTransaction : {false, true}) {
        SCOPED_TRACE(InTransaction);
        auto H = RoundHandle(InTransaction);
        // Inserted before the transaction flag is set, so the record is already committed and a
        // later rollback does not take it away.
        ASSERT_TRUE(H->Insert(InTransaction ? 11 : 1, "old"));
        const int32_t Old = InTransaction ? 11 : 1;
        ASSERT_TRUE(H->Find(Old));
        H->Session.InTransaction = InTransaction;
        // The slot goes behind the table's back: the record write fails
        // after the old keys were taken out.
        const TVDBRecordID ID = H->Cursor->RecordID;
        // Goes to the record manager directly, which removes the record but leaves its index keys
        // in place. The cursor still points at the emptied slot.
        ASSERT_TRUE(H->Table->RecordManager->DeleteRecord(H->Session.SessionID, ID));
        H->Cursor->BeginEdit();
        H->Fill(99, "new");
        // The missing slot is reported as false, not as an error, and the undoing has to happen on
        // this path too.
        EXPECT_FALSE(H->Table->UpdateRecord(H->Cursor.get()));
        EXPECT_TRUE(H->HasKey("ByK", Old));
        EXPECT_FALSE(H->HasKey("ByK", 99));
        if (InTransaction) {
            H->Database->Rollback(H->Session.SessionID);
            H->Session.InTransaction = false;
        } else {
            // Outside a transaction everything went back, the slot too.
            EXPECT_EQ(H->Contents(), (std::map<int32_t, std::string>{{1, "old"}}));
        }
    }
}

// Three openings: the first stores a wrong record count, the second repairs it, and the third
// opens normally to show that the repaired state was stored.
TEST_F(TDiskTableTest, RepairOnOpenRebuildsADamagedRecordIndex) {
    {
        auto H = Handle();
        H->Create();
        for (const auto& [K, S] : Sample(90)) ASSERT_TRUE(H->Insert(K, S));
        // The header's record count no longer agrees with the pages.
        H->Table->RecordManager->RecordCount = 7;
        ASSERT_TRUE(H->Insert(1000, "x"));
    }
    {
        auto H = Handle();
        TTestCursor& C = H->Unconnected();
        // Has to be set before Connect, since the opening is what looks at it.
        H->Table->RepairOnOpen = true;
        C.Connect();
        // The 90 sample rows and the record with key 1000, counted from the pages and not taken
        // from the header.
        EXPECT_EQ(H->Table->RecordManager->RecordCount, 91);
    }
    auto H = Handle();
    H->Open();
    EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()), 91);
    EXPECT_EQ(H->Contents().size(), 91u);
}

TEST_F(TDiskTableTest, TableHeaderCarriesTheTableID) {
    auto H = Handle();
    H->Create();
    int32_t ID = 0, Locks = 0, Header = 0, Metadata = 0;
    H->Database->GetTableEntry("T", ID, Locks, Header, Metadata);
    // A second file object on the same first page reads the stored image without going through the
    // table's own managers.
    TVDBInternalDBTransactedAccessFile File(H->Database->PageManager, ptTableMostUpdated);
    File.OpenFile(Header);
    const int32_t Size = File.GetFullSize(0);
    std::vector<uint8_t> Image(static_cast<size_t>(Size));
    File.ReadFile(0, Image.data(), true, Size);
    ASSERT_GE(Size, 4);
    // The ID is expected in the last four bytes of the image, so its place depends on the size and
    // not on a fixed offset. The size check before it keeps the subtraction inside the buffer.
    EXPECT_EQ(LoadInt32(Image.data() + Size - 4), ID);
}

// Bytes that do not compress, so the stored size is the size.
std::string Noise(size_t Size, uint32_t Seed) {
    std::string Value(Size, '\0');
    for (char& C : Value) {
        // The sequence depends only on the size and the seed, so a value can be made again for
        // comparison and a failure repeats on the next run.
        Seed = Seed * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat after very few steps;
        // the lowest one merely alternates, which would give compression something to work on.
        C = static_cast<char>(Seed >> 24);
    }
    return Value;
}

// Values of very different lengths go through a reopening in another process, then one is replaced
// and one deleted, and the untouched ones have to come back byte for byte.
TEST_F(TDiskTableTest, BlobValuesSurviveReopenUpdateAndDelete) {
    std::map<int32_t, std::string> Expected;
    const std::vector<size_t> Sizes = {1, 100, 4031, 4032, 9000, 100000};
    {
        auto H = Handle();
        H->CreateWithBlob();
        for (size_t I = 0; I < Sizes.size(); ++I) {
            const int32_t K = static_cast<int32_t>(I);
            // The seed differs for each key, so a value delivered for the wrong record is noticed
            // even where the lengths are close.
            Expected[K] = Noise(Sizes[I], static_cast<uint32_t>(I + 1));
            ASSERT_TRUE(H->InsertWithBlob(K, Expected[K]));
        }
        H->Close();
    }
    EXPECT_TRUE(InChildProcess([&] {
        auto H = Handle();
        H->Open();
        const bool Same = H->BlobContents() == Expected;
        H->Close();
        return Same;
    }));
    auto H = Handle();
    H->Open();
    ASSERT_TRUE(H->Find(5));
    H->Cursor->BeginEdit();
    // Key 5 held the 100000-byte value and now gets 9 bytes, the strongest shrink the sizes allow.
    // Other values must survive the release of its old pages.
    Expected[5] = "short now";
    H->SetBlob(Expected[5]);
    ASSERT_TRUE(H->Table->UpdateRecord(H->Cursor.get()));
    // Key 2 is the record with the 4031-byte value.
    ASSERT_TRUE(H->Find(2));
    ASSERT_TRUE(H->Table->DeleteRecord(H->Cursor.get()));
    Expected.erase(2);
    H->Close();
    H->Open();
    EXPECT_EQ(H->BlobContents(), Expected);
    H->Close();
}

// The record buffer holds handles of cached values. Filling it with the next record has to release
// those of the previous one, or a walk would collect every value of the table in memory.
TEST_F(TDiskTableTest, WalkingATableKeepsOnlyTheCurrentRecordsBlobValuesCached) {
    auto H = Handle();
    H->CreateWithBlob();
    std::map<int32_t, std::string> Expected;
    for (int32_t K = 0; K < 20; ++K) {
        // Sizes climb from 200 to 5900 bytes in steps of 300, each with its own seed.
        Expected[K] = Noise(static_cast<size_t>(200 + K * 300), static_cast<uint32_t>(K + 7));
        ASSERT_TRUE(H->InsertWithBlob(K, Expected[K]));
    }
    // Read every value without giving the buffer back between records.
    std::map<int32_t, std::string> Read;
    H->Cursor->IndexObjectID = -1;
    H->Cursor->SetToBegin();
    while (H->Table->GetRecord(H->Cursor.get(), GetModeNext) == GetResultOK) {
        Read[H->KeyOf(H->Cursor->RecordBuffer)] = H->GetBlob();
        // Checked at each record and not just at the end, so a cache that grows during the walk
        // fails at the first extra entry.
        EXPECT_LE(H->Table->Blobs().GetCache().GetCount(), 1);
    }
    EXPECT_EQ(Read, Expected);
    // Walking back re-reads values whose cache entries went.
    H->Cursor->SetToEnd();
    ASSERT_EQ(H->Table->GetRecord(H->Cursor.get(), GetModePrior), GetResultOK);
    EXPECT_EQ(H->GetBlob(), Expected.rbegin()->second);
    H->Close();
}

// Posting a record writes its BLOB to pages and puts their address into the buffer. When the
// insert then fails, those pages are rolled back, so the buffer has to return to the value itself
// for a second post to work.
TEST_F(TDiskTableTest, FailedInsertKeepsTheNewBlobValueForTheNextTry) {
    auto H = Handle();
    H->CreateWithBlob();
    const std::string Value = Noise(20000, 7);
    unsigned char* B = H->Cursor->RecordBuffer;
    // The record is built by hand and not with the handle's insert helper, since the very same
    // buffer has to be posted twice.
    H->Cursor->InitRecordBuffer(B, false);
    // The null mark is cleared separately from storing the number; with it still set the key would
    // count as null.
    SetFieldNull(B, 0, false);
    StoreInt32(B + H->Cursor->TableFieldDefs.GetFieldDef(0).BufferOffset, 1);
    H->SetBlob(Value);
    EXPECT_NE(H->WithBrokenIndex("ByK", [&] { H->Table->InsertRecord(H->Cursor.get()); }), 0);
    // A pending page left by the failed insert would be written by the next commit.
    EXPECT_FALSE(H->Database->PageManager->HasPendingChanges(H->Session.SessionID));
    // The buffer still holds the value, not an address of pages that went.
    ASSERT_TRUE(H->Table->InsertRecord(H->Cursor.get()));
    H->Close();
    H->Open();
    EXPECT_EQ(H->BlobContents(), (std::map<int32_t, std::string>{{1, Value}}));
    H->Close();
}

// Three processes write one table at the same time, with changes inside and outside transactions
// mixed. Lost updates, duplicate slots or broken index pages would show in the count, the contents
// or the index walk at the end.
TEST_F(TDiskTableTest, ProcessesInsertingAndUpdatingAtOnceLoseNothing) {
    {
        // Only creates the table. The handle ends with this block, so the children do not inherit
        // an open one.
        auto H = Handle(true);
        H->Create();
    }
    // Makes 3 * 60 = 180 records in all.
    constexpr int32_t Writers = 3, PerWriter = 60;
    std::vector<pid_t> Children;
    for (int32_t W = 0; W < Writers; ++W) {
        const pid_t Pid = fork();
        if (Pid == 0) {
            bool Ok = true;
            try {
                auto H = Handle(true);
                // A short wait keeps the test quick; the budget of the lock
                // tries (900 waits) must still outlast a writer that a loaded
                // machine deschedules while it holds the lock.
                H->Database->GetTableLockManager()->Sleep = [](int32_t) { usleep(5000); };
                H->Open();
                for (int32_t I = 0; I < PerWriter && Ok; ++I) {
                    // Every third record in a transaction of its own.
                    const bool InTransaction = I % 3 == 0;
                    // Set before the insert, because the change itself decides by this flag
                    // whether it commits at once.
                    H->Session.InTransaction = InTransaction;
                    // Writers use separate key ranges, such as 1000 to 1059 for writer 1. They
                    // compete for the same pages and locks but not for the same records, so the
                    // expected end state does not depend on who came first.
                    Ok = H->Insert(W * 1000 + I, "w" + std::to_string(W));
                    // Every other record is changed again at once.
                    if (Ok && I % 2 == 1) {
                        // No search is needed, as the cursor stands on the record it has just
                        // inserted. With I = 3 the insert and this update share one transaction;
                        // with I = 1 each commits by itself.
                        H->Cursor->BeginEdit();
                        H->Fill(W * 1000 + I, "u" + std::to_string(W));
                        Ok = H->Table->UpdateRecord(H->Cursor.get());
                    }
                    if (InTransaction) {
                        H->Database->Commit(H->Session.SessionID, false);
                        H->Session.InTransaction = false;
                    }
                }
            } catch (...) {
                Ok = false;
            }
            // Ends the child inside the loop; if it went on, it would fork writers of its own and
            // run the checks meant for the parent.
            _exit(Ok ? 0 : 1);
        }
        Children.push_back(Pid);
    }
    // All writers must have finished before the table is opened for the checks, or the count could
    // still be moving.
    for (const pid_t Pid : Children) {
        int Status = 0;
        waitpid(Pid, &Status, 0);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    }
    auto H = Handle(true);
    H->Open();
    std::map<int32_t, std::string> Expected;
    for (int32_t W = 0; W < Writers; ++W) {
        for (int32_t I = 0; I < PerWriter; ++I) {
            // Mirrors the writers' rule: key 1003 has an odd I, was updated and so reads "u1",
            // while 1004 keeps "w1".
            Expected[W * 1000 + I] = (I % 2 == 1 ? "u" : "w") + std::to_string(W);
        }
    }
    EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()), Writers * PerWriter);
    EXPECT_EQ(H->Contents(), Expected);
    std::vector<int32_t> Keys;
    for (const auto& Entry : Expected) Keys.push_back(Entry.first);
    EXPECT_EQ(H->KeysInIndex("ByK"), Keys);
}

// The first round stores 20 rows and fails to delete one of them; the second opens the same file
// and relies on all 20 still being there.
TEST_F(TDiskTableTest, FailedDeleteKeepsTheRecordAndEveryKey) {
    for (const bool InTransaction : {false, true}) {
        SCOPED_TRACE(InTransaction);
        auto H = RoundHandle(InTransaction);
        if (!InTransaction) {
            for (const auto& [K, S] : Sample(20)) ASSERT_TRUE(H->Insert(K, S));
        }
        H->Session.InTransaction = InTransaction;
        ASSERT_TRUE(H->Find(7));
        // The second index cannot give its key up: the delete fails after
        // the first index's key went.
        EXPECT_NE(H->WithBrokenIndex("ByS", [&] { H->Table->DeleteRecord(H->Cursor.get()); }), 0);
        EXPECT_TRUE(H->HasKey("ByK", 7));
        if (InTransaction) {
            // Commits after the failure, so a key or record that the failed delete had removed and
            // not restored would now be gone for good.
            H->Database->Commit(H->Session.SessionID, false);
            H->Session.InTransaction = false;
        }
        EXPECT_EQ(H->Contents(), Sample(20));
        EXPECT_EQ(H->KeysInIndex("ByK").size(), 20u);
    }
}

// The table list has no such name, so the opening fails before there are any files to open. The
// table object must end up closed and without cursors.
TEST_F(TDiskTableTest, OpeningAMissingTableLeavesItClosed) {
    auto H = Handle(true);
    TTestCursor& C = H->Unconnected("Nowhere");
    EXPECT_EQ(NativeErrorOf([&] { C.Connect(); }), 30396);
    EXPECT_FALSE(H->Table->IsOpen());
    EXPECT_TRUE(H->Table->Cursors.empty());
    // The database tables lock was given back.
    H->Database->LockTables();
    H->Database->UnlockTables();
}

// Emptying needs the table for itself. The caller's own open cursor is no obstacle, but one of
// another handle is, and the refused call must leave the records as they were.
TEST_F(TDiskTableTest, ACursorThatHasTheTableOpenEmptiesItThroughItsConnection) {
    auto H = Handle(true);
    H->Create();
    for (const auto& [K, S] : Sample(30)) ASSERT_TRUE(H->Insert(K, S));
    auto Other = Handle(true);
    Other->Open();
    EXPECT_EQ(NativeErrorOf([&] { H->Table->EmptyTable(H->Cursor.get()); }), 20208);
    EXPECT_EQ(H->Contents().size(), 30u);
    Other->Close();
    H->Table->EmptyTable(H->Cursor.get());
    // The cursor is still connected after the emptying, and is listed once, not twice.
    EXPECT_EQ(H->Table->Cursors.size(), 1u);
    EXPECT_TRUE(H->Contents().empty());
    ASSERT_TRUE(H->Insert(1, "after"));
    Other->Open();
    EXPECT_EQ(Other->Contents(), (std::map<int32_t, std::string>{{1, "after"}}));
}

// Closed tables keep their definitions for their next open, but only the
// last ones closed: a process that opens many tables in turn leaves no more
// than MaxKeptTables of them with the database, and a table whose
// definitions went opens from the file as before.
TEST_F(TDiskTableTest, OnlyTheTablesClosedLastKeepTheirDefinitions) {
    auto H = Handle();
    TVDBDiskDatabaseData& Database = *H->Database;
    // Lowered so that six tables are enough to push some out.
    Database.MaxKeptTables = 3;
    const auto Name = [](int I) { return "T" + std::to_string(I); };
    // Tables are closed in the order T0 to T5, so with room for three the definitions of T0, T1
    // and T2 go.
    for (int I = 0; I < 6; ++I) {
        H->Create(Name(I));
        ASSERT_TRUE(H->Insert(I, Name(I)));
        H->Close();
    }
    EXPECT_EQ(Database.GetKeptTableCount(), 3u);
    std::vector<std::string> Listed;
    for (TVDBTableData* Table : Database.TableDatas) {
        EXPECT_TRUE(static_cast<TVDBDiskTableData*>(Table)->KeepsDefinitions());
        Listed.push_back(Table->TableName);
    }
    std::sort(Listed.begin(), Listed.end());
    EXPECT_EQ(Listed, (std::vector<std::string>{"T3", "T4", "T5"}));
    // T0 lost its definitions and is loaded from the file again. Closing it afterwards makes it a
    // kept table in turn, so another one has to leave for the count to stay at 3.
    H->Unconnected(Name(0)).Connect();
    EXPECT_EQ(H->Contents(), (std::map<int32_t, std::string>{{0, "T0"}}));
    H->Close();
    EXPECT_EQ(Database.GetKeptTableCount(), 3u);
    EXPECT_EQ(Database.TableDatas.size(), 3u);
}

// A closed table keeps its definitions while the stored ones are unchanged:
// data written meanwhile by another process is read through them.
TEST_F(TDiskTableTest, ClosedTableKeepsItsDefinitionsWhileOnlyRecordsChange) {
    auto H = Handle(true);
    H->Create();
    ASSERT_TRUE(H->Insert(1, "one"));
    // The address is remembered to tell a kept manager from one that was loaded anew.
    const TVDBBaseIndexManager* Indexes = H->Table->IndexManager.get();
    // Copies of the definitions taken before serve after: the count holds.
    const uint64_t Count = H->Table->GetDefinitionsCount();
    H->Cursor->Disconnect();
    EXPECT_TRUE(H->Table->KeepsDefinitions());
    EXPECT_FALSE(H->Table->IsOpen());
    // A table that keeps definitions is still of use, so it is not deleted although no cursor has
    // it open.
    EXPECT_FALSE(H->Table->FreeIfUnused());
    // The inserts alter records, indexes and the table header but not the stored definitions, so
    // the kept ones remain valid.
    EXPECT_TRUE(InChildProcess([&] {
        auto Child = Handle(true);
        Child->Open();
        return Child->Insert(2, "two") && Child->Insert(3, "three");
    }));
    H->Cursor->Connect();
    EXPECT_FALSE(H->Table->KeepsDefinitions());
    EXPECT_EQ(H->Table->IndexManager.get(), Indexes);
    EXPECT_EQ(H->Table->GetDefinitionsCount(), Count);
    // The definitions are reused, but the counters are not: 3 comes from the header as the child
    // left it.
    EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()), 3);
    ASSERT_TRUE(H->Insert(4, "four"));
    EXPECT_EQ(H->Contents(),
              (std::map<int32_t, std::string>{{1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}}));
    EXPECT_EQ(H->KeysInIndex("ByK"), (std::vector<int32_t>{1, 2, 3, 4}));
}

// Any change of the stored definitions by another process, while this one
// keeps them, makes the next opening load them afresh.
TEST_F(TDiskTableTest, DefinitionsChangedByAnotherProcessAreLoadedAgain) {
    // Change runs in the child process; Fields and Indexes are the names this process must then
    // find, in the stored order.
    struct TCase {
        const char* Name;
        std::function<bool(THandle&)> Change;
        std::vector<std::string> Fields, Indexes;
    };
    const std::vector<TCase> Cases = {
        {"index added",
         [](THandle& Child) {
             TVDBIndexDef Def;
             Def.Name = "ByKS";
             Def.SetColumns({{"K", "S"}, {"", ""}, {"", ""}});
             Child.Cursor->AddIndex(Def);
             return true;
         },
         {"K", "S"},
         {"ByK", "ByS", "ByKS"}},
        {"index deleted",
         [](THandle& Child) {
             Child.Cursor->DeleteIndex("ByS");
             return true;
         },
         {"K", "S"},
         {"ByK"}},
        {"field renamed",
         [](THandle& Child) {
             Child.Table->RenameField("S", "Text");
             return true;
         },
         {"K", "Text"},
         {"ByK", "ByS"}},
        {"table deleted and made again",
         [](THandle& Child) {
             // The new table takes the same name with other fields and no index. Recognising a
             // table by its name alone would bring back the old definitions.
             Child.Close();
             TTestCursor& C = Child.Unconnected();
             Child.Table->DeleteTable(&C, false);
             AddTestField(C.TableFieldDefs, "K", adtInteger);
             AddTestField(C.TableFieldDefs, "N", adtInteger);
             AddTestField(C.TableFieldDefs, "M", adtInteger);
             C.CreateTable();
             return true;
         },
         {"K", "N", "M"},
         {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case alters the table, so each needs a file that starts from the same state.
        Path = PathOf(std::string(Case.Name) + ".vdb");
        TVDBDiskDatabaseData Creator;
        Creator.DatabaseFileName = Path;
        Creator.MaxConnections = 4;
        Creator.CreateDatabase();
        auto H = Handle(true);
        H->Create();
        ASSERT_TRUE(H->Insert(1, "one"));
        const uint64_t Count = H->Table->GetDefinitionsCount();
        H->Cursor->Disconnect();
        ASSERT_TRUE(H->Table->KeepsDefinitions());
        ASSERT_TRUE(InChildProcess([&] {
            auto Child = Handle(true);
            Child->Open();
            return Case.Change(*Child);
        }));
        H->Cursor->Connect();
        // Nothing copied from the definitions before passes for these.
        EXPECT_NE(H->Table->GetDefinitionsCount(), Count);
        std::vector<std::string> Fields, Indexes;
        const TVDBFieldDefs& FieldDefs = H->Table->FieldManager->FieldDefs;
        for (int32_t I = 0; I < FieldDefs.GetCount(); ++I) {
            Fields.push_back(FieldDefs.GetFieldDef(I).Name);
        }
        const TVDBIndexDefs& IndexDefs = H->Table->IndexManager->IndexDefs;
        for (int32_t I = 0; I < IndexDefs.GetCount(); ++I) {
            Indexes.push_back(IndexDefs.GetIndexDef(I).Name);
        }
        EXPECT_EQ(Fields, Case.Fields);
        EXPECT_EQ(Indexes, Case.Indexes);
        int32_t ID = 0, Locks = 0, Header = 0, Metadata = 0;
        H->Database->GetTableEntry("T", ID, Locks, Header, Metadata);
        // Matters above all for the table that was made again: the object must carry the ID of the
        // present list entry.
        EXPECT_EQ(H->Table->TableID, ID);
        // The cursor has to go first, as a table with a cursor is not deleted. The pointer is
        // cleared because the object may no longer exist after the next call.
        H->Cursor.reset();
        H->Table->FreeIfUnused();
        H->Table = nullptr;
    }
}

// Definitions that changed in this process without reaching the file (an
// index added in a transaction that was rolled back) are not kept: the
// next opening sees the table as stored.
TEST_F(TDiskTableTest, DefinitionsChangedInMemoryAreNotKept) {
    auto H = Handle();
    H->Create();
    H->Session.InTransaction = true;
    TVDBIndexDef Def;
    Def.Name = "ByKS";
    Def.SetColumns({{"K", "S"}, {"", ""}, {"", ""}});
    H->Cursor->AddIndex(Def);
    // Takes the stored index back, but the managers in memory have already been changed; keeping
    // them would show an index the file does not have.
    H->Database->Rollback(H->Session.SessionID);
    H->Session.InTransaction = false;
    H->Cursor->Disconnect();
    EXPECT_FALSE(H->Table->KeepsDefinitions());
    H->Cursor->Connect();
    EXPECT_EQ(H->Table->IndexManager->IndexDefs.GetIndexDefByName("ByKS"), nullptr);
    EXPECT_EQ(H->Table->IndexManager->IndexDefs.GetCount(), 2);

    // A temporary index lives only while the table is open.
    std::string Name;
    bool Created = false;
    const uint64_t Count = H->Table->GetDefinitionsCount();
    // Neither existing index starts with S followed by K, so a temporary one is made. It changes
    // the definitions in memory only, which again rules out keeping them.
    H->Cursor->FindOrCreateIndexForFields({{"S", "K"}, {"", ""}, {"", ""}}, Name, Created);
    ASSERT_TRUE(Created);
    EXPECT_NE(H->Table->GetDefinitionsCount(), Count);
    H->Cursor->Disconnect();
    EXPECT_FALSE(H->Table->KeepsDefinitions());
    H->Cursor->Connect();
    EXPECT_EQ(H->Table->IndexManager->IndexDefs.GetIndexDefByName(Name), nullptr);
}

// A sole writer keeps a closed table's internal files open with its
// definitions; the next opening takes both without reading them again.
// Every change of the table by this process in between (the only writer
// there is) opens it afresh, and the opening sees the change.
TEST_F(TDiskTableTest, ASoleWritersKeptFilesServeOnlyAnUnchangedTable) {
    // TakesKept says whether the next opening may use the kept files and definitions; Rows and
    // Indexes are what it has to find in either case.
    struct TCase {
        const char* Name;
        std::function<void(THandle&)> Change;
        bool TakesKept;
        std::map<int32_t, std::string> Rows;
        int32_t Indexes;
    };
    const std::vector<TCase> Cases = {
        {"nothing", [](THandle&) {}, true, {{1, "one"}, {2, "two"}}, 2},
        {"emptied", [](THandle& H) { H.Table->EmptyTable(H.Cursor.get()); }, false, {}, 2},
        {"renamed there and back",
         [](THandle& H) {
             // The name ends up as it was, yet the kept files must go: the list entry was
             // rewritten in between, and comparing names would not reveal it.
             H.Table->RenameTable("U", H.Cursor.get());
             H.Cursor->TableName = "U";
             H.Table->RenameTable("T", H.Cursor.get());
             H.Cursor->TableName = "T";
         },
         false,
         {{1, "one"}, {2, "two"}},
         2},
        {"deleted and made again",
         [](THandle& H) {
             H.Table->DeleteTable(H.Cursor.get(), false);
             TTestCursor& C = *H.Cursor;
             // The cursor's definitions feed CreateTable, so the old ones are cleared first; no
             // index is added again, hence the 0 expected below.
             C.TableFieldDefs.Clear();
             C.IndexDefs.Clear();
             AddTestField(C.TableFieldDefs, "K", adtInteger);
             AddTestField(C.TableFieldDefs, "S", adtString, 20);
             H.Table->CreateTable(&C);
         },
         false,
         {},
         0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Path = PathOf(std::string(Case.Name) + ".vdb");
        TVDBDiskDatabaseData Creator;
        Creator.DatabaseFileName = Path;
        Creator.CreateDatabase();
        auto H = Handle(false);
        // Files are kept open only by a sole writer, so without this condition the case would
        // prove nothing.
        ASSERT_TRUE(H->Database->GetDiskPageManager()->IsSoleWriter());
        H->Create();
        ASSERT_TRUE(H->Insert(1, "one"));
        ASSERT_TRUE(H->Insert(2, "two"));
        const uint64_t Count = H->Table->GetDefinitionsCount();
        H->Cursor->Disconnect();
        ASSERT_TRUE(H->Table->KeepsInternalFiles());
        Case.Change(*H);
        EXPECT_EQ(H->Table->KeepsInternalFiles(), Case.TakesKept);
        H->Cursor->Connect();
        // The opening moves the kept files into use or has none to move; either way nothing stays
        // in the kept places while the table is open.
        EXPECT_FALSE(H->Table->KeepsInternalFiles());
        // An unchanged count shows that the kept definitions were taken, a different one that they
        // were loaded again.
        EXPECT_EQ(H->Table->GetDefinitionsCount() == Count, Case.TakesKept);
        EXPECT_EQ(H->Table->IndexManager->IndexDefs.GetCount(), Case.Indexes);
        EXPECT_EQ(H->Contents(), Case.Rows);
        int32_t ID = 0, Locks = 0, Header = 0, Metadata = 0;
        H->Database->GetTableEntry("T", ID, Locks, Header, Metadata);
        EXPECT_EQ(H->Table->TableID, ID);
        // The files taken are the table's: a record and its header go on.
        ASSERT_TRUE(H->Insert(9, "nine"));
        H->Cursor->Disconnect();
        H->Cursor->Connect();
        // The reopened table must count the new record too, for example 2 + 1 = 3 in the unchanged
        // case and 0 + 1 = 1 in the emptied one.
        EXPECT_EQ(H->Table->InternalGetRecordCount(H->Cursor.get()),
                  static_cast<int64_t>(Case.Rows.size()) + 1);
        H->Cursor.reset();
        H->Table->FreeIfUnused();
        H->Table = nullptr;
    }
}

// Another writer may change the files of a closed table: a multi-user
// table keeps its definitions but no open files, and a single-user
// process beside another one works read-only and keeps none either.
TEST_F(TDiskTableTest, NoFilesAreKeptBesideAnotherWriter) {
    auto H = Handle(true);
    H->Create();
    ASSERT_TRUE(H->Insert(1, "one"));
    H->Cursor->Disconnect();
    EXPECT_TRUE(H->Table->KeepsDefinitions());
    EXPECT_FALSE(H->Table->KeepsInternalFiles());
    // The first handle still has the database open although its cursor is disconnected, so the
    // second cannot become the sole writer.
    auto ReadOnly = Handle(false);
    EXPECT_FALSE(ReadOnly->Database->GetDiskPageManager()->IsSoleWriter());
    ReadOnly->Open();
    ReadOnly->Cursor->Disconnect();
    EXPECT_TRUE(ReadOnly->Table->KeepsDefinitions());
    EXPECT_FALSE(ReadOnly->Table->KeepsInternalFiles());
    H->Cursor->Connect();
}

// Closing the database drops what closed tables kept: their managers
// belong to the page manager that goes with it.
TEST_F(TDiskTableTest, KeptDefinitionsGoWithTheDatabaseFile) {
    auto H = Handle();
    H->Create();
    ASSERT_TRUE(H->Insert(1, "one"));
    H->Cursor->Disconnect();
    ASSERT_TRUE(H->Table->KeepsDefinitions());
    // The only session leaves, which closes the file and takes the page manager with it; kept
    // managers would be left pointing to it.
    H->Database->DisconnectSession(&H->Session);
    EXPECT_FALSE(H->Table->KeepsDefinitions());
    EXPECT_EQ(H->Table->IndexManager, nullptr);
    H->Database->ConnectSession(&H->Session);
    // The same table object is opened again and has to build its managers from the file.
    H->Cursor->Connect();
    EXPECT_EQ(H->Contents(), (std::map<int32_t, std::string>{{1, "one"}}));
}

// A cached page is stamped with the version of the active table. Change counters of different
// tables can have the same value, so the stamp has to tell the tables apart as well.
TEST(TDiskTablePagesCache, PageOfAnEarlierTableIsNotTrustedUnderTheSameVersion) {
    TVDBDiskTablePagesCacheManager Cache;
    TVDBPage Page(nullptr);
    Cache.IncReadLocks(0, 10);
    Cache.SetVersion(0, 10, 5);
    Cache.PushActiveTable(0, 10);
    // Stamps the page while table 10 is active at version 5; the check that follows shows that the
    // stamp is accepted as long as that table stays active.
    UpdatePageCacheVersionUnder(Cache, true, 0, Page);
    EXPECT_TRUE(IsPageCacheValidUnder(Cache, true, 0, Page));
    Cache.RemoveActiveTable(0, 10);
    Cache.DecReadLocks(0, 10);
    // A new table whose counter stands where the old one's did.
    Cache.IncReadLocks(0, 11);
    Cache.SetVersion(0, 11, 5);
    Cache.PushActiveTable(0, 11);
    // Table 11 also stands at version 5, so a comparison of the numbers alone would accept
    // contents read for table 10.
    EXPECT_FALSE(IsPageCacheValidUnder(Cache, true, 0, Page));
}

}  // namespace
