// TVDBActiveSessionsFile: one byte per session slot of a database. A
// connected session holds the byte-range lock on its slot's byte for its
// lifetime, and the slot number is its session ID; a process that ends
// loses its locks with its file handle, so its slots become free at once.
// The file lock serialises connecting and disconnecting between processes.
#pragma once

#include <cstdint>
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

    TVDBDiskPageManager* PageManager;
    std::unique_ptr<TVDBInternalDBDirectAccessFile> File;
    int32_t MaxSessions = 0;

private:
    TVDBInternalDBDirectAccessFile& Opened() const;
};
