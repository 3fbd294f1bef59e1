// Gathered writes: every byte of every piece lands once, in order, however
// the system call splits the work, and a real file gets the same bytes as
// writing the pieces one by one.
#include "platform/files/gathered_write.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/locked_file.h"

namespace gathered_write {

// A fake pwritev over a byte vector that moves at most Limit bytes a call
// and fails the calls listed in Interrupted with EINTR.
struct TFakeDisk {
    std::vector<unsigned char> Bytes = std::vector<unsigned char>(1 << 20, 0);
    int64_t Limit = INT64_MAX;
    int Calls = 0;
    int MostPieces = 0;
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
            for (size_t B = 0; B < Vector[I].iov_len && Done < Limit; ++B) {
                Bytes.at(static_cast<size_t>(Position + Done)) = From[B];
                ++Done;
            }
        }
        return static_cast<ssize_t>(Done);
    }
};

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
        for (size_t B = 0; B < Piece.size(); ++B) Piece[B] = static_cast<char>('a' + (I * 7 + B) % 26);
        Result.Data.push_back(Piece);
        Result.Joined += Piece;
    }
    for (const std::string& Piece : Result.Data) {
        Result.Pieces.push_back({Piece.data(), static_cast<int64_t>(Piece.size())});
    }
    return Result;
}

std::string Slice(const TFakeDisk& Disk, int64_t At, size_t Size) {
    return std::string(Disk.Bytes.begin() + At, Disk.Bytes.begin() + At + static_cast<int64_t>(Size));
}

struct TSplitCase {
    const char* Name;
    std::vector<size_t> Sizes;
    int64_t Limit;
    std::vector<int> Interrupted;
};

TEST(GatheredWrite, EveryByteLandsInOrderHoweverTheCallsSplit) {
    const std::vector<TSplitCase> Cases = {
        {"whole in one call", {4096, 4096, 4096}, INT64_MAX, {}},
        {"ends inside a piece", {4096, 4096, 4096}, 5000, {}},
        {"one byte a call", {3, 1, 4}, 1, {}},
        {"ends on piece edges", {100, 100, 100, 100}, 200, {}},
        {"empty pieces between", {0, 10, 0, 0, 7, 0}, 3, {}},
        {"signals in between", {500, 500}, 300, {1, 3}},
        {"more pieces than one vector takes", std::vector<size_t>(2500, 9), INT64_MAX, {}},
        {"many pieces, short calls", std::vector<size_t>(1500, 5), 4099, {2}},
    };
    for (const TSplitCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TPieces Input = MakePieces(Case.Sizes);
        TFakeDisk Disk;
        Disk.Limit = Case.Limit;
        Disk.Interrupted = Case.Interrupted;
        ASSERT_EQ(WriteGathered(Input.Pieces.data(), Input.Pieces.size(), 77, std::ref(Disk)), 0);
        EXPECT_EQ(Slice(Disk, 77, Input.Joined.size()), Input.Joined);
        EXPECT_EQ(Disk.Bytes[76], 0);
        EXPECT_EQ(Disk.Bytes[77 + Input.Joined.size()], 0);
        EXPECT_LE(Disk.MostPieces, GatheredWriteBatch);
    }
}

TEST(GatheredWrite, AWholeRunIsOneCall) {
    const TPieces Input = MakePieces(std::vector<size_t>(200, 4096));
    TFakeDisk Disk;
    ASSERT_EQ(WriteGathered(Input.Pieces.data(), Input.Pieces.size(), 0, std::ref(Disk)), 0);
    EXPECT_EQ(Disk.Calls, 1);
}

TEST(GatheredWrite, ACallThatMovesNothingIsAnErrorNotALoop) {
    const TPieces Input = MakePieces({10, 10});
    TFakeDisk Disk;
    Disk.MovesNothing = true;
    EXPECT_EQ(WriteGathered(Input.Pieces.data(), Input.Pieces.size(), 0, std::ref(Disk)), EIO);
    EXPECT_EQ(Disk.Calls, 1);
}

TEST(GatheredWrite, ShapesRefusedBeforeAnyByteIsWritten) {
    std::string Data(10, 'x');
    const std::vector<TFileWritePiece> Negative = {{Data.data(), 10}, {Data.data(), -1}};
    TFakeDisk Disk;
    EXPECT_EQ(WriteGathered(Negative.data(), Negative.size(), 0, std::ref(Disk)), EINVAL);
    const std::vector<TFileWritePiece> Fine = {{Data.data(), 10}};
    EXPECT_EQ(WriteGathered(Fine.data(), Fine.size(), -5, std::ref(Disk)), EINVAL);
    EXPECT_EQ(Disk.Calls, 0);
    EXPECT_EQ(WriteGathered(Fine.data(), 0, 0, std::ref(Disk)), 0);
    EXPECT_EQ(Disk.Calls, 0);
}

TEST(GatheredWrite, ARealFileGetsWhatPieceByPieceWritesGive) {
    char Pattern[] = "/tmp/vostral-gathered-XXXXXX";
    ASSERT_NE(mkdtemp(Pattern), nullptr);
    const std::string Dir = Pattern;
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
        ASSERT_EQ(File.ReadAt(Expected.data(), 0, Size), 0);
        File.Close();
    }
    {
        TLockedFile File;
        ASSERT_EQ(File.Create(Dir + "/b"), 0);
        ASSERT_EQ(File.WriteAt("head", 0, 4), 0);
        int64_t At = 8192;
        for (const TFileWritePiece& Piece : Input.Pieces) {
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

}  // namespace gathered_write
