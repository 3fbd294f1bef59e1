// Streams carry every serialised engine structure; these tests pin the size
// and position rules callers depend on and the codes of short transfers.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/file_stream.h"
#include "db/foundation/streams/memory_stream.h"
#include "db/foundation/streams/temporary_stream.h"
#include "db/foundation/testing/error_code_of_test_util.h"

namespace {

// Values run upward from First and wrap at 256 through the cast. Bytes(250) gives 1 to 250 with no
// repeat, so a block copied to the wrong place shows in a comparison. Count must not be negative,
// since it is cast to size_t.
std::vector<unsigned char> Bytes(int Count, unsigned char First = 1) {
    std::vector<unsigned char> Data(static_cast<size_t>(Count));
    for (int I = 0; I < Count; ++I)
        Data[static_cast<size_t>(I)] = static_cast<unsigned char>(First + I);
    return Data;
}

// Reads from position 0 and then puts the old position back, so a check in the middle of a test
// does not disturb later position checks. A short read is recorded as a failure, but the vector
// still comes back at full size.
std::vector<unsigned char> Content(TVDBStream& Stream) {
    std::vector<unsigned char> Data(static_cast<size_t>(Stream.GetSize()));
    const int64_t Position = Stream.GetPosition();
    Stream.SetPosition(0);
    EXPECT_EQ(Stream.Read(Data.data(), static_cast<int64_t>(Data.size())),
              static_cast<int64_t>(Data.size()));
    Stream.SetPosition(Position);
    return Data;
}

// A stream that holds at most Limit bytes, to provoke short writes and reads.
class TCappedStream : public TVDBMemoryStream {
public:
    explicit TCappedStream(int64_t Limit) : Limit(Limit) {}
    int64_t Write(const void* Buffer, int64_t Count) override {
        // Room counts from the position, not from the size: with Limit 12 and position 8, a write
        // of 8 bytes is cut to 4. The max keeps Room from going negative once the position has
        // passed Limit.
        const int64_t Room = std::max<int64_t>(0, Limit - GetPosition());
        return TVDBMemoryStream::Write(Buffer, std::min(Count, Room));
    }
    int64_t Limit;
};

// A stream that claims more bytes than it can deliver.
class TLyingStream : public TVDBMemoryStream {
public:
    // Only the reported size changes; Read is inherited, so a copy that plans by GetSize runs out
    // of bytes 10 short.
    int64_t GetSize() override { return TVDBMemoryStream::GetSize() + 10; }
};

}  // namespace

TEST(MemoryStream, CapacityDoublesOnlyWhenExceeded) {
    TVDBMemoryStream Stream;
    const auto Data = Bytes(21);
    Stream.Write(Data.data(), 10);
    EXPECT_EQ(Stream.GetSize(), 10);
    // The first block fits the 10 bytes exactly, with no spare room.
    EXPECT_EQ(Stream.GetCapacity(), 10);
    Stream.Write(Data.data(), 5);
    EXPECT_EQ(Stream.GetSize(), 15);
    // 15 bytes exceed the capacity of 10, and the new block is twice the size needed, 30, not
    // twice the old capacity. The next 6 bytes make 21 and still fit.
    EXPECT_EQ(Stream.GetCapacity(), 30);
    Stream.Write(Data.data(), 6);
    EXPECT_EQ(Stream.GetSize(), 21);
    EXPECT_EQ(Stream.GetCapacity(), 30);
}

TEST(MemoryStream, ShrinkingPullsThePositionBack) {
    TVDBMemoryStream Stream;
    const auto Data = Bytes(12);
    Stream.Write(Data.data(), 12);
    Stream.SetPosition(10);
    // Position 10 would lie past the new end, so it becomes 3. The 12-byte block stays; the shrink
    // to 0 below is what gives it up.
    Stream.SetSize(3);
    EXPECT_EQ(Stream.GetPosition(), 3);
    EXPECT_EQ(Stream.GetCapacity(), 12);
    Stream.SetSize(0);
    EXPECT_EQ(Stream.GetCapacity(), 0);
    EXPECT_EQ(Stream.GetMemory(), nullptr);
}

TEST(MemoryStream, ReadingPastTheEndGivesNothing) {
    TVDBMemoryStream Stream;
    const auto Data = Bytes(4);
    Stream.Write(Data.data(), 4);
    // An offset from the end may pass it: 4 + 5 = 9. A target below zero is refused with -1, and
    // the position stays at 9.
    EXPECT_EQ(Stream.Seek(5, TSeekOrigin::soEnd), 9);
    unsigned char Buffer[4];
    EXPECT_EQ(Stream.Read(Buffer, 4), 0);
    EXPECT_EQ(Stream.Seek(-1, TSeekOrigin::soBeginning), -1);
    EXPECT_EQ(Stream.GetPosition(), 9);
}

