// GetNextField: splits a ";"-separated line one field at a time.
#pragma once

#include <string>

// Field := the characters of Text from the 1-based position Pos up to, not
// including, the next ";" or the end of Text; Pos ends one past that ";", or
// two past the last character when no ";" follows. Called again after the
// end, it keeps giving empty fields.
void GetNextField(const std::string& Text, int& Pos, std::string& Field);
