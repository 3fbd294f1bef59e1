// Field values of current rows compared in place, and values kept past
// their row.
#include "db/sql/relational/row_values.h"

#include <cstring>

#include "db/foundation/values/value_conversion.h"
#include "db/sql/expr/expr_same_type_compare.h"

namespace {

int CompareRaw(const TVDBRawValue& A, const TVDBRawValue& B) {
    // Two present values of one plain type (join keys, group values) are
    // compared straight from their bytes; the rest take the general path
    // with its promotions and Null codes.
    int Outcome = CompareEqual;
    if (A.Data != nullptr && B.Data != nullptr && A.BaseType == B.BaseType &&
        CompareSameTypeBytes(A.Data, A.Size, B.Data, B.Size, A.BaseType, false, Outcome)) {
        return Outcome;
    }
    return CompareValueBuffers(A.Data, B.Data, A.BaseType, B.BaseType, A.Data == nullptr,
                               B.Data == nullptr, -1, false);
}

TVDBCompareOptions RawOptions() {
    TVDBCompareOptions Options;
    Options.RawResult = true;
    return Options;
}

}  // namespace

int CompareRowFields(const TVDBRowField& A, const TVDBRowField& B, TVDBVariant& ScratchA,
                     TVDBVariant& ScratchB) {
    TVDBRawValue ValueA, ValueB;
    if (A.Peek(ValueA) && B.Peek(ValueB)) return CompareRaw(ValueA, ValueB);
    ScratchA.Clear(0);
    ScratchB.Clear(0);
    A.Read(ScratchA);
    B.Read(ScratchB);
    return ScratchA.Compare(ScratchB, RawOptions());
}

void TVDBKeptValue::Keep(const TVDBRowField& Field) {
    VariantFilled = false;
    TVDBRawValue Current;
    Raw = Field.Peek(Current);
    if (!Raw) {
        Variant.Clear(0);
        Field.Read(Variant);
        VariantFilled = true;
        return;
    }
    Value = Current;
    if (Current.Data == nullptr) return;
    Bytes.resize(static_cast<size_t>(Current.Size));
    std::memcpy(Bytes.data(), Current.Data, Bytes.size());
    Value.Data = Bytes.data();
}

int TVDBKeptValue::CompareCurrent(const TVDBRowField& Field) {
    TVDBRawValue Current;
    if (Raw && Field.Peek(Current)) return CompareRaw(Current, Value);
    Scratch.Clear(0);
    Field.Read(Scratch);
    return Scratch.Compare(AsVariant(), RawOptions());
}

const TVDBVariant& TVDBKeptValue::AsVariant() {
    if (!VariantFilled) {
        // What GetFieldValue would have read from the kept bytes.
        if (Value.Data == nullptr) {
            Variant.Clear(Value.BaseType);
        } else {
            Variant.SetData(Value.Data, Value.Size, Value.BaseType, true);
        }
        VariantFilled = true;
    }
    return Variant;
}
