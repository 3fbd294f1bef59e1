// Sorting the entries of an index build by byte strings that order as the
// key reference orders the entries.
//
// An index over whole numbers (the temporary index of a GROUP BY or an
// ORDER BY over number columns, a key index) is built by sorting all its
// entries. Comparing them through the key reference costs a call and a
// type dispatch per column per comparison; here each entry becomes, once,
// a short byte string that compares with plain unsigned comparisons in
// the same order: per column a Null flag byte and the value big-endian
// with its sign bit flipped (all bytes inverted for a descending column),
// then the record ID. Columns of any other type (texts under a collation,
// floating point numbers, prefix columns) keep the key reference's
// comparison: the function then declines. A key of at most eight such
// bytes with few distinct values (a grouping column), whose entries came
// in record ID order, is sorted by counting the entries into a bucket per
// key instead of comparing them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TVDBRecordKeyRef;

// The bits of a whole number of BaseType at Value (stored little-endian),
// with the sign bit flipped for signed types so that unsigned order is
// number order, and its size in bytes: the value part of a column's
// normalised string. Size 0 for a type whose keys are not normalised.
size_t NormalisedNumberBits(uint8_t BaseType, const uint8_t* Value, uint64_t& Bits);

// A normalised string of at most 16 bytes built up in two words: each
// part goes in after the parts before it, as the low bits. Strings of one
// width compare as (High, Low) pairs in the order of their bytes.
struct TVDBTwoWordString {
    uint64_t High = 0;
    uint64_t Low = 0;
    void Append(uint64_t Bits, unsigned BitCount) {  // 1 to 64 bits
        if (BitCount == 64) {
            High = Low;
            Low = Bits;
            return;
        }
        High = (High << BitCount) | (Low >> (64 - BitCount));
        Low = (Low << BitCount) | Bits;
    }
    bool operator==(const TVDBTwoWordString& Other) const {
        return High == Other.High && Low == Other.Low;
    }
    bool operator<(const TVDBTwoWordString& Other) const {
        return High != Other.High ? High < Other.High : Low < Other.Low;
    }
};

// Order receives the entry numbers of Count entries of EntrySize bytes
// each (key, then payload) lying in Entries, in the order the key
// reference and ComparePayloads give them; false, with Order untouched,
// when some key column is not a whole number or the strings would not fit.
bool SortByNormalisedKeys(const TVDBRecordKeyRef& Ref, const std::vector<uint8_t>& Entries,
                          size_t EntrySize, int32_t Count, std::vector<int32_t>& Order);
