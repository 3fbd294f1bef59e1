// TVDBActiveSessionsFile: one byte per session slot of a database. A
// connected session holds the byte-range lock on its slot's byte for its
// lifetime, and the slot number is its session ID; a process that ends
// loses its locks with its file handle, so its slots become free at once.
// The file lock serialises connecting and disconnecting between processes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "db/storage/system/internal_file.h"

class TVDBDiskPageManager;

class TVDBActiveSessionsFile {
public:
    explicit TVDBActiveSessionsFile(TVDBDiskPageManager* PageManager);

    // Creates the file in the system session and answers its first page;
    // the object stays closed.
    int32_t CreateFile(int32_t MaxSessions);
    void OpenFile(int32_t FirstPageNo);
    void CloseFile();
    bool IsOpen() const { return File != nullptr; }

    int32_t ConnectSession();
    void DisconnectSession(int32_t SessionID);
    bool TryLockAllSessions();
    void UnlockAllSessions();

    // A slot's byte says whether its session has pages allocated on the
    // file that its transaction has not committed yet (the disk page
    // manager marks such pages as the session's). Written by the slot's
    // holder alone.
    void NotePendingPages(int32_t SessionID, bool Pending);
    // The pages of every session that died with such pages are given back
    // (GiveBack is called with its number), and its note taken back: the
    // caller's own slot (just connected: whoever held it before is gone),
    // and every slot whose lock nobody holds, held meanwhile so that no
    // session connects into it. A give-back that fails is logged and its
    // note stays, for the next look.
    void GiveBackPagesOfGoneSessions(int32_t OwnSlot,
                                     const std::function<void(int32_t)>& GiveBack);

    TVDBDiskPageManager* PageManager;
    std::unique_ptr<TVDBInternalDBDirectAccessFile> File;
    int32_t MaxSessions = 0;

private:
    TVDBInternalDBDirectAccessFile& Opened() const;
};
