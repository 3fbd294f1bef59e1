/*
 * Runs TLockedFile against real files in a folder under /tmp and checks how its locks, share modes
 * and error answers behave. Each fixture test starts from a fresh ten-byte file and then sets
 * several handles against each other. Conflicts come from other handles of this process, from a
 * forked child, or from a kernel lock taken on a bare descriptor, so both the process's own table
 * and the kernel are put to the test. Handles close when they leave their scope, so the end of a
 * block is often the release that the next step relies on.
 */
#include "platform/files/locked_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class LockedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char Pattern[] = "/tmp/vostral-files-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so Pattern has to be a writable
        // array and not a literal.
        ASSERT_NE(mkdtemp(Pattern), nullptr);
        Dir = Pattern;
        Path = Dir + "/db.vdb";
        // Create opens exclusively, so Maker has to be gone before the test body starts; its
        // destructor at the end of SetUp releases the share lock. Otherwise the first Open of a
        // test would answer ErrorSharingViolation.
        TLockedFile Maker;
        ASSERT_EQ(Maker.Create(Path), 0);
        // Each byte is the digit of its own offset, which shows at once whether a later read came
        // from the right place.
        ASSERT_EQ(Maker.WriteAt("0123456789", 0, 10), 0);
    }
    // The handles a test declares are destroyed with its body, before this runs, so the folder
    // goes only after they are closed.
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Dir;
    std::string Path;
};

