// A TVDBStream over an operating-system file (a plain file of platform/files).
//
// A temporary file stream owns a file that nobody else may see or keep: it is
// unlinked as soon as it is created, so it disappears with its descriptor even
// when the process dies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/foundation/streams/stream.h"
#include "platform/files/plain_file.h"

// Open modes of an existing file (fixed values callers store). Only the
// access part is honoured; the sharing flags are accepted and ignored, since
// the engine locks its shared files by byte ranges instead.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
// Mode that creates (or truncates) the file for reading and writing.
inline constexpr uint16_t fmCreate = 0xFFFF;

class TVDBFileStream : public TVDBStream {
public:
    // FileName is a file-system (UTF-8) path, found without regard to letter
    // case. Mode fmCreate creates the file anew (10104 on failure); any other Mode
    // opens an existing file (10105). With Temporary the file is removed
    // from its folder at once and lives as long as this stream.
    TVDBFileStream(const std::string& FileName, bool Temporary, uint16_t Mode);
    // A new, empty file in $TMPDIR (or /tmp) that no name leads to: made
    // without one (O_TMPFILE) where the file system allows, else made as
    // Prefix + six random characters and unlinked at once. GetFileName then
    // answers that name, or the Prefix + "XXXXXX" pattern for a file that
    // never had one.
    static std::unique_ptr<TVDBFileStream> CreateTemporaryFile(const char* Prefix = "VDB");
    ~TVDBFileStream() override;

    void SetSize(int64_t NewSize) override;
    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

    const std::string& GetFileName() const { return FileName; }
    bool IsTemporary() const { return Temporary; }

private:
    TVDBFileStream(std::unique_ptr<TPlainFile> File, std::string FileName);

    std::unique_ptr<TPlainFile> File;
    std::string FileName;
    uint16_t Mode = fmCreate;
    bool Temporary = false;
};