// Regression: a write after a seek past the end left the gap holding
// whatever the reused block contained.
TEST(MemoryStream, GapAfterSeekPastEndIsZeroFilled) {
    TVDBMemoryStream Stream;
    // The values run from 0xA0 to 0xC7, none of them zero, so a leftover byte in the gap cannot
    // pass for a cleared one.
    const auto Junk = Bytes(40, 0xA0);
    Stream.Write(Junk.data(), 40);
    Stream.SetSize(2);  // the block keeps the junk beyond the new size
    Stream.Seek(30, TSeekOrigin::soBeginning);
    const unsigned char Tail[2] = {7, 8};
    ASSERT_EQ(Stream.Write(Tail, 2), 2);
    const auto Data = Content(Stream);
    ASSERT_EQ(Data.size(), 32u);
    for (size_t I = 2; I < 30; ++I) EXPECT_EQ(Data[I], 0) << "byte " << I;
    EXPECT_EQ(Data[30], 7);

    // Growing by SetSize exposes zeros as well.
    Stream.SetSize(1);
    Stream.SetSize(20);
    const auto Grown = Content(Stream);
    // Byte 1 is the telling one: it held 0xA1 before the shrink to 1, while bytes 2 to 19 had
    // already been read back as zeros above.
    for (size_t I = 1; I < 20; ++I) EXPECT_EQ(Grown[I], 0) << "byte " << I;
}

TEST(MemoryStream, AdoptsAManagerBlock) {
    // The constructor is given no length, so the size of 6 has to come from the manager's block.
    // The test does not free Block itself.
    void* Block = MemoryManager.GetMem(6);
    std::memcpy(Block, "abcdef", 6);
    TVDBMemoryStream Stream(Block);
    EXPECT_EQ(Stream.GetSize(), 6);
    EXPECT_EQ(Content(Stream), std::vector<unsigned char>({'a', 'b', 'c', 'd', 'e', 'f'}));
}

TEST(StreamCopy, SaveToStreamCopiesInBlocksAndRestoresPositions) {
    TVDBMemoryStream Source;
    const auto Data = Bytes(250);
    Source.Write(Data.data(), 250);
    // The copy covers the whole source whatever its position: all 250 bytes arrive, not the 233
    // after position 17.
    Source.SetPosition(17);
    Source.BlockSize = 100;
    std::vector<double> Progress;
    Source.OnProgress = [&](TVDBStream&, double Percent) { Progress.push_back(Percent); };
    TVDBMemoryStream Dest;
    Dest.Write("xy", 2);
    Source.SaveToStream(Dest);
    EXPECT_EQ(Source.GetPosition(), 17);
    // Dest is written from its own position, after "xy", and then returns there, so a caller finds
    // the copied bytes right at the current position.
    EXPECT_EQ(Dest.GetPosition(), 2);
    auto Copied = Content(Dest);
    ASSERT_EQ(Copied.size(), 252u);
    EXPECT_TRUE(std::equal(Data.begin(), Data.end(), Copied.begin() + 2));
    // One report comes before the copy, one after each block (100, 200 and 250 of 250 bytes give
    // 40, 80 and 100) and a closing 100.
    EXPECT_EQ(Progress, std::vector<double>({0, 40, 80, 100, 100}));
}

TEST(StreamCopy, EmptyStreamReportsZeroThenHundred) {
    TVDBMemoryStream Source, Dest;
    std::vector<double> Progress;
    Source.OnProgress = [&](TVDBStream&, double Percent) { Progress.push_back(Percent); };
    Source.SaveToStream(Dest);
    EXPECT_EQ(Dest.GetSize(), 0);
    // With no bytes there is no block report and no percentage to divide out; just the opening and
    // closing reports remain.
    EXPECT_EQ(Progress, std::vector<double>({0, 100}));
}

TEST(StreamCopy, LoadFromStreamPartTakesTheSlice) {
    TVDBMemoryStream Source, Target;
    const auto Data = Bytes(50);
    Source.Write(Data.data(), 50);
    Target.Write("old content", 11);
    // 20 bytes in blocks of 7 go as 7, 7 and 6, so the last block must stop at the slice's end.
    Target.BlockSize = 7;
    Target.LoadFromStreamPart(Source, {.Offset = 10, .Count = 20});
    EXPECT_EQ(Content(Target), std::vector<unsigned char>(Data.begin() + 10, Data.begin() + 30));
    EXPECT_EQ(Source.GetPosition(), 50);
    // A count of 0 means an empty slice, not the rest of the source, and the target still loses
    // its former content.
    Target.LoadFromStreamPart(Source, {.Offset = 10, .Count = 0});
    EXPECT_EQ(Target.GetSize(), 0);
}

