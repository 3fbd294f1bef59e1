/*
 * Exercises one database file handle against real files in a scratch folder: header search, state
 * checks, open modes, byte transfers, sizes, locks, and recovery after a failed operation. The
 * tests follow the same path: build or create a file, drive it through the handle, then check the
 * returned value, the native error code, or the bytes left on disk. Sharing is tested with a
 * second handle in this process and with a forked child. Failures come from dropping the real
 * handle's descriptor or from a fault plan that the test shares with a substitute file layer.
 */
#include "db/storage/pages/database_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "db/foundation/streams/endian.h"
#include "db/storage/storage_errors.h"
#include "db/storage/testing/storage_test_util.h"
#include "platform/testing/faulty_file_test_util.h"

namespace {

// Each file built here gets the same name, f.vdb, so a second call within one test replaces the
// content of the first.
class DatabaseFileTest : public TScratchFolderTest {
protected:
    // A file of Size zero bytes with a header signature at each offset given.
    std::string FileWithSignatures(int64_t Size, std::initializer_list<int64_t> At,
                                   int16_t SizeField = MainHeaderSize) {
        // The vector starts zeroed, so a size field that is not written reads as 0. Offsets are
        // not bounds-checked: each needs 18 bytes (signature 16, size field 2) before Size.
        std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
        for (int64_t Offset : At) {
            std::memcpy(Bytes.data() + Offset, DatabaseSignature, DatabaseSignatureSize);
            StoreInt16(Bytes.data() + Offset + DatabaseSignatureSize, SizeField);
        }
        const std::string Path = PathOf("f.vdb");
        WriteFileBytes(Path, Bytes);
        return Path;
    }
};

TEST_F(DatabaseFileTest, FindsTheHeaderAtZeroAndFurtherIn) {
    struct TCase {
        int64_t Size;
        int64_t At;
    };
    // 9990 straddles the first window; 9982 and 9983 need the overlap to
    // cover the size field as well as the signature.
    for (const TCase& Case : {TCase{200, 0}, TCase{200, 1}, TCase{30000, 9990}, TCase{30000, 9982},
                              TCase{30000, 9983}, TCase{30000, 25000}, TCase{10018, 10000}}) {
        // A header takes 18 bytes, so one at 9982 ends on byte 9999, the last of a 10000-byte
        // window starting at 0, while one at 9983 has its size field split across bytes 9999 and
        // 10000. The 10018-byte case puts the header at the very end of the file, with nothing
        // after it.
        const std::string Path = FileWithSignatures(Case.Size, {Case.At});
        TVDBDatabaseFile File;
        File.OpenFile(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite);
        // A nonzero position tells a search that restores the caller's position from one that
        // merely leaves it at 0.
        File.SetPosition(7);
        int64_t Offset = -1;
        EXPECT_TRUE(File.FindDatabaseHeader(Offset)) << Case.At;
        EXPECT_EQ(Offset, Case.At);
        EXPECT_EQ(File.GetPosition(), 7);  // restored
    }
}

TEST_F(DatabaseFileTest, SignatureWithoutTheHeaderSizeIsNoHeader) {
    {
        // The signature is intact and only the size field is off by one (77, not 76), so a match
        // on the signature alone would wrongly succeed.
        const std::string Path = FileWithSignatures(500, {0}, 77);
        TVDBDatabaseFile File;
        File.OpenFile(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite);
        int64_t Offset = -1;
        EXPECT_FALSE(File.FindDatabaseHeader(Offset));
    }
    // Two signatures now exist, and the one at 0 fails on its size field. The search must go on
    // past a rejected candidate instead of giving up at the first signature.
    std::vector<uint8_t> Bytes = FileBytes(FileWithSignatures(500, {300}));
    std::memcpy(Bytes.data(), DatabaseSignature, DatabaseSignatureSize);  // size field 0 at 16
    WriteFileBytes(PathOf("f.vdb"), Bytes);
    TVDBDatabaseFile File;
    File.OpenFile(PathOf("f.vdb"), TFileAccess::ReadOnly, TFileShare::ReadWrite);
    int64_t Offset = -1;
    EXPECT_TRUE(File.FindDatabaseHeader(Offset));
    EXPECT_EQ(Offset, 300);
}

TEST_F(DatabaseFileTest, OperationsOnAClosedOrOpenedFileNameTheOperation) {
    TVDBDatabaseFile File;
    uint8_t Byte = 0;
    // Caught by hand because the message is checked as well as the code. FAIL() returns from the
    // test without throwing, so the handler below cannot swallow it.
    try {
        File.LockByte(1, 0);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, VDBError::OperationOnClosedFile);
        EXPECT_NE(E.Message().find("(LockByte)"), std::string::npos);
    }
    EXPECT_EQ(NativeErrorOf([&] { File.ReadBuffer(&Byte, 0, 1); }),
              VDBError::OperationOnClosedFile);
    EXPECT_EQ(NativeErrorOf([&] { File.CloseFile(); }), VDBError::OperationOnClosedFile);
    EXPECT_EQ(NativeErrorOf([&] { File.CreateFile(""); }), VDBError::BlankFileName);
    File.CreateFile(PathOf("a.vdb"));
    // The refusal depends on this object being open already, not on the path: the same file and,
    // below, a different one are both turned down.
    EXPECT_EQ(NativeErrorOf([&] {
                  File.OpenFile(PathOf("a.vdb"), TFileAccess::ReadWrite, TFileShare::ReadWrite);
              }),
              VDBError::OperationOnOpenedFile);
    EXPECT_EQ(NativeErrorOf([&] { File.CreateFile(PathOf("b.vdb")); }),
              VDBError::OperationOnOpenedFile);
}

