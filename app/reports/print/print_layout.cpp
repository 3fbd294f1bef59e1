// Defaults of the layout state and the commands that both the pagination
// pass and drawing read the same way.
#include "app/reports/print/print_layout.h"

#include <algorithm>

#include "app/reports/print/print_line.h"
#include "app/base/helpers/text_helpers.h"

TPrintLayout::TPrintLayout() {
    for (TPrintBlockState& block : blocks) {
        block.line_height = LineHeightOfSize(10);
        block.font_line = font_line;
        block.frame_line = "TD";
    }
}

TPrintBarcodeSettings ReadBarcodeSettings(const std::string& line) {
    TPrintBarcodeSettings settings;
    settings.type = std::clamp(PrintInt(line, 3, 4), 1, 4);
    settings.bar_height = PrintDec(line, 5, 6);
    settings.module_width = PrintDec(line, 7, 8) / 10;
    if (settings.module_width == 0) settings.module_width = 0.4;
    settings.angle = PrintInt(line, 9, 11);
    return settings;
}

void ReadFrameFlags(TPrintBlockState& block, const std::string& line) {
    std::string flags = UpperTransliterate(PrintColumns(line, 3, 22));
    block.frame_top = flags.find('O') != std::string::npos;
    block.frame_bottom = flags.find('U') != std::string::npos;
    block.frame_left = flags.find('L') != std::string::npos;
    block.frame_right = flags.find('R') != std::string::npos;
}

TPrintPenStyle ReadPenStyle(const std::string& line) {
    return PrintColumns(line, 6, 6) == "D" ? TPrintPenStyle::Dot : TPrintPenStyle::Solid;
}
