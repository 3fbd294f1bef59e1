// The file stream on POSIX descriptors.
#include "db/foundation/streams/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "platform/paths/paths.h"

namespace {

int OpenFlagsForMode(uint16_t Mode) {
    switch (Mode & 0x0003) {
        case fmOpenWrite:
            return O_WRONLY;
        case fmOpenReadWrite:
            return O_RDWR;
        default:
            return O_RDONLY;
    }
}

std::string TemporaryFolder() {
    const char* Folder = std::getenv("TMPDIR");
    return Folder && *Folder ? Folder : "/tmp";
}

// Repeats a read or write until Count bytes moved, the file ends or it fails;
// a failure after some bytes reports those bytes, a failure at once 0.
template <class TTransfer>
int64_t TransferAll(int64_t Count, TTransfer Transfer) {
    int64_t Done = 0;
    while (Done < Count) {
        const ssize_t N = Transfer(Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Done += N;
    }
    return Done;
}

}  // namespace

TVDBFileStream::TVDBFileStream(const std::string& FileName, bool Temporary, uint16_t Mode)
    : FileName(FileName), Mode(Mode), Temporary(Temporary) {
    // Names may be spelled as on a case-insensitive file system.
    const std::string OnDisk = ResolvePath(FileName);
    if (Mode == fmCreate) {
        Handle = ::open(OnDisk.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (Handle < 0) {
            throw EVDBException::CreateFmt(VDBError::CannotCreateFile,
                                           "Cannot create file. FileName = %s", FileName);
        }
    } else {
        Handle = ::open(OnDisk.c_str(), OpenFlagsForMode(Mode) | O_CLOEXEC);
        if (Handle < 0) {
            throw EVDBException::CreateFmt(VDBError::CannotOpenFile,
                                           "Cannot open file. FileName = %s, Mode = %d", FileName,
                                           Mode);
        }
    }
    // Delete-on-close: nobody can open the file by name after this point.
    if (Temporary) ::unlink(OnDisk.c_str());
}

TVDBFileStream::TVDBFileStream(int Handle, std::string FileName)
    : Handle(Handle), FileName(std::move(FileName)), Mode(fmCreate), Temporary(true) {}

std::unique_ptr<TVDBFileStream> TVDBFileStream::CreateTemporaryFile(const char* Prefix) {
    const std::string Pattern = TemporaryFolder() + "/" + Prefix + "XXXXXX";
    // A file without a name from the start where the file system offers one:
    // nothing to unlink, and nothing left behind by a crash in between.
    const int Anonymous =
        ::open(TemporaryFolder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // (The constructor that adopts a handle is private: no make_unique.)
    if (Anonymous >= 0)
        return std::unique_ptr<TVDBFileStream>(new TVDBFileStream(Anonymous, Pattern));
    std::vector<char> Name(Pattern.begin(), Pattern.end());
    Name.push_back('\0');
    const int Handle = ::mkostemp(Name.data(), O_CLOEXEC);
    if (Handle < 0) {
        throw EVDBException::CreateFmt(VDBError::CannotCreateFile,
                                       "Cannot create file. FileName = %s", Pattern);
    }
    ::unlink(Name.data());
    return std::unique_ptr<TVDBFileStream>(new TVDBFileStream(Handle, std::string(Name.data())));
}

TVDBFileStream::~TVDBFileStream() {
    if (Handle >= 0) ::close(Handle);
}

int64_t TVDBFileStream::Read(void* Buffer, int64_t Count) {
    return TransferAll(Count, [&](int64_t Done, size_t Left) {
        return ::read(Handle, static_cast<char*>(Buffer) + Done, Left);
    });
}

int64_t TVDBFileStream::Write(const void* Buffer, int64_t Count) {
    return TransferAll(Count, [&](int64_t Done, size_t Left) {
        return ::write(Handle, static_cast<const char*>(Buffer) + Done, Left);
    });
}

int64_t TVDBFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int Whence = SEEK_SET;
    if (Origin == TSeekOrigin::soCurrent) Whence = SEEK_CUR;
    if (Origin == TSeekOrigin::soEnd) Whence = SEEK_END;
    return ::lseek(Handle, static_cast<off_t>(Offset), Whence);
}

void TVDBFileStream::SetSize(int64_t NewSize) {
    const int64_t Position = GetPosition();
    // Setting the size a file already has changes nothing, and truncating
    // would cost: ext4 takes a truncate as the start of a rewrite and writes
    // the new contents out at close, which an unlinked temporary file never
    // needs.
    struct stat Status {};
    const bool Unchanged = ::fstat(Handle, &Status) == 0 && Status.st_size == NewSize;
    if (NewSize < 0 || (!Unchanged && ::ftruncate(Handle, static_cast<off_t>(NewSize)) != 0)) {
        const int Error = NewSize < 0 ? EINVAL : errno;
        throw std::system_error(Error, std::generic_category(),
                                "Cannot set the size of file " + FileName);
    }
    SetPosition(NewSize < Position ? NewSize : Position);
}