TEST_F(DatabaseFileTest, OpenAndCreateFailures) {
    TVDBDatabaseFile File;
    EXPECT_EQ(NativeErrorOf([&] {
                  File.OpenFile(PathOf("none.vdb"), TFileAccess::ReadWrite, TFileShare::ReadWrite);
              }),
              VDBError::OpenFileFailed);
    // The file does not exist, yet the bad mode is what gets reported: the mode arguments are
    // checked before the file is looked for.
    EXPECT_EQ(NativeErrorOf([&] {
                  File.OpenFile(PathOf("none.vdb"), static_cast<TFileAccess>(2),
                                TFileShare::ReadWrite);
              }),
              VDBError::UnknownAccessMode);
    EXPECT_EQ(NativeErrorOf([&] {
                  File.OpenFile(PathOf("none.vdb"), TFileAccess::ReadWrite,
                                static_cast<TFileShare>(3));
              }),
              VDBError::UnknownShareMode);
    EXPECT_EQ(NativeErrorOf([&] { File.CreateFile(PathOf("no/such/dir.vdb")); }),
              VDBError::CreateFileFailed);

    // A file someone has open is neither replaced nor removed.
    TVDBDatabaseFile Owner;
    Owner.CreateFile(PathOf("db.vdb"));
    Owner.WriteBuffer("abc", 1, 0, 3);
    TVDBDatabaseFile Other;
    EXPECT_EQ(NativeErrorOf([&] { Other.CreateFile(PathOf("db.vdb")); }),
              VDBError::CreateFileFailed);
    EXPECT_EQ(NativeErrorOf([&] {
                  Other.OpenFile(PathOf("db.vdb"), TFileAccess::ReadWrite, TFileShare::ReadWrite);
              }),
              VDBError::OpenFileFailed);  // the creator holds it exclusively
    // Still the 3 bytes written above, so the refused create did not truncate the file before it
    // noticed the owner.
    EXPECT_EQ(Owner.GetSize(), 3);
}

