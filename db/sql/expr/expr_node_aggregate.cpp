// Aggregate nodes as parsed; their evaluation belongs to the GROUP BY operator.
#include "db/sql/expr/expr_node_aggregate.h"

#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/sql/expr/expr_errors.h"

namespace {

// Lets an aggregate call be built and cloned inside an expression tree, while reading, resetting
// or accumulating it raises NodeNotAvailable with the function's name in the text.
[[noreturn]] void AggregatesNotAvailable(uint8_t Kind) {
    throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                   "The aggregate function " + GetOperatorName(Kind));
}

}  // namespace

TVDBExprNodeAggregated::TVDBExprNodeAggregated(uint8_t Kind, bool IsDistinct,
                                               std::unique_ptr<TVDBExprNode> Argument)
    : TVDBExprNode(Kind), Distinct(IsDistinct ? 1 : 0) {
    if (Argument) AddChild(std::move(Argument));
}

std::unique_ptr<TVDBExprNode> TVDBExprNodeAggregated::CloneShell() const {
    // A null argument leaves the shell without a child, since the constructor adds only a non-null
    // one; Count and Sum start fresh instead of being carried over.
    return std::make_unique<TVDBExprNodeAggregated>(Kind, Distinct != 0, nullptr);
}

TVDBVariant& TVDBExprNodeAggregated::GetDataValue() {
    AggregatesNotAvailable(Kind);
}

void TVDBExprNodeAggregated::ResetAggregate() {
    AggregatesNotAvailable(Kind);
}

void TVDBExprNodeAggregated::Accumulate() {
    AggregatesNotAvailable(Kind);
}
