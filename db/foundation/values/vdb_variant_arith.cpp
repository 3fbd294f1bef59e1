// Arithmetic of the engine's typed value, as the expression evaluator uses it.
//
// Both operands are first promoted to their common type (this value is cast
// in place). A sum or product of whole numbers past their type's range is
// refused (30643), never kept as its low bits; every non-engine failure of
// a division becomes 30128.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "db/foundation/containers/memory_manager.h"
#include "db/foundation/errors/exception.h"
#include "db/foundation/errors/runtime_errors.h"
#include "db/foundation/streams/endian.h"
#include "db/foundation/values/data_types.h"
#include "db/foundation/values/engine_datetime.h"
#include "db/foundation/values/integer_range.h"
#include "db/foundation/values/value_conversion.h"
#include "db/foundation/values/vdb_variant.h"

namespace {

// A failure of the arithmetic itself (not of the engine).
class EArithmetic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Another value read as base type T: its own bytes when it already has T,
// else a converted copy that lives as long as this object.
class TOperandAs {
public:
    TOperandAs(const TVDBVariant& Value, uint8_t T) {
        if (Value.GetDataType() == T) {
            Bytes = Value.GetDataPointer();
        } else {
            int32_t Size = 0;
            Owned = ConvertValue(Value.GetDataPointer(), Value.GetDataSize(), Value.GetDataType(),
                                 T, Size);
            Bytes = Owned;
        }
    }
    ~TOperandAs() {
        if (Owned) MemoryManager.FreeAndNillMem(Owned);
    }
    TOperandAs(const TOperandAs&) = delete;
    TOperandAs& operator=(const TOperandAs&) = delete;

    const void* Bytes = nullptr;

private:
    void* Owned = nullptr;
};

int32_t NotNumericCode(char Operator) {
    switch (Operator) {
        case '+':
            return VDBError::VariantAddNotNumeric;
        case '*':
            return VDBError::VariantMultiplyNotNumeric;
        default:
            return VDBError::VariantDivideNotNumeric;
    }
}

// Signed integers: a sum or product outside the range of T overflows; a
// division checks for zero, and the one quotient that leaves a 32- or
// 64-bit range overflows (narrower types were always divided as 32-bit and
// wrap).
template <class T>
T SignedOperation(T A, T B, char Operator) {
    T Result = 0;
    switch (Operator) {
        case '+':
            if (__builtin_add_overflow(A, B, &Result)) throw EIntOverflow("Integer overflow");
            return Result;
        case '*':
            if (__builtin_mul_overflow(A, B, &Result)) throw EIntOverflow("Integer overflow");
            return Result;
        default:
            if (B == 0) throw EArithmetic("Division by zero");
            if (sizeof(T) >= 4 && A == std::numeric_limits<T>::min() && B == -1) {
                throw EIntOverflow("Integer overflow");
            }
            return static_cast<T>(static_cast<int64_t>(A) / static_cast<int64_t>(B));
    }
}

template <class T>
T UnsignedOperation(T A, T B, char Operator) {
    T Result = 0;
    switch (Operator) {
        case '+':
            if (__builtin_add_overflow(A, B, &Result)) throw EIntOverflow("Integer overflow");
            return Result;
        case '*':
            if (__builtin_mul_overflow(A, B, &Result)) throw EIntOverflow("Integer overflow");
            return Result;
        default:
            if (B == 0) throw EArithmetic("Division by zero");
            return static_cast<T>(A / B);
    }
}

template <class T>
T FloatOperation(T A, T B, char Operator) {
    switch (Operator) {
        case '+':
            return A + B;
        case '*':
            return A * B;
        default:
            break;
    }
    if (std::isnan(A) || std::isnan(B)) throw EInvalidOp("Invalid floating point operation");
    if (B == 0) throw EArithmetic("Floating point division by zero");
    const T Quotient = A / B;
    if (std::isnan(Quotient)) throw EInvalidOp("Invalid floating point operation");
    if (std::isinf(Quotient) && !std::isinf(A)) throw EArithmetic("Floating point overflow");
    return Quotient;
}

// Dates and times, summed, multiplied or divided part by part; whole days
// that the time part collects move into the date.
TEngineTimeStamp StampOperation(TEngineTimeStamp A, TEngineTimeStamp B, char Operator) {
    if (Operator == '+') {
        // A TIME promoted to DATETIME carries no date; in a sum it counts
        // as day 0, so DATE + TIME is that date at that time.
        if (A.Date == NullEngineDate) A.Date = 0;
        if (B.Date == NullEngineDate) B.Date = 0;
    }
    int64_t Date = 0, Time = 0;
    switch (Operator) {
        case '+':
            Date = static_cast<int64_t>(A.Date) + B.Date;
            Time = static_cast<int64_t>(A.Time) + B.Time;
            break;
        case '*':
            Date = static_cast<int64_t>(A.Date) * B.Date;
            Time = static_cast<int64_t>(A.Time) * B.Time;
            break;
        default:
            Date = SignedOperation<int32_t>(A.Date, B.Date, '/');
            Time = SignedOperation<int32_t>(A.Time, B.Time, '/');
            break;
    }
    if (Time > MSecsPerEngineDay - 1) {
        Date += Time / MSecsPerEngineDay;
        Time %= MSecsPerEngineDay;
    }
    return {static_cast<int32_t>(static_cast<uint32_t>(Date)),
            static_cast<int32_t>(static_cast<uint32_t>(Time))};
}

}  // namespace