TEST_F(DatabaseFileTest, CreatingAFileAnotherProcessHasOpenFailsAndKeepsIt) {
    WriteFileBytes(PathOf("db.vdb"), {1, 2, 3});
    // The pipe orders the two processes: the child writes its byte only after its open has
    // succeeded, and the parent blocks on the read until then.
    int Ready[2];
    ASSERT_EQ(pipe(Ready), 0);
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        try {
            TVDBDatabaseFile Mine;
            Mine.OpenFile(PathOf("db.vdb"), TFileAccess::ReadOnly, TFileShare::ReadWrite);
            (void)!write(Ready[1], "r", 1);
            // The child must stay alive to keep the file open, and must never return into the test
            // runner it inherited. It leaves only through the parent's SIGKILL or through _exit,
            // which skips the exit handlers copied by fork.
            for (;;) pause();
        } catch (...) {
            _exit(1);
        }
    }
    // With the parent's write end closed, a child that dies early makes the read below return 0
    // and fail the assertion. Left open, it would keep the read waiting forever.
    close(Ready[1]);
    char Byte = 0;
    ASSERT_EQ(read(Ready[0], &Byte, 1), 1);
    TVDBDatabaseFile Creator;
    EXPECT_EQ(NativeErrorOf([&] { Creator.CreateFile(PathOf("db.vdb")); }),
              VDBError::CreateFileFailed);
    kill(Child, SIGKILL);
    int Status = 0;
    // Once the child has been reaped its descriptors are closed, and its hold on the file is gone
    // with them. The second create below relies on that.
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    close(Ready[0]);
    EXPECT_EQ(FileBytes(PathOf("db.vdb")), (std::vector<uint8_t>{1, 2, 3}));
    Creator.CreateFile(PathOf("db.vdb"));  // free once its user is gone
    EXPECT_EQ(Creator.GetSize(), 0);
}

TEST_F(DatabaseFileTest, CreateReplacesAReadOnlyFile) {
    WriteFileBytes(PathOf("ro.vdb"), {1, 2, 3});
    // Mode 0444 stops an ordinary user from opening the file for writing, so the create has to get
    // past the old file's permissions. Root is not held back by them.
    ASSERT_EQ(chmod(PathOf("ro.vdb").c_str(), 0444), 0);
    TVDBDatabaseFile File;
    File.CreateFile(PathOf("ro.vdb"));
    EXPECT_EQ(File.GetSize(), 0);
    EXPECT_TRUE(File.CanWrite());
}

TEST_F(DatabaseFileTest, ReadPastTheEndIsAFailureWithTheCallersCode) {
    TVDBDatabaseFile File;
    File.CreateFile(PathOf("a.vdb"));
    File.WriteBuffer("0123456789", 1, 0, 10);
    uint8_t Buffer[8];
    std::memset(Buffer, 0xEE, sizeof(Buffer));
    // Only 4 of the 8 bytes exist from position 6 in a 10-byte file, so the answer is false rather
    // than a short read. The later read from position 2 ends exactly at byte 10 and succeeds.
    EXPECT_FALSE(File.ReadBuffer(Buffer, 6, 8));
    try {
        File.ReadBufferOrRaise(Buffer, 12345, 6, 8);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, 12345);
        EXPECT_NE(E.Message().find("Position = 6, Count = 8"), std::string::npos);
    }
    EXPECT_TRUE(File.ReadBuffer(Buffer, 2, 8));
    EXPECT_EQ(std::memcmp(Buffer, "23456789", 8), 0);
}

TEST_F(DatabaseFileTest, SizeAndFlush) {
    TVDBDatabaseFile File;
    File.CreateFile(PathOf("a.vdb"));
    // 5 << 32 is 21474836480, whose low 32 bits are all zero: a size cut to 32 bits anywhere on
    // the way would come back as 0.
    File.SetSize(int64_t{5} << 32);
    EXPECT_EQ(File.GetSize(), int64_t{5} << 32);
    File.SetSize(100);
    EXPECT_EQ(File.GetSize(), 100);
    File.FlushFileBuffers();
    EXPECT_EQ(NativeErrorOf([&] { File.SetPosition(-1); }), VDBError::SetFilePositionFailed);
    // A negative size is reported with the positioning code, not with TruncateFileFailed.
    EXPECT_EQ(NativeErrorOf([&] { File.SetSize(-5); }), VDBError::SetFilePositionFailed);
}

