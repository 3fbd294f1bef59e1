// The file stream on a plain file.
#include "db/foundation/streams/file_stream.h"

#include <cstdlib>
#include <system_error>
#include <utility>

#include "db/foundation/errors/exception.h"
#include "platform/files/file_handle.h"
#include "platform/paths/paths.h"

namespace {

TPlainFile::TAccess AccessForMode(uint16_t Mode) {
    switch (Mode & 0x0003) {
        case fmOpenWrite:
            return TPlainFile::TAccess::Write;
        case fmOpenReadWrite:
            return TPlainFile::TAccess::ReadWrite;
        default:
            return TPlainFile::TAccess::Read;
    }
}

std::string TemporaryFolder() {
    const char* Folder = std::getenv("TMPDIR");
    return Folder && *Folder ? Folder : "/tmp";
}

}  // namespace

TVDBFileStream::TVDBFileStream(const std::string& FileName, bool Temporary, uint16_t Mode)
    : File(std::make_unique<TPlainFile>()), FileName(FileName), Mode(Mode), Temporary(Temporary) {
    // Names may be spelled as on a case-insensitive file system.
    const std::string OnDisk = ResolvePath(FileName);
    if (Mode == fmCreate) {
        if (File->Create(OnDisk) != 0) {
            throw EVDBException::CreateFmt(VDBError::CannotCreateFile,
                                           "Cannot create file. FileName = %s", FileName);
        }
    } else if (File->Open(OnDisk, AccessForMode(Mode)) != 0) {
        throw EVDBException::CreateFmt(
            VDBError::CannotOpenFile, "Cannot open file. FileName = %s, Mode = %d", FileName, Mode);
    }
    // Delete-on-close: nobody can open the file by name after this point. A
    // name that stays is only a file left behind, which the stream never
    // reads again.
    if (Temporary) RealFileLayer().Remove(OnDisk);
}

TVDBFileStream::TVDBFileStream(std::unique_ptr<TPlainFile> File, std::string FileName)
    : File(std::move(File)), FileName(std::move(FileName)), Mode(fmCreate), Temporary(true) {}

std::unique_ptr<TVDBFileStream> TVDBFileStream::CreateTemporaryFile(const char* Prefix) {
    auto File = std::make_unique<TPlainFile>();
    std::string Name;
    if (File->CreateTemporary(TemporaryFolder(), Prefix, Name) != 0) {
        throw EVDBException::CreateFmt(VDBError::CannotCreateFile,
                                       "Cannot create file. FileName = %s", Name);
    }
    // (The constructor that adopts a file is private: no make_unique.)
    return std::unique_ptr<TVDBFileStream>(new TVDBFileStream(std::move(File), std::move(Name)));
}

TVDBFileStream::~TVDBFileStream() = default;

int64_t TVDBFileStream::Read(void* Buffer, int64_t Count) {
    return File->Read(Buffer, Count);
}

int64_t TVDBFileStream::Write(const void* Buffer, int64_t Count) {
    return File->Write(Buffer, Count);
}

int64_t TVDBFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    TPlainFile::TOrigin From = TPlainFile::TOrigin::Begin;
    if (Origin == TSeekOrigin::soCurrent) From = TPlainFile::TOrigin::Current;
    if (Origin == TSeekOrigin::soEnd) From = TPlainFile::TOrigin::End;
    return File->Seek(Offset, From);
}

void TVDBFileStream::SetSize(int64_t NewSize) {
    const int64_t Position = GetPosition();
    // Setting the size a file already has changes nothing (TPlainFile says
    // why that matters).
    if (const int Error = File->SetSize(NewSize)) {
        throw std::system_error(Error, std::generic_category(),
                                "Cannot set the size of file " + FileName);
    }
    SetPosition(NewSize < Position ? NewSize : Position);
}
