// The device table files (.dtb, .ptb, .atb, .prt): short text files of
// CP1252 lines with CR LF line ends.
//
// A table file is untrusted input: reading stops at a size no table file
// comes near, and the editors check every line before they take any of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Larger files are refused; the largest table file is well under 1 KiB.
inline constexpr size_t MaxTableFileBytes = 64 * 1024;

// The file's lines without their ends (CR LF, LF or a lone CR); nothing when
// the file cannot be read or is too large. A final line end adds no line.
std::optional<std::vector<std::string>> ReadTableFile(const std::string& Path);
// Each line followed by CR LF; false when the file cannot be written or a
// line holds a line end of its own (nothing is written then).
bool WriteTableFile(const std::string& Path, const std::vector<std::string>& Lines);

// The first Count lines as value-line codes, one whole number a line;
// nothing when the file is shorter or a line is anything else. A code is
// whatever a four-column register field can carry (-999..9999), so a table
// read from the instrument and saved loads back as it was, and a write
// never widens a field.
inline constexpr int32_t MinTableCode = -999;
inline constexpr int32_t MaxTableCode = 9999;
std::optional<std::vector<int32_t>> CodeLines(const std::vector<std::string>& Lines, size_t Count);
