// A BLOB value as a stream of its plain bytes over compressed blocks.
#include "db/foundation/compression/compressed_blob_stream.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "db/foundation/compression/block_compression.h"
#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"
#include "platform/scope/scope_exit.h"

namespace {

namespace Code {
// Presents a BLOB as its plain bytes while the underlying stream holds a chain of compressed
// blocks, or the bytes themselves when the algorithm is 0. Construction walks the block headers
// into a table, and reads use that table to find, unpack and check the blocks they need, keeping
// the last one. Writes append through the same table: a partial last block is rebuilt, then new
// blocks follow. Position, the sizes and the cached block are shared by these paths, so a change
// to the chain must update them together.
constexpr int32_t PassThroughPosition = 10079;
constexpr int32_t LoadPosition = 10080;
constexpr int32_t PassThroughTooSmall = VDBError::BlobStreamTooShort;
constexpr int32_t HeaderTooSmall = 10082;
constexpr int32_t NextBlockPosition = 10083;
constexpr int32_t CompressFailed = 10085;
constexpr int32_t ReadBlock = 10086;
constexpr int32_t DecompressFailed = 10087;
constexpr int32_t SizeMismatch = 10088;
constexpr int32_t CrcMismatch = 10089;
constexpr int32_t ReadSize = 10090;
constexpr int32_t GapPosition = 10091;
constexpr int32_t GapSize = 10092;
constexpr int32_t TruncateSize = 10093;
constexpr int32_t TruncatePosition = 10094;
constexpr int32_t TruncateHeader = 10095;
constexpr int32_t TruncateData = 10096;
constexpr int32_t ExtendWrite = 10097;
constexpr int32_t ExtendSize = 10098;
constexpr int32_t BlockPosition = 10099;
constexpr int32_t WriteHeader = 10100;
constexpr int32_t WriteData = 10101;
constexpr int32_t AppendPosition = 10102;
constexpr int32_t CreatePosition = 10103;
}  // namespace Code

constexpr int32_t HeaderSize = TVDBCompressedStreamBlockHeader::StoredSize;
constexpr const char* CannotSetPosition =
    "Cannot set stream position to %d. Position = %d, Size = %d";
constexpr const char* CannotWrite =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";
constexpr const char* CannotRead =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";

void WriteChecked(TVDBStream& Stream, const void* Data, int32_t Size, int32_t ErrorCode) {
    const int64_t Before = Stream.GetPosition();
    const int64_t Written = Stream.Write(Data, Size);
    if (Written == Size) return;
    // Rewriting a truncated block reports plainly, as it always has.
    if (ErrorCode == Code::TruncateHeader || ErrorCode == Code::TruncateData) {
        throw EVDBException(ErrorCode, "Error writing to stream");
    }
    throw EVDBException::CreateFmt(ErrorCode, CannotWrite, Before, Stream.GetSize(), Size,
                                   Written);
}

}  // namespace

// Higher modes get larger blocks: mode 0 gives 100 KiB, modes 1 to 3 give 512 KiB, 4 to 6 give 1
// MiB, and above that 1.5 MiB.
int32_t DefaultBLOBBlockSize(uint8_t compressionMode) {
    if (compressionMode == 0) return 102400;
    if (compressionMode <= 3) return 524288;
    if (compressionMode <= 6) return 1048576;
    return 1572864;
}

