// The database file handle: positioned I/O with one retry after a lost
// handle, handle-owned byte locks, and the header signature search.
#include "db/storage/pages/database_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/storage/storage_errors.h"

// When the path is read-only, MultiUser is also forced to false; otherwise the caller's value
// stays as it was passed in.
bool IsFileReadOnly(const std::string& FileName, bool& MultiUser) {
    if (!IsPathReadOnly(FileName)) return false;
    MultiUser = false;
    return true;
}

// One handle is made here and serves every later open and reopen. A factory that yields none is
// refused at once, so the other methods use Handle without a null check.
TVDBDatabaseFile::TVDBDatabaseFile(const TFileHandleFactory& Factory)
    : Handle(FileLayerOf(Factory).NewHandle()) {
    if (!Handle) throw EVDBException(VDBError::OpenFileFailed, "The file layer made no handle");
}

// Closes through the handle and not through CloseFile, which can throw; an exception leaving a
// destructor would end the process. An error of this close is dropped.
TVDBDatabaseFile::~TVDBDatabaseFile() {
    if (IsOpen) Handle->Close();
}

void TVDBDatabaseFile::CheckOpen(const char* Operation) const {
    if (!IsOpen) {
        throw EVDBException::CreateFmt(VDBError::OperationOnClosedFile,
                                       "Cannot perform this operation (%s) on a closed file",
                                       Operation);
    }
}

void TVDBDatabaseFile::CheckClosed(const char* Operation) const {
    if (IsOpen) {
        throw EVDBException::CreateFmt(VDBError::OperationOnOpenedFile,
                                       "Cannot perform this operation (%s) on a opened file",
                                       Operation);
    }
}

// The fields change only after the handle reports success, so a failed create leaves the object
// closed with its former FileName. The modes recorded here are what ReopenIfLost passes to Open: a
// created file that is lost is opened again as exclusive read-write, not created a second time.
void TVDBDatabaseFile::CreateFile(const std::string& Name) {
    CheckClosed("CreateFile");
    ++ChangeCount;
    if (Name.empty()) {
        throw EVDBException(VDBError::BlankFileName, "Cannot create file with blank FileName");
    }
    const int Error = Handle->Create(Name);
    if (Error != 0) {
        throw EVDBException::CreateFmt(VDBError::CreateFileFailed,
                                       "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
                                       Name, Error, SystemErrorMessage(Error));
    }
    FileName = Name;
    AccessMode = TFileAccess::ReadWrite;
    ShareMode = TFileShare::Exclusive;
    Position = 0;
    IsOpen = true;
    ConnectionLost = false;
}

// Both modes are checked before the handle is touched, since an enum can carry a value outside its
// named ones through a cast. As in CreateFile, the name, modes and position are taken over only
// once the open has succeeded.
void TVDBDatabaseFile::OpenFile(const std::string& Name, TFileAccess Access, TFileShare Share) {
    CheckClosed("OpenFile");
    ++ChangeCount;
    if (Access != TFileAccess::ReadOnly && Access != TFileAccess::ReadWrite) {
        throw EVDBException::CreateFmt(VDBError::UnknownAccessMode, "Unknown Access mode: '%d'",
                                       static_cast<int>(Access));
    }
    if (Share != TFileShare::Exclusive && Share != TFileShare::ReadWrite &&
        Share != TFileShare::Read) {
        throw EVDBException::CreateFmt(VDBError::UnknownShareMode, "Unknown Share mode: '%d'",
                                       static_cast<int>(Share));
    }
    const int Error = Handle->Open(Name, Access, Share);
    // Stored on success too, when it becomes 0, so an error from an earlier read does not outlive
    // a new open.
    LastIOError = Error;
    if (Error != 0) {
        throw EVDBException::CreateFmt(VDBError::OpenFileFailed,
                                       "Cannot open file:'%s' Error code: %d. ErrorMessage: %s",
                                       Name, Error, SystemErrorMessage(Error));
    }
    FileName = Name;
    AccessMode = Access;
    ShareMode = Share;
    Position = 0;
    IsOpen = true;
    ConnectionLost = false;
}

