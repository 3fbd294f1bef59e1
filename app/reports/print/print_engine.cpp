// The print output engine: clearing a report and the pagination pass that
// stores each line and breaks pages while the report arrives.
#include "app/reports/print/print_engine.h"

#include "app/reports/print/print_line.h"
#include "app/base/helpers/number_text.h"
#include "app/base/helpers/text_helpers.h"

namespace {

constexpr size_t kMaxFontLine = 64;
constexpr size_t kMaxFrameLine = 8;

// Lines that set layout without drawing or moving: while a page holds only
// these, they belong to the layout the page starts from.
bool IsLayoutCode(const std::string& code) {
    return code == "ML" || code == "MT" || code == "MB" || code == "LW" || code == "BP" ||
           code == "ZE" || code == "TD" || code == "RC";
}

}  // namespace

// The output window lives from start-up on, before any producer clears a
// report: it starts with an empty report in the default layout.
TPrintEngine::TPrintEngine() {
    TPrintEngine::ClearReport();
}

// Everything a report set goes: a new report starts from the defaults, its
// pen and font included, and reads its pictures afresh.
void TPrintEngine::ClearReport() {
    store_.Clear();
    title_.clear();
    last_page_ = 0;
    landscape_ = false;
    mail_ = TPrintMailSettings{};
    pictures_.Clear();

    pass_ = TPrintLayout{};
    pass_page_height_ = 297;
    pass_top_margin_ = pass_bottom_margin_ = 10;
    pass_y_ = pass_top_margin_;
    pass_saved_y_ = 0;
    pass_section_ = 2;
    filling_page_ = 0;
    footer_open_ = first_header_open_ = next_header_open_ = false;
    body_start_first_ = body_start_next_ = pass_top_margin_;
    TPrintLines& first_page = store_.Page(0);
    first_page.push_back("TD    ");
    first_page.push_back(PassBody().font_line);
    page_layouts_.clear();
    RecordLayout(0);
    page_layout_open_ = true;

    device_state_ = TDeviceState{};
    drawn_page_ = 0;
}

void TPrintEngine::FinishReport() {
    if (on_finish) on_finish();
}

void TPrintEngine::RecordLayout(int page) {
    if (page >= static_cast<int>(page_layouts_.size()))
        page_layouts_.resize(static_cast<size_t>(page) + 1);
    TPrintLayout& layout = page_layouts_[static_cast<size_t>(page)];
    layout = pass_;
    layout.saved_y = pass_saved_y_;
}

const TPrintLayout& TPrintEngine::LayoutOfPage(int page) const {
    static const TPrintLayout kDefaultLayout;
    if (page < 0 || page >= static_cast<int>(page_layouts_.size())) return kDefaultLayout;
    return page_layouts_[static_cast<size_t>(page)];
}

// The body's state lines open every new page, so that each page list can be
// drawn on its own.
void TPrintEngine::StartPage(int page) {
    filling_page_ = page;
    if (page >= kMaxPrintPages) return;  // past the last page: the rest is dropped
    TPrintLines& lines = store_.Page(page);
    lines.push_back(PassBody().font_line);
    lines.push_back(PassBody().frame_line);
    ApplyBodyFontLine();
    RecordLayout(page);
    page_layout_open_ = true;
}

void TPrintEngine::ApplyBodyFontLine() {
    PassBody().line_height = LineHeightOfSize(PrintInt(PassBody().font_line, 3, 5));
    PassBody().extra_advance = 0;
}

