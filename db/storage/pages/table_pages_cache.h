// Multi-user page cache validation: which table version each session
// validated its cached pages under.
//
// While a session holds a read or commit lock on a table, no other process
// can commit changes to it, so pages the session validated under the
// table's recorded version can be used without touching the disk. Any page
// that fails that test costs one 4-byte version read, and a full read only
// when its counter moved.
//
// Pages are stamped with a number this registry hands out, never with the
// raw table version: a table version can come back (a table emptied and
// refilled, a counter reset), and a page stamped under the earlier span must
// not be trusted because of it. Each span of locks that records a version
// gets a stamp above every stamp before it, so when a table's last lock goes
// the stamp moves on and the next span revalidates its pages once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class TVDBPage;

class TVDBDTPCTableInfo {
public:
    explicit TVDBDTPCTableInfo(int32_t TableID) : TableID(TableID) {}

    void Reset();
    void IncReadLocks() { ++ReadLockCount; }
    void DecReadLocks();
    void IncCommitLocks() { ++CommitLockCount; }
    void DecCommitLocks();
    bool IsLocked() const { return ReadLockCount + CommitLockCount > 0; }
    bool IsVersionKnown() const { return VersionKnown; }
    // Records Version (and the stamp its pages get) only when none is known.
    void SetVersion(int32_t NewVersion, int32_t NewStamp);

    int32_t TableID;
    int32_t ReadLockCount = 0;
    int32_t CommitLockCount = 0;
    bool VersionKnown = false;
    int32_t Version = -1;
    int32_t Stamp = -1;
};

class TVDBDTPCSessionInfo {
public:
    TVDBDTPCTableInfo& GetTableInfo(int32_t TableID);
    void PushActiveTable(int32_t TableID) { ActiveTables.push_back(TableID); }
    void RemoveActiveTable(int32_t TableID);
    // False without an active table; otherwise the stamp of the last active
    // table, and whether it may be trusted (locked and recorded).
    bool GetActiveTableVersion(int32_t& Version);

    std::vector<std::unique_ptr<TVDBDTPCTableInfo>> Tables;
    std::vector<int32_t> ActiveTables;
};

class TVDBDiskTablePagesCacheManager {
public:
    void IncReadLocks(int32_t SessionID, int32_t TableID);
    void DecReadLocks(int32_t SessionID, int32_t TableID);
    void IncCommitLocks(int32_t SessionID, int32_t TableID);
    void DecCommitLocks(int32_t SessionID, int32_t TableID);
    bool IsVersionKnown(int32_t SessionID, int32_t TableID);
    void SetVersion(int32_t SessionID, int32_t TableID, int32_t Version);
    void PushActiveTable(int32_t SessionID, int32_t TableID);
    void RemoveActiveTable(int32_t SessionID, int32_t TableID);
    bool GetActiveTableVersion(int32_t SessionID, int32_t& Version);
    // Indexed by SessionID + 2 (the system session -2 uses index 0).
    TVDBDTPCSessionInfo& GetSessionInfo(int32_t SessionID);

    std::vector<std::unique_ptr<TVDBDTPCSessionInfo>> Sessions;

private:
    int32_t LastStamp = -1;
};

// The disk page manager's cache validity test and version stamp: every
// cached page is current without other writers; with them, a page is
// trusted only under the session's active, locked and recorded table.
bool IsPageCacheValidUnder(TVDBDiskTablePagesCacheManager& Cache, bool MultiUser, int32_t SessionID,
                           const TVDBPage& Page);
void UpdatePageCacheVersionUnder(TVDBDiskTablePagesCacheManager& Cache, bool MultiUser,
                                 int32_t SessionID, TVDBPage& Page);
