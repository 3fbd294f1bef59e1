// The print output engine: clearing a report and the pagination pass that
// stores each line and breaks pages while the report arrives.
#include "app/reports/print/print_engine.h"

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/reports/print/print_line.h"

namespace {

constexpr size_t kMaxFontLine = 64;
constexpr size_t kMaxFrameLine = 8;

// Lines that set layout without drawing or moving: while a page holds only
// these, they belong to the layout the page starts from.
bool IsLayoutCode(const std::string& Code) {
    return Code == "ML" || Code == "MT" || Code == "MB" || Code == "LW" || Code == "BP" ||
           Code == "ZE" || Code == "TD" || Code == "RC";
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
    TPrintLines& FirstPage = store_.Page(0);
    FirstPage.push_back("TD    ");
    FirstPage.push_back(PassBody().font_line);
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
    TPrintLayout& Layout = page_layouts_[static_cast<size_t>(page)];
    Layout = pass_;
    Layout.saved_y = pass_saved_y_;
}

const TPrintLayout& TPrintEngine::LayoutOfPage(int page) const {
    static const TPrintLayout KDefaultLayout;
    if (page < 0 || page >= static_cast<int>(page_layouts_.size())) return KDefaultLayout;
    return page_layouts_[static_cast<size_t>(page)];
}

// The body's state lines open every new page, so that each page list can be
// drawn on its own.
void TPrintEngine::StartPage(int page) {
    filling_page_ = page;
    if (page >= kMaxPrintPages) return;  // past the last page: the rest is dropped
    TPrintLines& Lines = store_.Page(page);
    Lines.push_back(PassBody().font_line);
    Lines.push_back(PassBody().frame_line);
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

void TPrintEngine::AddLine(const std::string& Line) {
    if (Line.empty()) return;
    const std::string Code = PrintLineCode(Line);

    if (Code == "TI") {
        title_ = std::string(PrintColumns(Line, 3, 202));
        return;
    }
    if (Code == "OR") {
        std::string Letter = UpperTransliterate(PrintColumns(Line, 3, 3));
        if (Letter == "L") landscape_ = true, pass_page_height_ = 210;
        if (Letter == "P") landscape_ = false, pass_page_height_ = 297;
        return;
    }
    if (Code == "F+") {
        pass_section_ = 3, footer_open_ = true, store_.footer.clear();
        return;
    }
    if (Code == "F-") {
        pass_section_ = 2, footer_open_ = false, pass_y_ = body_start_first_;
        return;
    }
    if (Code == "H+") {
        first_header_open_ = true, store_.first_header.clear(), pass_y_ = pass_top_margin_;
        pass_section_ = 1;
        return;
    }
    if (Code == "H-") {
        first_header_open_ = false, body_start_first_ = body_start_next_ = pass_y_;
        pass_section_ = 2;
        return;
    }
    if (Code == "S+") {
        next_header_open_ = true, store_.next_header.clear(), pass_y_ = pass_top_margin_;
        pass_section_ = 1;
        return;
    }
    if (Code == "S-") {
        next_header_open_ = false, body_start_next_ = pass_y_, pass_y_ = body_start_first_;
        pass_section_ = 2;
        return;
    }

    if (filling_page_ >= kMaxPrintPages) return;

    if (Code == "PG") {
        bool PageBreak = true;
        if (Line.size() > 2) {
            int Space = PrintInt(Line, 3, 6);
            if (Space > 0) PageBreak = pass_page_height_ - pass_bottom_margin_ - Space < pass_y_;
        }
        if (PageBreak) {
            // The page store grows with the report, up to kMaxPrintPages.
            store_.MarkExplicitBreak(filling_page_);
            pass_y_ = body_start_next_;
            StartPage(filling_page_ + 1);
        }
        CheckOverflow();
        return;
    }

    const bool OnPage = !first_header_open_ && !next_header_open_ && !footer_open_;
    if (first_header_open_) {
        store_.first_header.push_back(Line);
    } else if (next_header_open_) {
        store_.next_header.push_back(Line);
    } else if (footer_open_) {
        store_.footer.push_back(Line);
    } else {
        store_.Page(filling_page_).push_back(Line);
        last_page_ = filling_page_;
    }

    // The pass follows the vertical position only as far as page breaks need:
    // whole millimetres for positions and margins, the body's state for
    // "NL" and "LH" whatever the section. The layout it records for the
    // pages reads margins, pen, fill colours and barcode settings as drawing
    // does.
    if (Code == "MP") pass_saved_y_ = pass_y_;
    if (Code == "RP") pass_y_ = pass_saved_y_;
    if (Code == "LH") PassBody().extra_advance = 0.5;
    if (Code == "MT") {
        pass_top_margin_ = PrintInt(Line, 3, 5);
        pass_.top_margin = PrintDec(Line, 3, 5);
    }
    if (Code == "ML") pass_.left_margin = PrintDec(Line, 3, 5);
    if (Code == "MB") {
        pass_bottom_margin_ = PrintInt(Line, 3, 5);
        pass_.bottom_margin = PrintDec(Line, 3, 5);
    }
    if (Code == "NL") {
        pass_y_ += PassBody().line_height + PassBody().extra_advance;
        PassBody().extra_advance = 0;
    }
    if (Code == "YY") pass_y_ = PrintInt(Line, 3, 5) + pass_top_margin_;
    if (Code == "Y-") pass_y_ -= PrintInt(Line, 3, 5);
    if (Code == "Y+") pass_y_ += PrintInt(Line, 3, 5);
    if (Code == "ZE") {
        PassSection().line_height = LineHeightOfSize(PrintInt(Line, 3, 5));
        PassSection().font_line = Line.substr(0, kMaxFontLine);
        pass_.font_line = PassSection().font_line;
    }
    if ((Code == "TM" || Code == "TL" || Code == "TR" || Code == "T+") && PassSection().frame_top)
        PassSection().extra_advance = 0.5;
    if (Code == "TD") {
        PassSection().frame_top = PrintColumns(Line, 3, 6).find('O') != std::string_view::npos;
        PassSection().frame_line = Line.substr(0, kMaxFrameLine);
    }
    if (Code == "RC")
        PassSection().fill_color = TextToInt(UpperTransliterate(PrintColumns(Line, 3, 22)));
    if (Code == "LW") {
        pass_.pen_tenths = PrintInt(Line, 3, 5);
        pass_.pen_style = ReadPenStyle(Line);
    }
    if (Code == "BP") pass_.barcode = ReadBarcodeSettings(Line);
    if (Code == "EM") {
        std::string_view Sub = PrintColumns(Line, 3, 4);
        if (Sub == "DA") mail_.address = std::string(PrintColumns(Line, 5, 259));
        if (Sub == "AM") mail_.mode = PrintInt(Line, 5, 5);
    }
    if (page_layout_open_) {
        if (OnPage && !IsLayoutCode(Code))
            page_layout_open_ = false;
        else
            RecordLayout(filling_page_);
    }
    CheckOverflow();
}
