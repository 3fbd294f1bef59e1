// Errors of the dataset framework.
#include "platform/dataset/database_error.h"

#include <cstdio>

#include "platform/dataset/component.h"

// Raises the framework's exceptions with the component's name in front, fills in message texts,
// and takes exceptions that cannot be thrown further to one process-wide handler, or to stderr
// when none is set.
void DatabaseError(const std::string& Message, const TComponent* Component) {
    if (Component != nullptr && !Component->Name().empty())
        throw EDatabaseError(Component->Name() + ": " + Message);
    throw EDatabaseError(Message);
}

void FieldValueError(const std::string& Message, const std::string& FieldCaption,
                     const std::string& Value, const TComponent* Component) {
    if (Component != nullptr && !Component->Name().empty())
        throw EFieldValueError(Component->Name() + ": " + Message, FieldCaption, Value);
    throw EFieldValueError(Message, FieldCaption, Value);
}

std::string FormatMessage(const std::string& Format, std::initializer_list<std::string> Args) {
    std::string Result;
    auto Arg = Args.begin();
    for (std::size_t I = 0; I < Format.size(); ++I) {
        // Inserted text is not scanned again, and placeholders beyond the last argument stay as
        // they are: "%s of %s" with only "3" gives "3 of %s".
        if (Format[I] == '%' && I + 1 < Format.size() && Format[I + 1] == 's' &&
            Arg != Args.end()) {
            Result += *Arg++;
            ++I;
        } else {
            Result += Format[I];
        }
    }
    return Result;
}

namespace {
TExceptionHandler& ApplicationHandler() {
    // Built on first use, so a handler can be installed even during static initialization.
    static TExceptionHandler Handler;
    return Handler;
}
}  // namespace

void SetApplicationExceptionHandler(TExceptionHandler Handler) {
    ApplicationHandler() = std::move(Handler);
}

void HandleApplicationException(std::exception_ptr Error) {
    if (ApplicationHandler()) {
        ApplicationHandler()(Error);
        return;
    }
    try {
        // Rethrown to learn its type, so Error must not be null. EAbort is caught ahead of its
        // base std::exception and prints nothing.
        std::rethrow_exception(Error);
    } catch (const EAbort&) {
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
    } catch (...) {
        std::fprintf(stderr, "unknown exception\n");
    }
}
