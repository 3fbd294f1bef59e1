// ";"-separated field-name lists, as Locate, GROUP BY checks and the
// relational operators take them: each part trimmed and upper-cased.
#pragma once

#include <string>
#include <vector>

// The characters from Pos up to the next ";" or the end, blanks trimmed at
// both ends; Pos moves past the ";".
std::string ExtractFieldName(const std::string& Text, size_t& Pos);
// Every part, upper-cased; empty parts stay as empty names.
void SplitFieldNames(std::vector<std::string>& List, const std::string& Text);
