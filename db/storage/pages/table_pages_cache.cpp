/*
 * Decides whether a session may use a cached page without checking the disk. Each session keeps
 * lock counts per table and a list of active tables; recording a version gives the table a fresh
 * stamp from one counter shared by all sessions. UpdatePageCacheVersionUnder copies the last
 * active table's stamp to a page, and IsPageCacheValidUnder later compares the two. With several
 * users, a table has to be locked, active and have its version recorded before pages can be
 * stamped or pass the test.
 */
#include "db/storage/pages/table_pages_cache.h"

#include <algorithm>
#include <climits>

#include "db/foundation/errors/exception.h"
#include "db/storage/pages/page.h"
#include "db/storage/pages/page_manager.h"
#include "db/storage/storage_errors.h"

// Stamp keeps its old value, but GetActiveTableVersion answers false until a version is recorded
// again.
void TVDBDTPCTableInfo::Reset() {
    VersionKnown = false;
    Version = -1;
}

void TVDBDTPCTableInfo::DecReadLocks() {
    // An unmatched call must not push the count below zero: -1 read locks and 1 commit lock would
    // add up to 0, and IsLocked would miss the lock still held.
    if (ReadLockCount > 0) --ReadLockCount;
    if (!IsLocked()) Reset();
}

void TVDBDTPCTableInfo::DecCommitLocks() {
    if (CommitLockCount > 0) --CommitLockCount;
    if (!IsLocked()) Reset();
}

void TVDBDTPCTableInfo::SetVersion(int32_t NewVersion, int32_t NewStamp) {
    if (VersionKnown) return;
    Version = NewVersion;
    Stamp = NewStamp;
    VersionKnown = true;
}

TVDBDTPCTableInfo& TVDBDTPCSessionInfo::GetTableInfo(int32_t TableID) {
    for (const auto& Info : Tables) {
        if (Info->TableID == TableID) return *Info;
    }
    // Held by pointer, so references handed out earlier stay good when the vector grows.
    Tables.push_back(std::make_unique<TVDBDTPCTableInfo>(TableID));
    return *Tables.back();
}

void TVDBDTPCSessionInfo::RemoveActiveTable(int32_t TableID) {
    const auto At = std::find(ActiveTables.begin(), ActiveTables.end(), TableID);
    // Takes out one entry, so a table pushed twice stays active until it is removed twice.
    if (At != ActiveTables.end()) ActiveTables.erase(At);
}

bool TVDBDTPCSessionInfo::GetActiveTableVersion(int32_t& Version) {
    if (ActiveTables.empty()) return false;
    const TVDBDTPCTableInfo& Info = GetTableInfo(ActiveTables.back());
    // Filled in even when the answer is false, so callers must look at the result first.
    Version = Info.Stamp;
    return Info.IsLocked() && Info.VersionKnown;
}

TVDBDTPCSessionInfo& TVDBDiskTablePagesCacheManager::GetSessionInfo(int32_t SessionID) {
    if (SessionID < SystemSessionID) {
        throw EVDBException(VDBError::InvalidSessionID, "Invalid Session ID");
    }
    // Session -2 gets index 0 and session 3 index 5; the gap up to a new index is filled with
    // empty sessions.
    const size_t Index = static_cast<size_t>(SessionID + 2);
    while (Sessions.size() <= Index) Sessions.push_back(std::make_unique<TVDBDTPCSessionInfo>());
    return *Sessions[Index];
}

void TVDBDiskTablePagesCacheManager::IncReadLocks(int32_t SessionID, int32_t TableID) {
    GetSessionInfo(SessionID).GetTableInfo(TableID).IncReadLocks();
}
void TVDBDiskTablePagesCacheManager::DecReadLocks(int32_t SessionID, int32_t TableID) {
    GetSessionInfo(SessionID).GetTableInfo(TableID).DecReadLocks();
}
void TVDBDiskTablePagesCacheManager::IncCommitLocks(int32_t SessionID, int32_t TableID) {
    GetSessionInfo(SessionID).GetTableInfo(TableID).IncCommitLocks();
}
void TVDBDiskTablePagesCacheManager::DecCommitLocks(int32_t SessionID, int32_t TableID) {
    GetSessionInfo(SessionID).GetTableInfo(TableID).DecCommitLocks();
}
bool TVDBDiskTablePagesCacheManager::IsVersionKnown(int32_t SessionID, int32_t TableID) {
    return GetSessionInfo(SessionID).GetTableInfo(TableID).IsVersionKnown();
}

void TVDBDiskTablePagesCacheManager::SetVersion(int32_t SessionID, int32_t TableID,
                                                int32_t Version) {
    TVDBDTPCTableInfo& Info = GetSessionInfo(SessionID).GetTableInfo(TableID);
    // Asked here as well as in the table's own SetVersion, so that a repeated call uses up no
    // stamp.
    if (Info.IsVersionKnown()) return;
    // Stamps only grow; after 2^31 recorded spans they would repeat, and
    // starting over from the bottom is the least likely to meet an old one.
    LastStamp = LastStamp == INT32_MAX ? 0 : LastStamp + 1;
    Info.SetVersion(Version, LastStamp);
}

void TVDBDiskTablePagesCacheManager::PushActiveTable(int32_t SessionID, int32_t TableID) {
    GetSessionInfo(SessionID).PushActiveTable(TableID);
}
void TVDBDiskTablePagesCacheManager::RemoveActiveTable(int32_t SessionID, int32_t TableID) {
    GetSessionInfo(SessionID).RemoveActiveTable(TableID);
}
bool TVDBDiskTablePagesCacheManager::GetActiveTableVersion(int32_t SessionID, int32_t& Version) {
    return GetSessionInfo(SessionID).GetActiveTableVersion(Version);
}

bool IsPageCacheValidUnder(TVDBDiskTablePagesCacheManager& Cache, bool MultiUser, int32_t SessionID,
                           const TVDBPage& Page) {
    if (!MultiUser) return true;
    int32_t TableVersion = 0, PageVersion = 0;
    if (!Cache.GetActiveTableVersion(SessionID, TableVersion)) return false;
    if (!Page.GetSessionVersion(SessionID, PageVersion)) return false;
    // A page stamped 4 fails once a new span of locks has given the table stamp 5, even if the
    // table version is the same.
    return TableVersion == PageVersion;
}

void UpdatePageCacheVersionUnder(TVDBDiskTablePagesCacheManager& Cache, bool MultiUser,
                                 int32_t SessionID, TVDBPage& Page) {
    int32_t TableVersion = 0;
    // With no trusted stamp to give, the page is left as it is.
    if (MultiUser && Cache.GetActiveTableVersion(SessionID, TableVersion)) {
        Page.SetSessionVersion(SessionID, TableVersion);
    }
}