TEST_F(DatabaseFileTest, LocksBelongToTheHandle) {
    TVDBDatabaseFile A, B;
    A.CreateFile(PathOf("a.vdb"));
    // CreateFile holds the file exclusively, so A has to close and reopen it for sharing before B
    // can open it at all.
    A.CloseFile();
    A.OpenFile(PathOf("a.vdb"), TFileAccess::ReadWrite, TFileShare::ReadWrite);
    B.OpenFile(PathOf("a.vdb"), TFileAccess::ReadWrite, TFileShare::ReadWrite);
    EXPECT_TRUE(A.LockByte(1, 360));
    EXPECT_FALSE(A.LockByte(1, 360));  // not re-entrant
    EXPECT_TRUE(A.IsByteLocked(360));  // sees its own lock
    EXPECT_FALSE(B.LockByte(1, 360));
    // The arguments are count, then offset: 10 bytes from 355 cover 355 to 364 and include 360,
    // while 5 bytes from 361 start just after it.
    EXPECT_TRUE(B.IsRegionLocked(10, 355));
    EXPECT_FALSE(B.IsRegionLocked(5, 361));
    // A handle cannot release another's lock. A's own unlock succeeding next shows that B's
    // attempt left the lock in place.
    EXPECT_FALSE(B.UnlockByte(1, 360));
    EXPECT_TRUE(A.UnlockByte(1, 360));
    EXPECT_FALSE(A.IsByteLocked(360));
}

TEST_F(DatabaseFileTest, ALostHandleIsReopenedForIOAndReportedForLocks) {
    TVDBDatabaseFile File;
    File.CreateFile(PathOf("a.vdb"));
    File.WriteBuffer("0123456789", 1, 0, 10);
    File.CloseFile();
    File.OpenFile(PathOf("a.vdb"), TFileAccess::ReadWrite, TFileShare::ReadWrite);
    File.ReopenDelayMs = 0;
    ASSERT_TRUE(File.LockByte(1, 4));
    File.GetHandleForTest().SimulateLostDescriptorForTest();
    // The unlock has nothing left to release: it succeeds.
    EXPECT_TRUE(File.UnlockByte(1, 4));
    EXPECT_TRUE(File.ConnectionLost);
    // I/O reopens the file and goes on.
    uint8_t Buffer[4];
    EXPECT_TRUE(File.ReadBuffer(Buffer, 3, 4));
    EXPECT_EQ(std::memcmp(Buffer, "3456", 4), 0);
    // Locks are not re-entrant, so taking byte 4 again proves that the reopened handle came back
    // without its old lock.
    EXPECT_TRUE(File.LockByte(1, 4));
    EXPECT_FALSE(File.ConnectionLost);

    File.GetHandleForTest().SimulateLostDescriptorForTest();
    // Raising, rather than answering false, keeps a caller from mistaking the lost handle for a
    // busy byte and carrying on: the lock on byte 4 has vanished too.
    EXPECT_EQ(NativeErrorOf([&] { File.LockByte(1, 5); }), VDBError::FileConnectionLost);
    // The failed lock left a working handle behind.
    EXPECT_EQ(File.GetSize(), 10);
}

