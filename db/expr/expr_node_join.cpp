// Join conditions: a field = field comparison across the two inputs of a
// join, which the join operator can answer by matching keys.
#include "db/expr/expr_node_field.h"
#include "db/expr/expr_node_logic.h"
#include "db/expr/operator_interface.h"
#include "db/foundation/errors/exception.h"

namespace VDBError {
inline constexpr int32_t JoinLeftFieldAmbiguous = 10404;
inline constexpr int32_t JoinRightFieldAmbiguous = 10405;
}  // namespace VDBError

namespace {

// A field reference of the query itself: no outer reference, nothing
// wrapped around it.
TVDBExprNodeField* PlainField(TVDBExprNode* Node) {
    auto* Field = dynamic_cast<TVDBExprNodeField*>(Node);
    return Field && !Field->IsOuter ? Field : nullptr;
}

// Matches of Field in AO; a hidden field found is made visible, since the
// join will read it.
int32_t CountIn(TVDBAO* AO, const TVDBExprNodeField& Field) {
    return AO ? AO->FindField(Field.FieldName, Field.TableName, false, false, nullptr, true) : 0;
}

}  // namespace

bool TVDBExprNodeComparison::IsJoinCondition(TVDBAO* AO1, TVDBAO* AO2) {
    if (Kind != opEqual || Quantifier != qtNone || Children.size() != 2) return false;
    TVDBExprNodeField* Left = PlainField(Children[0].get());
    TVDBExprNodeField* Right = PlainField(Children[1].get());
    if (!Left || !Right) return false;
    const int32_t LeftIn1 = CountIn(AO1, *Left);
    const int32_t RightIn1 = CountIn(AO1, *Right);
    const int32_t LeftIn2 = CountIn(AO2, *Left);
    const int32_t RightIn2 = CountIn(AO2, *Right);
    if (LeftIn1 + LeftIn2 > 1) {
        throw EVDBException::CreateFmt(VDBError::JoinLeftFieldAmbiguous,
                                       "Ambiguous field reference to '%s'", Left->FieldName);
    }
    if (RightIn1 + RightIn2 > 1) {
        throw EVDBException::CreateFmt(VDBError::JoinRightFieldAmbiguous,
                                       "Ambiguous field reference to '%s'", Right->FieldName);
    }
    return LeftIn1 + LeftIn2 == 1 && RightIn1 + RightIn2 == 1 && LeftIn1 + RightIn1 == 1;
}
