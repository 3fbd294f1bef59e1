// The language texts' text source: UTF-8, tab-separated, one record a line.
//
// The first line names the columns, "windowID ID DE EN IT SP" separated by
// tabs; every other line is one record with exactly those six fields. The
// file is hand-edited and shipped, so it is read as hostile input: the whole
// shape of each line is checked (field count, UTF-8 that the program's code
// page can hold, no control characters, the table's field sizes, keys that
// are not blank and not taken twice), and the first fault ends the reading
// with one error that names the line. Nothing is added then.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/lang/lang_store.h"

// The text source may not be larger than this.
inline constexpr std::size_t kLangTsvMaxBytes = 4u << 20;

// The first line of the text source.
inline constexpr const char* kLangTsvHeader = "windowID\tID\tDE\tEN\tIT\tSP";

// Reads Text and adds its records to Table. On a fault returns "line N:
// what" (CP1252, as every message) and adds nothing.
std::optional<std::string> ReadLangTsv(std::string_view Text, TLangTable& Table);

// Reads the file at Path (a file-system path); errors name the file.
std::optional<std::string> LoadLangTsvFile(const std::string& Path, TLangTable& Table);
