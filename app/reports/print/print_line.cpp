// Column access for print command lines.
#include "app/reports/print/print_line.h"

#include <cmath>

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"

// The result can be longer than two characters, because an umlaut among them becomes two letters.
std::string PrintLineCode(std::string_view Line) {
    return UpperTransliterate(Line.substr(0, 2));
}

// The view points into Line's own bytes and must not outlive them. Begin is checked first because
// substr throws when it starts past the end.
std::string_view PrintColumns(std::string_view Line, int First, int Last) {
    if (First < 1) First = 1;
    size_t Begin = static_cast<size_t>(First - 1);
    if (Begin >= Line.size()) return {};
    if (Last < 0) return Line.substr(Begin);
    if (Last < First) return {};
    return Line.substr(Begin, static_cast<size_t>(Last - First + 1));
}

int PrintInt(std::string_view Line, int First, int Last) {
    return TextToInt(PrintColumns(Line, First, Last));
}

double PrintDec(std::string_view Line, int First, int Last) {
    return TextToFloat(PrintColumns(Line, First, Last));
}

// Size 10 gives 10 / 2.83 * 1.3, about 4.59 mm.
double LineHeightOfSize(double Points) {
    return Points / 2.83 * 1.3;
}

// NaN would pass both limit comparisons, so it is handled first; the limits come before the cast
// because converting an out-of-range double to int is undefined.
int Nearest(double Value) {
    constexpr double KLimit = 1.0e9;
    if (std::isnan(Value)) return 0;
    if (Value > KLimit) Value = KLimit;
    if (Value < -KLimit) Value = -KLimit;
    return static_cast<int>(std::nearbyint(Value));
}
