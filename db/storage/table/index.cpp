// The abstract index's base behaviour: keeping its definition.
#include "db/storage/table/index.h"

#include "db/storage/table/scan_search_condition.h"

void TVDBIndex::KeepDefinition(const TVDBIndexDef& Def) {
    if (IndexDef.get() == &Def) return;
    auto Copy = std::make_unique<TVDBIndexDef>();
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
        default:
            return 0;
    }
}
