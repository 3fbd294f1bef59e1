// Arithmetic operators and numeric functions.
//
// Linux raises no floating-point exception, so each function checks its
// domain and its result itself and raises the run-time library's invalid
// operation where the platform would trap.
#include <cmath>
#include <limits>
#include <random>

#include "db/expr/expr_errors.h"
#include "db/expr/expr_node_compute.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/errors/runtime_errors.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/rounding.h"

namespace {

// EvaluateFunction turns a keyword word in this range into a RoundingMode by its distance from the
// first one: 283 gives mode 1 and 291 gives mode 9. The words must therefore stay consecutive and
// in the order of the modes.
constexpr int32_t FirstRoundingModeWord = 283;  // HALFEVEN; RNDUP is 291
constexpr int32_t LastRoundingModeWord = 291;

[[noreturn]] void InvalidFloatOperation() {
    throw EInvalidOp("Invalid floating point operation");
}

// Passes a finite result through and raises on NaN or either infinity. EXP(1000), for example,
// overflows a double to infinity and ends here as an error instead of reaching a row.
double Checked(double Result) {
    if (!std::isfinite(Result)) InvalidFloatOperation();
    return Result;
}

// The range test is negated as a whole so that NaN, for which both comparisons are false, is
// refused too. It has to come before the cast, because converting an out-of-range floating value
// to an integer is undefined in C++.
int32_t CheckedInteger(long double Result) {
    if (!(Result >= std::numeric_limits<int32_t>::min() &&
          Result <= std::numeric_limits<int32_t>::max())) {
        InvalidFloatOperation();
    }
    return static_cast<int32_t>(Result);
}

// Created and seeded at the first draw, then shared by every RAND node, so each draw advances the
// sequence for all of them.
std::mt19937& RandomGenerator() {
    static std::mt19937 Generator{std::random_device{}()};
    return Generator;
}

}  // namespace

std::unique_ptr<TVDBExprNode> TVDBExprNodeArithmetic::CloneShell() const {
    return std::make_unique<TVDBExprNodeArithmetic>(Kind);
}

double TVDBExprNodeArithmetic::OperandAsDouble(size_t Index) {
    return Children.at(Index)->GetDataValue().GetAsDouble();
}

// The result is built in this node's own Value and returned by reference, so the next evaluation
// overwrites it. Operators start from a copy of the first operand (Assign with true) because they
// then change Value in place, and the operand's own value must survive that.
TVDBVariant& TVDBExprNodeArithmetic::GetDataValue() {
    switch (Kind) {
        case opAdd:
            Value.Assign(Children.at(0)->GetDataValue(), true);
            // Folds from the left, starting at child 1 because child 0 is already in Value: for a
            // + b + c, Value holds a, then a + b, then the total.
            for (size_t I = 1; I < Children.size(); ++I) Value.Add(Children[I]->GetDataValue());
            return Value;
        case opNegate:
            Value.Assign(Children.at(0)->GetDataValue(), true);
            Value.Negate();
            return Value;
        case opMultiply:
            Value.Assign(Children.at(0)->GetDataValue(), true);
            for (size_t I = 1; I < Children.size(); ++I) {
                Value.Multiply(Children[I]->GetDataValue());
            }
            return Value;
        case opDivide:
            Value.Assign(Children.at(0)->GetDataValue(), true);
            Value.Divide(Children.at(1)->GetDataValue());
            return Value;
        default:
            EvaluateFunction();
            return Value;
    }
}

