// The base of the engine's streams, and the checked transfers built on it.
//
// Everything the engine serialises (table metadata, pages of the memory and
// temporary databases, BLOB values, sort and query intermediates) moves
// through a TVDBStream. It is our own byte stream with 64-bit positions, not
// an iostream: callers need short reads and writes reported as counts, a
// settable size, and seeking past the end.
//
// The free routines SaveDataToStream, LoadDataFromStream and SetStreamPosition
// do one transfer and raise EVDBException with the caller's code when it falls
// short, so a truncated or damaged structure is reported where it is read.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace VDBError {
inline constexpr int32_t SaveToStreamRead = 10146;
inline constexpr int32_t SaveToStreamWrite = 10147;
inline constexpr int32_t LoadFromStreamRead = 10148;
inline constexpr int32_t LoadFromStreamWrite = 10149;
inline constexpr int32_t SaveToStreamBlockSize = 10418;
inline constexpr int32_t LoadFromStreamBlockSize = 10419;
inline constexpr int32_t CannotCreateFile = 10104;
inline constexpr int32_t CannotOpenFile = 10105;
}  // namespace VDBError

enum class TSeekOrigin : uint16_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A slice of a stream; named fields, since two int64 side by side swap silently.
struct TStreamPart {
    int64_t Offset;
    int64_t Count;
};

// Chunk size of the whole-stream copies unless a stream is told otherwise.
inline constexpr int32_t DefaultStreamBlockSize = 102400;

class TVDBStream {
public:
    using TProgressEvent = std::function<void(TVDBStream& Sender, double Percent)>;

    TVDBStream() = default;
    virtual ~TVDBStream() = default;
    TVDBStream(const TVDBStream&) = delete;
    TVDBStream& operator=(const TVDBStream&) = delete;

    // Size by seeking to the end and back; streams that know it override.
    virtual int64_t GetSize();
    virtual void SetSize(int64_t NewSize) = 0;
    // Read and Write answer the number of bytes moved; fewer than Count is
    // not an error here (see LoadDataFromStream / SaveDataToStream).
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    // The new position, or -1 when the stream cannot take it (it then stays
    // where it was).
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

    // Serialise users of one stream; the streams themselves take no lock.
    virtual void Lock() { StreamLock.lock(); }
    virtual void Unlock() { StreamLock.unlock(); }

    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Position) { Seek(Position, TSeekOrigin::soBeginning); }

    void DoProgress(double Percent);

    // Writes this stream's whole content into Dest at Dest's position, in
    // BlockSize chunks, reporting progress 0..100. Both positions are
    // restored afterwards; after a failure they stay where the copy was.
    void SaveToStream(TVDBStream& Dest);
    // Replaces this stream's content with Part.Count bytes of Source from
    // Part.Offset.
    void LoadFromStreamPart(TVDBStream& Source, TStreamPart Part);
    void LoadFromStream(TVDBStream& Source) {
        LoadFromStreamPart(Source, {.Offset = 0, .Count = Source.GetSize()});
    }

    int32_t BlockSize = DefaultStreamBlockSize;
    TProgressEvent OnProgress;
    // Set by the dataset layer's BLOB stream when its value was changed.
    bool Modified = false;

private:
    std::recursive_mutex StreamLock;
};

// Writes Size bytes; a short write raises ErrorCode naming the position
// before the write, the size after it, Size and the count written.
void SaveDataToStream(const void* Buffer, int32_t Size, TVDBStream& Stream, int32_t ErrorCode);
// Reads Size bytes; a short read raises ErrorCode the same way.
void LoadDataFromStream(void* Buffer, int32_t Size, TVDBStream& Stream, int32_t ErrorCode);
// Moves to Position; when the stream does not end up there, raises ErrorCode
// naming the wanted position, the position before and the size.
void SetStreamPosition(TVDBStream& Stream, int32_t ErrorCode, int64_t Position);