// The parameters Stream, AllowTruncated and Descriptor hide the members of the same names in this
// body, so changes to the kept descriptor have to go through this->Descriptor.
TVDBCompressedBLOBStream::TVDBCompressedBLOBStream(TVDBStream& Stream, bool AllowTruncated,
                                                   bool IsNew,
                                                   const TVDBCompressedBLOBDescriptor& Descriptor)
    : Descriptor(Descriptor), Stream(Stream), AllowTruncated(AllowTruncated) {
    CompressionAlgorithm = Descriptor.CompressionAlgorithm;
    CompressionMode = Descriptor.CompressionMode;
    SetStreamPosition(Stream, Code::CreatePosition, Descriptor.StartPosition);
    BaseOffset = Descriptor.StartPosition;
    if (Descriptor.BlockSize > 0) BlockSize = Descriptor.BlockSize;

    if (PassThrough()) {
        if (Stream.GetPosition() != BaseOffset) {
            throw EVDBException::CreateFmt(Code::PassThroughPosition, CannotSetPosition, BaseOffset,
                                           Stream.GetPosition(), Stream.GetSize());
        }
        if (!IsNew) {
            UncompressedSize = CompressedSize = Descriptor.UncompressedSize;
            const int64_t Needed = BaseOffset + UncompressedSize;
            if (!AllowTruncated && Stream.GetSize() < Needed) {
                throw EVDBException::CreateFmt(
                    Code::PassThroughTooSmall,
                    "Stream size = %d too small. Should be at least = %d", Stream.GetSize(),
                    Needed);
            }
        }
        return;
    }

    if (IsNew) {
        // Only 0 asks for the default; a negative size falls through to the exception below. An
        // existing BLOB gets no default, because its blocks were already cut at some size that the
        // default need not match.
        if (this->Descriptor.BlockSize == 0) {
            this->Descriptor.BlockSize = DefaultBLOBBlockSize(CompressionMode);
        }
        this->Descriptor.BlockCount = 0;
    }
    PlainBlockSize = this->Descriptor.BlockSize;
    if (PlainBlockSize <= 0) {
        // Without a block size no position maps to a block: a damaged descriptor.
        throw EVDBException::CreateFmt(Code::SizeMismatch, "Invalid BLOB block size = %d",
                                       PlainBlockSize);
    }
    BlockSize = PlainBlockSize;
    LoadHeaders();
}

// Walks the chain from BaseOffset, using each header's NextBlockOffset to reach the next, and
// reads no block data. The sizes come from the headers, so the descriptor's UncompressedSize is
// replaced by their sum.
void TVDBCompressedBLOBStream::LoadHeaders() {
    if (Stream.GetPosition() != BaseOffset) {
        throw EVDBException::CreateFmt(Code::LoadPosition, CannotSetPosition, BaseOffset,
                                       Stream.GetPosition(), Stream.GetSize());
    }
    const int64_t StreamSize = Stream.GetSize();
    int64_t At = BaseOffset;
    for (int64_t Index = 0; Index < Descriptor.BlockCount; ++Index) {
        // Also true when At already lies past the end, since the difference is then negative. With
        // AllowTruncated the headers read so far become the whole BLOB; a last block whose data is
        // cut short is still listed and fails only when DecompressBlock reads it.
        if (StreamSize - At < HeaderSize) {
            if (AllowTruncated) break;
            throw EVDBException::CreateFmt(Code::HeaderTooSmall,
                                           "Stream size = %d too small. Should be at least = %d",
                                           StreamSize, At + HeaderSize);
        }
        uint8_t Raw[HeaderSize];
        LoadDataFromStream(Raw, HeaderSize, Stream, Code::HeaderTooSmall);
        const TVDBCompressedStreamBlockHeader Header = TVDBCompressedStreamBlockHeader::Load(Raw);
        // Every block but the last holds exactly BlockSize plain bytes, and
        // each header points just past its own data. A header that breaks
        // this would map positions to the wrong bytes.
        const bool Last = Index + 1 == Descriptor.BlockCount;
        // With a block size of 100, plain sizes of 100, 100 and 40 pass, while 100, 40 and 100
        // fail at the second block.
        if (Header.CompSize <= 0 || Header.UncompSize <= 0 || Header.UncompSize > PlainBlockSize ||
            (!Last && Header.UncompSize != PlainBlockSize) ||
            Header.NextBlockOffset != int64_t{HeaderSize} + Header.CompSize) {
            throw EVDBException::CreateFmt(
                Code::SizeMismatch,
                "Invalid block header. Block = %d, CompSize = %d, UncompSize = %d, BlockSize = %d",
                Index, Header.CompSize, Header.UncompSize, PlainBlockSize);
        }
        CompressedSize += Header.CompSize;
        UncompressedSize += Header.UncompSize;
        BlockHeaders.AppendHeader(Header, At);
        At += Header.NextBlockOffset;
        // The position after the last block may lie beyond the stream's end.
        SetStreamPosition(Stream, Code::NextBlockPosition, At);
    }
    Descriptor.BlockCount = BlockHeaders.GetCount();
    Descriptor.UncompressedSize = UncompressedSize;
    CurrentBlock = 0;
    Position = 0;
    UpdateSizes();
}

