// The two value-line tables. "\xB0" is the degree sign and "\xD6" the
// capital O umlaut of CP1252; a literal is split after them so that the
// following letters are not read as more hex digits.
#include "app/device/valuelines/value_names.h"

#include "app/device/editors/register_text.h"

// clang-format off
const TValueNameTable ValueNamesDE = {{
    {0, "T-VL      0.0 \xB0" "C "},  {1, "T-Gas       0 \xB0" "C "}, {2, "O2        0.0 V% "},
    {3, "CO          0 ppm"},      {5, "NO          0 ppm"},     {6, "P        0.00 hPa"},
    {11, "CO2       0.0 V% "},     {13, "Qa        0.0  % "},    {14, "Eta       0.0  % "},
    {15, "Lambda   0.00    "},     {7, "SO2         0 ppm"},     {8, "NO2         0 ppm"},
    {12, "NOx         0 ppm"},     {16, "T-Kessel    0 \xB0" "C "}, {17, "RZ1       0.0    "},
    {18, "RZ2       0.0    "},     {19, "RZ3       0.0    "},    {20, "RZM       0.0    "},
    {21, "\xD6" "lderivate  Nein "}, {9, "CO-Raum     0 ppm"},   {10, "O2-Ring   0.0 V% "},
    {22, "CO          0 mg "},     {23, "NO          0 mg "},    {24, "SO2         0 mg "},
    {25, "NO2         0 mg "},     {26, "NOx         0 mg "},    {27, "CO          0 mg*"},
    {28, "NO          0 mg*"},     {29, "SO2         0 mg*"},    {30, "NO2         0 mg*"},
    {31, "NOx         0 mg*"},     {32, "CO-0        0 ppm"},    {33, "NO-0        0 ppm"},
    {34, "SO2-0       0 ppm"},     {35, "NO2-0       0 ppm"},    {36, "NOx-0       0 ppm"},
    {37, "T-Tau       0 \xB0" "C "}, {38, "Bezug O2    0 V% "},  {39, "P-Kessel    0 kW "},
    {40, "BstfFl.  0.00 l/h"},     {41, "qA(o.BW)  0.0 %  "},    {42, "ETA(o.BW) 0.0 %  "},
    {43, "qA(BW)      0 %  "},     {44, "ETA(BW)     0 %  "},    {45, "VGI      0.00 %  "},
    {122, "-----------------"},    {123, "Leer             "},
}};

// Rows must keep the codes and order of the German table. An index is not a code: code 4 has no
// row and 11 follows 6, so index 6 holds code 11. The row for 123 stays last because ValueName
// falls back on it. ValueNameCount must match the number of rows: a surplus row does not compile,
// while a missing one leaves a zeroed entry with a null Text at the end.
const TValueNameTable ValueNamesEN = {{
    {0, "TCA       0.0 \xB0" "C "},  {1, "TG          0 \xB0" "C "}, {2, "O2        0.0 V% "},
    {3, "CO          0 ppm"},      {5, "NO          0 ppm"},     {6, "P        0.00 hPa"},
    {11, "CO2       0.0 V% "},     {13, "Qa        0.0  % "},    {14, "Eta       0.0  % "},
    {15, "Lambda   0.00    "},     {7, "SO2         0 ppm"},     {8, "NO2         0 ppm"},
    {12, "NOx         0 ppm"},     {16, "T-Boiler    0 \xB0" "C "}, {17, "Soot 1    0.0    "},
    {18, "Soot 2    0.0    "},     {19, "Soot 3    0.0    "},    {20, "Soot aver.0.0    "},
    {21, "Oil der. Nein "},        {9, "CO-Amb      0 ppm"},     {10, "O2-CA     0.0 V% "},
    {22, "CO          0 mg "},     {23, "NO          0 mg "},    {24, "SO2         0 mg "},
    {25, "NO2         0 mg "},     {26, "NOx         0 mg "},    {27, "CO          0 mg*"},
    {28, "NO          0 mg*"},     {29, "SO2         0 mg*"},    {30, "NO2         0 mg*"},
    {31, "NOx         0 mg*"},     {32, "CO-0        0 ppm"},    {33, "NO-0        0 ppm"},
    {34, "SO2-0       0 ppm"},     {35, "NO2-0       0 ppm"},    {36, "NOx-0       0 ppm"},
    {37, "T-dew       0 \xB0" "C "}, {38, "O2 Ref.     0 V% "},   {39, "P-Boiler    0 kW "},
    {40, "Fuel fl. 0.00 l/h"},     {41, "qA        0.0 %  "},    {42, "ETA       0.0 %  "},
    {43, "qA(CB)      0 %  "},     {44, "ETA(CB)     0 %  "},    {45, "VGI      0.00 %  "},
    {122, "-----------------"},    {123, "Leer             "},
}};
// clang-format on

namespace {

// One selection for the whole process, with no lock around it. It points at one of the two
// constant tables and is never null.
const TValueNameTable* CurrentTable = &ValueNamesDE;

}  // namespace

// The reference names the table selected at the time of the call; a later SelectValueNameTable
// does not redirect a reference already held.
const TValueNameTable& ValueNameTable() {
    return *CurrentTable;
}

// Only moves the pointer, so strings and pick lists built earlier keep their language until they
// are built again.
void SelectValueNameTable(bool German) {
    CurrentTable = German ? &ValueNamesDE : &ValueNamesEN;
}

// Searches row by row, since the codes are not in numerical order and cannot serve as an index.
std::string ValueName(const TValueNameTable& Table, int32_t Code) {
    for (const tobj& entry : Table)
        if (entry.Code == Code) return entry.Text;
    // Codes without a row, such as 4 or FreeLineCode (255), end here and show as the empty line.
    return Table.back().Text;
}

// Looks up the current table at each call: 17 gives the "RZ1" text or the "Soot 1" text depending
// on the last selection.
std::string ValueName(int32_t Code) {
    return ValueName(ValueNameTable(), Code);
}

// Three places fit the largest code, 123, so the texts line up: code 5 gives "  5  NO          0
// ppm".
std::string ObjectListLine(const tobj& Entry) {
    return IntToStrWidth(Entry.Code, 3) + "  " + Entry.Text;
}

std::vector<std::string> ObjectListLines(const TValueNameTable& Table) {
    std::vector<std::string> Lines;
    Lines.reserve(Table.size());
    for (const tobj& entry : Table) Lines.push_back(ObjectListLine(entry));
    return Lines;
}

// Takes the whole line, whose text may hold digits of its own: the line for code 2 contains "O2"
// and "0.0" and still yields 2.
int32_t CodeOfObjectLine(std::string_view Line) {
    return FieldInt(Line);
}
