// Names of the page types of a database file, as failure messages show them
// ("Wrong page type. Found '%s', but wanted: '%s'").
#pragma once

#include <cstdint>

inline constexpr int PageTypeNameCount = 13;

extern const char* const PageTypeNames[PageTypeNameCount];

// The name of a stored page type. A damaged page can carry any number, so an
// unknown type is named "Unknown Page" instead of being read out of bounds.
const char* GetPageTypeName(uint16_t PageType);
