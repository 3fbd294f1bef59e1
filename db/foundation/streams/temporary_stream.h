// A TVDBStream for intermediate data that is usually small: it starts in
// memory and moves itself, once and for good, to an unlinked temporary file
// when a write would take it past Threshold bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/foundation/streams/file_stream.h"
#include "db/foundation/streams/memory_stream.h"

inline constexpr int32_t TemporaryStreamThreshold = 1048576;

class TVDBTemporaryStream : public TVDBStream {
public:
    // With DisableTempFiles the stream stays in memory whatever its size.
    explicit TVDBTemporaryStream(bool DisableTempFiles = false);
    ~TVDBTemporaryStream() override;

    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    bool IsInMemory() const { return InMemory; }
    // In memory: TVDBMemoryStream::ReleaseMemory. In a file: nullptr, and
    // the stream keeps its bytes.
    void* ReleaseMemory() { return InMemory ? MemoryStream.ReleaseMemory() : nullptr; }
    // The temporary file's name (see TVDBFileStream::CreateTemporaryFile);
    // empty in memory.
    const std::string& GetTempFileName() const { return TempFileName; }

    const int32_t Threshold = TemporaryStreamThreshold;

private:
    TVDBStream& Inner();
    void MoveToFile();

    // MemoryStream holds the bytes while InMemory, FileStream after; the
    // memory stream lives inside this object (most temporary streams never
    // leave memory, and each one made costs no second allocation).
    TVDBMemoryStream MemoryStream;
    std::unique_ptr<TVDBFileStream> FileStream;
    std::string TempFileName;
    bool InMemory = true;
    bool DisableTempFiles = false;
};
