// Native error codes of the disk record and BLOB storage.
#pragma once

#include <cstdint>

namespace VDBError {

// Record pages.
inline constexpr int32_t RecordPageInvalidCount = 20140;
inline constexpr int32_t RecordPageFull = 20141;
inline constexpr int32_t RecordPageNoFirst = 20143;
inline constexpr int32_t RecordPageNoLast = 20144;
inline constexpr int32_t RecordNextOnPage = 20145;
inline constexpr int32_t RecordNextPage = 20146;
inline constexpr int32_t RecordPriorOnPage = 20147;
inline constexpr int32_t RecordPriorPage = 20148;
inline constexpr int32_t RecordTooLargeForPage = 20174;

// BLOB storage.
inline constexpr int32_t BlobStreamBlockSizeZero = 20149;
inline constexpr int32_t BlobCacheNotReleased = 20150;
inline constexpr int32_t BlobCacheEntryNil = 20161;
inline constexpr int32_t BlobStreamNotRead = 20162;
inline constexpr int32_t BlobNotOnPage = 20171;
inline constexpr int32_t BlobInvalidID = 20172;
inline constexpr int32_t BlobInvalidSize = 20248;
inline constexpr int32_t BlobPageFull = 20290;
inline constexpr int32_t BlobDataNotRead = 20291;
// A stored BLOB whose header or page list cannot be what it claims (a
// damaged or hostile file): refused before any byte is copied.
inline constexpr int32_t BlobDamaged = 30680;
// The BLOB cache's handle table is full.
inline constexpr int32_t BlobCacheFull = 30681;

// Table state and metadata.
inline constexpr int32_t RecordIndexRootRead = 30682;
inline constexpr int32_t RecordIndexRootWrite = 30683;
inline constexpr int32_t BlobIndexRootRead = 30684;
inline constexpr int32_t BlobIndexRootWrite = 30685;
// Counters in a table header that cannot be right (a negative record count,
// an image too short for them).
inline constexpr int32_t RecordStateDamaged = 30686;
// A page the record-page index lists, reached by a record number, that is
// not one of the table's record pages.
inline constexpr int32_t RecordPageNotOurs = 30701;
// A repair found the record-page index's tree out of shape: its leaves'
// links and its nodes lead to different pages.
inline constexpr int32_t RecordPageIndexShape = 30702;

}  // namespace VDBError
