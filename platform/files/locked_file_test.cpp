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
        char pattern[] = "/tmp/vostral-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        Path = Dir + "/db.vdb";
        TLockedFile maker;
        ASSERT_EQ(maker.Create(Path), 0);
        ASSERT_EQ(maker.WriteAt("0123456789", 0, 10), 0);
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    std::string Dir;
    std::string Path;
};

TEST_F(LockedFileTest, TwoHandlesOfOneProcessConflict) {
    TLockedFile a, b;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(b.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_EQ(a.Lock(5, 1), TLockedFile::TLockResult::Locked);
    EXPECT_EQ(b.Lock(5, 1), TLockedFile::TLockResult::Conflict);
    EXPECT_EQ(b.Lock(3, 4), TLockedFile::TLockResult::Conflict);  // overlaps byte 5
    EXPECT_EQ(b.Lock(6, 1), TLockedFile::TLockResult::Locked);
    // An unlock never frees another handle's lock.
    EXPECT_FALSE(b.Unlock(5, 1));
    EXPECT_TRUE(a.Unlock(5, 1));
    EXPECT_EQ(b.Lock(5, 1), TLockedFile::TLockResult::Locked);
}

TEST_F(LockedFileTest, SameHandleCannotLockAByteTwiceAndUnlockNeedsTheExactRange) {
    TLockedFile a;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_EQ(a.Lock(10, 4), TLockedFile::TLockResult::Locked);
    EXPECT_EQ(a.Lock(12, 1), TLockedFile::TLockResult::Conflict);
    EXPECT_FALSE(a.Unlock(10, 1));
    EXPECT_FALSE(a.Unlock(10, 5));
    EXPECT_TRUE(a.IsRegionLocked(13, 1));
    EXPECT_TRUE(a.Unlock(10, 4));
    EXPECT_FALSE(a.Unlock(10, 4));
    EXPECT_FALSE(a.IsRegionLocked(10, 4));
}

TEST_F(LockedFileTest, IsRegionLockedSeesOwnAndOtherHandlesLocksWithoutTakingThem) {
    TLockedFile a, b;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(b.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    ASSERT_EQ(a.Lock(100, 1), TLockedFile::TLockResult::Locked);
    EXPECT_TRUE(a.IsRegionLocked(100, 1));
    EXPECT_TRUE(b.IsRegionLocked(90, 20));
    EXPECT_FALSE(b.IsRegionLocked(101, 1));
    // The tests left nothing behind.
    EXPECT_EQ(b.Lock(101, 1), TLockedFile::TLockResult::Locked);
}

// The process's table of held ranges is searched by position: every probe
// around many held ranges of two handles is answered as a scan of all of
// them would answer it.
TEST_F(LockedFileTest, ManyHeldRangesAnswerEveryProbeAsAScanWould) {
    TLockedFile a, b, probe;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(b.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(probe.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    struct THeld {
        int64_t Offset, Length;
    };
    std::vector<THeld> Held;
    for (int64_t Slot = 0; Slot < 60; ++Slot) {
        const THeld Range{200 + Slot * 3, Slot % 3 == 2 ? 2 : 1};
        TLockedFile& Owner = Slot % 2 ? a : b;
        ASSERT_EQ(Owner.Lock(Range.Offset, Range.Length), TLockedFile::TLockResult::Locked);
        Held.push_back(Range);
    }
    ASSERT_EQ(a.Lock(5, 10), TLockedFile::TLockResult::Locked);
    Held.push_back({5, 10});
    for (int64_t Offset = 0; Offset < 400; ++Offset) {
        for (int64_t Length : {1, 2, 3, 50}) {
            bool Overlaps = false;
            for (const THeld& Range : Held) {
                Overlaps = Overlaps || (Offset < Range.Offset + Range.Length &&
                                        Range.Offset < Offset + Length);
            }
            EXPECT_EQ(probe.IsRegionLocked(Offset, Length), Overlaps) << Offset << "/" << Length;
            const auto Result = probe.Lock(Offset, Length);
            EXPECT_EQ(Result, Overlaps ? TLockedFile::TLockResult::Conflict
                                       : TLockedFile::TLockResult::Locked)
                << Offset << "/" << Length;
            if (Result == TLockedFile::TLockResult::Locked) {
                EXPECT_TRUE(probe.Unlock(Offset, Length));
            }
        }
    }
    // Unlocking needs the owner and the exact range.
    EXPECT_FALSE(a.Unlock(200, 1));
    EXPECT_TRUE(b.Unlock(200, 1));
    EXPECT_FALSE(a.Unlock(5, 9));
    EXPECT_TRUE(a.Unlock(5, 10));
    EXPECT_EQ(probe.Lock(0, 201), TLockedFile::TLockResult::Locked);
}

TEST_F(LockedFileTest, ClosingAnotherDescriptorOfTheFileKeepsTheLocks) {
    TLockedFile a;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(a.Lock(7, 1), TLockedFile::TLockResult::Locked);
    const int plain = open(Path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(plain, 0);
    close(plain);
    {
        TLockedFile other;
        ASSERT_EQ(other.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    }
    TLockedFile probe;
    ASSERT_EQ(probe.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_TRUE(probe.IsRegionLocked(7, 1));
    EXPECT_EQ(probe.Lock(7, 1), TLockedFile::TLockResult::Conflict);
}

TEST_F(LockedFileTest, ClosingAHandleReleasesItsLocks) {
    TLockedFile a, b;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(b.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(a.Lock(7, 1), TLockedFile::TLockResult::Locked);
    ASSERT_EQ(a.Close(), 0);
    EXPECT_FALSE(b.IsRegionLocked(7, 1));
    EXPECT_EQ(b.Lock(7, 1), TLockedFile::TLockResult::Locked);
}

TEST_F(LockedFileTest, AKilledProcessReleasesItsLocks) {
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TLockedFile mine;
        char answer = mine.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite) == 0 &&
                              mine.Lock(42, 1) == TLockedFile::TLockResult::Locked
                          ? 'y'
                          : 'n';
        (void)!write(ready[1], &answer, 1);
        char never;
        (void)!read(hold[0], &never, 1);  // blocks until killed
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    TLockedFile a;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_TRUE(a.IsRegionLocked(42, 1));
    EXPECT_EQ(a.Lock(42, 1), TLockedFile::TLockResult::Conflict);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(a.IsRegionLocked(42, 1));
    EXPECT_EQ(a.Lock(42, 1), TLockedFile::TLockResult::Locked);
    for (int fd : {ready[0], ready[1], hold[0], hold[1]}) close(fd);
}

TEST_F(LockedFileTest, ReadOnlyHandlesOfDifferentProcessesConflict) {
    // Another process's read-only handle, as the kernel sees it: an open
    // file description holding a read lock.
    const int other = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock held = {};
    held.l_type = F_RDLCK;
    held.l_whence = SEEK_SET;
    held.l_start = 42;
    held.l_len = 1;
    ASSERT_EQ(fcntl(other, F_OFD_SETLK, &held), 0);

    TLockedFile a;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    EXPECT_TRUE(a.IsRegionLocked(42, 1));
    EXPECT_EQ(a.Lock(42, 1), TLockedFile::TLockResult::Conflict);
    EXPECT_EQ(a.LastError, 0);
    EXPECT_FALSE(a.Unlock(42, 1));
    ASSERT_EQ(close(other), 0);
    // The refused request left nothing behind, and the byte is free again.
    TLockedFile b;
    ASSERT_EQ(b.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_FALSE(b.IsRegionLocked(42, 1));
    EXPECT_EQ(a.Lock(42, 1), TLockedFile::TLockResult::Locked);
    EXPECT_EQ(b.Lock(42, 1), TLockedFile::TLockResult::Conflict);
    EXPECT_TRUE(a.Unlock(42, 1));
}

TEST_F(LockedFileTest, ShareModesExcludeEachOther) {
    TLockedFile exclusive, shared, second;
    ASSERT_EQ(exclusive.Open(Path, TFileAccess::ReadWrite, TFileShare::Exclusive), 0);
    EXPECT_EQ(shared.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite),
              ErrorSharingViolation);
    EXPECT_FALSE(shared.IsOpen());
    ASSERT_EQ(exclusive.Close(), 0);
    ASSERT_EQ(shared.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(second.Open(Path, TFileAccess::ReadOnly, TFileShare::Read), 0);
    EXPECT_EQ(exclusive.Open(Path, TFileAccess::ReadWrite, TFileShare::Exclusive),
              ErrorSharingViolation);
}

TEST_F(LockedFileTest, AnExclusiveReadOnlyOpenExcludesEveryOtherOpen) {
    struct TCase {
        bool ExclusiveFirst;
        TFileAccess OtherAccess;
        TFileShare OtherShare;
    };
    const TCase cases[] = {
        {true, TFileAccess::ReadWrite, TFileShare::ReadWrite},
        {true, TFileAccess::ReadOnly, TFileShare::Read},
        {true, TFileAccess::ReadOnly, TFileShare::Exclusive},
        {true, TFileAccess::ReadWrite, TFileShare::Exclusive},
        {false, TFileAccess::ReadWrite, TFileShare::ReadWrite},
        {false, TFileAccess::ReadOnly, TFileShare::Read},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.ExclusiveFirst << " " << int(c.OtherAccess) << " " << int(c.OtherShare));
        TLockedFile exclusive, other;
        if (c.ExclusiveFirst) {
            ASSERT_EQ(exclusive.Open(Path, TFileAccess::ReadOnly, TFileShare::Exclusive), 0);
            EXPECT_EQ(other.Open(Path, c.OtherAccess, c.OtherShare), ErrorSharingViolation);
        } else {
            ASSERT_EQ(other.Open(Path, c.OtherAccess, c.OtherShare), 0);
            EXPECT_EQ(exclusive.Open(Path, TFileAccess::ReadOnly, TFileShare::Exclusive),
                      ErrorSharingViolation);
        }
    }
    // Once it is closed, others open again.
    TLockedFile first, second;
    ASSERT_EQ(first.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(second.Open(Path, TFileAccess::ReadOnly, TFileShare::Read), 0);
}

TEST_F(LockedFileTest, CreatingAFileSomeoneHasOpenFailsAndKeepsIt) {
    TLockedFile user, creator;
    ASSERT_EQ(user.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    const TFileIdentity before = user.Identity();
    EXPECT_EQ(creator.Create(Path), ErrorSharingViolation);
    TFileIdentity after;
    ASSERT_TRUE(FileIdentityOf(Path, after));
    EXPECT_EQ(after, before);
    char data[10];
    EXPECT_EQ(user.ReadAt(data, 0, 10), 0);
    EXPECT_EQ(std::string(data, 10), "0123456789");
}

TEST_F(LockedFileTest, CreateReplacesAReadOnlyFile) {
    ASSERT_EQ(chmod(Path.c_str(), 0444), 0);
    TLockedFile creator;
    ASSERT_EQ(creator.Create(Path), 0);
    int64_t size = -1;
    ASSERT_EQ(creator.GetSize(size), 0);
    EXPECT_EQ(size, 0);
}

TEST_F(LockedFileTest, ShortReadIsAFailureNotStaleBytes) {
    TLockedFile a;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    char data[20] = {};
    EXPECT_EQ(a.ReadAt(data, 5, 10), ErrorShortRead);
    EXPECT_EQ(a.ReadAt(data, 10, 1), ErrorShortRead);
    EXPECT_EQ(a.ReadAt(data, 0, 10), 0);
}

TEST_F(LockedFileTest, WriteTruncateSizeAndSync) {
    TLockedFile a;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    const int64_t far = (int64_t{1} << 32) + 5;  // beyond 32 bits
    ASSERT_EQ(a.WriteAt("xy", far, 2), 0);
    int64_t size = 0;
    ASSERT_EQ(a.GetSize(size), 0);
    EXPECT_EQ(size, far + 2);
    char data[2];
    ASSERT_EQ(a.ReadAt(data, far, 2), 0);
    EXPECT_EQ(std::string(data, 2), "xy");
    EXPECT_EQ(a.Sync(), 0);
    ASSERT_EQ(a.Truncate(4), 0);
    ASSERT_EQ(a.GetSize(size), 0);
    EXPECT_EQ(size, 4);
}

TEST_F(LockedFileTest, ReadOnlyHandleCannotWrite) {
    TLockedFile a;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadOnly, TFileShare::ReadWrite), 0);
    EXPECT_NE(a.WriteAt("z", 0, 1), 0);
    // Its locks are read locks, yet they still exclude the process's other handles.
    EXPECT_EQ(a.Lock(1, 1), TLockedFile::TLockResult::Locked);
    TLockedFile b;
    ASSERT_EQ(b.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    EXPECT_EQ(b.Lock(1, 1), TLockedFile::TLockResult::Conflict);
}

TEST_F(LockedFileTest, LostDescriptorIsReportedAndItsLocksForgotten) {
    TLockedFile a, b;
    ASSERT_EQ(a.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(b.Open(Path, TFileAccess::ReadWrite, TFileShare::ReadWrite), 0);
    ASSERT_EQ(a.Lock(3, 1), TLockedFile::TLockResult::Locked);
    a.SimulateLostDescriptorForTest();
    EXPECT_EQ(a.Lock(4, 1), TLockedFile::TLockResult::Lost);
    EXPECT_EQ(a.LastError, EBADF);
    EXPECT_TRUE(IsConnectionLostErrno(a.LastError));
    // The dead handle's range is free for the others.
    EXPECT_EQ(b.Lock(3, 1), TLockedFile::TLockResult::Locked);
}

TEST(LockedFileErrors, ConnectionLostListAndMessages) {
    for (int error : {EBADF, EIO, ESTALE, ENOTCONN, ENETDOWN, ENETUNREACH, EHOSTDOWN, ECONNRESET}) {
        EXPECT_TRUE(IsConnectionLostErrno(error)) << error;
    }
    for (int error : {0, EAGAIN, EACCES, ENOENT, EINVAL}) {
        EXPECT_FALSE(IsConnectionLostErrno(error)) << error;
    }
    EXPECT_EQ(SystemErrorMessage(ErrorShortRead), "Unexpected end of file");
    EXPECT_FALSE(SystemErrorMessage(ENOENT).empty());
}

TEST_F(LockedFileTest, IdentitySurvivesOtherSpellingsOfThePath) {
    TFileIdentity direct, viaDots, viaLink;
    ASSERT_TRUE(FileIdentityOf(Path, direct));
    ASSERT_TRUE(FileIdentityOf(
        Dir + "/./../" + std::filesystem::path(Dir).filename().string() + "/db.vdb", viaDots));
    ASSERT_EQ(symlink(Path.c_str(), (Dir + "/link.vdb").c_str()), 0);
    ASSERT_TRUE(FileIdentityOf(Dir + "/link.vdb", viaLink));
    EXPECT_EQ(direct, viaDots);
    EXPECT_EQ(direct, viaLink);
    TFileIdentity missing;
    EXPECT_FALSE(FileIdentityOf(Dir + "/none.vdb", missing));
}

TEST_F(LockedFileTest, ReadOnlyProbeUsesAccessRights) {
    EXPECT_FALSE(IsPathReadOnly(Path));
    ASSERT_EQ(chmod(Path.c_str(), 0444), 0);
    if (geteuid() != 0) {
        EXPECT_TRUE(IsPathReadOnly(Path));
    }
}

TEST_F(LockedFileTest, OpeningADirectoryOrMissingFileFails) {
    TLockedFile a;
    EXPECT_EQ(a.Open(Dir, TFileAccess::ReadOnly, TFileShare::ReadWrite), EISDIR);
    EXPECT_EQ(a.Open(Dir + "/none", TFileAccess::ReadOnly, TFileShare::ReadWrite), ENOENT);
    EXPECT_FALSE(a.IsOpen());
}

}  // namespace
