// The fixed shapes of the instrument's replies, checked whole.
//
// A reply is data only when every character is where its command's answer
// puts it: blank-padded 4-character number fields for the display screens
// (up to five) and the printout table (up to eight; the last page needs only
// six), 32 three-column byte values for a quarter of the display copy, 20
// columns for the settings text, 12 digits for the clock, ";"-separated
// fields for a fuel. Every shape the instrument may send is taken: fewer
// fields than a table has leave the rest 0, as the instrument's short pages
// do. Anything else (a byte lost or
// garbled on the line, a reply to another command) is a transfer error: the
// window keeps the table it had, as after a time-out. The readers here are
// the only way a window takes a reply's values; the lenient column readers
// of register_text.h are for table files.
//
// Plain C++, so the reply fuzz target builds them without the toolkit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Blanks, an optional "-", then one digit or more, and nothing else.
std::optional<int32_t> BlankPaddedNumber(std::string_view Field);
// Exactly Count fields of Width characters each, every one a BlankPaddedNumber.
std::optional<std::vector<int32_t>> NumberFields(std::string_view Reply, size_t Width,
                                                 size_t Count);
// One to MaxCount whole fields of Width characters, every one a
// BlankPaddedNumber. An empty reply is refused: a table's reply always
// carries a field, and nothing but a CR is what a line leaves of a lost one.
std::optional<std::vector<int32_t>> LeadingNumberFields(std::string_view Reply, size_t Width,
                                                        size_t MaxCount);
// Exactly Length characters, all digits.
bool IsDigits(std::string_view Text, size_t Length);
// At most MaxLength bytes, none of them a control character.
bool IsPlainText(std::string_view Text, size_t MaxLength);
// An optional "-", digits, and optionally "," or "." with more digits;
// blanks around it allowed.
std::optional<double> DecimalNumber(std::string_view Text);

// "R136": the five codes of a display screen, one to five fields; the lines
// a shorter reply leaves out are 0.
std::optional<std::array<int32_t, 5>> DisplayScreenReply(std::string_view Reply);
// "R132": the eight codes of a printout page, one to eight fields (the last
// page holds positions 56-61 only, so six there, or eight padded); the codes
// a shorter reply leaves out are 0.
std::optional<std::array<int32_t, 8>> PrintoutPageReply(std::string_view Reply);
// "R951": the 32 bytes of a display quarter, each 0-255 in three columns
// (leading zeros or blanks).
std::optional<std::array<uint8_t, 32>> DisplayQuarterReply(std::string_view Reply);
// "R125": the 20-column settings text, every column as its field allows (the
// O2 reference and the NOx factor as decimal numbers).
bool IsSettingsReply(std::string_view Reply);
// "R148": the clock, YYMMDDhhmmss.
bool IsClockReply(std::string_view Reply);
// "R140": the language index in two columns, then the third language's name.
bool IsLanguageReply(std::string_view Reply);
// "R134": a footer line of at most 24 characters; printer control bytes
// allowed, but no NUL, line feed or DEL.
bool IsFooterReply(std::string_view Reply);
