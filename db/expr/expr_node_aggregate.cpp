/*
 * Computes SUM, AVG, MIN, MAX and COUNT over the rows of a group. ResetAggregate starts a group by
 * emptying the state, Accumulate folds in one row per call, and GetDataValue turns the state into
 * a result without altering it. Whole-number sums run in a plain 64-bit integer while the argument
 * can be read where it lies; the rest goes through variants. WholeSumHeld tells which of the two
 * holds the current sum, so code that touches Total must settle the integer first.
 */
#include "db/expr/expr_node_aggregate.h"

#include "db/expr/expr_errors.h"
#include "db/expr/operator_interface.h"
#include "db/foundation/errors/error_codes.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/value_conversion.h"
#include "db/storage/table/record_image.h"

namespace {

// Lists the same four kinds as IsFloatingBaseType below, and the two must stay in step: this one
// decides the type a SUM declares, the other the type its running total is kept in.
bool IsFloatingAdvancedType(uint8_t Type) {
    return Type == adtSingle || Type == adtFloat || Type == adtExtended || Type == adtCurrency;
}

bool IsFloatingBaseType(uint8_t Type) {
    return Type == btSingle || Type == btFloat || Type == btExtended || Type == btCurrency;
}

// A whole number of a group's rows added to its 64-bit sum as
// TVDBVariant::Add adds it (wrapping), without Add's conversions of both
// operands; false, with the sum untouched, where Add has to do it.
// A + B of a whole-number SUM; a total past LARGEINT's range is refused,
// never kept as its low bits.
int64_t SumOf(int64_t A, int64_t B) {
    int64_t Total = 0;
    // The builtin reports whether the exact sum fits 64 bits, so 9223372036854775807 + 1 throws
    // here and does not turn negative.
    if (__builtin_add_overflow(A, B, &Total)) {
        throw EVDBException::CreateFmt(VDBError::AggregateSumOverflow,
                                       "Integer overflow: SUM leaves the range of %s",
                                       std::string("LARGEINT"));
    }
    return Total;
}

// Handles just the case of a present LARGEINT sum and a present whole number. On false nothing has
// changed, and Accumulate falls back to the variant's own Add.
bool AddWholeNumber(TVDBVariant& Sum, const TVDBVariant& Argument) {
    const uint8_t Type = Argument.GetDataType();
    if (Sum.GetDataType() != btLargeInt || Sum.IsNull() || Argument.IsNull()) return false;
    if (Type < btShortInt || Type > btCardinal) return false;
    // A type whose promotion with LARGEINT gives something else is left to Add, so the sum's type
    // stays what promotion says.
    if (GetPromotedDataType(btLargeInt, Type, false) != btLargeInt) return false;
    const int64_t Number = LoadIntegerField(Argument.GetDataPointer(), Type);
    Sum.SetAsLargeInt(SumOf(LoadInt64(Sum.GetDataPointer()), Number));
    return true;
}

}  // namespace

// The cleared variants read as Null, which is how Accumulate recognises a group's first value.
// WholeSum needs no reset, as it is read only while WholeSumHeld is set.
void TVDBAggregateState::Reset() {
    Count = 0;
    Total.Clear(0);
    Sum.Clear(0);
    Taken.clear();
    WholeSumHeld = false;
}

TVDBExprNodeAggregated::TVDBExprNodeAggregated(uint8_t Kind, bool IsDistinct,
                                               std::unique_ptr<TVDBExprNode> Argument)
    : TVDBExprNode(Kind), Distinct(IsDistinct ? 1 : 0) {
    if (Argument) AddChild(std::move(Argument));
}

// No argument is passed because Clone adds the copied children afterwards. Only the operator and
// the DISTINCT flag carry over, not the group's running state.
std::unique_ptr<TVDBExprNode> TVDBExprNodeAggregated::CloneShell() const {
    return std::make_unique<TVDBExprNodeAggregated>(Kind, Distinct != 0, nullptr);
}

