/*
 * Tests how session slots are handed out when two page managers, A and B, have one database of
 * four slots open at once. Each test connects, disconnects or locks all slots through one handle
 * and checks what the other is then given or refused. Slots are byte locks, so the handles see
 * each other's sessions only through the file. The last test closes both and opens the database
 * for a single user.
 */
#include "db/storage/system/active_sessions_file.h"

#include "db/storage/system/system_file_errors.h"
#include "db/storage/testing/system_files_test_util.h"

namespace {

class ActiveSessionsFileTest : public TSystemFilesTest {
protected:
    void SetUp() override {
        TSystemFilesTest::SetUp();
        CreateNewDatabase(4);
        OpenShared(A);
        OpenShared(B);
        SessionsA.OpenFile(3);
        SessionsB.OpenFile(3);
    }
    // The managers are declared before the sessions files that point at them, so they are
    // destroyed after them.
    TVDBDiskPageManager A, B;
    TVDBActiveSessionsFile SessionsA{&A}, SessionsB{&B};
};

TEST_F(ActiveSessionsFileTest, SlotsAreSharedBetweenHandles) {
    ASSERT_TRUE(A.MultiUser);
    EXPECT_EQ(SessionsA.MaxSessions, 4);
    EXPECT_EQ(SessionsA.ConnectSession(), 0);
    EXPECT_EQ(SessionsB.ConnectSession(), 1);
    EXPECT_EQ(SessionsA.ConnectSession(), 2);
    SessionsA.DisconnectSession(0);
    // The scan starts at slot 0 each time, so the slot just freed is given out before the
    // untouched slot 3.
    EXPECT_EQ(SessionsB.ConnectSession(), 0);
    // Nobody can disconnect a slot it does not hold.
    EXPECT_EQ(NativeErrorOf([&] { SessionsB.DisconnectSession(2); }),
              VDBError::CannotDisconnectSession);
    // Slot 9 is outside 0 to 3 and is refused by the range check, before any unlock is tried.
    EXPECT_EQ(NativeErrorOf([&] { SessionsB.DisconnectSession(9); }),
              VDBError::CannotDisconnectSession);
    EXPECT_FALSE(SessionsB.TryLockAllSessions());
}

TEST_F(ActiveSessionsFileTest, AFullSetRefusesTheNextAndLeaksNothing) {
    // One handle gets four different slots: a byte it already holds counts as taken for it too.
    for (int32_t N = 0; N < 4; ++N) EXPECT_EQ(SessionsA.ConnectSession(), N);
    EXPECT_EQ(NativeErrorOf([&] { SessionsB.ConnectSession(); }), VDBError::MaxConnectionsExceeded);
    // The failed connect released the sessions file lock it took.
    EXPECT_FALSE(B.IsPageByteLocked(3, 0));
    SessionsA.DisconnectSession(3);
    EXPECT_EQ(SessionsB.ConnectSession(), 3);
}

TEST_F(ActiveSessionsFileTest, ALockedSessionsFileStillLetsSlotsBeTaken) {
    // Another process sits on the file lock: the connect waits its tries,
    // goes on without it, and never releases a lock it did not take.
    ASSERT_TRUE(B.LockPageByte(3, 0));
    EXPECT_EQ(SessionsA.ConnectSession(), 0);
    EXPECT_TRUE(B.IsPageByteLocked(3, 0));
    SessionsA.DisconnectSession(0);
    EXPECT_TRUE(SessionsA.TryLockAllSessions());
    SessionsA.UnlockAllSessions();
    EXPECT_TRUE(B.UnlockPageByte(3, 0));
    EXPECT_EQ(SessionsB.ConnectSession(), 0);
}

TEST_F(ActiveSessionsFileTest, SingleUserLocksEverySlot) {
    EXPECT_TRUE(SessionsA.TryLockAllSessions());
    EXPECT_EQ(NativeErrorOf([&] { SessionsB.ConnectSession(); }), VDBError::MaxConnectionsExceeded);
    EXPECT_FALSE(SessionsB.TryLockAllSessions());
    SessionsA.UnlockAllSessions();
    EXPECT_EQ(SessionsB.ConnectSession(), 0);
    // With one slot taken elsewhere, locking all takes none.
    EXPECT_FALSE(SessionsA.TryLockAllSessions());
    // Slot 0 is B's. Had the refused attempt kept bytes 1 to 3, this connect would find no slot
    // and raise.
    EXPECT_EQ(SessionsA.ConnectSession(), 1);
}

TEST_F(ActiveSessionsFileTest, SingleUserConnectAnswersZeroWithoutLocking) {
    TVDBDiskPageManager Single;
    Single.LockTries = 2;
    Single.LockDelayMs = 0;
    bool MultiUser = false, Repair = false, ReadOnly = false;
    A.CloseDatabase();
    B.CloseDatabase();
    Single.OpenDatabase(Path, TVDBPassword{}, MultiUser, true, Repair, ReadOnly);
    ASSERT_FALSE(Single.MultiUser);
    TVDBActiveSessionsFile Sessions(&Single);
    Sessions.OpenFile(3);
    EXPECT_EQ(Sessions.ConnectSession(), 0);
    // A single-user connect returns 0 before it looks for a free byte, so a second one gets 0
    // again, not 1.
    EXPECT_EQ(Sessions.ConnectSession(), 0);
    EXPECT_FALSE(Sessions.File->IsRegionLocked(0, 4));
}

}  // namespace
