// Which errors of a read or a change show a table's stored pages damaged:
// those the B-tree raises where an index page does not hold what its place
// says, those of a walk that would not move on, a page of another kind
// where a tree, a record or a BLOB value names one, and a stored BLOB value
// whose header, length or page list cannot be what it claims. Each marks
// the table (and its file) for the repair, as the walk's own damage error
// does, so that the next open asks for it.
#pragma once

#include <cstdint>

#include "db/foundation/compression/compressed_blob_stream.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/btree/btree_errors.h"
#include "db/storage/records/records_errors.h"
#include "db/storage/storage_errors.h"

inline bool ShowsStoredDamage(int32_t Code) {
    switch (Code) {
        case VDBError::IndexPageEmpty:
        case VDBError::IndexDeleteNotFound:
        case VDBError::IndexPageHeaderInvalid:
        case VDBError::IndexNodeKeyOrder:
        case VDBError::IndexChildLastKey:
        case VDBError::IndexChildFirstKey:
        case VDBError::IndexCircularLinks:
        case VDBError::IndexPrevLink:
        case VDBError::IndexNextLink:
        case VDBError::IndexNodeRecordIDOrder:
        case VDBError::KeyPathLevelsDiffer:
        case VDBError::KeyPathPagesDiffer:
        case VDBError::ReadEntryNoPosition:
        case VDBError::StepNoPosition:
        case VDBError::StepNextNoSibling:
        case VDBError::StepPriorNoSibling:
        case VDBError::IndexUpdateDeleteNotFound:
        case VDBError::IndexWalkDamaged:
        case VDBError::InvalidPageType:
        case VDBError::RecordPageInvalidCount:
        case VDBError::RecordPageNotOurs:
        case VDBError::BlobDamaged:
        case VDBError::BlobStreamTooShort:
            return true;
        default:
            return false;
    }
}

// Runs Action; an error that shows the table's pages damaged marks the
// table for its repair (Mark) before it goes on to the caller.
template <class TAction, class TMark>
decltype(auto) MarkingStoredDamage(TAction&& Action, TMark&& Mark) {
    try {
        return Action();
    } catch (const EVDBException& Error) {
        if (ShowsStoredDamage(Error.NativeError)) Mark();
        throw;
    }
}
