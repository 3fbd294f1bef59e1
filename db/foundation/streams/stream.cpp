// Whole-stream copies and the checked transfers of the engine's streams.
#include "db/foundation/streams/stream.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"

namespace {

// Copies bytes between streams of any kind and turns short transfers into exceptions. ReadChunk
// and WriteChunk do the checking; the whole-stream copies call them once per block, and the free
// routines pass them the caller's error code. The copies move the positions of both streams and
// take no lock, so nothing else may use either stream meanwhile.
constexpr const char* BlockSizeNotAllowed = "Stream block size = 0 is not allowed";

// Reads exactly Count bytes or raises ErrorCode with the read message.
void ReadChunk(TVDBStream& Stream, void* Buffer, int64_t Count, int32_t ErrorCode) {
    // Taken first because the read itself moves the position, and the message names where it
    // began.
    const int64_t Before = Stream.GetPosition();
    const int64_t Done = Stream.Read(Buffer, Count);
    if (Done != Count) {
        throw EVDBException::CreateFmt(ErrorCode, VDBMsg::CannotReadFromStream, Before,
                                       Stream.GetSize(), Count, Done);
    }
}

void WriteChunk(TVDBStream& Stream, const void* Buffer, int64_t Count, int32_t ErrorCode) {
    const int64_t Before = Stream.GetPosition();
    const int64_t Done = Stream.Write(Buffer, Count);
    if (Done != Count) {
        throw EVDBException::CreateFmt(ErrorCode, VDBMsg::CannotWriteToStream, Before,
                                       Stream.GetSize(), Count, Done);
    }
}

// An empty whole counts as complete, which also avoids dividing by zero.
double Percentage(int64_t Part, int64_t Whole) {
    return Whole > 0 ? static_cast<double>(Part) / static_cast<double>(Whole) * 100.0 : 100.0;
}

}  // namespace

// The position is at the end for a moment, so even asking for the size needs exclusive use of the
// stream.
int64_t TVDBStream::GetSize() {
    const int64_t Position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t Size = Seek(0, TSeekOrigin::soEnd);
    Seek(Position, TSeekOrigin::soBeginning);
    return Size;
}

void TVDBStream::DoProgress(double Percent) {
    if (OnProgress) OnProgress(*this, Percent);
}

void TVDBStream::SaveToStream(TVDBStream& Dest) {
    // Negative sizes are refused as well, since the buffer is allocated from this value.
    if (BlockSize <= 0) throw EVDBException(VDBError::SaveToStreamBlockSize, BlockSizeNotAllowed);
    const int64_t OwnPosition = GetPosition();
    const int64_t DestPosition = Dest.GetPosition();
    SetPosition(0);
    DoProgress(0);
    const int64_t Total = GetSize();
    std::vector<unsigned char> Buffer(static_cast<size_t>(BlockSize));
    for (int64_t Done = 0; Done < Total;) {
        // With the default block size, 250000 bytes go as 102400, 102400 and 45200.
        const int64_t Count = std::min<int64_t>(BlockSize, Total - Done);
        ReadChunk(*this, Buffer.data(), Count, VDBError::SaveToStreamRead);
        WriteChunk(Dest, Buffer.data(), Count, VDBError::SaveToStreamWrite);
        Done += Count;
        DoProgress(Percentage(Done, Total));
    }
    SetPosition(OwnPosition);
    // Dest returns to the start of the copied bytes; a caller that appends more must first move
    // past them.
    Dest.SetPosition(DestPosition);
    // An empty stream skips the loop and gets its 100 only here.
    DoProgress(100);
}

void TVDBStream::LoadFromStreamPart(TVDBStream& Source, TStreamPart Part) {
    const int64_t Offset = Part.Offset;
    const int64_t Count = Part.Count;
    if (BlockSize <= 0) {
        throw EVDBException(VDBError::LoadFromStreamBlockSize, BlockSizeNotAllowed);
    }
    const int64_t OwnPosition = GetPosition();
    const int64_t SourcePosition = Source.GetPosition();
    // A source that cannot stand at Offset must not be copied from elsewhere.
    SetStreamPosition(Source, VDBError::LoadFromStreamRead, Offset);
    // Content is dropped only after Source has accepted the offset, so a refused offset leaves
    // this stream's bytes intact.
    SetSize(0);
    SetPosition(0);
    DoProgress(0);
    // Count may come from a damaged file: keep the end inside int64.
    const int64_t End =
        Offset + std::clamp<int64_t>(Count, 0, std::numeric_limits<int64_t>::max() - Offset);
    // Progress is measured against the whole source, not the part: bytes 500 to 599 of 1000 report
    // 60 before the final 100.
    const int64_t SourceSize = Source.GetSize();
    std::vector<unsigned char> Buffer(static_cast<size_t>(BlockSize));
    // A Count of 0 or less makes End equal Offset and copies nothing. A Count reaching past the
    // source's end raises on the short chunk.
    for (int64_t At = Source.GetPosition(); At >= 0 && At < End; At = Source.GetPosition()) {
        const int64_t Chunk = std::min<int64_t>(BlockSize, End - At);
        ReadChunk(Source, Buffer.data(), Chunk, VDBError::LoadFromStreamRead);
        WriteChunk(*this, Buffer.data(), Chunk, VDBError::LoadFromStreamWrite);
        DoProgress(Percentage(At + Chunk, SourceSize));
    }
    // This is the position from before the replacement, so it may lie past the end of shorter
    // content.
    SetPosition(OwnPosition);
    Source.SetPosition(SourcePosition);
    DoProgress(100);
}

void SaveDataToStream(const void* Buffer, int32_t Size, TVDBStream& Stream, int32_t ErrorCode) {
    WriteChunk(Stream, Buffer, Size, ErrorCode);
}

void LoadDataFromStream(void* Buffer, int32_t Size, TVDBStream& Stream, int32_t ErrorCode) {
    ReadChunk(Stream, Buffer, Size, ErrorCode);
}

void SetStreamPosition(TVDBStream& Stream, int32_t ErrorCode, int64_t Position) {
    const int64_t Before = Stream.GetPosition();
    Stream.SetPosition(Position);
    // SetPosition discards the result of Seek, so a refused move shows only by asking for the
    // position again.
    if (Stream.GetPosition() != Position) {
        throw EVDBException::CreateFmt(ErrorCode, VDBMsg::CannotSetStreamPosition, Position, Before,
                                       Stream.GetSize());
    }
}
