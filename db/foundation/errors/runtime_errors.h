// Errors of the basic numeric and date routines, where engine code relies on them.
//
// Some engine routines let a platform failure through instead of raising an
// engine code: integer overflow in a date subtraction, an invalid float to
// integer conversion, a date that does not exist. C++ does not trap on these,
// so the engine checks explicitly and throws these classes, which callers may
// catch as std::exception (the conversions wrap them into their own codes).
#pragma once

#include <stdexcept>

// Integer arithmetic left its type's range.
class EIntOverflow : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};

// A float operation with no valid result (too large for an integer, NaN).
class EInvalidOp : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

// A text that does not parse, a format that does not fit its arguments, a
// calendar value that is not a valid date or time.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
