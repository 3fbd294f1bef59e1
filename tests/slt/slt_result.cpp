/*
 * Writes query values as text and compares them with the lines a record expects. Each value is
 * formatted by its column's type letter, the rows are then sorted and flattened, and the flat list
 * is compared value by value or through its MD5. The sort must come before the check, because both
 * comparisons depend on order. Equality is equality of text, so a change to a value's form changes
 * which records pass and what the hashes are.
 */
#include "tests/slt/slt_result.h"

// Must stand before the include: Crypto++ offers the CryptoPP::Weak namespace used below only when
// this is defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/variant/variant.h"

namespace {

// A text read as a number the way the reference engine reads one: its
// leading number, 0 when it has none.
double LeadingNumber(const std::string& Text) {
    return std::strtod(Text.c_str(), nullptr);
}

// Casting NaN or a value outside the range of int64_t is undefined in C++, so those cases are
// settled first. The bound is 2^63, one above the largest int64_t, hence >=. The cast cuts toward
// zero: -7.9 gives -7.
int64_t ToInteger(double Value) {
    if (std::isnan(Value)) return 0;
    if (Value >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (Value <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(Value);
}

std::string Printable(std::string Text) {
    for (char& C : Text) {
        const auto Byte = static_cast<unsigned char>(C);
        // Works on bytes, so a character of two bytes in UTF-8 becomes "@@".
        if (Byte < 0x20 || Byte > 0x7E) C = '@';
    }
    return Text;
}

// "N values hashing to <32 hex digits>".
bool ParseHashLine(const std::string& Line, std::string& Count, std::string& Hash) {
    static const std::string KMiddle = " values hashing to ";
    const size_t At = Line.find(KMiddle);
    if (At == std::string::npos || At == 0) return false;
    Count = Line.substr(0, At);
    Hash = Line.substr(At + KMiddle.size());
    // Count and Hash are already written when this gives false. A line with upper-case hex digits
    // is not a hash line and is compared as a plain value.
    return Count.find_first_not_of("0123456789") == std::string::npos && Hash.size() == 32 &&
           Hash.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string FormatSltValue(const TVariant& Value, char Type) {
    const TVariant::Kind Kind = Value.GetKind();
    // Comes before the switch so that a null reads NULL under every column type.
    if (Kind == TVariant::vkNull) return "NULL";
    char Buffer[64];
    switch (Type) {
        case 'I': {
            int64_t Number = 0;
            if (Kind == TVariant::vkInteger || Kind == TVariant::vkBoolean) {
                Number = Value.AsInteger();
            } else if (Kind == TVariant::vkString) {
                Number = ToInteger(LeadingNumber(Value.AsString()));
            } else {
                Number = ToInteger(Value.AsFloat());
            }
            std::snprintf(Buffer, sizeof Buffer, "%lld", static_cast<long long>(Number));
            return Buffer;
        }
        case 'R': {
            const double Number = Kind == TVariant::vkString ? LeadingNumber(Value.AsString())
                                                             : Value.AsFloat();
            std::snprintf(Buffer, sizeof Buffer, "%.3f", Number);
            return Buffer;
        }
        default: {
            std::string Text;
            if (Kind == TVariant::vkFloat) {
                std::snprintf(Buffer, sizeof Buffer, "%.15g", Value.AsFloat());
                Text = Buffer;
                // "%.15g" prints 2.0 as "2", which gets ".0" to stay apart from an integer. The
                // letters spare exponents, inf and nan: "1e+20" is left alone.
                if (Text.find_first_of(".eni") == std::string::npos) Text += ".0";
            } else {
                Text = Value.AsString();
            }
            return Text.empty() ? "(empty)" : Printable(Text);
        }
    }
}

std::string SltHash(const std::vector<std::string>& Values) {
    CryptoPP::Weak::MD5 Hash;
    for (const std::string& Value : Values) {
        Hash.Update(reinterpret_cast<const CryptoPP::byte*>(Value.data()), Value.size());
        // The line feed after each value keeps "ab" apart from "a", "b".
        Hash.Update(reinterpret_cast<const CryptoPP::byte*>("\n"), 1);
    }
    CryptoPP::byte Digest[CryptoPP::Weak::MD5::DIGESTSIZE];
    Hash.Final(Digest);
    static const char* const KHex = "0123456789abcdef";
    std::string Text;
    for (CryptoPP::byte Byte : Digest) {
        Text += KHex[Byte >> 4];
        Text += KHex[Byte & 15];
    }
    return Text;
}

std::vector<std::string> SortSltValues(std::vector<std::vector<std::string>> Rows, TSltSort Sort) {
    // Rows compare as text from their first value on, so "10" comes before "2".
    if (Sort == TSltSort::RowSort) std::sort(Rows.begin(), Rows.end());
    std::vector<std::string> Values;
    for (std::vector<std::string>& Row : Rows) {
        for (std::string& Value : Row) Values.push_back(std::move(Value));
    }
    if (Sort == TSltSort::ValueSort) std::sort(Values.begin(), Values.end());
    return Values;
}

std::optional<std::string> CheckSltResult(const TSltRecord& Record,
                                          const std::vector<std::string>& Values) {
    std::string Count, Hash;
    // A single expected line that is not of the hash form falls through and is compared as a plain
    // value.
    if (Record.Expected.size() == 1 && ParseHashLine(Record.Expected[0], Count, Hash)) {
        // Compared as text, so a count written with leading zeros does not match.
        if (Count != std::to_string(Values.size())) {
            return "expected " + Count + " values, got " + std::to_string(Values.size());
        }
        if (Hash != SltHash(Values)) return "the hash of the values differs";
        return std::nullopt;
    }
    // Settles the size first, so the loop below can index Expected by the position in Values.
    if (Record.Expected.size() != Values.size()) {
        return "expected " + std::to_string(Record.Expected.size()) + " values, got " +
               std::to_string(Values.size());
    }
    for (size_t I = 0; I < Values.size(); ++I) {
        if (Record.Expected[I] != Values[I]) {
            return "value " + std::to_string(I + 1) + ": expected '" + Record.Expected[I] +
                   "', got '" + Values[I] + "'";
        }
    }
    return std::nullopt;
}
