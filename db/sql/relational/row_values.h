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

#include "db/foundation/values/vdb_variant.h"
#include "db/sql/relational/ao.h"

// The raw comparison code (CompareValueBuffers) of A's field NoA with B's
// field NoB in their current rows. The scratch values serve the variant
// way.
int CompareRowFields(TVDBAOBase& A, int32_t NoA, TVDBAOBase& B, int32_t NoB,
                     TVDBVariant& ScratchA, TVDBVariant& ScratchB);

// One field's value of a row, kept past the row: its bytes are copied
// (into storage reused from row to row), or, where they cannot be
// reached, the value read into a variant.
class TVDBKeptValue {
public:
    void Keep(TVDBAOBase& Operator, int32_t FieldNo);
    // The raw comparison code of the field's value in Operator's current
    // row with the kept one.
    int CompareCurrent(TVDBAOBase& Operator, int32_t FieldNo);

private:
    const TVDBVariant& AsVariant();

    bool Raw = false;
    bool VariantFilled = false;
    TVDBRawValue Value;
    std::vector<unsigned char> Bytes;
    TVDBVariant Variant;
    TVDBVariant Scratch;
};