TVDBVariant& TVDBExprNodeAggregated::GetDataValue() {
    if (!InGroup) {
        throw EVDBException::CreateFmt(VDBError::NodeNotAvailable, VDBExprMsg::NotAvailable,
                                       "The aggregate function " + GetOperatorName(Kind));
    }
    const TVDBAggregateState& S = *State;
    switch (Kind) {
        case opAvg:
            // With no values taken, AVG is Null and the division by zero is avoided. COUNT gives 0
            // for such a group, and the remaining operators give the Null held in Total.
            if (S.Count == 0 || S.Sum.IsNull()) {
                Value.Clear(0);
            } else {
                // Divides a copy, so the running sum stays intact and the value can be read again
                // or more rows added. For 2, 3 and 7 the sum 12 over a count of 3 gives 4.
                Value.Assign(S.Sum, true);
                TVDBVariant Divisor;
                Divisor.SetAsDouble(static_cast<double>(S.Count));
                Value.Divide(Divisor);
            }
            break;
        case opCount:
        case opCountAll:
            Value.SetAsInteger(S.Count);
            break;
        default:
            if (S.WholeSumHeld) {
                // A whole sum is a LARGEINT whatever the value read before.
                Value.Clear(0);
                Value.SetAsLargeInt(S.WholeSum);
            } else {
                Value.Assign(S.Total, true);
            }
            break;
    }
    return Value;
}

// Remembers the answer for the last type seen, so a column of one type looks up its promotion once
// and not on every row.
bool TVDBExprNodeAggregated::SumsAsWholeNumber(uint8_t Type) {
    if (Type != CheckedSumType) {
        CheckedSumType = Type;
        CheckedSumWhole = Type >= btShortInt && Type <= btCardinal &&
                          GetPromotedDataType(btLargeInt, Type, false) == btLargeInt;
    }
    return CheckedSumWhole;
}

// Hands the integer sum over to Total before variant code uses it; without this Total would lack
// the rows added in place. A later in-place row picks the sum up again from Total.
void TVDBExprNodeAggregated::SettleWholeSum() {
    TVDBAggregateState& S = *State;
    if (!S.WholeSumHeld) return;
    S.Total.SetAsLargeInt(S.WholeSum);
    S.WholeSumHeld = false;
}

// True means the row is fully dealt with, a Null included; false means the state is untouched and
// Accumulate must take the row through GetDataValue. For SUM over 5, Null, 7 the first row sets
// WholeSum to 5, the second is passed over and the third makes it 12.
bool TVDBExprNodeAggregated::AccumulateInPlace() {
    const void* Data = nullptr;
    int32_t Size = 0;
    uint8_t Type = 0;
    if (!Child(0)->PeekValue(Data, Size, Type)) return false;
    if (Data == nullptr) return true;  // no aggregate takes a Null
    TVDBAggregateState& S = *State;
    if (Kind == opCount) {
        ++S.Count;
        return true;
    }
    if (!SumsAsWholeNumber(Type)) return false;
    const int64_t Number = LoadIntegerField(Data, Type);
    if (S.WholeSumHeld) {
        S.WholeSum = SumOf(S.WholeSum, Number);
    } else if (S.Total.IsNull()) {
        S.WholeSum = Number;
    } else if (S.Total.GetDataType() == btLargeInt) {
        S.WholeSum = SumOf(LoadInt64(S.Total.GetDataPointer()), Number);
    } else {
        return false;  // a floating sum adds through the variant
    }
    S.WholeSumHeld = true;
    return true;
}

// Has to run before each group, the first included, since GetDataValue throws while InGroup is
// unset.
void TVDBExprNodeAggregated::ResetAggregate() {
    InGroup = true;
    Value.Clear(0);
    State->Reset();
}

// The key is the type code followed by the value's raw bytes, so equal bytes of different types
// stay apart. Strings that differ only in case are therefore distinct here, although MIN and MAX
// compare without regard to case. insert reports true only for a key not yet taken in this group.
bool TVDBExprNodeAggregated::FirstOccurrence(const TVDBVariant& Argument) {
    std::string Key(1, static_cast<char>(Argument.GetDataType()));
    if (Argument.GetDataPointer() != nullptr) {
        Key.append(static_cast<const char*>(Argument.GetDataPointer()),
                   static_cast<size_t>(Argument.GetDataSize()));
    }
    return State->Taken.insert(std::move(Key)).second;
}