void TVDBVariant::ApplyOperator(const TVDBVariant& Other, char Operator) {
    const uint8_t T = GetPromotedDataType(DataType, Other.DataType, false);
    Cast(T);
    if (IsStringType(T) && Operator == '+') {
        if (IsWideStringType(T)) {
            SetAsWideString(GetAsWideString() + Other.GetAsWideString());
        } else {
            SetAsString(GetAsString() + Other.GetAsString());
        }
        return;
    }
    const auto Fail = [&] {
        const char Text[2] = {Operator, 0};
        return EVDBException::CreateFmt(NotNumericCode(Operator),
                                        "Not numeric argument in numeric operator '%s'", Text);
    };
    switch (T) {
        case btShortInt:
        case btSmallInt:
        case btInteger:
        case btLargeInt:
        case btByte:
        case btWord:
        case btCardinal:
        case btSingle:
        case btFloat:
        case btExtended:
        case btDate:
        case btTime:
        case btDateTime:
        case btLogical:
        case btCurrency:
            break;
        default:
            throw Fail();
    }
    const TOperandAs B(Other, T);
    const void* A = Data;
    unsigned char Out[16] = {};
    switch (T) {
        case btShortInt:
            StoreInt8(Out, SignedOperation(LoadInt8(A), LoadInt8(B.Bytes), Operator));
            break;
        case btSmallInt:
            StoreInt16(Out, SignedOperation(LoadInt16(A), LoadInt16(B.Bytes), Operator));
            break;
        case btInteger:
        case btDate:
        case btTime:
            StoreInt32(Out, SignedOperation(LoadInt32(A), LoadInt32(B.Bytes), Operator));
            break;
        case btLargeInt:
            StoreInt64(Out, SignedOperation(LoadInt64(A), LoadInt64(B.Bytes), Operator));
            break;
        case btByte:
            StoreUInt8(Out, UnsignedOperation(LoadUInt8(A), LoadUInt8(B.Bytes), Operator));
            break;
        case btWord:
            StoreUInt16(Out, UnsignedOperation(LoadUInt16(A), LoadUInt16(B.Bytes), Operator));
            break;
        case btCardinal:
            StoreUInt32(Out, UnsignedOperation(LoadUInt32(A), LoadUInt32(B.Bytes), Operator));
            break;
        case btSingle:
            StoreSingle(Out, FloatOperation(LoadSingle(A), LoadSingle(B.Bytes), Operator));
            break;
        case btFloat:
        case btCurrency:
            StoreDouble(Out, FloatOperation(LoadDouble(A), LoadDouble(B.Bytes), Operator));
            break;
        case btExtended:
            StoreExtended(Out, FloatOperation(LoadExtended(A), LoadExtended(B.Bytes), Operator));
            break;
        case btDateTime:
            StoreEngineTimeStamp(Out, StampOperation(LoadEngineTimeStamp(A),
                                                     LoadEngineTimeStamp(B.Bytes), Operator));
            break;
        case btLogical:
            // Every operator is OR on logical values.
            StoreInt16(Out, (LoadInt16(A) != 0 || LoadInt16(B.Bytes) != 0) ? -1 : 0);
            break;
    }
    SetTypedValue(Out, T);
}

