// Native error codes of the abstract cursor's field values, apart from the
// table layer's other codes so that the cursor's inline field reads can
// name them without the rest.
#pragma once

#include <cstdint>

namespace VDBError {

inline constexpr int32_t CursorGetTableFieldValue = 20191;
inline constexpr int32_t CursorGetVisibleFieldValue = 10317;
inline constexpr int32_t CursorSetTableFieldValue = 20192;
inline constexpr int32_t CursorSetVisibleFieldValue = 20193;

}  // namespace VDBError