TEST(StreamCopy, FailuresCarryTheirCodes) {
    TVDBMemoryStream Source;
    const auto Data = Bytes(30);
    Source.Write(Data.data(), 30);

    TVDBMemoryStream Any;
    // The block size checked is that of the object whose method is called, with one code for
    // saving and another for loading.
    Source.BlockSize = 0;
    EXPECT_EQ(NativeErrorOf([&] { Source.SaveToStream(Any); }), 10418);
    EXPECT_EQ(NativeErrorOf([&] { Source.LoadFromStreamPart(Any, {.Offset = 0, .Count = 1}); }),
              10419);
    Source.BlockSize = 8;

    // The first block of 8 fits; the second finds room for 4, a short write while saving.
    TCappedStream Small(12);
    EXPECT_EQ(NativeErrorOf([&] { Source.SaveToStream(Small); }), 10147);
    TLyingStream Liar;
    // Five bytes are stored but 15 are claimed, so here the read falls short, not the write.
    Liar.Write(Data.data(), 5);
    EXPECT_EQ(NativeErrorOf([&] { Liar.SaveToStream(Any); }), 10146);
    // The slice runs past the source's end.
    EXPECT_EQ(NativeErrorOf([&] { Any.LoadFromStreamPart(Source, {.Offset = 0, .Count = 40}); }),
              10148);
    // The same short write as with Small, but met while loading, which has its own code.
    TCappedStream Target(12);
    EXPECT_EQ(NativeErrorOf([&] { Target.LoadFromStream(Source); }), 10149);
}

TEST(StreamTransfers, ShortTransfersRaiseTheCallersCode) {
    TVDBMemoryStream Stream;
    const int32_t Value = 0x01020304;
    SaveDataToStream(&Value, 4, Stream, 10001);
    Stream.SetPosition(0);
    int32_t Back = 0;
    LoadDataFromStream(&Back, 4, Stream, 10002);
    EXPECT_EQ(Back, Value);

    try {
        // The load above left the position at 4, the end, so nothing can be read and the message
        // shows 0 bytes.
        LoadDataFromStream(&Back, 4, Stream, 10183);
        // Reached only when nothing was raised; without it a missing exception would pass
        // unnoticed.
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, 10183);
        EXPECT_NE(
            std::string(E.what()).find("Cannot read from stream. Position = 4, Stream size = 4, "
                                       "Block size = 4, Bytes Read = 0"),
            std::string::npos)
            << E.what();
    }
    TCappedStream Full(4);
    // The first save fills the 4 bytes exactly and raises nothing, which NativeErrorOf reports as
    // 0. The second has no room left.
    EXPECT_EQ(NativeErrorOf([&] { SaveDataToStream(&Value, 4, Full, 10179); }), 0);
    EXPECT_EQ(NativeErrorOf([&] { SaveDataToStream(&Value, 4, Full, 10179); }), 10179);
}

TEST(StreamTransfers, SetStreamPositionReportsWantedAndActual) {
    TVDBMemoryStream Stream;
    Stream.Write("abc", 3);
    SetStreamPosition(Stream, 10500, 100);  // a memory stream may stand past its end
    EXPECT_EQ(Stream.GetPosition(), 100);
    try {
        // The message checked below gives position 100, so the refused move left the stream where
        // it was.
        SetStreamPosition(Stream, 10501, -4);
        FAIL();
    } catch (const EVDBException& E) {
        EXPECT_EQ(E.NativeError, 10501);
        EXPECT_NE(std::string(E.what()).find("Cannot set stream position to -4. Position = 100, "
                                             "Size = 3"),
                  std::string::npos)
            << E.what();
    }
}

