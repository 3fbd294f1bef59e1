// The byte layout of a database file.
//
//   base + 0    76-byte main header (signature, sizes, counters, state)
//   base + 76   280-byte cipher block (cipher type, enciphered check block)
//   base + 356  20-byte lock area (lock target bytes; only its size is read)
//   base + 376  NextObjectID (int32; its first byte is also a lock target)
//   base + 380  the pages, PageSize bytes each
//
// Base is 0 in every file this engine writes; a file that does not start
// with the signature is searched for it. On opening, every position after the
// header is derived from the size fields found in the file.
#pragma once

#include <cstdint>
#include <string>

#include "db/storage/pages/database_file.h"

namespace MainHeader {
inline constexpr int Signature = 0;
inline constexpr int HeaderSize = 16;
inline constexpr int FormatVersion = 18;
inline constexpr int PageSize = 26;
inline constexpr int PagesPerExtent = 28;
inline constexpr int TotalPageCount = 30;
inline constexpr int LastUsedPageNo = 34;
inline constexpr int CommitCounter = 38;
inline constexpr int State = 42;
inline constexpr int Encrypted = 43;
inline constexpr int Reserved = 44;
// The first four reserved bytes: a count that every header lock of a shared
// file moves forward before its first write outside a commit's journal (the
// map, the header, the file's size). A journal whose header copy counts
// fewer was written for a file state others have written over since, and is
// never put back (docs/journal.md). Files made before it hold 0 there, as
// does every journal written for them.
inline constexpr int ChangeCount = Reserved;
}  // namespace MainHeader

inline constexpr double DatabaseFormatVersion = 5.11;
// Files below this version use the older record layout and need repair.
inline constexpr double OldestCurrentFormatVersion = 2.99;

// Header state byte.
inline constexpr uint8_t StateCommitting = 1;
inline constexpr uint8_t StateConsistent = 2;
inline constexpr uint8_t EncryptedMark = 255;

inline constexpr int CipherBlockSize = 280;
namespace CipherBlock {
inline constexpr int BlockSize = 0;
inline constexpr int CipherType = 2;
inline constexpr int CheckBlock = 4;
inline constexpr int CheckBlockSize = 256;
inline constexpr int CheckCRC = 260;
}  // namespace CipherBlock

inline constexpr int LockAreaSize = 20;
namespace LockArea {
inline constexpr int TablesLock = 3;
inline constexpr int HeaderLock = 4;
}  // namespace LockArea

inline constexpr int64_t DefaultHeaderPos = 0;
inline constexpr int64_t DefaultCipherBlockPos = MainHeaderSize;
inline constexpr int64_t DefaultLockAreaPos = DefaultCipherBlockPos + CipherBlockSize;
inline constexpr int64_t DefaultNextObjectIDPos = DefaultLockAreaPos + LockAreaSize;
inline constexpr int64_t DefaultPagesPos = DefaultNextObjectIDPos + 4;

// Every wait for a file lock: this many single attempts, this far apart.
inline constexpr int32_t LockWaitTries = 4500;
inline constexpr int32_t LockWaitDelayMs = 20;

// The password of a database and the cipher type in force; an empty
// password means no encryption.
struct TVDBPassword {
    std::string Password;
    uint8_t CipherType = 0;
};
