// The abstract index's base behaviour: keeping its definition.
#include "db/storage/table/index.h"

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/storage/table/scan_search_condition.h"
#include "db/storage/table/table_errors.h"

void TVDBIndex::KeepDefinition(const TVDBIndexDef& Def) {
    // Def may be the very object IndexDef owns; returning here keeps that object, and pointers to
    // it, in place.
    if (IndexDef.get() == &Def) return;
    auto Copy = std::make_unique<TVDBIndexDef>();
    // The copy is filled before the old definition is let go, so an exception from Assign leaves
    // IndexDef as it was. On success the old object is freed, and pointers to it dangle.
    Copy->Assign(Def);
    IndexDef = std::move(Copy);
}

void TVDBIndex::CreateIndex(TVDBCursor*, TVDBIndexDef& Def) {
    KeepDefinition(Def);
}

void TVDBIndex::OpenIndex(const TVDBIndexDef& Def) {
    KeepDefinition(Def);
}

int32_t TVDBIndex::GetBoundDirection(const TVDBScanSearchCondition& Condition,
                                     const TVDBScanSearchCondition*) {
    switch (Condition.ScanKind) {
        case ScanKindGreater:
        case ScanKindGreaterOrEqual:
            return -1;
        case ScanKindLess:
        case ScanKindLessOrEqual:
            return 1;
        // Any other kind, equality included, gives 0; the second condition plays no part in this
        // base answer.
        default:
            return 0;
    }
}

bool TVDBIndex::FindFirstInRange(int32_t SessionID, TVDBScanSearchCondition& Condition,
                                 TVDBRecordID& RecordID) {
    // The state is fresh, so no earlier position carries over, and its destructor hands it back
    // even if GetRecordInRange throws.
    TVDBOwnedNavigationState State(*this);
    return GetRecordInRange(SessionID, true, State.Get(), RecordID, nullptr, nullptr, &Condition,
                            true);
}

int64_t TVDBIndex::KeyPathToPosition(const TVDBKeyPath&) {
    throw EVDBException(VDBError::SetConstraintsUnknownKind, VDBMsg::NotImplementedYet);
}

void TVDBIndex::PositionToKeyPath(TVDBKeyPath&, int64_t) {
    throw EVDBException(VDBError::SetConstraintsUnknownKind, VDBMsg::NotImplementedYet);
}
