// Plain files on POSIX descriptors.
#include "platform/files/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Read leaves the switch and shares the final return, so a value outside the enumeration also gets
// the read-only flags.
int AccessFlags(TPlainFile::TAccess Access) {
    switch (Access) {
        case TPlainFile::TAccess::Write:
            return O_WRONLY;
        case TPlainFile::TAccess::ReadWrite:
            return O_RDWR;
        case TPlainFile::TAccess::Read:
            break;
    }
    return O_RDONLY;
}

// Repeats a read or write until Count bytes moved, the file ends or it fails;
// a failure after some bytes reports those bytes, a failure at once 0.
template <class TTransfer>
int64_t TransferAll(int64_t Count, TTransfer Transfer) {
    int64_t Done = 0;
    while (Done < Count) {
        // Done goes to the callback to place the next piece in the buffer. With Count 10 and
        // transfers of 6 and then 0 bytes, the result is 6.
        const ssize_t N = Transfer(Done, static_cast<size_t>(Count - Done));
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Done += N;
    }
    return Done;
}

}  // namespace

TPlainFile::~TPlainFile() {
    Close();
}

int TPlainFile::Open(const std::string& Path, TAccess Access) {
    // A handle can be reused: the old descriptor is closed first, and a failed open leaves -1,
    // which counts as closed.
    Close();
    Descriptor = open(Path.c_str(), AccessFlags(Access) | O_CLOEXEC);
    return Descriptor < 0 ? errno : 0;
}

int TPlainFile::Create(const std::string& Path) {
    Close();
    // An existing file is emptied and keeps its mode; 0644, narrowed by the umask, applies only to
    // a new one.
    Descriptor = open(Path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return Descriptor < 0 ? errno : 0;
}

int TPlainFile::CreateTemporary(const std::string& Folder, const std::string& Prefix,
                                std::string& Name) {
    Close();
    // If the O_TMPFILE open succeeds, Name is returned like this, X characters included, and names
    // no file.
    Name = Folder + "/" + Prefix + "XXXXXX";
    // A file without a name from the start: nothing to remove, and nothing
    // left behind by a crash in between.
    Descriptor = open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (Descriptor >= 0) return 0;
    std::vector<char> Pattern(Name.begin(), Name.end());
    Pattern.push_back('\0');
    // mkostemp fills in the X characters in place, hence the writable copy with its own
    // terminator.
    Descriptor = mkostemp(Pattern.data(), O_CLOEXEC);
    if (Descriptor < 0) return errno;
    Name = Pattern.data();
    // The data stays reachable through the descriptor until it is closed, while Name keeps the
    // removed name.
    unlink(Name.c_str());
    return 0;
}

void TPlainFile::Close() {
    if (Descriptor >= 0) close(Descriptor);
    // Makes a repeated Close do nothing, instead of closing a number that may belong to another
    // file by then.
    Descriptor = -1;
}

int64_t TPlainFile::Read(void* Buffer, int64_t Count) {
    return TransferAll(Count, [&](int64_t Done, size_t Left) {
        return read(Descriptor, static_cast<char*>(Buffer) + Done, Left);
    });
}

int64_t TPlainFile::Write(const void* Buffer, int64_t Count) {
    return TransferAll(Count, [&](int64_t Done, size_t Left) {
        return write(Descriptor, static_cast<const char*>(Buffer) + Done, Left);
    });
}

// Returns the new position from the start of the file, or -1 on failure.
int64_t TPlainFile::Seek(int64_t Offset, TOrigin Origin) {
    int Whence = SEEK_SET;
    if (Origin == TOrigin::Current) Whence = SEEK_CUR;
    if (Origin == TOrigin::End) Whence = SEEK_END;
    return lseek(Descriptor, static_cast<off_t>(Offset), Whence);
}

int TPlainFile::GetSize(int64_t& Size) const {
    struct stat Status {};
    if (fstat(Descriptor, &Status) != 0) return errno;
    Size = Status.st_size;
    return 0;
}

int TPlainFile::SetSize(int64_t Size) {
    if (Size < 0) return EINVAL;
    int64_t Now = -1;
    // An unchanged size succeeds even on a read-only descriptor, where ftruncate would fail. If
    // the size cannot be read, ftruncate gives the answer.
    if (GetSize(Now) == 0 && Now == Size) return 0;
    return ftruncate(Descriptor, static_cast<off_t>(Size)) == 0 ? 0 : errno;
}

std::string CanonicalFilePath(const std::string& Path) {
    if (Path.empty()) return Path;
    std::error_code Error;
    // Resolves links in the part of the path that exists and only tidies the rest, so a file not
    // yet created works too.
    std::filesystem::path Canonical = std::filesystem::weakly_canonical(Path, Error);
    // This fallback works on the text alone and leaves links unresolved.
    if (Error) Canonical = std::filesystem::absolute(Path, Error).lexically_normal();
    if (Error) return Path;
    return Canonical.string();
}

int64_t ReadSmallFile(const std::string& Path, char* Text, size_t Capacity) {
    if (Capacity == 0) return -1;
    FILE* File = std::fopen(Path.c_str(), "r");
    if (File == nullptr) return -1;
    // One byte is kept for the terminator: a Capacity of 16 reads at most 15 bytes and cuts off
    // the rest. An empty file gives 0, not -1.
    const size_t Read = std::fread(Text, 1, Capacity - 1, File);
    std::fclose(File);
    Text[Read] = 0;
    return static_cast<int64_t>(Read);
}
