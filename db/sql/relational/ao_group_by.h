// TVDBAOGroupBy: groups of equal GROUP BY values, or one group over all
// rows when there is no GROUP BY but the select list has aggregates.
//
// The child orders its result by the group fields and is read in one pass:
// a group ends where the next row's group values differ; the child then
// steps back onto the group's last row, whose values the group fields
// show, and the next group starts one row further on. The aggregates of
// the computed fields and of the HAVING condition (the operator's
// Condition) are reset and accumulated per group; materialization tests
// HAVING once per group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/relational/ao.h"
#include "db/sql/relational/row_values.h"

class TVDBAOGroupBy : public TVDBAOBase {
public:
    // SelectList serves GROUP BY references to select-list aliases; the
    // statement applies it afterwards (ApplySelectList). GroupByList stays
    // the caller's and may be nil.
    TVDBAOGroupBy(std::unique_ptr<TVDBAOBase> Child, const TVDBSelectList& SelectList,
                  const TVDBFields* GroupByList);

    void InternalFirst() override;
    void InternalNext() override;
    bool InternalEof() override { return AtEnd; }
    int64_t InternalGetRecordCount() override { return Left->GetRecordCount(); }
    void ApplySelectList(TVDBSelectList& SelectList, bool WithDistinct) override;

    bool InFirst = false;
    bool NoGroupFields = false;
    std::vector<int32_t> GroupFields;
    bool AtEnd = false;
    std::string GroupFieldNames;

private:
    void ResetAggregates();
    void AccumulateRow();
    // Keeps the group values of the child's current row in GroupValues.
    void KeepGroupValues();
    // The child's current row has the values in GroupValues.
    bool SameGroup();
    void CollectGroup();
    void CollectAllRows();

    std::vector<std::unique_ptr<TVDBKeptValue>> GroupValues;
    // The group fields in the input, bound for the pass over it.
    std::vector<TVDBRowField> GroupInputs;
};
