#include "db/storage/system/active_sessions_file.h"

#include <algorithm>
#include <vector>

#include "db/foundation/errors/engine_log.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/pages/disk_page_manager.h"
#include "db/storage/system/system_file_errors.h"
#include "platform/scope/scope_exit.h"

namespace {

// The sessions file lock, waited for as every file-lock user does. The work
// goes on when it cannot be had (a slot byte is atomic on its own); only a
// lock that was actually taken is released.
class TSessionsFileLock {
public:
    TSessionsFileLock(TVDBDiskPageManager& Manager, TVDBInternalDBDirectAccessFile& File)
        : File(File) {
        Held = TVDBDiskPageManager::RetryUntil(Manager.LockTries, Manager.LockDelayMs,
                                               [&File] { return File.LockFile(); });
    }
    ~TSessionsFileLock() {
        if (!Held) return;
        try {
            File.UnlockFile();
        } catch (...) {
            // The handle is gone and its locks with it.
        }
    }
    TSessionsFileLock(const TSessionsFileLock&) = delete;
    TSessionsFileLock& operator=(const TSessionsFileLock&) = delete;

    // Releases now; raises ErrorCode when the release fails.
    void Release(int32_t ErrorCode) {
        if (!Held) return;
        Held = false;
        if (!File.UnlockFile()) throw EVDBException(ErrorCode, "Cannot unlock sessions file");
    }

private:
    TVDBInternalDBDirectAccessFile& File;
    bool Held = false;
};

}  // namespace

TVDBActiveSessionsFile::TVDBActiveSessionsFile(TVDBDiskPageManager* Manager)
    : PageManager(Manager) {}

int32_t TVDBActiveSessionsFile::CreateFile(int32_t Sessions) {
    TVDBInternalDBDirectAccessFile Fresh(PageManager, ptActiveSessionList);
    return Fresh.CreateFile(Sessions);
}

void TVDBActiveSessionsFile::OpenFile(int32_t FirstPageNo) {
    auto Opening =
        std::make_unique<TVDBInternalDBDirectAccessFile>(PageManager, ptActiveSessionList);
    Opening->OpenFile(FirstPageNo);
    MaxSessions = std::max(0, std::min(Opening->GetSize(), Opening->GetFileSize()));
    File = std::move(Opening);
}

void TVDBActiveSessionsFile::CloseFile() {
    File.reset();
    MaxSessions = 0;
}

TVDBInternalDBDirectAccessFile& TVDBActiveSessionsFile::Opened() const {
    if (!File) {
        throw EVDBException::CreateFmt(VDBError::DirectFileClosed,
                                       "Cannot perform this operation (%s) on closed internal file",
                                       "LockFile");
    }
    return *File;
}

int32_t TVDBActiveSessionsFile::ConnectSession() {
    if (!PageManager->MultiUser) return 0;
    TVDBInternalDBDirectAccessFile& F = Opened();
    TSessionsFileLock FileLock(*PageManager, F);
    int32_t Slot = -1;
    for (int32_t N = 0; N < MaxSessions && Slot < 0; ++N) {
        if (F.LockByte(N)) Slot = N;
    }
    if (Slot < 0) {
        throw EVDBException(VDBError::MaxConnectionsExceeded,
                            "Cannot connect session. Maximum connections quantity exceeded or "
                            "database is open in single-user mode");
    }
    // The caller never learns the slot of a failed connect: keeping its
    // byte would lose the slot until the process ends.
    TScopeFail GiveBack([&] { LogIfRaises([&] { F.UnlockByte(Slot); }); });
    FileLock.Release(VDBError::UnlockSessionsFileConnect);
    return Slot;
}

void TVDBActiveSessionsFile::DisconnectSession(int32_t SessionID) {
    if (!PageManager->MultiUser) return;
    TVDBInternalDBDirectAccessFile& F = Opened();
    TSessionsFileLock FileLock(*PageManager, F);
    if (SessionID < 0 || SessionID >= MaxSessions || !F.UnlockByte(SessionID)) {
        throw EVDBException(VDBError::CannotDisconnectSession, "Cannot disconnect session");
    }
    FileLock.Release(VDBError::UnlockSessionsFileDisconnect);
}

bool TVDBActiveSessionsFile::TryLockAllSessions() {
    TVDBInternalDBDirectAccessFile& F = Opened();
    TSessionsFileLock FileLock(*PageManager, F);
    bool All = !F.IsRegionLocked(0, MaxSessions);
    int32_t Taken = 0;
    while (All && Taken < MaxSessions) {
        if (F.LockByte(Taken)) {
            ++Taken;
        } else {
            All = false;
        }
    }
    if (!All) {
        // Someone connected meanwhile: hold none rather than some.
        for (int32_t N = 0; N < Taken; ++N) F.UnlockByte(N);
    }
    FileLock.Release(VDBError::UnlockSessionsFileLockAll);
    return All;
}

void TVDBActiveSessionsFile::NotePendingPages(int32_t SessionID, bool Pending) {
    if (!PageManager->MultiUser || SessionID < 0 || SessionID >= MaxSessions) return;
    const uint8_t Note = Pending ? 1 : 0;
    Opened().DirectWriteBuffer(&Note, 1, SessionID);
}

void TVDBActiveSessionsFile::GiveBackPagesOfGoneSessions(
    int32_t OwnSlot, const std::function<void(int32_t)>& GiveBack) {
    if (!PageManager->MultiUser || MaxSessions <= 0) return;
    TVDBInternalDBDirectAccessFile& F = Opened();
    std::vector<uint8_t> Notes(static_cast<size_t>(MaxSessions));
    F.DirectReadBuffer(Notes.data(), MaxSessions, 0);
    if (std::all_of(Notes.begin(), Notes.end(), [](uint8_t Note) { return Note == 0; })) return;
    // Nobody connects into a slot while it is looked at.
    TSessionsFileLock FileLock(*PageManager, F);
    for (int32_t Slot = 0; Slot < MaxSessions; ++Slot) {
        if (Notes[static_cast<size_t>(Slot)] == 0) continue;
        // A slot held by a live session, of this process or another, is not
        // looked into: its byte lock cannot be had.
        const bool Own = Slot == OwnSlot;
        if (!Own && !F.LockByte(Slot)) continue;
        LogIfRaises([&] {
            TScopeExit Free([&] {
                if (!Own) F.UnlockByte(Slot);
            });
            GiveBack(Slot);
            const uint8_t Done = 0;
            F.DirectWriteBuffer(&Done, 1, Slot);
        });
    }
    FileLock.Release(VDBError::UnlockSessionsFileGiveBack);
}

void TVDBActiveSessionsFile::UnlockAllSessions() {
    TVDBInternalDBDirectAccessFile& F = Opened();
    TSessionsFileLock FileLock(*PageManager, F);
    for (int32_t N = 0; N < MaxSessions; ++N) F.UnlockByte(N);
    FileLock.Release(VDBError::UnlockSessionsFileUnlockAll);
}
