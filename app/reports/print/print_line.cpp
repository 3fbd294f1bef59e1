// Column access for print command lines.
#include "app/reports/print/print_line.h"

#include <cmath>

#include "app/base/helpers/number_text.h"
#include "app/base/helpers/text_helpers.h"

std::string PrintLineCode(std::string_view line) {
    return UpperTransliterate(line.substr(0, 2));
}

std::string_view PrintColumns(std::string_view line, int first, int last) {
    if (first < 1) first = 1;
    size_t begin = static_cast<size_t>(first - 1);
    if (begin >= line.size()) return {};
    if (last < 0) return line.substr(begin);
    if (last < first) return {};
    return line.substr(begin, static_cast<size_t>(last - first + 1));
}

int PrintInt(std::string_view line, int first, int last) {
    return TextToInt(PrintColumns(line, first, last));
}

double PrintDec(std::string_view line, int first, int last) {
    return TextToFloat(PrintColumns(line, first, last));
}

double LineHeightOfSize(double points) {
    return points / 2.83 * 1.3;
}

int Nearest(double value) {
    constexpr double kLimit = 1.0e9;
    if (std::isnan(value)) return 0;
    if (value > kLimit) value = kLimit;
    if (value < -kLimit) value = -kLimit;
    return static_cast<int>(std::nearbyint(value));
}
