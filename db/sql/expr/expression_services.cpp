// The query language's services for the storage engine, and default-value
// expressions.
#include "db/foundation/values/data_types.h"
#include "db/sql/expr/sql_expression.h"

// Decides whether a string value is an expression to compute rather than plain text, and gives the
// storage engine one services object for that question and for creating expressions.
bool IsDefaultValueExpressionText(const TVDBVariant& Value) {
    if (!IsStringType(Value.GetDataType()) || Value.IsNull()) return false;
    const std::string Text = Value.GetAsString();
    if (Text.empty()) return false;
    TVDBSQLExpression Expression;
    // Field operands are ruled out before GetValue runs, so no field is read here.
    if (!Expression.IsExpression(Text) || Expression.HasFieldOperand()) return false;
    const TVDBVariant* Result = Expression.GetValue(true);
    // Text that evaluates to itself counts as plain: 1 + 1 gives 2 and qualifies, 5 gives 5 and
    // does not.
    return Result && Result->GetAsString() != Text;
}

namespace {

class TSQLExpressionServices : public TVDBExpressionServices {
public:
    std::unique_ptr<TVDBExpression> CreateExpression() override {
        return std::make_unique<TVDBSQLExpression>();
    }
    bool IsDefaultValueExpression(const TVDBVariant& Value) override {
        return IsDefaultValueExpressionText(Value);
    }
};

}  // namespace

TVDBExpressionServices& SQLExpressionServices() {
    // Built on first use and kept until the program ends, so the installed pointer stays valid.
    static TSQLExpressionServices Services;
    return Services;
}

void InstallSQLExpressionServices() {
    InstallExpressionServices(&SQLExpressionServices());
}
