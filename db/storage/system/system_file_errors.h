// Native error codes of internal files, the system files, session slots
// and the table lock manager.
#pragma once

#include <cstdint>

namespace VDBError {

// Internal files.
inline constexpr int32_t DirectFileWrongPageType = 20155;
inline constexpr int32_t DirectFileClosed = 20156;
inline constexpr int32_t DirectFileExists = 20157;
inline constexpr int32_t DirectFileWriteAfterEnd = 20158;
inline constexpr int32_t DirectFileSeekAfterEnd = 20159;
inline constexpr int32_t InternalFileCompression = 20187;
inline constexpr int32_t InternalFileDecompression = 20189;
inline constexpr int32_t TransactedFileExists = 30383;
inline constexpr int32_t TransactedFileReadSize = 30387;
inline constexpr int32_t TransactedFileReadShort = 30388;
inline constexpr int32_t TransactedFileClosed = 30389;
// A chain that is longer than the database or loops back on itself.
inline constexpr int32_t InternalFileChainBroken = 30390;

// System directory and table list.
inline constexpr int32_t SystemDirectoryPageNo = 30392;
inline constexpr int32_t TableListOpened = 30393;
inline constexpr int32_t TableAlreadyExists = 30395;
inline constexpr int32_t TableInfoNotExists = 30396;
inline constexpr int32_t RenameTableNotExists = 30397;
inline constexpr int32_t DeleteTableNotExists = 30405;
// A compressed list whose stated size no database's list reaches.
inline constexpr int32_t SystemListTooLarge = 30703;

// Session slots.
inline constexpr int32_t UnlockSessionsFileConnect = 20093;
inline constexpr int32_t MaxConnectionsExceeded = 20094;
inline constexpr int32_t CannotDisconnectSession = 20095;
inline constexpr int32_t UnlockSessionsFileDisconnect = 20096;
inline constexpr int32_t UnlockSessionsFileLockAll = 20240;
inline constexpr int32_t UnlockSessionsFileUnlockAll = 20241;
// The sessions file lock taken to give back the pages of sessions gone.
inline constexpr int32_t UnlockSessionsFileGiveBack = 30772;

// Table and record locks.
inline constexpr int32_t LocksFileNil = 10483;
inline constexpr int32_t LockTableByteNil = 10489;
inline constexpr int32_t OtherSessionsLockNil = 10490;
inline constexpr int32_t LockRecordByteNil = 10491;
inline constexpr int32_t UnlockRecordByteNil = 10492;
inline constexpr int32_t RecordLockedByOthersNil = 10493;
inline constexpr int32_t UnlockTableByteNil = 10494;
inline constexpr int32_t TableLockSessionRange = 20200;
inline constexpr int32_t TableLocksStillExist = 20201;
inline constexpr int32_t TableLockNotFound = 20202;
inline constexpr int32_t CannotSetTableLock = 20203;
inline constexpr int32_t CannotUnlockTable = 20204;
inline constexpr int32_t CannotLockRecord = 20205;
inline constexpr int32_t CannotUnlockRecord = 20206;
inline constexpr int32_t CommitLocksStillExist = 20234;

}  // namespace VDBError
