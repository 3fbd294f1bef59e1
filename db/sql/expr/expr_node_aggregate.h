// Aggregate functions (SUM, AVG, MIN, MAX, COUNT, COUNT(*)) as the parser
// builds them. Their running state is kept and read by the GROUP BY
// operator; until the relational operators exist, evaluating one raises a
// clear error instead of a wrong value.
#pragma once

#include "db/sql/expr/expr_node.h"

class TVDBExprNodeAggregated : public TVDBExprNode {
public:
    TVDBExprNodeAggregated(uint8_t Kind, bool Distinct, std::unique_ptr<TVDBExprNode> Argument);

    TVDBVariant& GetDataValue() override;
    bool IsAggregated() override { return true; }
    bool IsCountAll() override { return Kind == opCountAll; }
    void ResetAggregate() override;
    void Accumulate() override;

    int32_t Count = 0;
    uint8_t Distinct = 0;
    TVDBVariant Sum;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;
};
