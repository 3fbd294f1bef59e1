// TVDBAOTableExpr and TVDBAOSQLTopRowCount: single-child operators that
// copy their child's rows into a result table of their own, the first with
// the select list's expressions, WHERE conditions and DISTINCT, the second
// keeping the rows of TOP n [, m].
#pragma once

#include <memory>

#include "db/foundation/containers/lookaside_blocks.h"
#include "db/sql/operators/ao.h"

class TVDBAOTableExpr : public TVDBAOBase, public TLookasideAllocated<TVDBAOTableExpr, 8> {
public:
    explicit TVDBAOTableExpr(std::unique_ptr<TVDBAOBase> Child);

    void InternalFirst() override { Left->First(); }
    void InternalNext() override { Left->Next(); }
    bool InternalEof() override { return Left->Eof(); }
    int64_t InternalGetRecordCount() override { return Left->GetRecordCount(); }
    void Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
    void SetRowLimit(int64_t StartRow, int64_t Count) override;
};

class TVDBAOSQLTopRowCount : public TVDBAOBase {
public:
    explicit TVDBAOSQLTopRowCount(std::unique_ptr<TVDBAOBase> Child);

    void InternalFirst() override { Left->First(); }
    void InternalNext() override { Left->Next(); }
    bool InternalEof() override { return Left->Eof(); }
    int64_t InternalGetRecordCount() override { return Left->GetRecordCount(); }
    // StartRow: m (1-based; 0 and negative mean 1), Count: n.
    void SetRowLimit(int64_t StartRow, int64_t Count) override;
};

// One link per visible field of Child (or per field when Child has no
// select list applied); hidden fields are left out.
void LinkChildFields(TVDBAOBase& Operator);
// Hands the start row and count to Operator's child. When the child takes
// them while it fills its table, its rows already start at the start row,
// so Operator must not skip again and forgets its own start row.
void ForwardRowLimit(TVDBAOBase& Operator, int64_t StartRow, int64_t Count);
