// Native error codes of the in-memory ("MEMORY"), temporary ("TEMP") and
// disk databases.
#pragma once

#include <cstdint>

namespace VDBError {

// Temporary records.
inline constexpr int32_t TempRecordSizeZero = 10124;
// The number is a compile-time constant, so code that tests against it keeps the old value until
// it is rebuilt.
inline constexpr int32_t TempWriteBufferWrite = 10125;
inline constexpr int32_t TempWriteBufferOverfull = 10126;
inline constexpr int32_t TempReadMemoryRecord = 10127;
inline constexpr int32_t TempWriteSeek = 10128;
inline constexpr int32_t TempReadSeek = 10129;
inline constexpr int32_t TempReadFileRecord = 10130;

// Temporary table data.
inline constexpr int32_t TempCreateNoFields = 10132;
inline constexpr int32_t TempRecordCountNoManager = 10133;
inline constexpr int32_t TempInsertNoManager = 10134;
// The same pair of insert conditions has other numbers in the other storages: 10134 and 10135
// here, 10010 and 10018 in memory, 20135 and 20136 on disk. A handler meant for every storage has
// to test each constant.
inline constexpr int32_t TempInsertNoBuffer = 10135;
inline constexpr int32_t TempSetRecNoNoManager = 10136;
inline constexpr int32_t TempGetRecNoNoManager = 10137;
inline constexpr int32_t TempOpenBlobNoStream = 10140;
inline constexpr int32_t TempOpenBlobSeek = 10141;
inline constexpr int32_t TempOpenBlobReadDescriptor = 10142;
inline constexpr int32_t TempSaveBlobNoStream = 10144;
inline constexpr int32_t TempSaveBlobWriteDescriptor = 10145;
inline constexpr int32_t TempDatabaseNilTable = 10379;
// Number ranges do not tell the storages apart: 10420 just below is MemoryOpenBlobBlockSizeZero,
// and a test for 10124 to 10510 would take it and 10258 for temporary table errors.
inline constexpr int32_t TempSaveBlobSeekEnd = 10422;
inline constexpr int32_t TempSetBlobDataNoStream = 10506;
inline constexpr int32_t TempSetBlobDataSeekEnd = 10507;
inline constexpr int32_t TempSetBlobDataWriteDescriptor = 10508;
inline constexpr int32_t TempGetBlobDataSeek = 10509;
// The next numbers are taken in other groups, 10511 by MemoryGetBlobDataNilBlock and 10512 by
// DiskRepairLargeRecords, so a new code here cannot simply count on.
inline constexpr int32_t TempGetBlobDataReadDescriptor = 10510;

// Temporary pages.
inline constexpr int32_t TempPageNotAllocatedRead = 10396;
inline constexpr int32_t TempPageNotAllocatedWrite = 10397;
// Far from its two neighbours: a check for 10396 to 10397 does not catch it.
inline constexpr int32_t TempPageNoFile = 30482;

// In-memory records and table data.
inline constexpr int32_t MemoryRecordCountNoManager = 10009;
inline constexpr int32_t MemoryInsertNoManager = 10010;
inline constexpr int32_t MemoryRecordSizeZero = 10011;
inline constexpr int32_t MemoryDeleteNoManager = 10013;
inline constexpr int32_t MemoryUpdateNoManager = 10014;
inline constexpr int32_t MemoryUpdateNoBuffer = 10017;
inline constexpr int32_t MemoryInsertNoBuffer = 10018;
inline constexpr int32_t MemoryReadRecord = 10019;
inline constexpr int32_t MemoryCreateNoFields = 10025;
inline constexpr int32_t MemoryGetRecNoNoManager = 10033;
inline constexpr int32_t MemorySetRecNoNoManager = 10074;
inline constexpr int32_t MemoryOpenBlobNilBlock = 10112;
inline constexpr int32_t MemorySaveBlobRead = 10117;
inline constexpr int32_t MemoryFreeBlobNilBlock = 10118;
inline constexpr int32_t MemoryDatabaseNilTable = 10258;
inline constexpr int32_t MemoryOpenBlobBlockSizeZero = 10420;
inline constexpr int32_t MemoryGetBlobDataNilBlock = 10511;
// Shares 30040 with DiskConstraintKind, so the number alone does not say which storage raised it.
inline constexpr int32_t MemoryConstraintKind = 30040;

// Disk database.
inline constexpr int32_t DiskGetTableEntryNoList = 20129;
// 20129 to 20131 fall inside the span of the disk table codes, between DiskCreateNoFields (20128)
// and DiskInsertNoManager (20135).
inline constexpr int32_t DiskDeleteTableEntryNoList = 20130;
inline constexpr int32_t DiskRenameTableEntryNoList = 20131;
inline constexpr int32_t DiskTablesLocked = 20210;
inline constexpr int32_t DiskCannotUnlockTables = 20211;
inline constexpr int32_t DiskCommitLocksFailed = 20233;
inline constexpr int32_t DiskMixedUserModes = 20235;

// Disk table data.
inline constexpr int32_t DiskCreateNoFields = 20128;
inline constexpr int32_t DiskInsertNoManager = 20135;
inline constexpr int32_t DiskInsertNoBuffer = 20136;
inline constexpr int32_t DiskDeleteNoManager = 20137;
inline constexpr int32_t DiskUpdateNoManager = 20138;
inline constexpr int32_t DiskUpdateNoBuffer = 20139;
inline constexpr int32_t DiskStoredSizeNoFields = 20142;
inline constexpr int32_t DiskInvalidTableHeader = 20164;
inline constexpr int32_t DiskRefreshNoHeaderFile = 20176;
inline constexpr int32_t DiskExclusiveLockFailed = 20208;
inline constexpr int32_t DiskOpenLockFailed = 20209;
inline constexpr int32_t DiskLocateLocked = 20214;
inline constexpr int32_t DiskFindKeyLocked = 20215;
inline constexpr int32_t DiskSetRecNoLocked = 20216;
inline constexpr int32_t DiskGetRecNoLocked = 20217;
inline constexpr int32_t DiskRecordCountLocked = 20218;
inline constexpr int32_t DiskInternalSetRecNoLocked = 20219;
inline constexpr int32_t DiskInternalGetRecNoLocked = 20220;
inline constexpr int32_t DiskExclusiveInProcess = 20242;
// Equal to MemoryConstraintKind: a switch with a case label for both names does not compile, so
// one label has to serve the two.
inline constexpr int32_t DiskConstraintKind = 30040;
// The one disk code below 20000: a test such as "20000 and up is disk" would miss it.
inline constexpr int32_t DiskRepairLargeRecords = 10512;
// Logged, not raised: a repair left out record pages it could not prove to
// be the table's.
inline constexpr int32_t DiskRepairDroppedPages = 30700;

}  // namespace VDBError
