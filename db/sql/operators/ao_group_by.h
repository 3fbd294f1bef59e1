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
//
// Where the child is a table that would need a temporary index for that
// order, the group fields are whole numbers and every aggregate reads a
// stored field of the table (or counts rows), the groups are formed instead
// in one pass over the table as stored (ao_group_by_stored_order.cpp): each
// row goes to its group by the group values' normalised key, and each
// aggregate accumulates into the group's own state. The rows of a group
// come in record ID order either way, the order of equal keys in the
// index, so every aggregate sees them as the ordered walk shows them. The
// groups are then shown in the index's key order, the table standing on
// each group's last row (its highest record ID): the group fields, the
// other computed fields and HAVING read what the ordered walk gives them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/expr/expr_node_aggregate.h"
#include "db/sql/operators/ao.h"
#include "db/sql/operators/group_key_table.h"
#include "db/sql/operators/row_values.h"
#include "db/storage/system/table_locks.h"
#include "platform/dataset/dataset_types.h"

class TVDBAOGroupBy : public TVDBAOBase {
public:
    // SelectList serves GROUP BY references to select-list aliases; the
    // statement applies it afterwards (ApplySelectList). GroupByList stays
    // the caller's and may be nil.
    TVDBAOGroupBy(std::unique_ptr<TVDBAOBase> Child, const TVDBSelectList& SelectList,
                  const TVDBFields* GroupByList);
    ~TVDBAOGroupBy() override;

    void Open(bool TopLevel, TVDBAO* OuterOperator, TVDBCursor* OuterCursor) override;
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
    // Whether the groups were formed in the pass over the table as stored.
    bool GroupsAsStored() const { return AsStored; }
    // The most groups kept in memory by the pass over the table as stored;
    // past it the ordered walk forms them.
    static int32_t MaxStoredGroups;

protected:
    void AfterMaterialized() override;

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

    // --- groups formed over the table as stored (ao_group_by_stored_order.cpp)
    // At opening, before the child builds an index: whether the tree is
    // one whose groups can be formed so (AggregateNodes then lists the
    // aggregates of the computed fields and of HAVING).
    bool MayGroupAsStored();
    // AggregateNodes found in the trees; false where one reads anything
    // but a field (or nothing).
    bool CollectAggregateNodes();
    // At the first row, with every field bound: the pass over the table and
    // the first group shown; false, with nothing changed that the ordered
    // walk reads, where a field is not what the pass can read or there are
    // too many groups.
    bool GroupAsStored();
    // The child's table ordered for the ordered walk after all.
    void OrderInputAfterAll();
    // Shows group StoredOrder[NextStoredGroup], or ends.
    void ShowStoredGroup();
    // Every aggregate back on its own state.
    void UseOwnStates();

    struct TStoredGroup {
        TVDBRecordID LastRow{};  // the table's record the group is shown on
        std::unique_ptr<TVDBAggregateState[]> States;  // one per aggregate node
    };
    bool AsStored = false;
    std::vector<TVDBExprNodeAggregated*> AggregateNodes;
    TVDBGroupKeyTable GroupKeys;
    std::vector<TStoredGroup> StoredGroups;  // by group number
    std::vector<int32_t> StoredOrder;        // group numbers in key order
    size_t NextStoredGroup = 0;
    TBookmark ShownRow;
};
