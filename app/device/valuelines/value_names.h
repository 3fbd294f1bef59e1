// The value-line text tables: what each value-line code of the instrument's
// display screens and printout shows, one table in German and one in English.
//
// Each text previews the instrument's line (name, a sample 0 with the
// instrument's decimals, unit) in CP1252 bytes, 17 wide, except one English
// entry that the instrument itself has shorter. The display and printout
// editors fill their pick lists from the current table and preview their
// lines through ValueName.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct tobj {
    int32_t Code;
    const char* Text;
};

inline constexpr size_t ValueNameCount = 47;
using TValueNameTable = std::array<tobj, ValueNameCount>;

// Codes with a meaning in the editors but no entry in the tables.
inline constexpr int32_t FreeLineCode = 255;
inline constexpr int32_t InsertedLineCode = 254;
inline constexpr int32_t EmptyLineCode = 123;

extern const TValueNameTable ValueNamesDE;
extern const TValueNameTable ValueNamesEN;

// The current table; German at start. The main window chooses it before it
// opens the display or printout editor: German only when "Deutsch" is ticked,
// so the English texts serve the Italian and Spanish interface too.
const TValueNameTable& ValueNameTable();
void SelectValueNameTable(bool German);

// The text of the first entry with Code, else of the last entry ("Leer").
std::string ValueName(const TValueNameTable& Table, int32_t Code);
std::string ValueName(int32_t Code);

// Pick-list line: the code right-aligned in 3, two blanks, the text.
std::string ObjectListLine(const tobj& Entry);
std::vector<std::string> ObjectListLines(const TValueNameTable& Table);
// The code a pick-list line was made from.
int32_t CodeOfObjectLine(std::string_view Line);