// Recomputes the packed total from the table, without the 20-byte headers, so callers must first
// bring the table and UncompressedSize up to date. 1000 plain bytes packed into 250 give a rate of
// 75; a BLOB that grew when packed gives a negative rate.
void TVDBCompressedBLOBStream::UpdateSizes() {
    CompressedSize = 0;
    for (int64_t I = 0; I < BlockHeaders.GetCount(); ++I) {
        CompressedSize += BlockHeaders.Headers[static_cast<size_t>(I)].CompSize;
    }
    Descriptor.BlockCount = BlockHeaders.GetCount();
    Descriptor.UncompressedSize = UncompressedSize;
    CompressionRate =
        PassThrough() || UncompressedSize == 0
            ? 0.0
            : (1.0 - static_cast<double>(CompressedSize) / static_cast<double>(UncompressedSize)) *
                  100.0;
}

// Returns a reference to the single cache buffer, so the next call for another block overwrites
// what an earlier caller still holds. A block enters the cache only after its size and CRC32 have
// matched its header.
const std::vector<uint8_t>& TVDBCompressedBLOBStream::DecompressBlock(int64_t Index) {
    if (Index == CachedBlock) return CachedPlain;
    const TVDBCompressedStreamBlockHeader& Header =
        BlockHeaders.Headers[static_cast<size_t>(Index)];
    const int64_t DataAt = BlockHeaders.Positions[static_cast<size_t>(Index)] + HeaderSize;
    const int64_t StreamSize = Stream.GetSize();
    // Check the sizes against the stream and the block size before any
    // buffer is taken: a damaged header must not allocate gigabytes.
    if (Header.CompSize <= 0 || DataAt + Header.CompSize > StreamSize) {
        throw EVDBException::CreateFmt(Code::ReadBlock, CannotRead, DataAt, StreamSize,
                                       Header.CompSize, 0);
    }
    if (Header.UncompSize <= 0 || Header.UncompSize > PlainBlockSize) {
        throw EVDBException::CreateFmt(
            Code::SizeMismatch, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
            PlainBlockSize, Header.UncompSize);
    }
    const TMemoryBlock Packed(MemoryManager.GetMem(Header.CompSize));
    SetStreamPosition(Stream, Code::ReadBlock, DataAt);
    LoadDataFromStream(Packed.get(), Header.CompSize, Stream, Code::ReadBlock);
    int32_t PlainSize = Header.UncompSize;
    void* Plain = nullptr;
    if (!DecompressBuffer(CompressionAlgorithm, Packed.get(), Header.CompSize, PlainSize, Plain)) {
        throw EVDBException::CreateFmt(
            Code::DecompressFailed,
            "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
            CompressionAlgorithm, Header.CompSize, Header.UncompSize);
    }
    // Takes ownership at once, so that the size and checksum exceptions below do not leak the
    // buffer.
    THeapBytes PlainOwner(Plain);
    if (PlainSize != Header.UncompSize) {
        throw EVDBException::CreateFmt(
            Code::SizeMismatch, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
            PlainSize, Header.UncompSize);
    }
    const uint32_t CheckSum = CRC32(0, Plain, PlainSize);
    if (CheckSum != Header.Crc32) {
        throw EVDBException::CreateFmt(Code::CrcMismatch,
                                       "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d",
                                       CheckSum, Header.Crc32);
    }
    // The cache is marked empty while it is being replaced: if assign runs out of memory and
    // throws, the old index must not vouch for changed bytes.
    CachedBlock = -1;
    CachedPlain.assign(static_cast<uint8_t*>(Plain), static_cast<uint8_t*>(Plain) + PlainSize);
    CachedBlock = Index;
    return CachedPlain;
}

