// Code page 1252 (CP1252) <-> Unicode, with our own table.
//
// Every string inside Vostral (engine, protocol, files, application logic)
// holds CP1252 bytes; Unicode only appears at the widget boundary and in the
// engine's wide strings. The table is ours so that the result never depends on
// the iconv build or on LANG.
//
// The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the C1 control code points of the same value, so every byte survives
// a round trip through Unicode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The Unicode code point of one CP1252 byte.
char32_t Cp1252ToUnicode(unsigned char Byte);

// The CP1252 byte for a code point, or nothing when CP1252 has no such character.
std::optional<unsigned char> UnicodeToCp1252(char32_t CodePoint);

std::string Cp1252ToUtf8(std::string_view Cp1252);
std::u16string Cp1252ToUtf16(std::string_view Cp1252);

// Characters that CP1252 cannot hold, and malformed UTF-8/UTF-16 sequences,
// become '?' (one per character or per broken sequence).
std::string Utf8ToCp1252(std::string_view Utf8);
std::string Utf16ToCp1252(std::u16string_view Utf16);

// Case mapping for CP1252: a..z, the accented letters
// 0xE0..0xFE (not the division sign 0xF7), and the pairs S/Z caron, OE and
// Y diaeresis. Sharp s (0xDF) and the micro sign (0xB5) have no upper case
// form in the code page and stay as they are.
char Cp1252UpperChar(char C);
char Cp1252LowerChar(char C);
std::string Cp1252UpperCase(std::string_view Text);
std::string Cp1252LowerCase(std::string_view Text);

// Whether two texts are equal once both are upper-cased as above; compares
// in place, without making the upper-case copies.
bool Cp1252SameText(std::string_view A, std::string_view B);
