// Defaults of the layout state and the commands that both the pagination
// pass and drawing read the same way.
#include "app/reports/print/print_layout.h"

#include <algorithm>

#include "app/base/text/text_helpers.h"
#include "app/reports/print/print_line.h"

// The member initialisers run before this body, so each block copies the "ZE010   Arial" default,
// and its line height has to be the one for size 10.
TPrintLayout::TPrintLayout() {
    for (TPrintBlockState& Block : blocks) {
        Block.line_height = LineHeightOfSize(10);
        Block.font_line = font_line;
        Block.frame_line = "TD";
    }
}

// "BP021004045" gives type 2, height 10, width 04 / 10 = 0.4 and angle 45; a blank type reads as 0
// and is raised to 1.
TPrintBarcodeSettings ReadBarcodeSettings(const std::string& Line) {
    TPrintBarcodeSettings Settings;
    Settings.type = std::clamp(PrintInt(Line, 3, 4), 1, 4);
    Settings.bar_height = PrintDec(Line, 5, 6);
    Settings.module_width = PrintDec(Line, 7, 8) / 10;
    if (Settings.module_width == 0) Settings.module_width = 0.4;
    Settings.angle = PrintInt(Line, 9, 11);
    return Settings;
}

// Each flag is assigned anew, so "TDOU" leaves only top and bottom set and a bare "TD" clears the
// whole frame.
void ReadFrameFlags(TPrintBlockState& Block, const std::string& Line) {
    std::string Flags = UpperTransliterate(PrintColumns(Line, 3, 22));
    Block.frame_top = Flags.find('O') != std::string::npos;
    Block.frame_bottom = Flags.find('U') != std::string::npos;
    Block.frame_left = Flags.find('L') != std::string::npos;
    Block.frame_right = Flags.find('R') != std::string::npos;
}

TPrintPenStyle ReadPenStyle(const std::string& Line) {
    return PrintColumns(Line, 6, 6) == "D" ? TPrintPenStyle::Dot : TPrintPenStyle::Solid;
}
