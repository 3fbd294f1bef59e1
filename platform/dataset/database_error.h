// Errors of the dataset framework.
//
// EDatabaseError is what a dataset, field, data source or parameter raises
// when an operation does not fit its state or its data. The message names the
// component first ("TableFuel: Field 'N' must have a value"), so that a box
// the user sees tells which dataset refused. EAbort is the silent exception:
// it unwinds an operation that a handler chose to abort, and callers that
// show errors do not show it.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/variant/variant_error.h"

class TComponent;

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& Message) : std::runtime_error(Message) {}
};

// A value a field cannot hold (a text that is no number, a number outside
// the field's range). It names the field and the text, so that a window can
// say so in the interface language with the caption the user sees.
class EFieldValueError : public EDatabaseError {
public:
    EFieldValueError(const std::string& Message, std::string FieldCaption, std::string Value)
        : EDatabaseError(Message), fieldCaption_(std::move(FieldCaption)), value_(std::move(Value)) {}
    const std::string& FieldCaption() const { return fieldCaption_; }
    const std::string& Value() const { return value_; }

private:
    std::string fieldCaption_;
    std::string value_;
};

class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Raises EDatabaseError; with a named component the message is prefixed by
// its name and ": ".
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);
// Raises EFieldValueError, its message prefixed as DatabaseError's.
[[noreturn]] void FieldValueError(const std::string& Message, const std::string& FieldCaption,
                                  const std::string& Value, const TComponent* Component = nullptr);

// Runs a TVariant conversion for the framework: a value that does not convert
// raises EDatabaseError with the variant's message, like every other refusal
// of a dataset, field or parameter, so OnPostError and the application's
// handlers see one kind of error.
template <class Conversion>
auto ConvertVariant(Conversion&& conversion) -> decltype(conversion()) {
    try {
        return conversion();
    } catch (const EVariantError& Error) {
        DatabaseError(Error.what());
    }
}

// "%s" placeholders in `format` replaced in order by `args`.
std::string FormatMessage(const std::string& Format, std::initializer_list<std::string> Args);

// Where exceptions go that must not unwind the framework (a failing filter
// handler, a failing notification during a stream's close). The application
// installs its own handler to show them; the default writes to stderr.
using TExceptionHandler = std::function<void(std::exception_ptr)>;
void SetApplicationExceptionHandler(TExceptionHandler Handler);
void HandleApplicationException(std::exception_ptr Error);
