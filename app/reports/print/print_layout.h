// The layout state a page is drawn from: margins, the three sections' block
// states, pen, font, barcode settings and the saved position. The pagination
// pass records it for every page, so that a page draws the same whichever
// page was drawn before it.
#pragma once

#include <array>
#include <string>

#include "app/reports/print/print_canvas.h"

// Per-section layout state (header, body, footer).
struct TPrintBlockState {
    double line_height = 0;
    double extra_advance = 0;
    bool frame_top = false;
    bool frame_bottom = false;
    bool frame_left = false;
    bool frame_right = false;
    std::string font_line;
    TPrintColor text_background = kPrintWhite;
    TPrintColor fill_color = 0xC0C0C0;
    std::string frame_line;
};

struct TPrintBarcodeSettings {
    int type = 1;  // 1 Code 39 Extended, 2..4 EAN-128 A, B, C
    double bar_height = 10;
    double module_width = 0.4;
    int angle = 0;
};

struct TPrintLayout {
    TPrintLayout();

    double left_margin = 10;
    double top_margin = 10;
    double bottom_margin = 10;
    double saved_y = 0;
    std::array<TPrintBlockState, 3> blocks;
    int pen_tenths = -1;  // -1: the device's own one-pixel pen
    TPrintPenStyle pen_style = TPrintPenStyle::Solid;
    std::string font_line = "ZE010   Arial";  // the last "ZE" line
    TPrintBarcodeSettings barcode;
};

// "BP": type, bar height, module width and angle from their columns.
TPrintBarcodeSettings ReadBarcodeSettings(const std::string& Line);
// "TD": the four frame flags from the letters in columns 3-22.
void ReadFrameFlags(TPrintBlockState& Block, const std::string& Line);
// "LW": the pen's style from column 6.
TPrintPenStyle ReadPenStyle(const std::string& Line);
