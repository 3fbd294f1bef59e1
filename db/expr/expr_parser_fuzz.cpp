// libFuzzer target: any text either parses into an expression tree that
// can be copied, typed and evaluated, or is refused with one of the
// engine's own errors. Anything else (a crash, a sanitizer report, a stray
// standard-library exception, unbounded work on deep nesting) is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "db/expr/sql_expression.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/errors/runtime_errors.h"

namespace {

// Typing and evaluation may refuse a tree (an unbound field, a division
// by zero, a value outside a function's domain), only with engine errors.
void Exercise(TVDBSQLExpression& Expression) {
    if (!Expression.GetRoot()) return;
    const std::unique_ptr<TVDBExprNode> Copy = Expression.GetRoot()->Clone();
    if (Copy->ChildCount() != Expression.GetRoot()->ChildCount()) __builtin_trap();
    try {
        (void)Expression.GetDataType();
        (void)Expression.GetDataSize();
    } catch (const EVDBException&) {
    }
    try {
        (void)Expression.GetValue(true);
        (void)Expression.GetValue(false);
    } catch (const EVDBException&) {
    } catch (const EInvalidOp&) {
    } catch (const EIntOverflow&) {
    } catch (const EConvertError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    {
        TVDBSQLExpression Condition;
        try {
            Condition.ParseForFilter(nullptr, Text, (Size & 1) != 0, (Size & 2) != 0);
        } catch (const EVDBException&) {
            // A refused text leaves no tree behind.
            if (Condition.GetRoot()) __builtin_trap();
        }
        Exercise(Condition);
    }
    {
        // Never raises: any failure is a plain false.
        TVDBSQLExpression Value;
        if (Value.IsExpression(Text)) Exercise(Value);
    }
    return 0;
}
