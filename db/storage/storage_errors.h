// Native error codes of the storage engine's file, page and free-space layers.
//
// Each code names one raise site (a structure read or write, a lock wait, a
// consistency check). The positioned reads and writes take their code from
// the caller, so the codes of the file format's structures are listed here
// beside those of the file layer itself.
#pragma once

#include <cstdint>

namespace VDBError {

// Database file access.
inline constexpr int32_t CreateFileFailed = 30361;
inline constexpr int32_t OpenFileFailed = 30364;
inline constexpr int32_t CloseFileFailed = 30365;
inline constexpr int32_t UnknownAccessMode = 30366;
inline constexpr int32_t UnknownShareMode = 30367;
inline constexpr int32_t TruncateFileFailed = 30370;
inline constexpr int32_t GetFileSizeFailed = 30371;
inline constexpr int32_t SetFilePositionFailed = 30372;
inline constexpr int32_t GetFilePositionFailed = 30373;
inline constexpr int32_t BlankFileName = 30374;
inline constexpr int32_t OperationOnClosedFile = 30376;
inline constexpr int32_t OperationOnOpenedFile = 30377;
// A lock request met a handle that is gone: on a local file its other locks
// are gone too, so carrying on would let two processes share a lock byte.
inline constexpr int32_t FileConnectionLost = 30378;
inline constexpr int32_t FlushFileFailed = 30379;

// The page journal beside a database file.
inline constexpr int32_t JournalOpenFailed = 30710;
inline constexpr int32_t JournalWriteFailed = 30711;
inline constexpr int32_t JournalReadFailed = 30712;
inline constexpr int32_t JournalBeforeImageRead = 30713;
inline constexpr int32_t JournalPutBackWrite = 30714;
// A read-only open met a commit cut off that it cannot put back.
inline constexpr int32_t JournalHotReadOnly = 30715;
// Another session read a page a large transaction wrote over ahead of its
// commit: its committed bytes come from the journal.
inline constexpr int32_t JournalBeforeImageLookup = 30716;
// A page written over ahead of the commit whose committed bytes the journal
// cannot give back.
inline constexpr int32_t WrittenAheadPageUnreadable = 30717;
// Writing over committed pages ahead of a commit: the header lock, the
// header, a page read back before another session's commit, and the put-back
// of the committed bytes at a rollback.
inline constexpr int32_t WriteAheadLocked = 30718;
inline constexpr int32_t WriteAheadHeaderRead = 30719;
inline constexpr int32_t WrittenAheadReadBack = 30720;
inline constexpr int32_t WrittenAheadPutBackIncomplete = 30721;
inline constexpr int32_t WrittenAheadPutBackWrite = 30722;
// A commit asked for after the transaction's rollback was cut short.
inline constexpr int32_t CommitAfterCutRollback = 30723;
// A rollback's free of a new page failed and the map could not tell whether
// the page is still marked used (logged; the page is let go).
inline constexpr int32_t NewPageFreeUnknown = 30724;
// A repair mark could not reach the head of the open journal, whose
// put-back would write the header without it.
inline constexpr int32_t JournalHeadRewrite = 30725;
// The folder of a new journal could not be synced: without its entry on the
// disk a power cut may take the journal, and the commit it was to protect
// fails rather than go on.
inline constexpr int32_t JournalFolderSyncFailed = 30730;
// The journal of a file that is gone could not be removed before a new
// file of that name is made: its pages would be put into the new one.
inline constexpr int32_t JournalRemoveFailed = 30731;
// Another process kept the journal (a close looking whether it may remove
// it) past the lock wait: the commit fails rather than go without it.
inline constexpr int32_t JournalBusy = 30726;
// A folder sync of the journal failed earlier, and its entry could not be
// made again for the next sync to write.
inline constexpr int32_t JournalEntryRemakeFailed = 30727;
// A commit asked for after an earlier commit of the transaction failed: its
// changes are no longer all there, and only a rollback ends it.
inline constexpr int32_t CommitAfterFailedCommit = 30728;
// A table lock found a commit cut off (state 1) and could not have the
// header lock to see it finished or put back before the table is read.
inline constexpr int32_t SettleCutCommitLocked = 30729;

// Pages and page lists.
inline constexpr int32_t PageBufferNil = 20038;
inline constexpr int32_t InvalidPageModification = 20039;
inline constexpr int32_t InvalidNewPageNumber = 20064;
inline constexpr int32_t InvalidDirtyPage = 20085;
inline constexpr int32_t CannotWriteUsedPage = 20086;
inline constexpr int32_t InvalidIndexPage = 20087;
inline constexpr int32_t CannotRemoveUsedPage = 20088;
inline constexpr int32_t PageUsedByOtherSession = 20090;
inline constexpr int32_t UncommittedPagesAtFree = 20097;
inline constexpr int32_t SessionPagesNotReleased = 20152;
inline constexpr int32_t InvalidPageType = 20153;
inline constexpr int32_t PageListDeleteEmpty = 20165;
inline constexpr int32_t PageListDeleteNotFound = 20166;
inline constexpr int32_t PageNotFound = 20167;
inline constexpr int32_t InvalidSessionID = 20186;
// A page that cannot be read is never handed out with stale buffer bytes.
inline constexpr int32_t PageReadFailed = 20199;
inline constexpr int32_t UnknownPageType = 30382;

// File format and disk page manager.
inline constexpr int32_t HeaderReadClosed = 10459;
inline constexpr int32_t HeaderWriteClosed = 10460;
inline constexpr int32_t DatabaseInUseCreate = 10461;
inline constexpr int32_t DatabaseInUseOpen = 10462;
inline constexpr int32_t HeaderWrite = 10462;
inline constexpr int32_t HeaderRead = 10464;
inline constexpr int32_t PageWrite = 10469;
inline constexpr int32_t InvalidSignature = 10470;
inline constexpr int32_t InvalidPageNo = 10471;
inline constexpr int32_t PageBytesRead = 10474;
inline constexpr int32_t PageBytesWrite = 10475;
inline constexpr int32_t PageBytesReadOffset = 10476;
inline constexpr int32_t PageBytesWriteOffset = 10477;
inline constexpr int32_t PageVersionRead = 20197;
inline constexpr int32_t PageVersionWrite = 20198;
inline constexpr int32_t CommitDatabaseLocked = 20213;
inline constexpr int32_t OpenDatabaseLocked = 20230;
// The wait for the header lock to mark a damaged file for its repair.
inline constexpr int32_t MarkForRepairLocked = 30704;
inline constexpr int32_t AllocateDatabaseLocked = 20231;
inline constexpr int32_t FreeDatabaseLocked = 20232;
inline constexpr int32_t TotalPageCountLocked = 20236;
inline constexpr int32_t InvalidDatabaseFormat = 20237;
inline constexpr int32_t NextObjectIDClosed = 30399;
inline constexpr int32_t NextObjectIDRead = 30400;
inline constexpr int32_t NextObjectIDLocked = 30401;
inline constexpr int32_t NextObjectIDWrite = 30404;
inline constexpr int32_t NextObjectIDCreate = 30406;
inline constexpr int32_t CipherBlockReadClosed = 30436;
inline constexpr int32_t CipherBlockWriteClosed = 30437;
inline constexpr int32_t CipherBlockWrite = 30438;
inline constexpr int32_t CipherBlockRead = 30439;
inline constexpr int32_t LockAreaReadClosed = 30441;
inline constexpr int32_t LockAreaRead = 30442;
inline constexpr int32_t LockAreaWriteClosed = 30443;
inline constexpr int32_t LockAreaWrite = 30444;
inline constexpr int32_t IncorrectPassword = 30445;
inline constexpr int32_t PageCRCFailed = 30446;

// Free-space management.
inline constexpr int32_t FindFreePageRead = 30423;
inline constexpr int32_t SetPFSBitRead = 30424;
inline constexpr int32_t PageAlreadyUsed = 30425;
inline constexpr int32_t PageAlreadyFree = 30427;
inline constexpr int32_t UpdateExtentRead = 30428;
inline constexpr int32_t PageNotAddressable = 30430;
inline constexpr int32_t UpdateExtentRange = 30431;
inline constexpr int32_t FindLastUsedRead = 30432;
inline constexpr int32_t MapPageAccess = 30434;

}  // namespace VDBError

namespace VDBMsg {

inline constexpr const char* DatabaseIsLocked = "Database is locked";
inline constexpr const char* DatabaseFileNotOpened = "Error - database file is not opened.";
inline constexpr const char* DatabaseFileInUse = "Error - database file %s is in use.";

}  // namespace VDBMsg