TEST_F(LockedFileTest, TwoHandlesOfOneProcessConflict) {
    TLockedFile A, B;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(B.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_EQ(A.Lock(5, 1), TLockedFile::TLockResult::Locked);
    EXPECT_EQ(B.Lock(5, 1), TLockedFile::TLockResult::Conflict);
    EXPECT_EQ(B.Lock(3, 4), TLockedFile::TLockResult::Conflict);  // overlaps byte 5
    // Byte 6 touches the held byte 5 but does not overlap it: the ranges are half-open, [5, 6) and
    // [6, 7).
    EXPECT_EQ(B.Lock(6, 1), TLockedFile::TLockResult::Locked);
    // An unlock never frees another handle's lock.
    EXPECT_FALSE(B.Unlock(5, 1));
    EXPECT_TRUE(A.Unlock(5, 1));
    EXPECT_EQ(B.Lock(5, 1), TLockedFile::TLockResult::Locked);
}

TEST_F(LockedFileTest, SameHandleCannotLockAByteTwiceAndUnlockNeedsTheExactRange) {
    TLockedFile A;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    // Bytes 10 to 13 lie past the end of the ten-byte file; a lock range need not cover existing
    // data.
    EXPECT_EQ(A.Lock(10, 4), TLockedFile::TLockResult::Locked);
    // The kernel alone would grant this, since an open file description never conflicts with its
    // own locks. The refusal has to come from the process's table.
    EXPECT_EQ(A.Lock(12, 1), TLockedFile::TLockResult::Conflict);
    // The kernel would accept a partial unlock and split the range. Here a range that is too short
    // and one that is too long are both refused, and byte 13 must still be held afterwards.
    EXPECT_FALSE(A.Unlock(10, 1));
    EXPECT_FALSE(A.Unlock(10, 5));
    EXPECT_TRUE(A.IsRegionLocked(13, 1));
    EXPECT_TRUE(A.Unlock(10, 4));
    EXPECT_FALSE(A.Unlock(10, 4));
    EXPECT_FALSE(A.IsRegionLocked(10, 4));
}

TEST_F(LockedFileTest, IsRegionLockedSeesOwnAndOtherHandlesLocksWithoutTakingThem) {
    TLockedFile A, B;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    // B is read-only on purpose: a query must see a foreign lock even through a descriptor that
    // could not take a write lock.
    ASSERT_EQ(B.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    ASSERT_EQ(A.Lock(100, 1), TLockedFile::TLockResult::Locked);
    EXPECT_TRUE(A.IsRegionLocked(100, 1));
    // The query covers bytes 90 to 109 and needs only to overlap byte 100, not to match the locked
    // range as an unlock must.
    EXPECT_TRUE(B.IsRegionLocked(90, 20));
    EXPECT_FALSE(B.IsRegionLocked(101, 1));
    // The tests left nothing behind.
    EXPECT_EQ(B.Lock(101, 1), TLockedFile::TLockResult::Locked);
}

// The process's table of held ranges is searched by position: every probe
// around many held ranges of two handles is answered as a scan of all of
// them would answer it.
TEST_F(LockedFileTest, ManyHeldRangesAnswerEveryProbeAsAScanWould) {
    // Probe holds nothing between the checks, so whatever it runs into belongs to A or B.
    TLockedFile A, B, Probe;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(B.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(Probe.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    struct THeld {
        int64_t Offset, Length;
    };
    // The plain list that the handles' answers are compared with; it has to record exactly what A
    // and B hold.
    std::vector<THeld> Held;
    // Slots start at 200, 203 and so on up to 377, and every third one is two bytes long. Slot 0
    // holds byte 200 and leaves 201 and 202 free; slot 2 holds 206 and 207 and leaves only 208.
    // Probes of one or two bytes thus fit some gaps, and a probe of three fits none of them.
    for (int64_t Slot = 0; Slot < 60; ++Slot) {
        const THeld Range{200 + Slot * 3, Slot % 3 == 2 ? 2 : 1};
        // Even slots go to B and odd ones to A, so neighbouring ranges have different owners. Byte
        // 200 is therefore B's, which the unlocks at the end depend on.
        TLockedFile& Owner = Slot % 2 ? A : B;
        ASSERT_EQ(Owner.Lock(Range.Offset, Range.Length), TLockedFile::TLockResult::Locked);
        Held.push_back(Range);
    }
    // The lowest range is added last and is the longest. A probe at byte 14 must still find it,
    // although it starts nine bytes earlier.
    ASSERT_EQ(A.Lock(5, 10), TLockedFile::TLockResult::Locked);
    Held.push_back({5, 10});
    for (int64_t Offset = 0; Offset < 400; ++Offset) {
        for (int64_t Length : {1, 2, 3, 50}) {
            bool Overlaps = false;
            for (const THeld& Range : Held) {
                // Half-open overlap. A probe of two bytes at 204 ends at 206 and misses the range
                // that starts there; one of three bytes ends at 207 and hits it.
                Overlaps = Overlaps || (Offset < Range.Offset + Range.Length &&
                                        Range.Offset < Offset + Length);
            }
            // The query comes before the lock attempt, because a handle's own locks count as held
            // too.
            EXPECT_EQ(Probe.IsRegionLocked(Offset, Length), Overlaps) << Offset << "/" << Length;
            const auto Result = Probe.Lock(Offset, Length);
            EXPECT_EQ(Result, Overlaps ? TLockedFile::TLockResult::Conflict
                                       : TLockedFile::TLockResult::Locked)
                << Offset << "/" << Length;
            // A granted range is released at once; Held does not list it, so it would spoil the
            // expected answer of the following probes.
            if (Result == TLockedFile::TLockResult::Locked) {
                EXPECT_TRUE(Probe.Unlock(Offset, Length));
            }
        }
    }
    // Unlocking needs the owner and the exact range.
    EXPECT_FALSE(A.Unlock(200, 1));
    EXPECT_TRUE(B.Unlock(200, 1));
    EXPECT_FALSE(A.Unlock(5, 9));
    EXPECT_TRUE(A.Unlock(5, 10));
    // Bytes 0 to 200 span both released ranges and stop short of the next held byte, 203. The lock
    // is granted only if both unlocks really freed their ranges.
    EXPECT_EQ(Probe.Lock(0, 201), TLockedFile::TLockResult::Locked);
}

TEST_F(LockedFileTest, ClosingAnotherDescriptorOfTheFileKeepsTheLocks) {
    TLockedFile A;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(A.Lock(7, 1), TLockedFile::TLockResult::Locked);
    // A bare descriptor that the lock table knows nothing about: closing it would drop classic
    // record locks of the whole process.
    const int Plain = open(Path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(Plain, 0);
    close(Plain);
    {
        // A second handle opens and closes without locking data. Its close may forget only its own
        // entries, not A's entry for byte 7.
        TLockedFile Other;
        ASSERT_EQ(Other.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    }
    TLockedFile Probe;
    ASSERT_EQ(Probe.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_TRUE(Probe.IsRegionLocked(7, 1));
    EXPECT_EQ(Probe.Lock(7, 1), TLockedFile::TLockResult::Conflict);
}

TEST_F(LockedFileTest, ClosingAHandleReleasesItsLocks) {
    TLockedFile A, B;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(B.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(A.Lock(7, 1), TLockedFile::TLockResult::Locked);
    ASSERT_EQ(A.Close(), 0);
    EXPECT_FALSE(B.IsRegionLocked(7, 1));
    EXPECT_EQ(B.Lock(7, 1), TLockedFile::TLockResult::Locked);
}

TEST_F(LockedFileTest, AKilledProcessReleasesItsLocks) {
    // Ready carries the child's answer to the parent. Nothing is ever written to Hold, and the
    // child has a copy of its write end as well, so its read sees neither data nor an end of file.
    int Ready[2], Hold[2];
    ASSERT_EQ(pipe(Ready), 0);
    ASSERT_EQ(pipe(Hold), 0);
    // The fork comes before the parent opens A. The child's lock is then on an open file
    // description of its own and is absent from the parent's table, so what A learns about byte 42
    // comes from the kernel.
    const pid_t Child = fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        TLockedFile Mine;
        // The child makes no assertions, since their failures would be recorded in its own copy of
        // the test state; it reports one letter instead.
        char Answer = Mine.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite) == 0 &&
                              Mine.Lock(42, 1) == TLockedFile::TLockResult::Locked
                          ? 'y'
                          : 'n';
        (void)!write(Ready[1], &Answer, 1);
        char Never;
        (void)!read(Hold[0], &Never, 1);  // blocks until killed
        // _exit keeps the child from running the test program's exit handlers, should the read
        // ever return.
        _exit(0);
    }
    char Answer = 0;
    // This read blocks until the child has tried its lock, so the checks below cannot run too
    // early.
    ASSERT_EQ(read(Ready[0], &Answer, 1), 1);
    ASSERT_EQ(Answer, 'y');
    TLockedFile A;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_TRUE(A.IsRegionLocked(42, 1));
    EXPECT_EQ(A.Lock(42, 1), TLockedFile::TLockResult::Conflict);
    kill(Child, SIGKILL);
    int Status = 0;
    // kill only sends the signal. Once waitpid has reaped the child its descriptors are closed,
    // and the locks went with them.
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_FALSE(A.IsRegionLocked(42, 1));
    EXPECT_EQ(A.Lock(42, 1), TLockedFile::TLockResult::Locked);
    for (int Fd : {Ready[0], Ready[1], Hold[0], Hold[1]}) close(Fd);
}

TEST_F(LockedFileTest, ReadOnlyHandlesOfDifferentProcessesConflict) {
    // Another process's read-only handle, as the kernel sees it: an open
    // file description holding a read lock.
    const int Other = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Other, 0);
    // The zeroed structure matters: the OFD lock commands require l_pid to be 0 and otherwise fail
    // with EINVAL.
    struct flock held = {};
    held.l_type = F_RDLCK;
    held.l_whence = SEEK_SET;
    held.l_start = 42;
    held.l_len = 1;
    ASSERT_EQ(fcntl(Other, F_OFD_SETLK, &held), 0);

    TLockedFile A;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    EXPECT_TRUE(A.IsRegionLocked(42, 1));
    // Two read locks on one byte are compatible for the kernel, and a read-only handle can take no
    // other kind. Conflict here means that the holder was noticed by more than a plain lock
    // request.
    EXPECT_EQ(A.Lock(42, 1), TLockedFile::TLockResult::Conflict);
    EXPECT_EQ(A.LastError, 0);
    EXPECT_FALSE(A.Unlock(42, 1));
    ASSERT_EQ(close(Other), 0);
    // The refused request left nothing behind, and the byte is free again.
    TLockedFile B;
    ASSERT_EQ(B.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_FALSE(B.IsRegionLocked(42, 1));
    EXPECT_EQ(A.Lock(42, 1), TLockedFile::TLockResult::Locked);
    EXPECT_EQ(B.Lock(42, 1), TLockedFile::TLockResult::Conflict);
    EXPECT_TRUE(A.Unlock(42, 1));
}

TEST_F(LockedFileTest, ShareModesExcludeEachOther) {
    TLockedFile exclusive, Shared, Second;
    ASSERT_EQ(exclusive.Open(Path, TFileAccess::ReadWrite, TFileShare::Exclusive), 0);
    EXPECT_EQ(Shared.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite),
              ErrorSharingViolation);
    EXPECT_FALSE(Shared.IsOpen());
    ASSERT_EQ(exclusive.Close(), 0);
    ASSERT_EQ(Shared.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    // TFileShare::Read is accepted beside a handle that can write: both are shared opens, and only
    // exclusive ones are kept apart from them.
    ASSERT_EQ(Second.Open(Path, TFileAccess::ReadOnly, TFileShare::Read), 0);
    EXPECT_EQ(exclusive.Open(Path, TFileAccess::ReadWrite, TFileShare::Exclusive),
              ErrorSharingViolation);
}

TEST_F(LockedFileTest, AnExclusiveReadOnlyOpenExcludesEveryOtherOpen) {
    // One pairing of an exclusive read-only open with another open: which comes first, and what
    // the other asks for.
    struct TCase {
        bool ExclusiveFirst;
        TFileAccess OtherAccess;
        TFileShare OtherShare;
    };
    const TCase Cases[] = {
        {true, TFileAccess::ReadWrite, TFileShare::ReadWrite},
        {true, TFileAccess::ReadOnly, TFileShare::Read},
        {true, TFileAccess::ReadOnly, TFileShare::Exclusive},
        {true, TFileAccess::ReadWrite, TFileShare::Exclusive},
        {false, TFileAccess::ReadWrite, TFileShare::ReadWrite},
        {false, TFileAccess::ReadOnly, TFileShare::Read},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message()
                     << C.ExclusiveFirst << " " << int(C.OtherAccess) << " " << int(C.OtherShare));
        // Declared inside the loop, so both handles are closed before the next pairing begins.
        TLockedFile exclusive, Other;
        if (C.ExclusiveFirst) {
            ASSERT_EQ(exclusive.Open(Path, TFileAccess::ReadOnly, TFileShare::Exclusive), 0);
            EXPECT_EQ(Other.Open(Path, C.OtherAccess, C.OtherShare), ErrorSharingViolation);
        } else {
            ASSERT_EQ(Other.Open(Path, C.OtherAccess, C.OtherShare), 0);
            EXPECT_EQ(exclusive.Open(Path, TFileAccess::ReadOnly, TFileShare::Exclusive),
                      ErrorSharingViolation);
        }
    }
    // Once it is closed, others open again.
    TLockedFile First, Second;
    ASSERT_EQ(First.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(Second.Open(Path, TFileAccess::ReadOnly, TFileShare::Read), 0);
}

TEST_F(LockedFileTest, CreatingAFileSomeoneHasOpenFailsAndKeepsIt) {
    TLockedFile User, Creator;
    ASSERT_EQ(User.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    // An equal identity afterwards shows that the name still leads to the same file and not to a
    // fresh one; the read at the end shows that its content was kept.
    const TFileIdentity Before = User.Identity();
    EXPECT_EQ(Creator.Create(Path), ErrorSharingViolation);
    TFileIdentity After;
    ASSERT_TRUE(FileIdentityOf(Path, After));
    EXPECT_EQ(After, Before);
    char Data[10];
    EXPECT_EQ(User.ReadAt(Data, 0, 10), 0);
    EXPECT_EQ(std::string(Data, 10), "0123456789");
}

TEST_F(LockedFileTest, CreateReplacesAReadOnlyFile) {
    ASSERT_EQ(chmod(Path.c_str(), 0444), 0);
    TLockedFile Creator;
    ASSERT_EQ(Creator.Create(Path), 0);
    // Starts at -1, so a GetSize that left it untouched could not pass for an empty file.
    int64_t Size = -1;
    ASSERT_EQ(Creator.GetSize(Size), 0);
    EXPECT_EQ(Size, 0);
}

TEST_F(LockedFileTest, ShortReadIsAFailureNotStaleBytes) {
    TLockedFile A;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    char Data[20] = {};
    // Bytes 5 to 14 are asked for and only 5 to 9 exist. The next read starts exactly at the end
    // and finds none, and the last one ends exactly there and succeeds.
    EXPECT_EQ(A.ReadAt(Data, 5, 10), ErrorShortRead);
    EXPECT_EQ(A.ReadAt(Data, 10, 1), ErrorShortRead);
    EXPECT_EQ(A.ReadAt(Data, 0, 10), 0);
}

TEST_F(LockedFileTest, WriteTruncateSizeAndSync) {
    TLockedFile A;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    // 4294967301: cut to 32 bits it would become 5, inside the existing ten bytes, and the size
    // check would notice.
    const int64_t Far = (int64_t{1} << 32) + 5;  // beyond 32 bits
    ASSERT_EQ(A.WriteAt("xy", Far, 2), 0);
    int64_t Size = 0;
    ASSERT_EQ(A.GetSize(Size), 0);
    EXPECT_EQ(Size, Far + 2);
    char Data[2];
    ASSERT_EQ(A.ReadAt(Data, Far, 2), 0);
    EXPECT_EQ(std::string(Data, 2), "xy");
    EXPECT_EQ(A.Sync(), 0);
    ASSERT_EQ(A.Truncate(4), 0);
    ASSERT_EQ(A.GetSize(Size), 0);
    EXPECT_EQ(Size, 4);
}

TEST_F(LockedFileTest, ReadOnlyHandleCannotWrite) {
    TLockedFile A;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    // Only failure is required; which errno comes back is left open.
    EXPECT_NE(A.WriteAt("z", 0, 1), 0);
    // Its locks are read locks, yet they still exclude the process's other handles.
    EXPECT_EQ(A.Lock(1, 1), TLockedFile::TLockResult::Locked);
    TLockedFile B;
    ASSERT_EQ(B.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_EQ(B.Lock(1, 1), TLockedFile::TLockResult::Conflict);
}

TEST_F(LockedFileTest, LostDescriptorIsReportedAndItsLocksForgotten) {
    TLockedFile A, B;
    ASSERT_EQ(A.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(B.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(A.Lock(3, 1), TLockedFile::TLockResult::Locked);
    // B is already open at this point. A later open could be given the freed descriptor number,
    // and A would then find a live descriptor instead of a lost one.
    A.SimulateLostDescriptorForTest();
    // Byte 4 is held by nobody, so the attempt cannot end as a plain conflict with A's own byte 3
    // and has to meet the dead descriptor.
    EXPECT_EQ(A.Lock(4, 1), TLockedFile::TLockResult::Lost);
    EXPECT_EQ(A.LastError, EBADF);
    EXPECT_TRUE(IsConnectionLostErrno(A.LastError));
    // The dead handle's range is free for the others.
    EXPECT_EQ(B.Lock(3, 1), TLockedFile::TLockResult::Locked);
}

TEST(LockedFileErrors, ConnectionLostListAndMessages) {
    for (int Error : {EBADF, EIO, ESTALE, ENOTCONN, ENETDOWN, ENETUNREACH, EHOSTDOWN, ECONNRESET}) {
        EXPECT_TRUE(IsConnectionLostErrno(Error)) << Error;
    }
    // EAGAIN and EACCES are how fcntl reports a lock held by someone else, so they must not make a
    // handle count as lost.
    for (int Error : {0, EAGAIN, EACCES, ENOENT, EINVAL}) {
        EXPECT_FALSE(IsConnectionLostErrno(Error)) << Error;
    }
    EXPECT_EQ(SystemErrorMessage(ErrorShortRead), "Unexpected end of file");
    // The system's wording can vary, so only its presence is checked.
    EXPECT_FALSE(SystemErrorMessage(ENOENT).empty());
}

TEST_F(LockedFileTest, IdentitySurvivesOtherSpellingsOfThePath) {
    TFileIdentity Direct, ViaDots, ViaLink;
    ASSERT_TRUE(FileIdentityOf(Path, Direct));
    // Goes through the parent and back, as in /tmp/x/./../x/db.vdb, so comparing the strings would
    // not match.
    ASSERT_TRUE(FileIdentityOf(
        Dir + "/./../" + std::filesystem::path(Dir).filename().string() + "/db.vdb", ViaDots));
    ASSERT_EQ(symlink(Path.c_str(), (Dir + "/link.vdb").c_str()), 0);
    ASSERT_TRUE(FileIdentityOf(Dir + "/link.vdb", ViaLink));
    EXPECT_EQ(Direct, ViaDots);
    EXPECT_EQ(Direct, ViaLink);
    TFileIdentity Missing;
    EXPECT_FALSE(FileIdentityOf(Dir + "/none.vdb", Missing));
}

TEST_F(LockedFileTest, ReadOnlyProbeUsesAccessRights) {
    EXPECT_FALSE(IsPathReadOnly(Path));
    ASSERT_EQ(chmod(Path.c_str(), 0444), 0);
    // For root, access grants writing whatever the mode bits say, so the check would fail there.
    if (geteuid() != 0) {
        EXPECT_TRUE(IsPathReadOnly(Path));
    }
}

TEST_F(LockedFileTest, OpeningADirectoryOrMissingFileFails) {
    TLockedFile A;
    // The system lets a directory be opened for reading, so EISDIR calls for a check beyond the
    // open itself.
    EXPECT_EQ(A.Open(Dir, TFileAccess::ReadOnly, TFileShare::ReadWrite), EISDIR);
    EXPECT_EQ(A.Open(Dir + "/none", TFileAccess::ReadOnly, TFileShare::ReadWrite), ENOENT);
    EXPECT_FALSE(A.IsOpen());
}

}  // namespace

namespace {

// Both ways a private temporary file is made: readable by its owner alone,
// nameless from the start or at once, and usable through the handle.
TEST_F(LockedFileTest, APrivateTemporaryFileHasNoNameAndOwnerOnlyMode) {
    // A folder of its own, because Dir already contains db.vdb and could not serve for the
    // emptiness checks.
    const std::string Folder = Dir + "/tmp";
    ASSERT_TRUE(std::filesystem::create_directory(Folder));
    for (const bool ByName : {false, true}) {
        SCOPED_TRACE(ByName ? "by name" : "O_TMPFILE");
        int Descriptor = -1;
        const int Error = MakePrivateTemporaryFile(Folder, ByName, Descriptor);
        // The O_TMPFILE way may be unsupported by the file system and is then skipped; the way by
        // name has to work.
        if (!ByName && Error == EOPNOTSUPP) continue;
        ASSERT_EQ(Error, 0);
        struct stat Info {};
        ASSERT_EQ(fstat(Descriptor, &Info), 0);
        EXPECT_EQ(Info.st_mode & 0777, 0600u);
        // No links means that no folder entry leads to the file; it lives only as long as its
        // descriptor.
        EXPECT_EQ(Info.st_nlink, 0u);
        EXPECT_TRUE(std::filesystem::is_empty(Folder));
        close(Descriptor);
    }
    TLockedFile Temporary;
    ASSERT_EQ(Temporary.CreateTemporary(Folder), 0);
    ASSERT_EQ(Temporary.WriteAt("abc", 4096, 3), 0);
    char Back[3] = {};
    ASSERT_EQ(Temporary.ReadAt(Back, 4096, 3), 0);
    EXPECT_EQ(std::string(Back, 3), "abc");
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
    TLockedFile Nowhere;
    EXPECT_EQ(Nowhere.CreateTemporary(Dir + "/missing"), ENOENT);
}

}  // namespace