void TVDBExprNodeArithmetic::EvaluateFunction() {
    switch (Kind) {
        case opAbs: {
            Value.Assign(Children.at(0)->GetDataValue(), true);
            // The Null test must come first, since reading a Null as a number fails; ABS of Null
            // thus stays Null. The double serves only to find the sign, and the value itself is
            // negated in its own type.
            if (!Value.IsNull() && Value.GetAsDouble() < 0) Value.Negate();
            return;
        }
        case opAcos:
        case opAsin: {
            const double X = OperandAsDouble(0);
            // Written as a negated range so that NaN is refused as well. Inside -1 to 1 both
            // functions are finite, so the result needs no Checked.
            if (!(X >= -1.0 && X <= 1.0)) InvalidFloatOperation();
            SetResultDouble(Kind == opAcos ? std::acos(X) : std::asin(X));
            return;
        }
        case opAtan:
            SetResultDouble(Checked(std::atan(OperandAsDouble(0))));
            return;
        case opCos:
            SetResultDouble(Checked(std::cos(OperandAsDouble(0))));
            return;
        case opSin:
            SetResultDouble(Checked(std::sin(OperandAsDouble(0))));
            return;
        case opCeil:
            // The limit applies after rounding: CEIL(2147483647.5) becomes 2147483648, one above
            // the largest INTEGER, and raises, while FLOOR of the same number still fits.
            SetResultInteger(CheckedInteger(std::ceil(OperandAsDouble(0))));
            return;
        case opFloor:
            SetResultInteger(CheckedInteger(std::floor(OperandAsDouble(0))));
            return;
        case opExp:
            SetResultDouble(Checked(std::exp(OperandAsDouble(0))));
            return;
        case opLog: {
            const double X = OperandAsDouble(0);
            // Zero is refused here along with negatives because its logarithm is minus infinity;
            // SQRT below accepts zero.
            if (!(X > 0)) InvalidFloatOperation();
            SetResultDouble(Checked(std::log(X)));
            return;
        }
        case opSqrt: {
            const double X = OperandAsDouble(0);
            if (!(X >= 0)) InvalidFloatOperation();
            SetResultDouble(Checked(std::sqrt(X)));
            return;
        }
        case opPower: {
            const double Base = OperandAsDouble(0);
            const double Exponent = OperandAsDouble(1);
            // No domain test beforehand: a negative base with a fractional exponent gives NaN and
            // zero with a negative exponent gives infinity, and Checked refuses both.
            SetResultDouble(Checked(std::pow(Base, Exponent)));
            return;
        }
        case opRand: {
            const int32_t Limit = Children.at(0)->GetDataValue().GetAsInteger();
            // The distribution needs a lower bound no greater than its upper one, which Limit - 1
            // would break for 0 or less. RAND(6) draws from 0 to 5.
            if (Limit <= 0) {
                SetResultInteger(0);
            } else {
                SetResultInteger(
                    std::uniform_int_distribution<int32_t>(0, Limit - 1)(RandomGenerator()));
            }
            return;
        }
        case opRound: {
            const double X = OperandAsDouble(0);
            // The operand count decides the result type, and GetDataType uses the same rule:
            // ROUND(X) is an INTEGER and must fit one, while ROUND(X, 0) stays a FLOAT.
            if (Children.size() == 1) {
                SetResultInteger(CheckedInteger(RoundToDecimals(0, 1, X)));
                return;
            }
            const int32_t Decimals = Children[1]->GetDataValue().GetAsInteger();
            RoundingMode Mode = 1;
            if (Children.size() > 2) {
                // Any other keyword rounds halves to even, as without one.
                const int32_t Word = Children[2]->GetDataValue().GetAsInteger();
                if (Word >= FirstRoundingModeWord && Word <= LastRoundingModeWord) {
                    Mode = static_cast<RoundingMode>(Word - FirstRoundingModeWord + 1);
                }
            }
            SetResultDouble(Checked(static_cast<double>(RoundToDecimals(Decimals, Mode, X))));
            return;
        }
        case opSign: {
            const double X = OperandAsDouble(0);
            SetResultInteger(X < 0 ? -1 : (X > 0 ? 1 : 0));
            return;
        }
        case opSqr: {
            // The operand is evaluated once and used for both factors. Value is a separate copy,
            // so multiplying it does not alter the factor being read.
            const TVDBVariant& Operand = Children.at(0)->GetDataValue();
            Value.Assign(Operand, true);
            Value.Multiply(Operand);
            return;
        }
        default:
            throw EVDBException::CreateFmt(VDBError::NodeUnknownOperatorArithmetic,
                                           VDBMsg::UnknownOperator, GetOperatorName(Kind));
    }
}

uint8_t TVDBExprNodeArithmetic::GetDataType() {
    switch (Kind) {
        case opAbs:
        case opSqr:
            return Children.at(0)->GetDataType();
        case opCeil:
        case opFloor:
        case opRand:
        case opSign:
            return adtInteger;
        case opRound:
            return Children.size() == 1 ? adtInteger : adtFloat;
        default:
            // Relies on the operator codes from opAbs to opSqrt being contiguous. Functions with
            // another result type must be handled in the cases above, or they would be reported as
            // FLOAT; operators outside the range take the base class's rule.
            if (Kind >= opAbs && Kind <= opSqrt) return adtFloat;
            return TVDBExprNode::GetDataType();
    }
}
