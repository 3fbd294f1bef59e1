// Errors of the dataset framework.
#include "platform/dataset/database_error.h"

#include <cstdio>

#include "platform/dataset/component.h"

void DatabaseError(const std::string& message, const TComponent* component) {
    if (component != nullptr && !component->Name().empty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

std::string FormatMessage(const std::string& format, std::initializer_list<std::string> args) {
    std::string result;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' &&
            arg != args.end()) {
            result += *arg++;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

namespace {
TExceptionHandler& ApplicationHandler() {
    static TExceptionHandler handler;
    return handler;
}
}  // namespace

void SetApplicationExceptionHandler(TExceptionHandler handler) {
    ApplicationHandler() = std::move(handler);
}

void HandleApplicationException(std::exception_ptr error) {
    if (ApplicationHandler()) {
        ApplicationHandler()(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown exception\n");
    }
}