// Packs in memory only and touches neither the stream nor the table, so a failure here leaves the
// BLOB as it was. The CRC32 covers the plain bytes, which is what DecompressBlock checks after
// unpacking.
TVDBCompressedBLOBStream::TPackedBlock TVDBCompressedBLOBStream::CompressBlock(const uint8_t* Plain,
                                                                               int32_t Size) {
    TPackedBlock Block;
    Block.Header.UncompSize = Size;
    Block.Header.Crc32 = CRC32(0, Plain, Size);
    int32_t CompSize = 0;
    void* Packed = nullptr;
    if (!CompressBuffer(CompressionAlgorithm, CompressionMode, Plain, CompSize, Packed, Size)) {
        throw EVDBException::CreateFmt(
            Code::CompressFailed,
            "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
            CompressionAlgorithm, CompressionMode, Size, CompSize);
    }
    Block.Data.reset(Packed);
    Block.Header.CompSize = CompSize;
    Block.Header.NextBlockOffset = int64_t{HeaderSize} + CompSize;
    return Block;
}

// The stream must already stand at the block's header, and the table must already have an entry
// for Index.
void TVDBCompressedBLOBStream::StoreBlock(int64_t Index, const TPackedBlock& Block,
                                          int32_t HeaderCode, int32_t DataCode) {
    // Dropped before writing, since even a failed write may have changed the stored block.
    if (Index == CachedBlock) CachedBlock = -1;
    uint8_t Raw[HeaderSize];
    Block.Header.Store(Raw);
    WriteChecked(Stream, Raw, HeaderSize, HeaderCode);
    WriteChecked(Stream, Block.Data.get(), Block.Header.CompSize, DataCode);
    BlockHeaders.Headers[static_cast<size_t>(Index)] = Block.Header;
}

void TVDBCompressedBLOBStream::WriteBlock(int64_t Index, const uint8_t* Plain, int32_t Size) {
    // Header and data are written together, after the block was compressed
    // in memory, so no failure leaves a header without its data.
    const TPackedBlock Block = CompressBlock(Plain, Size);
    SetStreamPosition(Stream, Code::BlockPosition,
                      BlockHeaders.Positions[static_cast<size_t>(Index)]);
    StoreBlock(Index, Block, Code::WriteHeader, Code::WriteData);
}

int64_t TVDBCompressedBLOBStream::GetSize() {
    if (PassThrough()) return Stream.GetSize() - BaseOffset;
    return UncompressedSize;
}

int64_t TVDBCompressedBLOBStream::Read(void* Buffer, int64_t Count) {
    if (PassThrough()) {
        // Reads from wherever the underlying stream stands, not from Position, which is only
        // copied back afterwards. Moving the shared stream elsewhere therefore moves this one too.
        const int64_t Done = Stream.Read(Buffer, Count);
        Position = Stream.GetPosition() - BaseOffset;
        return Done;
    }
    if (Count <= 0 || Position < 0 || Position >= UncompressedSize) return 0;
    auto* Out = static_cast<uint8_t*>(Buffer);
    int64_t Delivered = 0;
    // With blocks of 100 bytes, reading 100 bytes at 250 starts in block 2 at offset 50, takes 50
    // bytes there and the other 50 from block 3. The division works only because the blocks before
    // the last are full.
    CurrentBlock = Position / PlainBlockSize;
    while (Position < UncompressedSize && Delivered < Count) {
        const std::vector<uint8_t>& Plain = DecompressBlock(CurrentBlock);
        const int64_t Offset = Position % PlainBlockSize;
        const int64_t N = std::min({static_cast<int64_t>(Plain.size()) - Offset, Count - Delivered,
                                    UncompressedSize - Position});
        if (N <= 0) {
            throw EVDBException::CreateFmt(Code::ReadSize, "Cannot read from stream. ReadSize = %d",
                                           N);
        }
        std::copy_n(Plain.data() + Offset, N, Out + Delivered);
        Delivered += N;
        Position += N;
        if (Delivered < Count) ++CurrentBlock;
    }
    return Delivered;
}