void TVDBExprNodeAggregated::Accumulate() {
    // Handled before the argument check, as COUNT(*) needs no argument and counts every row, Nulls
    // included.
    if (Kind == opCountAll) {
        ++State->Count;
        return;
    }
    if (ChildCount() == 0) {
        throw EVDBException::CreateFmt(VDBError::AggregateUnknownOperator, VDBMsg::UnknownOperator,
                                       GetOperatorName(Kind));
    }
    // DISTINCT cannot use the short way, because its key is built from the variant.
    if (Distinct == 0 && (Kind == opSum || Kind == opCount) && AccumulateInPlace()) return;
    SettleWholeSum();
    TVDBVariant& Argument = Child(0)->GetDataValue();
    if (Argument.IsNull()) return;  // no aggregate takes a Null
    if (Distinct != 0 && !FirstOccurrence(Argument)) return;
    TVDBAggregateState& S = *State;
    TVDBVariant& Total = S.Total;
    switch (Kind) {
        case opSum:
            if (!Argument.IsNumeric()) {
                throw EVDBException::CreateFmt(VDBError::AggregateSumNotNumeric,
                                               "Not numeric argument in numeric operator '%s'",
                                               std::string("SUM"));
            }
            if (Total.IsNull()) {
                Total.Assign(Argument, true);
                // Widening the first value keeps later additions from being bound to a narrow
                // type: two 16-bit values of 30000 make 60000, past that type's limit of 32767. It
                // also lets AddWholeNumber take the following rows. Floating types keep their own
                // type, as GetDataType declares.
                if (!IsFloatingBaseType(Total.GetDataType())) Total.Cast(btLargeInt);
            } else if (!AddWholeNumber(Total, Argument)) {
                Total.Add(Argument);
            }
            break;
        case opAvg:
            if (!Argument.IsNumeric()) {
                throw EVDBException::CreateFmt(VDBError::AggregateAvgNotNumeric,
                                               "Not numeric argument in numeric operator '%s'",
                                               std::string("AVG"));
            }
            if (S.Sum.IsNull()) {
                S.Sum.Assign(Argument, true);
                if (S.Sum.GetDataType() != btFloat) S.Sum.Cast(btFloat);
            } else {
                S.Sum.Add(Argument);
            }
            // Counts only the rows that were added, so Nulls do not pull the average down: 4,
            // Null, 8 gives 12 / 2 = 6.
            ++S.Count;
            break;
        case opMin:
        case opMax: {
            if (Total.IsNull()) {
                Total.Assign(Argument, true);
                break;
            }
            TVDBCompareOptions Options;
            Options.RawResult = true;
            Options.CaseInsensitive = true;
            // A result of 1 is taken as Argument below Total and 2 as above it. A tie replaces
            // nothing, so the value met first stays.
            if (Argument.Compare(Total, Options) == (Kind == opMin ? 1 : 2)) {
                Total.Assign(Argument, true);
            }
            break;
        }
        case opCount:
            ++S.Count;
            break;
        default:
            throw EVDBException::CreateFmt(VDBError::AggregateUnknownOperator,
                                           VDBMsg::UnknownOperator, GetOperatorName(Kind));
    }
}

// These types must match what Accumulate and GetDataValue produce. The COUNT kinds fall to the
// default, which does not touch Child(0), since COUNT(*) may have none.
uint8_t TVDBExprNodeAggregated::GetDataType() {
    switch (Kind) {
        case opSum: {
            const uint8_t Type = Child(0)->GetDataType();
            return IsFloatingAdvancedType(Type) ? Type : adtLargeInt;
        }
        case opAvg:
            return adtFloat;
        case opMin:
        case opMax:
            return Child(0)->GetDataType();
        default:
            return adtInteger;
    }
}

// Only MIN and MAX return one of the argument's own values, so only they take over its size.
int32_t TVDBExprNodeAggregated::GetDataSize() {
    if ((Kind == opMin || Kind == opMax) && ChildCount() > 0) return Child(0)->GetDataSize();
    return 0;
}

bool TVDBExprNodeAggregated::CanBeEvaluated(TVDBAO* AO1, TVDBAO* AO2, TVDBCursor* Cursor,
                                            uint8_t KeepHidden) {
    // An aggregate has a value only at a grouping operator; a null AO1 counts as none. The base
    // version, called by its qualified name, then checks the argument.
    if (AO1 == nullptr || !AO1->IsGroupByOperator()) return false;
    return TVDBExprNode::CanBeEvaluated(AO1, AO2, Cursor, KeepHidden);
}
