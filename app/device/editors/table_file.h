// The device table files (.dtb, .ptb, .atb, .prt): short text files of
// CP1252 lines with CR LF line ends.
//
// A table file is untrusted input: reading stops at a size no table file
// comes near, and the readers below check every line before a window takes
// any of it. They need no window, so a fuzz target reaches them as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/device/editors/settings_text.h"

// Larger files are refused; the largest table file is well under 1 KiB.
inline constexpr size_t MaxTableFileBytes = 64 * 1024;

// The file's lines without their ends (CR LF, LF or a lone CR); nothing when
// the file cannot be read or is too large. A final line end adds no line.
std::optional<std::vector<std::string>> ReadTableFile(const std::string& Path);
// Each line followed by CR LF; false when the file cannot be written or a
// line holds a line end of its own (nothing is written then).
bool WriteTableFile(const std::string& Path, const std::vector<std::string>& Lines);

// A code is whatever a four-column register field can carry (-999..9999),
// so a table read from the instrument and saved loads back as it was, and a
// write never widens a field.
inline constexpr int32_t MinTableCode = -999;
inline constexpr int32_t MaxTableCode = 9999;

// What each table file holds, read from the file's lines as ReadTableFile
// gives them. Each reader takes any lines and never throws; nothing means
// the file is refused as a whole and the window keeps what it shows. Every
// kind refuses a NUL byte anywhere (such a file is no text file), a file
// without a line, and text after the lines its table has (a file of another
// kind, such as a customer list or another table): a file that is not what
// the window keeps must not replace the window's table.

inline constexpr size_t DisplayLineCount = 64;
inline constexpr size_t PrintoutEntryCount = 62;
inline constexpr size_t SettingsFileLines = 13;
inline constexpr int32_t FooterLineCount = 10;

// A display configuration file: 64 codes. Empty lines and blanks before a
// code are passed over, and a line is not read past its code and the blank
// after it; at the end of the file every further code is 0. Refused: no code
// at all, a first word that is no whole number, a code outside
// MinTableCode..MaxTableCode, or text after the 64th code.
std::optional<std::vector<int32_t>> DisplayFileCodes(const std::vector<std::string>& Lines);

// A printout table file: 62 codes, one a line; a blank line, and a missing
// one, give 0. Refused: a line that is neither blank nor one whole number, a
// code outside MinTableCode..MaxTableCode, or text after the 62nd line.
std::optional<std::vector<int32_t>> PrintoutFileCodes(const std::vector<std::string>& Lines);

// A settings file: the 13 lines TFormadjust::GetAsList writes, each number
// one that its control holds (an item index of its list, 0 or 1 for a
// switch); the O2 reference and the NOx factor are texts as the user typed
// them. Refused: a missing line or any other, or a control character. A file
// cut short would leave controls empty that the write then refuses.
std::optional<TDeviceSettings> SettingsFileValues(const std::vector<std::string>& Lines);
// The lines without the refusal, a missing line read as an empty one (item
// index 0, unchecked, empty text) and numbers as TextToInt reads them (the
// window's SetFromList).
TDeviceSettings SettingsFromLines(const std::vector<std::string>& Lines);

// A footer text file: ten texts as they stand in their lines; a missing line
// gives an empty text.
std::optional<std::vector<std::string>> FooterFileTexts(const std::vector<std::string>& Lines);