void TVDBDatabaseFile::CloseFile() {
    CheckOpen("CloseFile");
    ++ChangeCount;
    const int Error = Handle->Close();
    // Cleared before the error is looked at: even when this method throws, the object counts as
    // closed and the destructor does not close the handle again. An error that means a lost
    // connection is not reported, as there is nothing left to close.
    IsOpen = false;
    if (Error != 0 && !IsConnectionLostErrno(Error)) {
        throw EVDBException::CreateFmt(VDBError::CloseFileFailed,
                                       "Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                                       FileName, Error, SystemErrorMessage(Error));
    }
}

// Asking for the size is the probe for a live handle. If it answers, the result is true with
// nothing reopened, so the callers' single retry also runs after an error on a healthy handle.
// Otherwise there are up to three rounds of close and open, with a wait of ReopenDelayMs before
// the second and the third. Position needs no restoring, because it is kept in this object and
// each transfer names its own offset.
bool TVDBDatabaseFile::ReopenIfLost() {
    int64_t Size = 0;
    if (Handle->GetSize(Size) == 0) return true;
    // The file opened again may not be the one read before.
    ++ChangeCount;
    for (int Attempt = 0; Attempt < 3; ++Attempt) {
        if (Attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ReopenDelayMs));
        // The result is ignored because a lost handle may well fail to close; only the open that
        // follows decides the round.
        Handle->Close();
        if (Handle->Open(FileName, AccessMode, ShareMode) == 0) return true;
    }
    return false;
}

// Asks the handle directly and not through GetSize, which could reopen the file or throw an error
// of its own in place of the one being reported. A size that cannot be read shows as -1.
int64_t TVDBDatabaseFile::SizeForMessage() {
    int64_t Size = -1;
    if (Handle->GetSize(Size) != 0) Size = -1;
    return Size;
}

// Always throws, and callers rely on that: they set Position right after the call with no return
// between. At is the offset asked for, while FilePosition in the message is the remembered
// Position, which for a failed read is still the one from before it.
void TVDBDatabaseFile::RaiseIo(int32_t ErrorCode, const char* What, int64_t At, int32_t Count,
                               int Error) {
    const std::string Fmt = std::string("Cannot ") + What +
                            " file: '%s' Position = %d, Count = %d, FilePosition = %d, "
                            "FileSize = %d, ErrorCode:%d. ErrorMessage: %s";
    throw EVDBException::CreateFmt(ErrorCode, Fmt, FileName, At, Count, Position, SizeForMessage(),
                                   Error, SystemErrorMessage(Error));
}

// Moves only the remembered Position, without a call to the system, so an offset past the end of
// the file is accepted. A negative one is refused and leaves Position as it was.
bool TVDBDatabaseFile::Seek(int64_t NewPosition) {
    CheckOpen("Seek");
    if (NewPosition < 0) return false;
    Position = NewPosition;
    return true;
}

void TVDBDatabaseFile::SetPosition(int64_t NewPosition) {
    CheckOpen("SetPosition");
    if (!Seek(NewPosition)) {
        throw EVDBException::CreateFmt(
            VDBError::SetFilePositionFailed,
            "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
            NewPosition, FileName, Position, SizeForMessage());
    }
}

int64_t TVDBDatabaseFile::GetPosition() {
    CheckOpen("GetPosition");
    return Position;
}

void TVDBDatabaseFile::SetSize(int64_t Size) {
    CheckOpen("SetSize");
    ++ChangeCount;
    // Refuses a negative size before the file is touched. Position stays at the new size even if
    // the truncation below fails.
    SetPosition(Size);
    int Error = Handle->Truncate(Size);
    if (Error != 0 && ReopenIfLost()) Error = Handle->Truncate(Size);
    if (Error != 0) {
        throw EVDBException::CreateFmt(
            VDBError::TruncateFileFailed,
            "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s", FileName, Size,
            Error, SystemErrorMessage(Error));
    }
}

int64_t TVDBDatabaseFile::GetSize() {
    CheckOpen("GetSize");
    int64_t Size = 0;
    int Error = Handle->GetSize(Size);
    if (Error != 0 && ReopenIfLost()) Error = Handle->GetSize(Size);
    if (Error != 0) {
        throw EVDBException::CreateFmt(
            VDBError::GetFileSizeFailed,
            "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s", FileName, Error,
            SystemErrorMessage(Error));
    }
    return Size;
}

// Reports failure by false and LastIOError instead of throwing, so the caller can choose;
// RaiseLastReadFailure turns it into an exception afterwards. Position moves only on success: 100
// bytes read at 4096 leave it at 4196.
bool TVDBDatabaseFile::ReadBuffer(void* Buffer, int64_t At, int32_t Count) {
    CheckOpen("ReadBuffer");
    if (Count < 0 || At < 0) {
        LastIOError = EINVAL;
        return false;
    }
    int Error = Handle->ReadAt(Buffer, At, Count);
    if (Error != 0 && ReopenIfLost()) Error = Handle->ReadAt(Buffer, At, Count);
    if (Error != 0) {
        LastIOError = Error;
        return false;
    }
    Position = At + Count;
    return true;
}

