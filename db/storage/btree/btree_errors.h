// Native error codes of the B-trees: pages, key paths, the record index and
// the page indexes.
#pragma once

#include <cstdint>

namespace VDBError {

// Pages and page controllers.
inline constexpr int32_t InsertChildIntoLeaf = 20020;
inline constexpr int32_t DeleteChildFromLeaf = 20024;
inline constexpr int32_t IndexPageEmpty = 20025;
inline constexpr int32_t IndexLeafOrder = 20028;
inline constexpr int32_t IndexNodeKeyOrder = 20029;
inline constexpr int32_t IndexChildLastKey = 20030;
inline constexpr int32_t IndexChildFirstKey = 20031;
inline constexpr int32_t IndexCircularLinks = 20032;
inline constexpr int32_t IndexPrevLink = 20033;
inline constexpr int32_t IndexNextLink = 20034;
inline constexpr int32_t IndexNodeRecordIDOrder = 20194;
// A stored page whose header cannot describe a page of this tree (wrong key
// size, entries past the page end, a node without children).
inline constexpr int32_t IndexPageHeaderInvalid = 20028;

// Our own: a key too wide for two entries to a page, refused before any
// page is written (the splits need two to a page).
inline constexpr int32_t IndexKeyTooWide = 30778;

// Key paths.
inline constexpr int32_t KeyPathLevelsDiffer = 20051;
inline constexpr int32_t KeyPathPagesDiffer = 20052;
inline constexpr int32_t KeyPathNilFirst = 10384;
inline constexpr int32_t KeyPathNilSecond = 10385;

// Stepping along a tree (record index).
inline constexpr int32_t ReadEntryNoPosition = 20068;
inline constexpr int32_t StepNoPosition = 20069;
inline constexpr int32_t StepNextNoSibling = 20070;
inline constexpr int32_t StepPriorNoSibling = 20071;

// Key references.
inline constexpr int32_t IndexFieldNotFound = 20043;
inline constexpr int32_t IndexNoFieldManager = 20044;
inline constexpr int32_t IndexNoFieldDefs = 20045;
inline constexpr int32_t IndexRecordNotRead = 20170;
inline constexpr int32_t IndexBlobField = 20295;

// The record index.
inline constexpr int32_t IndexDeleteNotFound = 20027;
inline constexpr int32_t IndexGetModeCurrent = 20053;
inline constexpr int32_t IndexEmptyRecNo = 20074;
inline constexpr int32_t IndexRecNoPastEnd = 20075;
inline constexpr int32_t IndexNoNavigationState = 20077;
inline constexpr int32_t IndexRangeParams = 20078;
inline constexpr int32_t IndexDropNoRoot = 20119;
inline constexpr int32_t IndexEmptyNoRoot = 20120;
inline constexpr int32_t IndexGetRecordNoRoot = 20123;
inline constexpr int32_t IndexKeyPathNoRoot = 20124;
inline constexpr int32_t IndexRangeCountNoRoot = 20125;
inline constexpr int32_t IndexUniqueNoRoot = 20126;
inline constexpr int32_t IndexInsertNoRoot = 20127;
inline constexpr int32_t IndexUpdateDeleteNotFound = 20250;
inline constexpr int32_t IndexSeekKeyNoRoot = 20293;
// A walk in index order that would not move on: the entry it steps onto lies
// before the one it stood on, or names a record whose key is another.
inline constexpr int32_t IndexWalkDamaged = 30705;

// Page indexes.
inline constexpr int32_t PageIndexNextNoPosition = 20099;
inline constexpr int32_t PageIndexNextNoSibling = 20100;
inline constexpr int32_t PageIndexPriorNoPosition = 20101;
inline constexpr int32_t PageIndexPriorNoSibling = 20102;
inline constexpr int32_t PageIndexGetPageNoPosition = 20103;
inline constexpr int32_t PageIndexNextPageUnknown = 20104;
inline constexpr int32_t PageIndexPriorPageUnknown = 20105;
inline constexpr int32_t PageIndexPageFull = 20106;
inline constexpr int32_t PageIndexGetValuePosition = 20107;
inline constexpr int32_t PageIndexSetValuePosition = 20108;
inline constexpr int32_t PageIndexSubtractNoRoot = 20110;
inline constexpr int32_t PageIndexSubtractUnknown = 20111;
inline constexpr int32_t PageIndexSubtractEmpty = 20112;
inline constexpr int32_t PageIndexRecNoPastEnd = 20113;
inline constexpr int32_t PageIndexCountUnknown = 20114;
inline constexpr int32_t PageIndexGoFirstNoRoot = 20115;
inline constexpr int32_t PageIndexGoLastNoRoot = 20116;
inline constexpr int32_t PageIndexFindNoRoot = 20117;
inline constexpr int32_t PageIndexAddNoRoot = 20118;
inline constexpr int32_t PageIndexRecordCount = 20292;

}  // namespace VDBError
