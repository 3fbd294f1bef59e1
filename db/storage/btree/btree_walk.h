// Walking a B-tree along a key path: one entry forwards or backwards, and
// the leaf entry a path names. The record index and the page indexes step
// the same way and differ only in the error codes they raise.
#pragma once

#include <cstdint>

#include "db/storage/btree/btree_page.h"

struct TStepErrorCodes {
    int32_t NoPosition;
    int32_t NoSibling;
};

// Moves Path to the neighbouring entry in key order; false at the end of
// the tree (Path then unchanged). Only the levels that change are read.
bool StepKeyPath(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                 TVDBKeyPath& Path, bool Forward, const TStepErrorCodes& Codes);

// Path to the place of the entry (Key, RecordID) in the tree's order (keys,
// and record IDs among equal keys), whether or not the tree holds it: its
// deepest level names the last entry at or before it, -1 when the whole
// leaf lies after it. Exact tells whether the entry itself is there. A key
// that stores only a prefix is ordered by the full values of the image it
// was built from (the key reference's CurrentRecord), the record ID never
// read. False, Path empty, for an empty tree.
bool SeekEntryPlace(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                    int32_t RootPageNo, uint8_t* Key, const uint8_t* RecordID, TVDBKeyPath& Path,
                    bool& Exact);

// The leaf Path's deepest level names, with the entry number checked against
// the page as it is now; NoPositionCode for an empty path or a stale entry.
TBTreePagePtr LoadLeafAt(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                         const TVDBKeyPath& Path, int32_t NoPositionCode);
// Copies the key and the payload (each when given) of the leaf entry Path
// names, checked as LoadLeafAt checks it, without keeping the page.
void ReadLeafEntry(TVDBPageManager* PageManager, TVDBBTreeKeyRef* KeyRef, int32_t SessionID,
                   const TVDBKeyPath& Path, int32_t NoPositionCode, uint8_t* Key, uint8_t* Payload);
