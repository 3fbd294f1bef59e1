// Gathered writes: every byte of every piece lands once, in order, however
// the system call splits the work, and a real file gets the same bytes as
// writing the pieces one by one. Scattered reads: every piece is filled
// with its own bytes however the calls split, and a file ending first is a
// short read, never pieces left partly filled as if read.
#include "platform/files/gathered_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/locked_file.h"

namespace gathered_write {

// A fake pwritev over a byte vector that moves at most Limit bytes a call
// and fails the calls listed in Interrupted with EINTR.
struct TFakeDisk {
    // Starts as zeros, so a byte written outside the expected range shows. A write past the end
    // throws through at() instead of spoiling memory.
    std::vector<unsigned char> Bytes = std::vector<unsigned char>(1 << 20, 0);
    int64_t Limit = INT64_MAX;
    int Calls = 0;
    int MostPieces = 0;
    // Call numbers count from 1, since Calls goes up before the comparison. An interrupted call
    // uses up its number and moves nothing.
    std::vector<int> Interrupted;
    bool MovesNothing = false;

    ssize_t operator()(const iovec* Vector, int Count, int64_t Position) {
        ++Calls;
        MostPieces = std::max(MostPieces, Count);
        for (const int I : Interrupted) {
            if (I == Calls) {
                errno = EINTR;
                return -1;
            }
        }
        if (MovesNothing) return 0;
        int64_t Done = 0;
        for (int I = 0; I < Count && Done < Limit; ++I) {
            const auto* From = static_cast<const unsigned char*>(Vector[I].iov_base);
            // The limit is checked for each byte, so a call can stop inside a piece as well as
            // between two.
            for (size_t B = 0; B < Vector[I].iov_len && Done < Limit; ++B) {
                Bytes.at(static_cast<size_t>(Position + Done)) = From[B];
                ++Done;
            }
        }
        return static_cast<ssize_t>(Done);
    }
};

// Pieces point into the strings of Data, so the two must live together. A copy of this struct
// would still point into the strings of the one it was copied from.
struct TPieces {
    std::vector<std::string> Data;
    std::vector<TFileWritePiece> Pieces;
    std::string Joined;
};

TPieces MakePieces(const std::vector<size_t>& Sizes) {
    TPieces Result;
    Result.Data.reserve(Sizes.size());
    for (size_t I = 0; I < Sizes.size(); ++I) {
        std::string Piece(Sizes[I], '\0');
        // Each piece starts seven letters after the one before: piece 0 at 'a', piece 1 at 'h',
        // piece 2 at 'o'. Neighbours that are swapped or written twice therefore do not look
        // alike.
        for (size_t B = 0; B < Piece.size(); ++B)
            Piece[B] = static_cast<char>('a' + (I * 7 + B) % 26);
        Result.Data.push_back(Piece);
        Result.Joined += Piece;
    }
    // Pointers are taken only once Data is full. A short string keeps its bytes inside the string
    // object, so a vector that grew later would leave them dangling.
    for (const std::string& Piece : Result.Data) {
        Result.Pieces.push_back({Piece.data(), static_cast<int64_t>(Piece.size())});
    }
    return Result;
}

std::string Slice(const TFakeDisk& Disk, int64_t At, size_t Size) {
    return std::string(Disk.Bytes.begin() + At,
                       Disk.Bytes.begin() + At + static_cast<int64_t>(Size));
}

// One way to split a transfer, used by both the write and the read test, so the two directions
// meet the same edges.
struct TSplitCase {
    const char* Name;
    std::vector<size_t> Sizes;
    int64_t Limit;
    std::vector<int> Interrupted;
};

// The ways a vector call may split one transfer.
std::vector<TSplitCase> SplitCases() {
    // With a limit of 5000, the first call finishes piece 0 and 904 bytes of piece 1, so the next
    // must start at byte 904 of that piece. In the signal case calls 1 and 3 fail, calls 2, 4 and
    // 5 move 300 bytes each and call 6 the last 100; a failed call must not advance the position.
    return {
        {"whole in one call", {4096, 4096, 4096}, INT64_MAX, {}},
        {"ends inside a piece", {4096, 4096, 4096}, 5000, {}},
        {"one byte a call", {3, 1, 4}, 1, {}},
        {"ends on piece edges", {100, 100, 100, 100}, 200, {}},
        {"empty pieces between", {0, 10, 0, 0, 7, 0}, 3, {}},
        {"signals in between", {500, 500}, 300, {1, 3}},
        {"more pieces than one vector takes", std::vector<size_t>(2500, 9), INT64_MAX, {}},
        {"many pieces, short calls", std::vector<size_t>(1500, 5), 4099, {2}},
    };
}

TEST(GatheredWrite, EveryByteLandsInOrderHoweverTheCallsSplit) {
    for (const TSplitCase& Case : SplitCases()) {
        SCOPED_TRACE(Case.Name);
        const TPieces Input = MakePieces(Case.Sizes);
        TFakeDisk Disk;
        Disk.Limit = Case.Limit;
        Disk.Interrupted = Case.Interrupted;
        // std::ref matters: the loop takes its call by value, and without it the bytes and counts
        // would land in a copy of the disk. The odd start of 77 leaves room to see a write that
        // begins too early.
        ASSERT_EQ(WriteGathered(Input.Pieces.data(), Input.Pieces.size(), 77, std::ref(Disk)), 0);
        EXPECT_EQ(Slice(Disk, 77, Input.Joined.size()), Input.Joined);
        // The bytes just before and just after the run must still be zero.
        EXPECT_EQ(Disk.Bytes[76], 0);
        EXPECT_EQ(Disk.Bytes[77 + Input.Joined.size()], 0);
        EXPECT_LE(Disk.MostPieces, GatheredWriteBatch);
    }
}

TEST(GatheredWrite, AWholeRunIsOneCall) {
    const TPieces Input = MakePieces(std::vector<size_t>(200, 4096));
    TFakeDisk Disk;
    ASSERT_EQ(WriteGathered(Input.Pieces.data(), Input.Pieces.size(), 0, std::ref(Disk)), 0);
    // 200 pieces fit in one batch and the fake has no limit here, so a second call would mean the
    // pieces were not gathered.
    EXPECT_EQ(Disk.Calls, 1);
}

TEST(GatheredWrite, ACallThatMovesNothingIsAnErrorNotALoop) {
    const TPieces Input = MakePieces({10, 10});
    TFakeDisk Disk;
    Disk.MovesNothing = true;
    EXPECT_EQ(WriteGathered(Input.Pieces.data(), Input.Pieces.size(), 0, std::ref(Disk)), EIO);
    // One call shows that the loop gave up at once and did not try again.
    EXPECT_EQ(Disk.Calls, 1);
}

TEST(GatheredWrite, ShapesRefusedBeforeAnyByteIsWritten) {
    std::string Data(10, 'x');
    // The bad piece comes second: a loop that checked pieces only as it reached them would already
    // have written the first.
    const std::vector<TFileWritePiece> Negative = {{Data.data(), 10}, {Data.data(), -1}};
    TFakeDisk Disk;
    EXPECT_EQ(WriteGathered(Negative.data(), Negative.size(), 0, std::ref(Disk)), EINVAL);
    const std::vector<TFileWritePiece> Fine = {{Data.data(), 10}};
    EXPECT_EQ(WriteGathered(Fine.data(), Fine.size(), -5, std::ref(Disk)), EINVAL);
    EXPECT_EQ(Disk.Calls, 0);
    // No pieces is a success that never reaches the system call.
    EXPECT_EQ(WriteGathered(Fine.data(), 0, 0, std::ref(Disk)), 0);
    EXPECT_EQ(Disk.Calls, 0);
}

TEST(GatheredWrite, ARealFileGetsWhatPieceByPieceWritesGive) {
    char Pattern[] = "/tmp/vostral-gathered-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    const std::string Dir = Pattern;
    // The 17-byte piece puts the later ones off the 4096 grid, and the empty one must add nothing.
    // Together they are 14305 bytes, so the file ends at 8192 + 14305 = 22497.
    const TPieces Input = MakePieces({4096, 4096, 17, 0, 4096, 2000});
    std::string Expected;
    {
        TLockedFile File;
        ASSERT_EQ(File.Create(Dir + "/a"), 0);
        ASSERT_EQ(File.WriteAt("head", 0, 4), 0);
        // Past the end: the file grows as with single writes.
        ASSERT_EQ(File.WritePiecesAt(Input.Pieces.data(), Input.Pieces.size(), 8192), 0);
        int64_t Size = 0;
        ASSERT_EQ(File.GetSize(Size), 0);
        ASSERT_EQ(Size, 8192 + static_cast<int64_t>(Input.Joined.size()));
        Expected.resize(static_cast<size_t>(Size));
        // Reads the whole file, including the gap from byte 4 to 8191 that was never written and
        // reads as zeros.
        ASSERT_EQ(File.ReadAt(Expected.data(), 0, Size), 0);
        File.Close();
    }
    {
        TLockedFile File;
        ASSERT_EQ(File.Create(Dir + "/b"), 0);
        ASSERT_EQ(File.WriteAt("head", 0, 4), 0);
        int64_t At = 8192;
        for (const TFileWritePiece& Piece : Input.Pieces) {
            // The empty piece passes through here too; WriteAt answers 0 for it without a system
            // call.
            ASSERT_EQ(File.WriteAt(Piece.Buffer, At, Piece.Count), 0);
            At += Piece.Count;
        }
        std::string Got(Expected.size(), '\0');
        ASSERT_EQ(File.ReadAt(Got.data(), 0, static_cast<int64_t>(Got.size())), 0);
        EXPECT_EQ(Got, Expected);
        File.Close();
    }
    std::filesystem::remove_all(Dir);
}

// A fake preadv over a file of Size bytes (byte I is I * 31 % 251) that
// moves at most Limit bytes a call and fails the calls listed in
// Interrupted with EINTR.
struct TFakeFile {
    int64_t Size = 1 << 20;
    int64_t Limit = INT64_MAX;
    int Calls = 0;
    std::vector<int> Interrupted;

