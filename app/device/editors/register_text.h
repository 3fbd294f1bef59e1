// Fixed-column texts of the instrument's registers and of the device table
// files, read back column by column.
//
// Numbers are written with the shell's helpers (IntToStrWidth, IntToZeroStr);
// these are the readers the register texts need on top of them: widths count
// CP1252 bytes, the decimal character written is ",", input takes "," or ".",
// and a field that holds nothing readable reads as 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"

// Fixed point with Decimals digits after ",", halves away from zero.
std::string DecimalText(double Value, int32_t Decimals);

// Columns First .. First + Width - 1 (1-based) of Text, as far as it reaches.
std::string_view Columns(std::string_view Text, size_t First, size_t Width);
// The first whole number after any leading junk ("  12" and "x-3y" give 12
// and -3); 0 when there is none or it does not fit 32 bits.
int32_t FieldInt(std::string_view Text);
// A decimal fraction with "," or "." after leading junk; 0 when unreadable.
double FieldFloat(std::string_view Text);
// A line that is exactly one whole number, blanks around it allowed;
// nothing for anything else (a table file's line).
std::optional<int32_t> WholeNumber(std::string_view Text);

