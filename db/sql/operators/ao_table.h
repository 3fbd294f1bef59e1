// TVDBAOTable: a leaf of the plan, one table reference of the FROM clause.
//
// Its result table is the referenced table itself, read through the
// table's own cursor with the operator's condition as the cursor's filter
// and the select list as its projection; nothing is copied. When an
// operator above copies the rows (CopiedAbove), the table shows all its
// fields: the copy reads them by table field number, and a projection
// would only cost a reopening of the table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/foundation/containers/lookaside_blocks.h"
#include "db/sql/operators/ao.h"

class TVDBDatabase;

class TVDBAOTable : public TVDBAOBase, public TLookasideAllocated<TVDBAOTable, 8> {
public:
    // Table: a closed component set up for the reference (database,
    // session, table name, in-memory flag); it is opened here (10303 when
    // that fails) and owned from now on.
    TVDBAOTable(const std::string& Name, std::unique_ptr<TVDBTable> Table, TVDBDatabase* Db,
                const std::string& Alias);

    void Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
    void ApplySelectList(TVDBSelectList& SelectList, bool WithDistinct) override;
    // Whether opening would build a temporary index for the order lists:
    // there are lists, the table has no current index and none serves them.
    bool OrderWantsNewIndex();
    // Hands the order lists over when the table has no index for them
    // (and no current index): the caller then orders a copy.
    bool TakeOrderLists(std::vector<std::string>& Names, std::vector<std::string>& Directions,
                        std::vector<std::string>& CaseFlags);

    // Whether the condition lets at most one row of the table through: it
    // ANDs "field = whole-number constant" over every field of a unique or
    // primary index whose fields are whole numbers. Numbers equal to one
    // constant are one key, of which the index holds one row at most; any
    // other type could compare equal across keys (text case, trailing
    // blanks, conversions) and is not taken.
    bool MatchesAtMostOneRow();

    bool OpenTables() override;
    bool LockTables() override;
    bool UnlockTables() override;

    TVDBDatabase* Database = nullptr;
    // Set before the select list is applied: an operator above copies the
    // selected fields, so the table itself is never shown projected.
    bool CopiedAbove = false;
};
