// The query language's services for the storage engine, and default-value
// expressions.
#include "db/expr/sql_expression.h"
#include "db/foundation/values/data_types.h"

// A default counts as an expression only if it parses, names no field and evaluates to something
// other than its own text. CURRENT_DATE qualifies, while a text such as 5, whose result reads the
// same, stays a plain value. Null, empty and non-string values are turned away before any parsing.
bool IsDefaultValueExpressionText(const TVDBVariant& Value) {
    if (!IsStringType(Value.GetDataType()) || Value.IsNull()) return false;
    const std::string Text = Value.GetAsString();
    if (Text.empty()) return false;
    TVDBSQLExpression Expression;
    // IsExpression has to run first, since HasFieldOperand asks about the tree it parsed.
    if (!Expression.IsExpression(Text) || Expression.HasFieldOperand()) return false;
    const TVDBVariant* Result = Expression.GetValue(true);
    return Result && Result->GetAsString() != Text;
}

namespace {

// Holds no state: each call builds a new expression that the caller owns. If parsing throws, the
// unique_ptr frees the half-made expression on the way out.
class TSQLExpressionServices : public TVDBExpressionServices {
public:
    std::unique_ptr<TVDBExpression> CreateExpression() override {
        return std::make_unique<TVDBSQLExpression>();
    }
    bool IsDefaultValueExpression(const TVDBVariant& Value) override {
        return IsDefaultValueExpressionText(Value);
    }
    std::unique_ptr<TVDBExpression> CreateFilterExpression(TVDBCursor* Cursor,
                                                           const std::string& FilterText,
                                                           bool CaseInsensitive,
                                                           bool PartialCompare) override {
        auto Expression = std::make_unique<TVDBSQLExpression>();
        Expression->ParseForFilter(Cursor, FilterText, CaseInsensitive, PartialCompare);
        return Expression;
    }
    std::unique_ptr<TVDBExpression> CreateLocateExpression(TVDBCursor* Cursor,
                                                           const std::string& FieldNames,
                                                           const TVariant& KeyValues,
                                                           bool CaseInsensitive,
                                                           bool PartialKey) override {
        auto Expression = std::make_unique<TVDBSQLExpression>();
        Expression->ParseForLocate(Cursor, FieldNames, KeyValues, CaseInsensitive, PartialKey);
        return Expression;
    }
    std::unique_ptr<TVDBExpression> CreateFieldComparison(TVDBCursor* Cursor,
                                                          const std::string& FieldName,
                                                          uint8_t CompareOperator,
                                                          const TVDBVariant& Value) override {
        auto Expression = std::make_unique<TVDBSQLExpression>();
        // This calls the expression's own method of the same name, not this override again.
        Expression->CreateFieldComparison(Cursor, FieldName, CompareOperator, Value);
        return Expression;
    }
};

}  // namespace

// The static is built on the first call and lives until the program ends, so the pointer installed
// below does not dangle. Tests withdraw it by installing nullptr.
TVDBExpressionServices& SQLExpressionServices() {
    static TSQLExpressionServices Services;
    return Services;
}

void InstallSQLExpressionServices() {
    InstallExpressionServices(&SQLExpressionServices());
}