// Points TMPDIR at a fresh private directory, so that temporary files land where EntriesInDir can
// count them, and restores the variable afterwards. A test must remove the files it leaves,
// because rmdir deletes only an empty directory.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char Pattern[] = "/tmp/vdbstreamXXXXXX";
        ASSERT_NE(::mkdtemp(Pattern), nullptr);
        Dir = Pattern;
        const char* Old = std::getenv("TMPDIR");
        // Copied before setenv runs, which may invalidate the pointer from getenv. HadTmp tells an
        // unset variable from an empty one.
        OldTmp = Old ? Old : "";
        HadTmp = Old != nullptr;
        ::setenv("TMPDIR", Dir.c_str(), 1);
    }
    void TearDown() override {
        if (HadTmp) {
            ::setenv("TMPDIR", OldTmp.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        ::rmdir(Dir.c_str());
    }
    // An unlinked file that is still open has no entry here, which is how the tests see that it
    // was unlinked. A directory that cannot be opened also counts as 0.
    int EntriesInDir() const {
        int Count = 0;
        if (DIR* D = ::opendir(Dir.c_str())) {
            while (dirent* E = ::readdir(D)) {
                if (std::string(E->d_name) != "." && std::string(E->d_name) != "..") ++Count;
            }
            ::closedir(D);
        }
        return Count;
    }
    std::string Dir, OldTmp;
    bool HadTmp = false;
};

TEST_F(TempDirTest, TemporaryStreamSpillsPastOneMebibyte) {
    TVDBTemporaryStream Stream;
    const std::vector<unsigned char> Block(TemporaryStreamThreshold / 4, 0x5A);
    // Four quarters reach the threshold exactly. The last write asks whether 262144 > 1048576 -
    // 786432, which is false, so the stream stays in memory.
    for (int I = 0; I < 4; ++I) Stream.Write(Block.data(), static_cast<int64_t>(Block.size()));
    EXPECT_TRUE(Stream.IsInMemory());
    EXPECT_EQ(Stream.GetSize(), TemporaryStreamThreshold);
    Stream.SetPosition(1000);  // the move keeps the position, not the end
    const unsigned char One = 0x11;
    Stream.Write(&One, 1);  // size + count passes the threshold, even mid-stream
    EXPECT_FALSE(Stream.IsInMemory());
    // The byte replaces the one at offset 1000, so the size does not grow although the write
    // caused the move.
    EXPECT_EQ(Stream.GetSize(), TemporaryStreamThreshold);
    EXPECT_EQ(Stream.GetPosition(), 1001);
    Stream.Seek(0, TSeekOrigin::soEnd);
    Stream.Write(&One, 1);
    EXPECT_EQ(Stream.GetSize(), TemporaryStreamThreshold + 1);
    // rfind with start 0 can match only at the front, so this checks the prefix. The name stays
    // available after the file is unlinked.
    EXPECT_EQ(Stream.GetTempFileName().rfind(Dir + "/VDB", 0), 0u) << Stream.GetTempFileName();
    EXPECT_EQ(EntriesInDir(), 0);  // unlinked at once
    const auto Data = Content(Stream);
    EXPECT_EQ(Data[999], 0x5A);
    EXPECT_EQ(Data[1000], 0x11);
    EXPECT_EQ(Data[TemporaryStreamThreshold], 0x11);
}

TEST_F(TempDirTest, DisabledTempFilesStayInMemory) {
    TVDBTemporaryStream Stream(true);
    // One write 10 bytes over the threshold, enough to move a stream built with the default
    // argument.
    const std::vector<unsigned char> Block(TemporaryStreamThreshold + 10, 1);
    Stream.Write(Block.data(), static_cast<int64_t>(Block.size()));
    EXPECT_TRUE(Stream.IsInMemory());
}

TEST_F(TempDirTest, FileStreamCreatesOpensAndSizes) {
    const std::string Name = Dir + "/data.bin";
    {
        TVDBFileStream File(Name, false, fmCreate);
        File.Write("0123456789", 10);
        // As in the memory stream, a position past the new end is pulled back, here from 8 to 4.
        File.SetPosition(8);
        File.SetSize(4);
        EXPECT_EQ(File.GetPosition(), 4);
        EXPECT_EQ(File.GetSize(), 4);
    }
    {
        TVDBFileStream File(Dir + "/DATA.BIN", false, fmOpenRead);  // found in any case
        char Buffer[8] = {};
        // Eight bytes are asked for and four exist. The zeroed rest of Buffer ends the string
        // compared next.
        EXPECT_EQ(File.Read(Buffer, 8), 4);
        EXPECT_EQ(std::string(Buffer), "0123");
        EXPECT_EQ(File.Write("x", 1), 0);  // opened for reading only
    }
    ::unlink(Name.c_str());
    // Opening and creating fail with different codes; the create below fails because its parent
    // directory does not exist.
    EXPECT_EQ(NativeErrorOf([&] { TVDBFileStream File(Dir + "/missing", false, fmOpenRead); }),
              10105);
    EXPECT_EQ(NativeErrorOf([&] { TVDBFileStream File(Dir + "/no/such/dir", false, fmCreate); }),
              10104);
    {
        // With true as the second argument the name is gone while the stream is open, yet writes
        // still succeed.
        TVDBFileStream Temporary(Dir + "/gone.tmp", true, fmCreate);
        EXPECT_EQ(Temporary.Write("abc", 3), 3);
        EXPECT_EQ(EntriesInDir(), 0);
    }
}
