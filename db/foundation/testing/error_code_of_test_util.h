// Test helper: the native error code an action raises, 0 when it raises none.
#pragma once

#include <cstdint>
#include <functional>

#include "db/foundation/errors/exception.h"

inline int32_t NativeErrorOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EVDBException& E) {
        return E.NativeError;
    }
    return 0;
}
