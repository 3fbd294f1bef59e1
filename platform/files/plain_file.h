// TPlainFile: a file read and written from a position of its own, without
// locks or share modes: the engine's streams over files (exports, imports
// and temporary files), as against its database files (file_handle.h).
//
// Also the few other things the engine asks of the system about files: a
// path made canonical, and a small system file read whole.
//
// Everything answers with errno values; the engine turns them into its own
// exceptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TPlainFile {
public:
    enum class TAccess : uint8_t { Read, Write, ReadWrite };
    enum class TOrigin : uint8_t { Begin, Current, End };

    TPlainFile() = default;
    ~TPlainFile();
    TPlainFile(const TPlainFile&) = delete;
    TPlainFile& operator=(const TPlainFile&) = delete;

    // An existing file. Returns 0 or the error.
    int Open(const std::string& Path, TAccess Access);
    // The file made anew, or emptied, for reading and writing.
    int Create(const std::string& Path);
    // A new, empty file in Folder that no name leads to: made without one
    // where the file system allows, else made as Prefix + six random
    // characters and removed from the folder at once. Name then is that
    // name, or the Prefix + "XXXXXX" pattern for a file that never had one.
    int CreateTemporary(const std::string& Folder, const std::string& Prefix, std::string& Name);
    void Close();
    bool IsOpen() const { return Descriptor >= 0; }

    // Moves up to Count bytes at the position and past it; answers the
    // bytes moved: fewer at the end of the file or after a failure.
    int64_t Read(void* Buffer, int64_t Count);
    int64_t Write(const void* Buffer, int64_t Count);
    // The new position, or -1.
    int64_t Seek(int64_t Offset, TOrigin Origin);
    int GetSize(int64_t& Size) const;
    // Only changes a file whose size differs: ext4 takes a truncation as
    // the start of a rewrite and writes the contents out at close.
    int SetSize(int64_t Size);

private:
    int Descriptor = -1;
};

// The path, absolute, with links and "." and ".." resolved as far as it
// exists; the path as given when even that fails.
std::string CanonicalFilePath(const std::string& Path);

// Up to Capacity - 1 bytes of a small file (a system's status file) into
// Text, ended by a zero; answers the bytes read, -1 when it cannot be read.
int64_t ReadSmallFile(const std::string& Path, char* Text, size_t Capacity);
