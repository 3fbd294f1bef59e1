// Field values of current rows compared in place, and values kept past
// their row.
#include "db/sql/operators/row_values.h"

#include <cstring>

#include "db/foundation/values/value_conversion.h"

namespace {

// Compares two field values by their bytes when both can be reached in the record buffers, and
// through variants otherwise. TVDBKeptValue follows the same split for a value that must outlive
// its row: Keep stores it either as copied bytes or as a variant, and CompareCurrent later sets
// the current row's value against it. Keep has to run before the comparisons that rely on it.
int CompareRawValues(const TVDBRawValue& A, const TVDBRawValue& B) {
    // Two present values of one plain type (join keys, group values) are
    // compared straight from their bytes; the rest take the general path
    // with its promotions and Null codes.
    int Outcome = CompareEqual;
    if (CompareSameTypeInPlace(A, B, Outcome)) return Outcome;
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
    // One failed Peek sends both values through the variants, even if the other value's bytes were
    // found.
    if (A.Peek(ValueA) && B.Peek(ValueB)) return CompareRawValues(ValueA, ValueB);
    return CompareRowFields(A, nullptr, B, nullptr, ScratchA, ScratchB);
}

int CompareRowFields(const TVDBRowField& A, const TVDBRawValue* PeekedA, const TVDBRowField& B,
                     const TVDBRawValue* PeekedB, TVDBVariant& ScratchA, TVDBVariant& ScratchB) {
    if (PeekedA != nullptr && PeekedB != nullptr) return CompareRawValues(*PeekedA, *PeekedB);
    ScratchA.Clear(0);
    ScratchB.Clear(0);
    A.Read(ScratchA);
    B.Read(ScratchB);
    return ScratchA.Compare(ScratchB, RawOptions());
}

void TVDBKeptValue::Keep(const TVDBRowField& Field) {
    TVDBRawValue Current;
    const bool Peeked = Field.Peek(Current);
    Keep(Field, Peeked ? &Current : nullptr);
}

void TVDBKeptValue::Keep(const TVDBRowField& Field, const TVDBRawValue* Peeked) {
    // Drops the variant cached for the previously kept row; otherwise AsVariant would return that
    // older value.
    VariantFilled = false;
    Raw = Peeked != nullptr;
    if (!Raw) {
        Variant.Clear(0);
        Field.Read(Variant);
        VariantFilled = true;
        return;
    }
    Value = *Peeked;
    // A kept Null is marked by Value.Data being nullptr; Bytes may still hold an earlier row's
    // content.
    if (Peeked->Data == nullptr) return;
    Bytes.resize(static_cast<size_t>(Peeked->Size));
    std::memcpy(Bytes.data(), Peeked->Data, Bytes.size());
    // Set after the resize, which can move the storage.
    Value.Data = Bytes.data();
}

int TVDBKeptValue::CompareCurrent(const TVDBRowField& Field) {
    TVDBRawValue Current;
    // Without kept bytes a peeked value could not be used, so Peek is skipped.
    const bool Peeked = Raw && Field.Peek(Current);
    return CompareCurrent(Field, Peeked ? &Current : nullptr);
}

int TVDBKeptValue::CompareCurrentGenerally(const TVDBRowField& Field,
                                            const TVDBRawValue* Peeked) {
    // The current value comes first here and below, so both ways give the same direction.
    if (Raw && Peeked != nullptr) return CompareRawValues(*Peeked, Value);
    Scratch.Clear(0);
    Field.Read(Scratch);
    return Scratch.Compare(AsVariant(), RawOptions());
}

const TVDBVariant& TVDBKeptValue::AsVariant() {
    // Converts at most once per kept value, however many rows are compared with it.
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
