// Aggregate functions (SUM, AVG, MIN, MAX, COUNT, COUNT(*)) and their
// running state. The GROUP BY operator resets them when a group starts,
// accumulates every row of the group and reads the value at its end; no
// other operator can work them out.
//
// The running state is a TVDBAggregateState. A node has one of its own,
// which serves a grouping that reads its groups one after the other; a
// grouping that meets the rows of all groups mixed (the table read as
// stored) keeps a state per group and points the node at the group's
// state before each row it accumulates and before the group's values are
// read (UseState).
//
// SUM over integers runs in 64 bits whatever the argument's width, so a
// group of large INTEGER values does not wrap. With DISTINCT, a value
// already taken in the group is skipped (COUNT, SUM and AVG of distinct
// values).
#pragma once

#include <set>
#include <string>

#include "db/expr/expr_node.h"

namespace VDBError {
inline constexpr int32_t AggregateSumNotNumeric = 30132;
inline constexpr int32_t AggregateAvgNotNumeric = 30133;
inline constexpr int32_t AggregateUnknownOperator = 30134;
}  // namespace VDBError

// What an aggregate has taken of its group's rows so far.
struct TVDBAggregateState {
    // Back to the state of a group with no rows.
    void Reset();

    int32_t Count = 0;
    // SUM's, MIN's and MAX's value so far (behind WholeSum while
    // WholeSumHeld).
    TVDBVariant Total;
    // AVG's sum so far.
    TVDBVariant Sum;
    // SUM over whole numbers runs here while WholeSumHeld.
    int64_t WholeSum = 0;
    bool WholeSumHeld = false;
    // The values a DISTINCT aggregate took in this group: type and bytes.
    std::set<std::string> Taken;
};

class TVDBExprNodeAggregated : public TVDBExprNode {
public:
    TVDBExprNodeAggregated(uint8_t Kind, bool Distinct, std::unique_ptr<TVDBExprNode> Argument);

    TVDBVariant& GetDataValue() override;
    bool IsAggregated() override { return true; }
    bool IsCountAll() override { return Kind == opCountAll; }
    void ResetAggregate() override;
    void Accumulate() override;
    void SetAggregateCount(int32_t NewCount) override {
        State->Count = NewCount;
        InGroup = true;
    }
    // The state the node accumulates into and reads from from now on;
    // nullptr: its own. The caller keeps a given state alive while the
    // node may use it.
    void UseState(TVDBAggregateState* NewState) { State = NewState != nullptr ? NewState : &Own; }
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;
    bool CanBeEvaluated(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor, uint8_t KeepHidden) override;
    bool UsesOnlyFields(const std::string&) override { return true; }

    uint8_t Distinct = 0;

protected:
    std::unique_ptr<TVDBExprNode> CloneShell() const override;

private:
    // A DISTINCT value not taken before in this group (and now marked).
    bool FirstOccurrence(const TVDBVariant& Argument);
    // COUNT or SUM of the argument where it lies, without a variant: false
    // where the value has to go through one (no place to lend it from, a
    // number SUM does not add as a 64-bit whole number).
    bool AccumulateInPlace();
    // Whether a whole number of Type adds to a 64-bit sum unconverted.
    bool SumsAsWholeNumber(uint8_t Type);
    // The sum held in WholeSum written into Total, which then holds it.
    void SettleWholeSum();
    TVDBAggregateState Own;
    TVDBAggregateState* State = &Own;
    // The last argument type SumsAsWholeNumber answered for, and its answer.
    uint8_t CheckedSumType = 0;
    bool CheckedSumWhole = false;
    // A grouping operator has started a group. Outside one (a filter, a
    // default value) an aggregate has no rows to work on and refuses to
    // give a value rather than give a wrong one.
    bool InGroup = false;
};