    // The value depends on the place in the file and repeats only every 251 bytes. Since 4096 is
    // not a multiple of 251, a 4096-byte piece filled from its neighbour's place differs from what
    // is expected.
    static unsigned char ByteAt(int64_t At) { return static_cast<unsigned char>(At * 31 % 251); }
    ssize_t operator()(const iovec* Vector, int Count, int64_t Position) {
        ++Calls;
        for (const int I : Interrupted) {
            if (I == Calls) {
                errno = EINTR;
                return -1;
            }
        }
        int64_t Done = 0;
        for (int I = 0; I < Count && Done < Limit && Position + Done < Size; ++I) {
            auto* To = static_cast<unsigned char*>(Vector[I].iov_base);
            // Stopping at Size as well as at Limit gives the short count, and then the 0 at the
            // end of the file, that a real preadv gives.
            for (size_t B = 0; B < Vector[I].iov_len && Done < Limit && Position + Done < Size;
                 ++B) {
                To[B] = ByteAt(Position + Done);
                ++Done;
            }
        }
        return static_cast<ssize_t>(Done);
    }
};

TEST(ScatteredRead, EveryPieceGetsItsOwnBytesHoweverTheCallsSplit) {
    for (const TSplitCase& Case : SplitCases()) {
        SCOPED_TRACE(Case.Name);
        std::vector<std::string> Buffers;
        std::vector<TFileReadPiece> Pieces;
        for (const size_t Size : Case.Sizes) Buffers.emplace_back(Size, '\xEE');
        // A second loop, because Buffers must stop growing before pointers into its strings are
        // taken.
        for (std::string& B : Buffers) Pieces.push_back({B.data(), static_cast<int64_t>(B.size())});
        TFakeFile File;
        File.Limit = Case.Limit;
        File.Interrupted = Case.Interrupted;
        ASSERT_EQ(ReadScattered(Pieces.data(), Pieces.size(), 77, std::ref(File)), 0);
        // Runs on across the pieces without a reset, so a byte skipped or repeated at a piece's
        // edge puts every later comparison out of step.
        int64_t At = 77;
        for (const std::string& B : Buffers) {
            for (const char C : B) {
                ASSERT_EQ(static_cast<unsigned char>(C), TFakeFile::ByteAt(At)) << "at " << At;
                ++At;
            }
        }
    }
}

TEST(ScatteredRead, AFileEndingBeforeTheLastPieceIsAShortRead) {
    // The file ends inside the third piece, exactly on the edge before it, one byte into the
    // second, and before the first. In the third case four calls move 1000 bytes each, the fifth
    // moves 97, and the sixth moves nothing, which is what ends the loop.
    const std::vector<std::pair<int64_t, int64_t>> SizesAndLimits = {
        {8192 + 100, INT64_MAX}, {8192, INT64_MAX}, {4096 + 1, 1000}, {0, INT64_MAX}};
    for (const auto& [FileSize, Limit] : SizesAndLimits) {
        SCOPED_TRACE(FileSize);
        std::string A(4096, '\0'), B(4096, '\0'), C(4096, '\0');
        const std::vector<TFileReadPiece> Pieces = {
            {A.data(), 4096}, {B.data(), 4096}, {C.data(), 4096}};
        TFakeFile File;
        File.Size = FileSize;
        File.Limit = Limit;
        EXPECT_EQ(ReadScattered(Pieces.data(), Pieces.size(), 0, std::ref(File)), ErrorShortRead);
    }
}

TEST(ScatteredRead, ARealFileReadsWhatPieceByPieceReadsGive) {
    char Pattern[] = "/tmp/vostral-scattered-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    const std::string Dir = Pattern;
    const TPieces Input = MakePieces({4096, 4096, 17, 0, 4096, 2000});
    TLockedFile File;
    ASSERT_EQ(File.Create(Dir + "/a"), 0);
    ASSERT_EQ(File.WritePiecesAt(Input.Pieces.data(), Input.Pieces.size(), 100), 0);
    std::vector<std::string> Got;
    std::vector<TFileReadPiece> Pieces;
    // Sized from the written pieces, so the empty one is read back as an empty piece too.
    for (const std::string& Piece : Input.Data) Got.emplace_back(Piece.size(), '\0');
    for (std::string& G : Got) Pieces.push_back({G.data(), static_cast<int64_t>(G.size())});
    ASSERT_EQ(File.ReadPiecesAt(Pieces.data(), Pieces.size(), 100), 0);
    EXPECT_EQ(Got, Input.Data);
    // One byte more than the file holds.
    std::string Tail(2001, '\0');
    const TFileReadPiece Past{Tail.data(), 2001};
    // Starts 2000 bytes before the end, at 12405 of 14405. The first call can fill all but the
    // last byte of the piece, and the next finds nothing left: even one missing byte is a short
    // read.
    EXPECT_EQ(File.ReadPiecesAt(&Past, 1, 100 + static_cast<int64_t>(Input.Joined.size()) - 2000),
              ErrorShortRead);
    File.Close();
    std::filesystem::remove_all(Dir);
}

}  // namespace gathered_write