int64_t TVDBCompressedBLOBStream::Write(const void* Buffer, int64_t Count) {
    if (PassThrough()) {
        const int64_t Done = Stream.Write(Buffer, Count);
        Position = Stream.GetPosition() - BaseOffset;
        UncompressedSize = Stream.GetSize() - BaseOffset;
        Descriptor.UncompressedSize = UncompressedSize;
        CompressedSize = UncompressedSize;
        return Done;
    }
    // Stored blocks are not edited in the middle, so a Position before the end is refused with 0
    // rather than an exception.
    if (Count <= 0 || Position < UncompressedSize) return 0;
    if (Position > UncompressedSize) {
        const int64_t Wanted = Position;
        // Extend itself calls Write, but with Position at the end, so the nested call goes
        // straight to AppendBlocks and the recursion stops there. The checks below confirm that
        // Position and size have met at Wanted, which AppendBlocks relies on.
        Extend(Wanted);
        if (Position != Wanted) {
            throw EVDBException::CreateFmt(Code::GapPosition, CannotSetPosition, Wanted, Position,
                                           UncompressedSize);
        }
        if (UncompressedSize != Wanted) {
            throw EVDBException::CreateFmt(Code::GapSize,
                                           "Invalid stream size = %d. Should be = %d",
                                           UncompressedSize, Wanted);
        }
    }
    AppendBlocks(static_cast<const uint8_t*>(Buffer), Count);
    return Count;
}

// Expects Position to equal UncompressedSize. With blocks of 100 bytes and 250 stored, appending
// 120 gives Offset 50: 50 bytes fill block 2, and the other 70 need (70 + 99) / 100 = 1 new block.
void TVDBCompressedBLOBStream::AppendBlocks(const uint8_t* Data, int64_t Count) {
    const int64_t Blocks = BlockHeaders.GetCount();
    CurrentBlock = Blocks > 0 ? Blocks - 1 : 0;
    const int64_t Offset = Position % PlainBlockSize;
    int64_t Done = 0;
    if (Offset >= 1 && Blocks > 0) {
        // The last block is partial: fill it up and recompress it in place.
        const std::vector<uint8_t>& Old = DecompressBlock(CurrentBlock);
        // Works on a copy, because Old is the cache itself and must keep matching the stored block
        // if packing fails.
        std::vector<uint8_t> Plain(Old);
        Done = std::min<int64_t>(Count, PlainBlockSize - Offset);
        Plain.insert(Plain.end(), Data, Data + Done);
        WriteBlock(CurrentBlock, Plain.data(), static_cast<int32_t>(Plain.size()));
    }
    if (Done < Count) {
        const int64_t NewBlocks = (Count - Done + PlainBlockSize - 1) / PlainBlockSize;
        int64_t At = BaseOffset;
        if (Blocks > 0) {
            // Computed after the rewrite above, because the rebuilt last block may have a new
            // packed size and StoreBlock has updated its NextBlockOffset.
            At = BlockHeaders.Positions[static_cast<size_t>(Blocks - 1)] +
                 BlockHeaders.Headers[static_cast<size_t>(Blocks - 1)].NextBlockOffset;
        }
        SetStreamPosition(Stream, Code::AppendPosition, At);
        for (int64_t I = 0; I < NewBlocks; ++I) {
            const int32_t N = static_cast<int32_t>(std::min<int64_t>(PlainBlockSize, Count - Done));
            // The empty entry comes first because WriteBlock takes the position from the table and
            // StoreBlock fills in the header at that index. The stream stands just past the
            // previous block, which is where this one begins.
            BlockHeaders.AppendHeader(TVDBCompressedStreamBlockHeader{}, Stream.GetPosition());
            CurrentBlock = BlockHeaders.GetCount() - 1;
            {
                // A block that never reached the stream is not part of the BLOB.
                TScopeFail Drop([&] {
                    // Done counts only the bytes of finished blocks here. If 250 bytes go to an
                    // empty BLOB in blocks of 100 and the third write throws, two blocks and 200
                    // bytes remain.
                    BlockHeaders.SetSize(BlockHeaders.GetCount() - 1);
                    UncompressedSize += Done;
                    Position += Done;
                    UpdateSizes();
                });
                WriteBlock(CurrentBlock, Data + Done, N);
            }
            Done += N;
        }
    }
    UncompressedSize += Count;
    Position += Count;
    UpdateSizes();
}

