// Reading one print command line: the two-letter code and the arguments in
// their fixed columns (1-based, inclusive), as whole or decimal numbers.
// A line shorter than a field simply gives an empty field.
#pragma once

#include <string>
#include <string_view>

// The command code: columns 1-2 upper-cased with the umlauts written out.
std::string PrintLineCode(std::string_view Line);

// Columns first..last (1-based, inclusive); last < 0 means to the end.
std::string_view PrintColumns(std::string_view Line, int First, int Last = -1);

int PrintInt(std::string_view Line, int First, int Last);
double PrintDec(std::string_view Line, int First, int Last);

// Line height in mm that belongs to a font size in points.
double LineHeightOfSize(double Points);

// nearest(): to the nearest whole number, exact halves to the even
// neighbour; huge values are held inside the int range.
int Nearest(double Value);