void TPrintEngine::CheckOverflow() {
    if (footer_open_) return;
    if (pass_y_ > pass_page_height_ - pass_bottom_margin_ - 3 * PassSection().line_height) {
        pass_y_ = body_start_next_;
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
        if (letter == "L") landscape_ = true, pass_page_height_ = 210;
        if (letter == "P") landscape_ = false, pass_page_height_ = 297;
        return;
    }
    if (code == "F+") {
        pass_section_ = 3, footer_open_ = true, store_.footer.clear();
        return;
    }
    if (code == "F-") {
        pass_section_ = 2, footer_open_ = false, pass_y_ = body_start_first_;
        return;
    }
    if (code == "H+") {
        first_header_open_ = true, store_.first_header.clear(), pass_y_ = pass_top_margin_;
        pass_section_ = 1;
        return;
    }
    if (code == "H-") {
        first_header_open_ = false, body_start_first_ = body_start_next_ = pass_y_;
        pass_section_ = 2;
        return;
    }
    if (code == "S+") {
        next_header_open_ = true, store_.next_header.clear(), pass_y_ = pass_top_margin_;
        pass_section_ = 1;
        return;
    }
    if (code == "S-") {
        next_header_open_ = false, body_start_next_ = pass_y_, pass_y_ = body_start_first_;
        pass_section_ = 2;
        return;
    }

    if (filling_page_ >= kMaxPrintPages) return;

    if (code == "PG") {
        bool page_break = true;
        if (line.size() > 2) {
            int space = PrintInt(line, 3, 6);
            if (space > 0) page_break = pass_page_height_ - pass_bottom_margin_ - space < pass_y_;
        }
        if (page_break) {
            // The page store grows with the report, up to kMaxPrintPages.
            store_.MarkExplicitBreak(filling_page_);
            pass_y_ = body_start_next_;
            StartPage(filling_page_ + 1);
        }
        CheckOverflow();
        return;
    }

    const bool on_page = !first_header_open_ && !next_header_open_ && !footer_open_;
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
    // "NL" and "LH" whatever the section. The layout it records for the
    // pages reads margins, pen, fill colours and barcode settings as drawing
    // does.
    if (code == "MP") pass_saved_y_ = pass_y_;
    if (code == "RP") pass_y_ = pass_saved_y_;
    if (code == "LH") PassBody().extra_advance = 0.5;
    if (code == "MT") {
        pass_top_margin_ = PrintInt(line, 3, 5);
        pass_.top_margin = PrintDec(line, 3, 5);
    }
    if (code == "ML") pass_.left_margin = PrintDec(line, 3, 5);
    if (code == "MB") {
        pass_bottom_margin_ = PrintInt(line, 3, 5);
        pass_.bottom_margin = PrintDec(line, 3, 5);
    }
    if (code == "NL") {
        pass_y_ += PassBody().line_height + PassBody().extra_advance;
        PassBody().extra_advance = 0;
    }
    if (code == "YY") pass_y_ = PrintInt(line, 3, 5) + pass_top_margin_;
    if (code == "Y-") pass_y_ -= PrintInt(line, 3, 5);
    if (code == "Y+") pass_y_ += PrintInt(line, 3, 5);
    if (code == "ZE") {
        PassSection().line_height = LineHeightOfSize(PrintInt(line, 3, 5));
        PassSection().font_line = line.substr(0, kMaxFontLine);
        pass_.font_line = PassSection().font_line;
    }
    if ((code == "TM" || code == "TL" || code == "TR" || code == "T+") && PassSection().frame_top)
        PassSection().extra_advance = 0.5;
    if (code == "TD") {
        PassSection().frame_top = PrintColumns(line, 3, 6).find('O') != std::string_view::npos;
        PassSection().frame_line = line.substr(0, kMaxFrameLine);
    }
    if (code == "RC")
        PassSection().fill_color = TextToInt(UpperTransliterate(PrintColumns(line, 3, 22)));
    if (code == "LW") {
        pass_.pen_tenths = PrintInt(line, 3, 5);
        pass_.pen_style = ReadPenStyle(line);
    }
    if (code == "BP") pass_.barcode = ReadBarcodeSettings(line);
    if (code == "EM") {
        std::string_view sub = PrintColumns(line, 3, 4);
        if (sub == "DA") mail_.address = std::string(PrintColumns(line, 5, 259));
        if (sub == "AM") mail_.mode = PrintInt(line, 5, 5);
    }
    if (page_layout_open_) {
        if (on_page && !IsLayoutCode(code))
            page_layout_open_ = false;
        else
            RecordLayout(filling_page_);
    }
    CheckOverflow();
}
