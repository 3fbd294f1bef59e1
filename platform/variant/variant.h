// TVariant: a loosely typed value for the operations that take values of any
// field type (Locate and Lookup keys, parameters, InsertRecord, AsVariant).
//
// Strings are CP1252 bytes. Dates are TDateTime doubles with their own kind,
// so that a date key compares as a date and not as a number.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class TVariant {
public:
    enum Kind { vkNull, vkBoolean, vkInteger, vkFloat, vkDateTime, vkString, vkArray };

    TVariant() = default;
    TVariant(bool V) : value_(V) {}
    TVariant(int V) : value_(std::int64_t{V}) {}
    TVariant(std::int64_t V) : value_(V) {}
    TVariant(double V) : value_(V) {}
    TVariant(const char* V) : value_(std::string(V)) {}
    TVariant(std::string V) : value_(std::move(V)) {}
    TVariant(std::vector<TVariant> Items) : value_(std::move(Items)) {}
    static TVariant DateTime(double Value);

    Kind GetKind() const;
    bool IsNull() const { return GetKind() == vkNull; }

    // Conversions raise EVariantError when the value cannot be read as the type.
    bool AsBoolean() const;
    std::int64_t AsInteger() const;
    double AsFloat() const;        // dates give their TDateTime
    std::string AsString() const;  // numbers with "." as decimal point
    const std::vector<TVariant>& AsArray() const;

    bool operator==(const TVariant& Other) const;

private:
    struct DateValue {
        double value;
        bool operator==(const DateValue&) const = default;
    };
    std::variant<std::monostate, bool, std::int64_t, double, DateValue, std::string,
                 std::vector<TVariant>>
        value_;
};

// Shortest text that reads back as the same double, "." as decimal point.
std::string FloatToPlainText(double Value);
// Reads a whole number or decimal text; "," counts as decimal point as well.
bool TryTextToFloat(const std::string& Text, double& Value);
bool TryTextToInt64(const std::string& Text, std::int64_t& Value);