// Fills several buffers from one offset in a single request. The total is summed in 64 bits, as
// many 32-bit counts can exceed 32 bits together; pieces of 1024, 1024 and 512 read at 2048 leave
// Position at 4608. A negative offset fails with EINVAL without reaching the handle or the
// reopening.
bool TVDBDatabaseFile::ReadPieces(const TFileReadPiece* Pieces, size_t Count, int64_t At) {
    CheckOpen("ReadPieces");
    int64_t Total = 0;
    for (size_t I = 0; I < Count; ++I) Total += Pieces[I].Count;
    int Error = At < 0 ? EINVAL : Handle->ReadPiecesAt(Pieces, Count, At);
    if (Error != 0 && At >= 0 && ReopenIfLost()) Error = Handle->ReadPiecesAt(Pieces, Count, At);
    if (Error != 0) {
        LastIOError = Error;
        return false;
    }
    Position = At + Total;
    return true;
}

// The throwing form of ReadBuffer, with the caller's own error code. It does not set LastIOError,
// so RaiseLastReadFailure has no use after it.
void TVDBDatabaseFile::ReadBufferOrRaise(void* Buffer, int32_t ErrorCode, int64_t At,
                                         int32_t Count) {
    CheckOpen("ReadBufferOrRaise");
    if (Count < 0 || At < 0) RaiseIo(ErrorCode, "Read from", At, Count, EINVAL);
    int Error = Handle->ReadAt(Buffer, At, Count);
    if (Error != 0 && ReopenIfLost()) Error = Handle->ReadAt(Buffer, At, Count);
    if (Error != 0) RaiseIo(ErrorCode, "Read from", At, Count, Error);
    Position = At + Count;
}

// Call it straight after a ReadBuffer or ReadPieces that returned false, with the same offset and
// count: the error comes from LastIOError, which the next failed read or open overwrites.
void TVDBDatabaseFile::RaiseLastReadFailure(int32_t ErrorCode, int64_t At, int32_t Count) {
    RaiseIo(ErrorCode, "Read from", At, Count, LastIOError);
}

void TVDBDatabaseFile::WriteBuffer(const void* Buffer, int32_t ErrorCode, int64_t At,
                                   int32_t Count) {
    CheckOpen("WriteBuffer");
    // Counted before the attempt, because a write that fails may already have changed some of the
    // bytes.
    ++ChangeCount;
    if (!Seek(At)) {
        throw EVDBException::CreateFmt(
            ErrorCode,
            "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d", At,
            FileName, Position, SizeForMessage());
    }
    int Error = Count < 0 ? EINVAL : Handle->WriteAt(Buffer, At, Count);
    // The retry writes the whole buffer at the same offset, so whatever part the first attempt
    // wrote is covered by the same bytes.
    if (Error != 0 && Count >= 0 && ReopenIfLost()) Error = Handle->WriteAt(Buffer, At, Count);
    if (Error != 0) RaiseIo(ErrorCode, "Write to", At, Count, Error);
    Position = At + Count;
}

void TVDBDatabaseFile::WritePieces(const TFileWritePiece* Pieces, size_t Count, int32_t ErrorCode,
                                   int64_t At) {
    CheckOpen("WritePieces");
    ++ChangeCount;
    int64_t Total = 0;
    for (size_t I = 0; I < Count; ++I) Total += Pieces[I].Count;
    // RaiseIo takes a 32-bit count, so a larger total is capped for the message only:
    // 3,000,000,000 bytes are reported as 2147483647. Position below advances by the full total.
    const auto CountForMessage = static_cast<int32_t>(std::min<int64_t>(Total, INT32_MAX));
    if (!Seek(At)) RaiseIo(ErrorCode, "Write to", At, CountForMessage, EINVAL);
    int Error = Handle->WritePiecesAt(Pieces, Count, At);
    if (Error != 0 && ReopenIfLost()) Error = Handle->WritePiecesAt(Pieces, Count, At);
    if (Error != 0) RaiseIo(ErrorCode, "Write to", At, CountForMessage, Error);
    Position = At + Total;
}

void TVDBDatabaseFile::FlushFileBuffers() {
    CheckOpen("FlushFileBuffers");
    // Never tried again: a sync that failed has reported its error once, and
    // the system has marked the pages it could not write clean. A second
    // sync, on this descriptor or a fresh one, answers 0 without them, and
    // a caller believing it would count unwritten pages as on the disk.
    const int Error = Handle->Sync();
    if (Error != 0) {
        throw EVDBException::CreateFmt(
            VDBError::FlushFileFailed,
            "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s", FileName,
            Error, SystemErrorMessage(Error));
    }
}

