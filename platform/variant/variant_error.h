// EVariantError: a TVariant that cannot be read as the asked type.
//
// The variant is a basic value used by the dataset framework and the engine
// alike, so it raises its own error rather than one of either layer. The
// message names the value and the type ("Could not convert variant value
// 'x' to type Integer"); the dataset framework passes it on as a database
// error where a variant meets a field.
#pragma once

#include <stdexcept>
#include <string>

class EVariantError : public std::runtime_error {
public:
    explicit EVariantError(const std::string& Message) : std::runtime_error(Message) {}
};