namespace {

// A sum or product that left its type's range, named by the type the
// operands were promoted to.
EVDBException OverflowError(char Operator, uint8_t Type) {
    const char Text[2] = {Operator, 0};
    return EVDBException::CreateFmt(VDBError::VariantIntegerOverflow,
                                    "Integer overflow: the result of '%s' leaves the range of %s",
                                    Text, BaseTypeToName(Type));
}

}  // namespace

void TVDBVariant::Add(const TVDBVariant& Other) {
    if (Other.IsNull()) {
        if (!IsString()) SetNull();  // string + Null is the string
        return;
    }
    if (IsNull()) {
        if (IsString()) Assign(Other, true);
        return;
    }
    try {
        ApplyOperator(Other, '+');
    } catch (const EIntOverflow&) {
        throw OverflowError('+', DataType);
    }
}

void TVDBVariant::Multiply(const TVDBVariant& Other) {
    if (Other.IsNull()) {
        SetNull();
        return;
    }
    if (IsNull()) return;
    try {
        ApplyOperator(Other, '*');
    } catch (const EIntOverflow&) {
        throw OverflowError('*', DataType);
    }
}

void TVDBVariant::Divide(const TVDBVariant& Other) {
    if (Other.IsNull()) {
        SetNull();
        return;
    }
    if (IsNull()) return;
    try {
        ApplyOperator(Other, '/');
    } catch (const EVDBException&) {
        throw;
    } catch (const std::exception& E) {
        throw EVDBException::CreateFmt(VDBError::VariantDivisionError, "Division error: %s",
                                       E.what());
    }
}

void TVDBVariant::Negate() {
    if (IsNull()) return;
    unsigned char Out[16] = {};
    // -v of a type's lowest number, and of an unsigned number but 0, has no
    // place in the type: refused as any other result past its range, never
    // kept as its low bits (-(-128) as -128, -5 as BYTE 251).
    switch (DataType) {
        case btShortInt: {
            const int8_t V = LoadInt8(Data);
            if (V == std::numeric_limits<int8_t>::min()) throw OverflowError('-', DataType);
            StoreInt8(Out, static_cast<int8_t>(-V));
            break;
        }
        case btSmallInt: {
            const int16_t V = LoadInt16(Data);
            if (V == std::numeric_limits<int16_t>::min()) throw OverflowError('-', DataType);
            StoreInt16(Out, static_cast<int16_t>(-V));
            break;
        }
        case btInteger:
        case btDate: {
            const int32_t V = LoadInt32(Data);
            if (V == std::numeric_limits<int32_t>::min()) throw OverflowError('-', DataType);
            StoreInt32(Out, -V);
            break;
        }
        case btLargeInt: {
            const int64_t V = LoadInt64(Data);
            if (V == std::numeric_limits<int64_t>::min()) throw OverflowError('-', DataType);
            StoreInt64(Out, -V);
            break;
        }
        case btByte:
            if (LoadUInt8(Data) != 0) throw OverflowError('-', DataType);
            break;
        case btWord:
            if (LoadUInt16(Data) != 0) throw OverflowError('-', DataType);
            break;
        case btCardinal:
            if (LoadUInt32(Data) != 0) throw OverflowError('-', DataType);
            break;
        case btSingle:
            StoreSingle(Out, -LoadSingle(Data));
            break;
        case btFloat:
        case btCurrency:
            StoreDouble(Out, -LoadDouble(Data));
            break;
        case btExtended:
            StoreExtended(Out, -LoadExtended(Data));
            break;
        case btLogical:
            StoreInt16(Out, LoadInt16(Data) == 0 ? -1 : 0);
            break;
        default:
            throw EVDBException::CreateFmt(VDBError::VariantCannotNegate,
                                           "Cannot invert value with not numeric type '%s'",
                                           BaseTypeToName(DataType));
    }
    SetTypedValue(Out, DataType);
}
