// Numbers to fixed-width text and back, as the instrument protocol, the
// printouts and the device table files write them.
//
// Texts are CP1252; widths count bytes. Conversion never goes through the C
// locale: the decimal character is always DecimalChar on output, and input
// takes "," or ".". Reading never fails: unreadable text gives 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Written by FloatToStrWidth in place of the decimal point.
inline constexpr char DecimalChar = ',';

// Widths beyond this are taken as this; no field of the program comes near
// it, and an absurd width read from a file must not exhaust memory.
inline constexpr int32_t MaxTextWidth = 65535;

// Decimal form, "-" for negatives, blanks in front up to Width; never cut.
std::string IntToStrWidth(int32_t Value, int32_t Width);
// IntToStrWidth with every blank turned into "0" (-5, 4 gives "00-5").
std::string IntToZeroStr(int32_t Value, int32_t Width);
// Fixed point with Decimals digits (0..18), blanks in front up to Width, at
// most 30 characters, the first "." replaced by DecimalChar.
std::string FloatToStrWidth(int32_t Width, int32_t Decimals, double Value);

// Decimal after leading junk ("abc-12xyz" gives -12), or hexadecimal from the
// first "$" ("Wert $1f" gives 31). 0 when nothing readable is there or the
// value does not fit 32 bits. Hexadecimal takes 32 bits as written, so
// "$FFFFFFFF" is -1.
int32_t TextToInt(std::string_view Text);
// Decimal fraction with "," or "." after leading junk; 0 when unreadable
// (two decimal characters, a lone "-").
double TextToFloat(std::string_view Text);

// Value limited to Max, then to Min (Min wins when Min > Max).
int32_t ClampValue(int32_t Value, int32_t Min, int32_t Max);
