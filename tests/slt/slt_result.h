// The values of a query result as the test files write them, and the check
// of those values against a record's expected lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/slt/slt_file.h"

class TVariant;

// One value in the column type's form: NULL, "(empty)" for an empty text,
// integers in decimal, reals with three decimals; characters of a text
// outside the printable ASCII range become '@'.
std::string FormatSltValue(const TVariant& Value, char Type);

// The MD5 of the values, each followed by a line break, in lower-case hex.
std::string SltHash(const std::vector<std::string>& Values);

// Rows of values (each row as many values as there are columns), sorted as
// the record asks and flattened.
std::vector<std::string> SortSltValues(std::vector<std::vector<std::string>> Rows, TSltSort Sort);

// Nothing when Values are what the record expects; else why not.
std::optional<std::string> CheckSltResult(const TSltRecord& Record,
                                          const std::vector<std::string>& Values);