// True means locked and false means that the lock conflicts with another one; a lost connection is
// thrown, so a caller cannot mistake it for a conflict. The handle takes the offset first, the
// reverse of the order here.
bool TVDBDatabaseFile::LockByte(int32_t Count, int64_t Offset) {
    CheckOpen("LockByte");
    switch (Handle->Lock(Offset, Count)) {
        case TFileHandle::TLockResult::Locked:
            ConnectionLost = false;
            return true;
        case TFileHandle::TLockResult::Conflict:
            return false;
        case TFileHandle::TLockResult::Lost:
            break;
    }
    // Taken before the reopening, so that the message carries the lock's own error. ConnectionLost
    // stays set even if the reopening works, until a lock is granted or the file is created or
    // opened anew.
    const int Error = Handle->LastLockError();
    ConnectionLost = true;
    // Leave a working handle for the caller's clean-up, then report: the
    // locks this handle held are gone and the caller must not go on as if
    // it still had them.
    ReopenIfLost();
    throw EVDBException::CreateFmt(VDBError::FileConnectionLost,
                                   "Connection to file '%s' lost. ErrorCode:%d. ErrorMessage: %s",
                                   FileName, Error, SystemErrorMessage(Error));
}

bool TVDBDatabaseFile::UnlockByte(int32_t Count, int64_t Offset) {
    CheckOpen("UnlockByte");
    if (Handle->Unlock(Offset, Count)) return true;
    // Once set, the flag is not judged again: after a loss, an unlock that fails for whatever
    // reason still answers true.
    if (!ConnectionLost) ConnectionLost = IsConnectionLostErrno(Handle->LastLockError());
    // A lost handle's locks no longer exist: the unlock has nothing left to do.
    return ConnectionLost;
}

bool TVDBDatabaseFile::IsByteLocked(int64_t Offset) {
    CheckOpen("IsByteLocked");
    return IsRegionLocked(1, Offset);
}

// Unlike LockByte, a lost connection is only noted in ConnectionLost here: nothing is thrown or
// reopened, and the handle's answer is returned as it came. The flag is never cleared by this
// check.
bool TVDBDatabaseFile::IsRegionLocked(int32_t Count, int64_t Offset) {
    CheckOpen("IsRegionLocked");
    const bool Locked = Handle->IsRegionLocked(Offset, Count);
    if (IsConnectionLostErrno(Handle->LastLockError())) ConnectionLost = true;
    return Locked;
}

// Tries the start of the file first, then scans it from the beginning window by window and stops
// at the first match. Offset is written only when a header is found.
bool TVDBDatabaseFile::FindDatabaseHeader(int64_t& Offset) {
    CheckOpen("FindDatabaseHeader");
    const int64_t Remembered = Position;
    // A match needs the signature and the 16-bit size field after it.
    constexpr int MatchSize = DatabaseSignatureSize + 2;
    auto IsHeaderAt = [](const uint8_t* P) {
        return std::memcmp(P, DatabaseSignature, DatabaseSignatureSize) == 0 &&
               LoadInt16(P + DatabaseSignatureSize) == MainHeaderSize;
    };
    // Serves both the first try and the scan, so HeaderSearchWindow must be at least
    // DatabaseSignatureSize + MainHeaderSize.
    std::vector<uint8_t> Window(HeaderSearchWindow);
    bool Found = false;
    if (ReadBuffer(Window.data(), 0, DatabaseSignatureSize + MainHeaderSize) &&
        IsHeaderAt(Window.data())) {
        Offset = 0;
        Found = true;
    } else {
        const int64_t Size = GetSize();
        int64_t Start = 0;
        while (!Found && Start < Size) {
            const int32_t Length =
                static_cast<int32_t>(std::min<int64_t>(HeaderSearchWindow, Size - Start));
            // A failed read ends the search as not found, without an exception.
            if (!ReadBuffer(Window.data(), Start, Length)) break;
            // The bound keeps the comparison inside the bytes just read; after a shorter last
            // window the buffer still holds older bytes behind them. With a match of 10 bytes and
            // a length of 100, the last start tried is 90, and a length under 10 tries none.
            for (int32_t H = 0; H + MatchSize <= Length; ++H) {
                if (IsHeaderAt(Window.data() + H)) {
                    Offset = Start + H;
                    Found = true;
                    break;
                }
            }
            // Windows overlap by a whole match, so none straddles unseen.
            if (Start + Length >= Size) break;
            // With a window of 100 and a match of 10, the next window starts at 90: a header at 90
            // fits the first window, and one at 91 is seen whole in the second.
            Start += HeaderSearchWindow - MatchSize;
        }
    }
    // The reads above moved Position; putting it back hides the search from a caller that relies
    // on it.
    Position = Remembered;
    return Found;
}