void TVDBCompressedBLOBStream::Extend(int64_t NewSize) {
    const int64_t Extension = NewSize - UncompressedSize;
    if (Extension <= 0) {
        throw EVDBException::CreateFmt(
            Code::ExtendSize,
            "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
            NewSize, UncompressedSize, Extension);
    }
    Position = UncompressedSize;
    const TMemoryBlock Zeros(MemoryManager.AllocMem(PlainBlockSize));
    for (int64_t Left = Extension; Left > 0;) {
        // One block-sized buffer is reused, so a long gap costs no more memory. Growing 250 bytes
        // to 400 with blocks of 100 writes 100, then 50; AppendBlocks splits the first between
        // block 2 and a new block 3.
        const int64_t N = std::min<int64_t>(Left, PlainBlockSize);
        const int64_t Before = Position;
        const int64_t Written = Write(Zeros.get(), N);
        if (Written != N) {
            throw EVDBException::CreateFmt(Code::ExtendWrite, CannotWrite, Before, UncompressedSize,
                                           N, Written);
        }
        Left -= N;
    }
}

// Expects NewSize to be at least 0 and below UncompressedSize, and leaves the size fields to
// SetSize. With blocks of 100 bytes, 250 gives Q = 2 and R = 50, so block 2 keeps its first 50
// bytes; 200 gives R = 0 and just keeps blocks 0 and 1.
void TVDBCompressedBLOBStream::Truncate(int64_t NewSize) {
    const int64_t Q = NewSize / PlainBlockSize;
    const int32_t R = static_cast<int32_t>(NewSize % PlainBlockSize);
    if (R > 0) {
        // Recompress the kept head of block Q before the stream is cut there.
        const TPackedBlock Block = CompressBlock(DecompressBlock(Q).data(), R);
        const int64_t At = BlockHeaders.Positions[static_cast<size_t>(Q)];
        // Cutting at the header of block Q removes it and all that follows, so its plain bytes had
        // to be read and repacked first.
        Stream.SetSize(At);
        if (Stream.GetSize() != At) {
            throw EVDBException::CreateFmt(Code::TruncateSize,
                                           "Invalid stream size = %d. Should be = %d",
                                           Stream.GetSize(), At);
        }
        SetStreamPosition(Stream, Code::TruncatePosition, At);
        StoreBlock(Q, Block, Code::TruncateHeader, Code::TruncateData);
    }
    // With R = 0 the surplus blocks are only dropped from the chain.
    BlockHeaders.SetSize(Q + (R > 0 ? 1 : 0));
    if (CachedBlock >= BlockHeaders.GetCount()) CachedBlock = -1;
}

void TVDBCompressedBLOBStream::SetSize(int64_t NewSize) {
    if (PassThrough()) {
        Stream.SetSize(NewSize + BaseOffset);
        UncompressedSize = CompressedSize = Stream.GetSize() - BaseOffset;
        Descriptor.UncompressedSize = UncompressedSize;
        return;
    }
    NewSize = std::max<int64_t>(NewSize, 0);
    if (NewSize > UncompressedSize) {
        Extend(NewSize);
    } else if (NewSize < UncompressedSize) {
        Truncate(NewSize);
    }
    // Truncate does not change UncompressedSize, so it is set here, before UpdateSizes uses it for
    // the rate. After Extend it already has this value.
    UncompressedSize = NewSize;
    UpdateSizes();
    if (Position > NewSize) Position = NewSize;
}

int64_t TVDBCompressedBLOBStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t Wanted;
    switch (Origin) {
        case TSeekOrigin::soBeginning:
            Wanted = Offset;
            break;
        case TSeekOrigin::soCurrent:
            Wanted = Position + Offset;
            break;
        case TSeekOrigin::soEnd:
            Wanted = GetSize() + Offset;
            break;
        default:
            return Position;
    }
    if (PassThrough()) {
        Stream.Seek(Wanted + BaseOffset, TSeekOrigin::soBeginning);
        Position = Stream.GetPosition() - BaseOffset;
        return Position;
    }
    // There is no upper limit: a Position past the end is allowed, reads there return 0 and the
    // next Write fills the gap. Positions before the start become 0.
    Position = std::max<int64_t>(Wanted, 0);
    return Position;
}