// A failure that the retry after the handle check gets past is no failure;
// one that repeats raises the caller's code with the system's reason, and a
// failed read is never taken as data. A failed sync raises at once: its
// retry would answer 0 without the pages the first one dropped.
TEST_F(DatabaseFileTest, FailedOperationsAreRetriedOnceThenRaiseWithTheReason) {
    using TOp = TFileFaultPlan::TOperation;
    struct TCase {
        TOp Operation;
        int Failures;  // in a row
        TFileFaultPlan::TFailure How;
        int32_t Raised;  // 0: carries on
    };
    // One failure is absorbed by the retry, while two in a row hit both the first try and the
    // retry. Codes 77 and 78 are the ones Run passes in, so they must come back unchanged; sync
    // and truncate raise fixed codes of their own.
    const TCase Cases[] = {
        {TOp::Write, 1, TFileFaultPlan::TFailure::Error, 0},
        {TOp::Write, 2, TFileFaultPlan::TFailure::Error, 77},
        {TOp::Write, 2, TFileFaultPlan::TFailure::ShortWrite, 77},
        {TOp::Read, 1, TFileFaultPlan::TFailure::Error, 0},
        {TOp::Read, 2, TFileFaultPlan::TFailure::Error, 78},
        {TOp::Sync, 1, TFileFaultPlan::TFailure::Error, VDBError::FlushFileFailed},
        {TOp::Sync, 2, TFileFaultPlan::TFailure::Error, VDBError::FlushFileFailed},
        {TOp::Truncate, 2, TFileFaultPlan::TFailure::Error, VDBError::TruncateFileFailed},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(static_cast<int>(Case.Operation) * 10 + Case.Failures);
        auto Plan = std::make_shared<TFileFaultPlan>();
        TVDBDatabaseFile File(FaultyFileFactory(Plan));
        File.CreateFile(PathOf("f.vdb"));
        File.WriteBuffer("0123456789", 1, 0, 10);
        // Restarts the plan's counting after the setup, so that failure number 1 below means the
        // first operation made by Run and not the write that filled the file.
        Plan->Reset();
        for (int N = 1; N <= Case.Failures; ++N) Plan->Fail(Case.Operation, N, Case.How);
        uint8_t Buffer[4] = {};
        auto Run = [&] {
            switch (Case.Operation) {
                case TOp::Write:
                    File.WriteBuffer("abcd", 77, 2, 4);
                    break;
                case TOp::Read:
                    File.ReadBufferOrRaise(Buffer, 78, 2, 4);
                    break;
                case TOp::Sync:
                    File.FlushFileBuffers();
                    break;
                case TOp::Truncate:
                    File.SetSize(5);
                    break;
                default:
                    ADD_FAILURE() << "not an operation on an open file";
                    break;
            }
        };
        if (Case.Raised == 0) {
            EXPECT_NO_THROW(Run());
        } else {
            try {
                Run();
                ADD_FAILURE() << "no exception";
            } catch (const EVDBException& E) {
                EXPECT_EQ(E.NativeError, Case.Raised);
                EXPECT_NE(E.Message().find(SystemErrorMessage(EIO)), std::string::npos)
                    << E.Message();
            }
        }
        // Without this, a case expecting no exception would also pass if the planned fault had
        // never been reached.
        EXPECT_TRUE(Plan->HasFired());
        if (Case.Operation == TOp::Sync) {
            // Holds even where two sync failures are planned: the second is never reached, because
            // the first raises without a retry.
            EXPECT_EQ(Plan->Count(TOp::Sync), 1);
        }
    }
}

// The fault layer's failed sync is the system's: the writes it dropped stay
// lost to a power cut though a later sync of the file answers 0, while what
// is written again after it reaches the disk with the next sync.
TEST_F(DatabaseFileTest, AWriteAFailedSyncDroppedIsLostToAPowerCutWhateverIsSyncedLater) {
    using TOp = TFileFaultPlan::TOperation;
    auto Plan = std::make_shared<TFileFaultPlan>();
    const std::string Path = PathOf("dropped.vdb");
    {
        TVDBDatabaseFile File(FaultyFileFactory(Plan));
        File.CreateFile(Path);
        File.WriteBuffer("0123456789", 1, 0, 10);
        File.FlushFileBuffers();
        Plan->Reset();
        File.WriteBuffer("ab", 1, 0, 2);
        // Hits the flush that should have saved "ab". Those two bytes are then lost, and the later
        // successful flush covers only "XY", which was written after the failure.
        Plan->Fail(TOp::Sync, 1);
        EXPECT_THROW(File.FlushFileBuffers(), EVDBException);
        File.WriteBuffer("XY", 1, 8, 2);
        EXPECT_NO_THROW(File.FlushFileBuffers());
        // Never synced, and closing the file at the end of this block does not make it durable
        // either: "45" is still in place after the power cut.
        File.WriteBuffer("zz", 1, 4, 2);
    }
    ASSERT_TRUE(Plan->PowerCut());
    const std::vector<uint8_t> Bytes = FileBytes(Path);
    // Starting from the synced "0123456789", "ab" at 0 was dropped by the failed sync, "XY" at 8
    // was synced, and "zz" at 4 was not, which leaves "01234567XY".
    EXPECT_EQ(std::string(Bytes.begin(), Bytes.end()), "01234567XY");
}

}  // namespace
