// The print output engine: clearing a report and the pagination pass that
// stores each line and breaks pages while the report arrives.
#include "app/reports/print/print_engine.h"

#include "app/reports/print/print_line.h"
#include "app/base/helpers/text_helpers.h"

namespace {

const char kDefaultFontLine[] = "ZE010   Arial";
const char kDefaultFrameLine[] = "TD";
constexpr size_t kMaxFontLine = 64;
constexpr size_t kMaxFrameLine = 8;
// Far beyond any real report, yet it keeps a hostile print file (a line a
// page) from growing the store and the e-mail's text rows without bound.
constexpr int kMaxPages = 10000;

}  // namespace

// The output window lives from start-up on, before any producer clears a
// report: it starts with an empty report in the default layout.
TPrintEngine::TPrintEngine() {
    TPrintEngine::ClearReport();
}

void TPrintEngine::ResetBlocks() {
    for (TPrintBlockState& block : blocks_) {
        block = TPrintBlockState{};
        block.line_height = LineHeightOfSize(10);
        block.font_line = kDefaultFontLine;
        block.frame_line = kDefaultFrameLine;
    }
}

void TPrintEngine::ClearReport() {
    store_.Clear();
    title_.clear();
    last_page_ = 0;
    drawn_page_ = 0;
    filling_page_ = 0;
    landscape_ = false;
    page_height_ = 297;
    footer_open_ = first_header_open_ = next_header_open_ = false;
    ResetBlocks();
    section_ = 2;
    left_margin_ = top_margin_ = bottom_margin_ = 10;
    y_ = top_margin_;
    body_start_first_ = body_start_next_ = top_margin_;
    saved_y_ = 0;
    TPrintLines& first_page = store_.Page(0);
    first_page.push_back("TD    ");
    first_page.push_back(Body().font_line);
    barcode_ = TPrintBarcodeSettings{};
    mail_ = TPrintMailSettings{};
}

void TPrintEngine::FinishReport() {
    if (on_finish) on_finish();
}

// The body's state lines open every new page, so that each page list can be
// drawn on its own.
void TPrintEngine::StartPage(int page) {
    filling_page_ = page;
    if (page >= kMaxPages) return;  // past the last page: the rest is dropped
    TPrintLines& lines = store_.Page(page);
    lines.push_back(Body().font_line);
    lines.push_back(Body().frame_line);
    ApplyBodyFontLine();
}

void TPrintEngine::ApplyBodyFontLine() {
    Body().line_height = LineHeightOfSize(PrintInt(Body().font_line, 3, 5));
    Body().extra_advance = 0;
}

void TPrintEngine::CheckOverflow() {
    if (footer_open_) return;
    if (y_ > page_height_ - bottom_margin_ - 3 * Section().line_height) {
        y_ = body_start_next_;
        StartPage(filling_page_ + 1);
    }
}

void TPrintEngine::AddLine(const std::string& line) {
    if (line.empty()) return;
    const std::string code = PrintLineCode(line);

    if (code == "TI") {
        title_ = std::string(PrintColumns(line, 3, 202));
        return;
    }
    if (code == "OR") {
        std::string letter = UpperTransliterate(PrintColumns(line, 3, 3));
        if (letter == "L") landscape_ = true, page_height_ = 210;
        if (letter == "P") landscape_ = false, page_height_ = 297;
        return;
    }
    if (code == "F+") {
        section_ = 3, footer_open_ = true, store_.footer.clear();
        return;
    }
    if (code == "F-") {
        section_ = 2, footer_open_ = false, y_ = body_start_first_;
        return;
    }
    if (code == "H+") {
        first_header_open_ = true, store_.first_header.clear(), y_ = top_margin_, section_ = 1;
        return;
    }
    if (code == "H-") {
        first_header_open_ = false, body_start_first_ = body_start_next_ = y_, section_ = 2;
        return;
    }
    if (code == "S+") {
        next_header_open_ = true, store_.next_header.clear(), y_ = top_margin_, section_ = 1;
        return;
    }
    if (code == "S-") {
        next_header_open_ = false, body_start_next_ = y_, y_ = body_start_first_, section_ = 2;
        return;
    }

    if (filling_page_ >= kMaxPages) return;

    if (code == "PG") {
        bool page_break = true;
        if (line.size() > 2) {
            int space = PrintInt(line, 3, 6);
            if (space > 0) page_break = page_height_ - bottom_margin_ - space < y_;
        }
        if (page_break) {
            // The page store grows with the report, up to kMaxPages.
            store_.MarkExplicitBreak(filling_page_);
            y_ = body_start_next_;
            StartPage(filling_page_ + 1);
        }
        CheckOverflow();
        return;
    }

    if (first_header_open_) {
        store_.first_header.push_back(line);
    } else if (next_header_open_) {
        store_.next_header.push_back(line);
    } else if (footer_open_) {
        store_.footer.push_back(line);
    } else {
        store_.Page(filling_page_).push_back(line);
        last_page_ = filling_page_;
    }

    // The pass follows the vertical position only as far as page breaks need:
    // whole millimetres for positions and margins, the body's state for
    // "NL" and "LH" whatever the section.
    if (code == "MP") saved_y_ = y_;
    if (code == "RP") y_ = saved_y_;
    if (code == "LH") Body().extra_advance = 0.5;
    if (code == "MT") top_margin_ = PrintInt(line, 3, 5);
    if (code == "ML") left_margin_ = PrintInt(line, 3, 5);
    if (code == "MB") bottom_margin_ = PrintInt(line, 3, 5);
    if (code == "NL") {
        y_ += Body().line_height + Body().extra_advance;
        Body().extra_advance = 0;
    }
    if (code == "YY") y_ = PrintInt(line, 3, 5) + top_margin_;
    if (code == "Y-") y_ -= PrintInt(line, 3, 5);
    if (code == "Y+") y_ += PrintInt(line, 3, 5);
    if (code == "ZE") {
        Section().line_height = LineHeightOfSize(PrintInt(line, 3, 5));
        Section().font_line = line.substr(0, kMaxFontLine);
    }
    if ((code == "TM" || code == "TL" || code == "TR" || code == "T+") && Section().frame_top)
        Section().extra_advance = 0.5;
    if (code == "TD") {
        Section().frame_top = PrintColumns(line, 3, 6).find('O') != std::string_view::npos;
        Section().frame_line = line.substr(0, kMaxFrameLine);
    }
    if (code == "EM") {
        std::string_view sub = PrintColumns(line, 3, 4);
        if (sub == "DA") mail_.address = std::string(PrintColumns(line, 5, 259));
        if (sub == "AM") mail_.mode = PrintInt(line, 5, 5);
    }
    CheckOverflow();
}
