// Comparing values of operators' current rows where they lie in their
// record buffers, for the per-row comparisons of the merge join and the
// grouping: a copy into a variant (allocated, filled, freed) per value and
// row cost more than the comparison itself. The results are those of
// TVDBVariant::Compare on the values GetFieldValue reads; a value that is
// not a stored field's (a computed field, a BLOB, the Null side of an
// outer join) goes through the variants.
#pragma once

#include <cstdint>
#include <vector>

#include "db/expr/expr_same_type_compare.h"
#include "db/foundation/values/vdb_variant.h"
#include "db/sql/operators/ao.h"

// One operator's field, bound for the rows of one pass: where its value
// lies is resolved once (TVDBAOBase::ResolveStoredField) when the pass
// starts, and each row's value is then found without following the links.
struct TVDBRowField {
    void Bind(TVDBAOBase& NewOperator, int32_t NewFieldNo) {
        Operator = &NewOperator;
        FieldNo = NewFieldNo;
        Operator->ResolveStoredField(FieldNo, Ref);
    }
    // As TVDBAOBase::PeekFieldValue.
    bool Peek(TVDBRawValue& Value) const { return Operator->PeekStoredField(FieldNo, Ref, Value); }
    void Read(TVDBVariant& Value) const { Operator->GetFieldValue(Value, FieldNo, true); }

    TVDBAOBase* Operator = nullptr;
    int32_t FieldNo = 0;
    TVDBStoredFieldRef Ref;
};

// The raw comparison code (CompareValueBuffers) of A's value with B's in
// their current rows. The scratch values serve the variant way.
int CompareRowFields(const TVDBRowField& A, const TVDBRowField& B, TVDBVariant& ScratchA,
                     TVDBVariant& ScratchB);
// Two present values of one plain type compared straight from their bytes,
// as CompareRowFields compares them; false where the general way is due (a
// Null, two types, a type without a shortcut). Inline: the merge join
// compares its keys several times a row.
[[gnu::always_inline]] inline bool CompareSameTypeInPlace(const TVDBRawValue& A,
                                                          const TVDBRawValue& B, int& Outcome) {
    return A.Data != nullptr && B.Data != nullptr && A.BaseType == B.BaseType &&
           CompareSameTypeBytes(A.Data, A.Size, B.Data, B.Size, A.BaseType, false, Outcome);
}

// CompareRowFields with each value as its Peek found it in the current
// row, or nullptr where Peek gave none.
int CompareRowFields(const TVDBRowField& A, const TVDBRawValue* PeekedA, const TVDBRowField& B,
                     const TVDBRawValue* PeekedB, TVDBVariant& ScratchA, TVDBVariant& ScratchB);

// One field's value of a row, kept past the row: its bytes are copied
// (into storage reused from row to row), or, where they cannot be
// reached, the value read into a variant.
class TVDBKeptValue {
public:
    void Keep(const TVDBRowField& Field);
    // Keep with the field's value as its Peek found it in the current row
    // (Peeked), or nullptr where Peek gave no value.
    void Keep(const TVDBRowField& Field, const TVDBRawValue* Peeked);
    // The raw comparison code of the field's value in the current row with
    // the kept one.
    int CompareCurrent(const TVDBRowField& Field);
    // CompareCurrent with the current value as Peek found it, or nullptr.
    int CompareCurrent(const TVDBRowField& Field, const TVDBRawValue* Peeked) {
        int Outcome = 0;
        if (Raw && Peeked != nullptr && CompareSameTypeInPlace(*Peeked, Value, Outcome)) {
            return Outcome;
        }
        return CompareCurrentGenerally(Field, Peeked);
    }

private:
    int CompareCurrentGenerally(const TVDBRowField& Field, const TVDBRawValue* Peeked);
    const TVDBVariant& AsVariant();

    bool Raw = false;
    bool VariantFilled = false;
    TVDBRawValue Value;
    std::vector<unsigned char> Bytes;
    TVDBVariant Variant;
    TVDBVariant Scratch;
};
