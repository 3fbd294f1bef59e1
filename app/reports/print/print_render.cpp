// Drawing one page of a report: the header, the page's own lines and the
// footer, each in its own section, on the preview, the printer or the
// plain-text rows of an e-mail.
#include <QImage>
#include <algorithm>
#include <cmath>

#include "app/base/helpers/number_text.h"
#include "app/base/helpers/text_helpers.h"
#include "app/reports/print/barcode.h"
#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"

namespace {

constexpr double kTextColumnMm = 2.1;  // 100 columns across 210 mm
constexpr double kRowsPerPortraitPage = 70;
constexpr int kTextColumns = 100;
// A box's text ends where free text does: no pass handles a longer one, so a
// hostile line of megabytes costs no more than a short one.
constexpr int kMaxBoxText = 250;

bool IsTextCode(const std::string& code) {
    return code == "T+" || code == "PN" || code == "TL" || code == "TR" || code == "TM";
}

}  // namespace

int TPrintEngine::Px(double mm) const {
    return Nearest(mm * k_);
}

// The preview moves line ends and rectangle corners one pixel right and down,
// so that they stay inside the page border.
int TPrintEngine::PxShifted(double mm) const {
    return device_ == TPrintDevice::Preview ? Nearest(mm * k_ + 1) : Nearest(mm * k_);
}

TPrintPoint TPrintEngine::PointShifted(double x_mm, double y_mm) const {
    return {PxShifted(x_mm), PxShifted(y_mm)};
}

void TPrintEngine::DrawMmLine(double x1, double y1, double x2, double y2) {
    if (!Drawing()) return;
    canvas_->Line(PointShifted(x1, y1), PointShifted(x2, y2));
}

void TPrintEngine::ComputeRow() {
    row_ = Nearest(drawn_page_ * page_height_ / 297 * kRowsPerPortraitPage +
                   y_ / 297 * kRowsPerPortraitPage);
}

void TPrintEngine::SetPen(int width, TPrintPenStyle style, TPrintColor color) {
    device_state_.pen_width = width, device_state_.pen_style = style;
    device_state_.pen_color = color;
    canvas_->SetPen(width, style, color);
}

// Every page starts from the layout the pagination pass recorded for it, so
// that what a page shows does not depend on the page drawn before it.
void TPrintEngine::StartDrawing(int page, TPrintCanvas& canvas, TPrintDevice device) {
    device_ = device;
    canvas_ = device == TPrintDevice::Text ? nullptr : &canvas;
    double pixels_per_mm = canvas.PixelsPerInch() / 25.4;
    k_ = device == TPrintDevice::Preview ? pixels_per_mm * zoom_ / 100.0 : pixels_per_mm;
    font_ppi_ = Nearest(25.4 * pixels_per_mm);

    const TPrintLayout& layout = LayoutOfPage(page);
    left_margin_ = layout.left_margin;
    top_margin_ = layout.top_margin;
    bottom_margin_ = layout.bottom_margin;
    saved_y_ = layout.saved_y;
    barcode_ = layout.barcode;
    blocks_ = layout.blocks;
    for (TPrintBlockState& block : blocks_) {
        ReadFrameFlags(block, block.frame_line);
        block.extra_advance = 0;
        block.text_background = kPrintWhite;
    }
    if (canvas_ != nullptr) {
        const int pen = layout.pen_tenths < 0 ? 1 : Nearest(layout.pen_tenths / 10.0 * k_);
        SetPen(pen, layout.pen_style, kPrintBlack);
        canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Solid);
        device_state_.font = FontOfLine(layout.font_line);
        canvas_->SetFont(device_state_.font);
    }
    page_height_ = landscape_ ? 210 : 297;
    drawn_page_ = page;
    marker_size_ = 0;
    written_ = false;
}

void TPrintEngine::RenderPage(int page, TPrintCanvas& canvas, TPrintDevice device) {
    StartDrawing(page, canvas, device);

    section_ = 1;
    x_ = left_margin_;
    const TPrintLines& header =
        page == 0 || store_.next_header.empty() ? store_.first_header : store_.next_header;
    y_ = top_margin_;
    ComputeRow();
    DrawList(header);

    section_ = 2;
    x_ = left_margin_;
    DrawList(store_.PageOrEmpty(page));

    section_ = 3;
    x_ = left_margin_;
    y_ = page_height_ - bottom_margin_;
    ComputeRow();
    DrawList(store_.footer);

    section_ = 2;
    canvas_ = nullptr;
}

std::vector<std::string> TPrintEngine::RenderText(const std::function<bool()>& cancel_requested) {
    text_rows_.clear();
    class TNoCanvas : public TPrintCanvas {
    public:
        int PixelsPerInch() const override { return 254; }
        void SetFont(const TPrintFont&) override {}
        void SetPen(int, TPrintPenStyle, TPrintColor) override {}
        void SetBrush(TPrintColor, TPrintBrushStyle) override {}
        void Line(TPrintPoint, TPrintPoint) override {}
        void Rectangle(const TPrintRect&) override {}
        void FillRect(const TPrintRect&, TPrintColor) override {}
        void FillPolygon(const std::vector<TPrintPoint>&, TPrintColor) override {}
        void TextOut(int, int, const std::string&) override {}
        void TextRect(const TPrintRect&, int, int, const std::string&) override {}
        int TextWidth(const std::string&) override { return 0; }
        void StretchDraw(const TPrintRect&, const QImage&) override {}
        void FillWhite() override {}
    } no_canvas;
    for (int page = 0; page <= last_page_; ++page) {
        if (cancel_requested && cancel_requested()) break;
        RenderPage(page, no_canvas, TPrintDevice::Text);
    }
    std::vector<std::string> rows;
    rows.swap(text_rows_);
    return rows;
}

void TPrintEngine::DrawList(const TPrintLines& lines) {
    for (const std::string& line : lines) DrawLine(line);
}

void TPrintEngine::DrawMarker() {
    if (marker_size_ <= 0) return;
    double h = marker_size_ / 2;
    DrawMmLine(x_ - h, y_ - h, x_ + h, y_ - h);
    DrawMmLine(x_ + h, y_ - h, x_ + h, y_ + h);
    DrawMmLine(x_ + h, y_ + h, x_ - h, y_ + h);
    DrawMmLine(x_ - h, y_ + h, x_ - h, y_ - h);
}

void TPrintEngine::ApplyMail(const std::string& line) {
    std::string_view sub = PrintColumns(line, 3, 4);
    std::string value(PrintColumns(line, 5, 259));
    if (sub == "DA") mail_.address = value;
    if (sub == "SA") mail_.sender = value;
    if (sub == "SU") mail_.subject = value;
    if (sub == "AM") mail_.mode = PrintInt(line, 5, 5);
}

void TPrintEngine::DrawLine(const std::string& line) {
    if (line.empty()) return;
    const std::string code = PrintLineCode(line);
    TPrintBlockState& block = Section();

    if (IsTextCode(code)) {
        DrawTextElement(code, line);
    } else if (code == "ZE") {
        DrawFont(line);
    } else if (code == "XX") {
        x_ = left_margin_ + PrintDec(line, 3, 8);
    } else if (code == "X+") {
        x_ += PrintDec(line, 3, 8);
    } else if (code == "X-") {
        x_ -= PrintInt(line, 3, 8);
    } else if (code == "YY") {
        y_ = top_margin_ + PrintDec(line, 3, 8);
        ComputeRow();
    } else if (code == "Y+") {
        y_ += PrintDec(line, 3, 8);
    } else if (code == "Y-") {
        y_ -= PrintDec(line, 3, 8);
    } else if (code == "MP") {
        saved_y_ = y_;
    } else if (code == "RP") {
        y_ = saved_y_;
    } else if (code == "NL") {
        if (written_) {
            y_ += block.line_height + block.extra_advance;
            ++row_;
        }
        written_ = true;
        x_ = left_margin_;
        block.extra_advance = 0;
    } else if (code == "TD") {
        ReadFrameFlags(block, line);
    } else if (code == "TC") {
        block.text_background = TextToInt(UpperTransliterate(PrintColumns(line, 3, 22)));
    } else if (code == "RC") {
        block.fill_color = TextToInt(UpperTransliterate(PrintColumns(line, 3, 22)));
    } else if (code == "LW") {
        if (Drawing()) {
            SetPen(Nearest(PrintInt(line, 3, 5) / 10.0 * k_), ReadPenStyle(line), kPrintBlack);
        }
    } else if (code == "LH") {
        DrawMmLine(x_, y_, x_ + PrintDec(line, 3, 8), y_);
        block.extra_advance = 0.5;
    } else if (code == "LV") {
        double length = PrintDec(line, 3, 8);
        if (length == 0) length = block.line_height;
        DrawMmLine(x_, y_, x_, y_ + length + block.extra_advance);
    } else if (code == "RA" || code == "RE" || code == "RF") {
        double width, height;
        if (code == "RA" && line.size() > 8) {
            width = PrintDec(line, 3, 6) / 10, height = PrintDec(line, 7, 10) / 10;
        } else {
            width = PrintDec(line, 3, 5), height = PrintDec(line, 6, 8);
        }
        if (height == 0) height = block.line_height;
        if (Drawing()) {
            TPrintRect rect{PxShifted(x_), PxShifted(y_), PxShifted(x_ + width),
                            PxShifted(y_ + height)};
            const TDeviceState pen = device_state_;
            if (code == "RA") {
                canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Clear);
                canvas_->Rectangle(rect);
            } else {
                if (code == "RF") SetPen(pen.pen_width, pen.pen_style, block.fill_color);
                canvas_->SetBrush(block.fill_color, TPrintBrushStyle::Solid);
                canvas_->Rectangle(rect);
                if (code == "RF") SetPen(pen.pen_width, pen.pen_style, kPrintBlack);
            }
            canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Solid);
        }
    } else if (code == "XY" || code == "LL") {
        double to_x = left_margin_ + PrintDec(line, 3, 6) / 10;
        double to_y = top_margin_ + PrintDec(line, 7, 10) / 10;
        if (code == "LL") DrawMmLine(x_, y_, to_x, to_y);
        x_ = to_x, y_ = to_y;
        if (code == "XY") ComputeRow();
        DrawMarker();
    } else if (code == "LP") {
        marker_size_ = PrintInt(line, 3, 5);
    } else if (code == "MT") {
        double margin = PrintDec(line, 3, 5);
        y_ = y_ - top_margin_ + margin;
        top_margin_ = margin;
        ComputeRow();
    } else if (code == "ML") {
        double margin = PrintDec(line, 3, 5);
        x_ = x_ - left_margin_ + margin;
        left_margin_ = margin;
    } else if (code == "MB") {
        bottom_margin_ = PrintDec(line, 3, 5);
    } else if (code == "PC") {
        DrawPicture(line);
    } else if (code == "BP") {
        barcode_ = ReadBarcodeSettings(line);
    } else if (code == "BC") {
        DrawBarcode(line);
    } else if (code == "EM") {
        ApplyMail(line);
    }
}

TPrintFont TPrintEngine::FontOfLine(const std::string& line) const {
    int size = PrintInt(line, 3, 5);
    std::string style = UpperTransliterate(PrintColumns(line, 6, 8));
    TPrintFont font;
    font.name = TrimBlanks(PrintColumns(line, 9, 58));
    font.size = device_ == TPrintDevice::Preview ? Nearest(size * zoom_ / 100.0) : size;
    font.pixels_per_inch = font_ppi_;
    font.bold = style.find('B') != std::string::npos;
    font.italic = style.find('I') != std::string::npos;
    font.underline = style.find('U') != std::string::npos;
    return font;
}

void TPrintEngine::DrawFont(const std::string& line) {
    if (!Drawing()) return;  // the text pass keeps its line height
    Section().line_height = LineHeightOfSize(PrintInt(line, 3, 5));
    device_state_.font = FontOfLine(line);
    canvas_->SetFont(device_state_.font);
}

void TPrintEngine::DrawTextElement(const std::string& code, const std::string& line) {
    std::string text;
    if (code == "T+")
        text = std::string(PrintColumns(line, 3, 252));
    else if (code == "PN")
        text = std::to_string(drawn_page_ + 1);
    else
        text = std::string(PrintColumns(line, 6, 5 + kMaxBoxText));
    WriteTextElement(code, line, text);
}

void TPrintEngine::WriteTextElement(const std::string& code, const std::string& line,
                                    const std::string& text) {
    TPrintBlockState& block = Section();
    if (block.frame_top) block.extra_advance = 0.5;
    const double h = block.line_height;
    const double e = block.extra_advance;
    const bool free_text = code == "T+" || code == "PN";

    if (!Drawing()) {
        // Plain text: 100 columns across 210 mm; rows follow the row counter.
        const int column = Nearest(x_ / 210 * 100);
        const int length = static_cast<int>(text.size());
        double w = free_text ? 0 : PrintDec(line, 3, 5);
        if (code == "TL" && w == 0) w = Nearest(length * kTextColumnMm);
        const int box_columns = Nearest(w / 210 * 100);
        int start = column;
        if (code == "TM") start = Nearest(column + (box_columns - length) / 2.0);
        if (code == "TR") start = column + box_columns - length;
        // Rows grow with the report, so every page reaches the e-mail body;
        // a row below the report's last page is not written.
        const int last_row = Nearest((last_page_ + 1) * page_height_ / 297 * kRowsPerPortraitPage);
        if (row_ >= 0 && row_ <= last_row && column >= 0 && column <= kTextColumns) {
            if (static_cast<int>(text_rows_.size()) <= row_) text_rows_.resize(row_ + 1);
            std::string& row = text_rows_[row_];
            if (!free_text && box_columns > 0)
                row = OverlayText("", row, std::max(column, 1), box_columns);
            row = OverlayText(text, row, std::max(start, 1), length);
        }
        if (free_text) {
            int advance = code == "PN" ? length + 2 : static_cast<int>(line.size());
            x_ += advance * kTextColumnMm;
        } else {
            x_ += w;
        }
        written_ = true;
        block.text_background = kPrintWhite;
        return;
    }

    const int tw = canvas_->TextWidth(text);
    const int text_top = Px(y_ + 0.5 + e);
    // w is the advance; box is what the background, the frames and the clip
    // cover. A box that is the text's own width starts 1 mm before the text,
    // so it reaches 1 mm further, to the whole millimetre after the text.
    double w = 0;
    double box = 0;
    const double own_box = std::ceil(tw / k_ - 1e-9) + 1;
    if (free_text) {
        w = tw / k_, box = own_box;
    } else {
        w = box = PrintDec(line, 3, 5);
        if (code == "TL" && w == 0) w = Nearest(tw / k_), box = own_box;
    }

    if (block.text_background != kPrintWhite) {
        const bool preview = device_ == TPrintDevice::Preview;
        auto far = [&](double mm) { return preview ? Nearest(mm * k_ + 2) : Nearest(mm * k_); };
        canvas_->SetBrush(block.text_background, TPrintBrushStyle::Solid);
        canvas_->Rectangle({PxShifted(x_), PxShifted(y_), far(x_ + box), far(y_ + h + e)});
    }
    canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Clear);

    if (free_text) {
        canvas_->TextOut(Px(x_ + 1), text_top, text);
    } else if (code == "TL") {
        TPrintRect clip{Px(x_), text_top, Nearest((x_ + box) * k_ + 1),
                        Nearest((y_ + 0.5 + e + h) * k_ + 1)};
        canvas_->TextRect(clip, Px(x_ + 1), text_top, text);
    } else {
        int left = code == "TR" ? Nearest(Px(x_) + (w - 1) * k_ - tw)
                                : Nearest(Px(x_) + (w * k_ - tw) / 2);
        TPrintRect clip{Px(x_), Px(y_), Nearest((x_ + w) * k_ + 1),
                        Nearest((y_ + 0.5 + e + h) * k_ + 1)};
        // A right-aligned text without a box ends 1 mm left of X; its clip
        // must reach back to where the text starts, or nothing would show.
        if (code == "TR" && w == 0) clip.left = std::min(clip.left, left);
        canvas_->TextRect(clip, left, text_top, text);
    }
    canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Solid);

    if (block.frame_top) DrawMmLine(x_, y_, x_ + box, y_);
    if (block.frame_bottom) DrawMmLine(x_, y_ + h + e, x_ + box, y_ + h + e);
    if (block.frame_left) DrawMmLine(x_, y_, x_, y_ + h + e);
    if (block.frame_right) DrawMmLine(x_ + box, y_, x_ + box, y_ + h + e);

    x_ += w;
    written_ = true;
    block.text_background = kPrintWhite;
}

void TPrintEngine::DrawPicture(const std::string& line) {
    const double box_w = PrintDec(line, 3, 6) / 10;
    const double box_h = PrintDec(line, 7, 10) / 10;
    std::string name = TrimBlanks(PrintColumns(line, 11, 210));
    const QImage* image = pictures_.Use(name);
    if (image == nullptr || !Drawing()) return;
    double q = image->width() == 0 ? 1 : double(image->height()) / image->width();
    double b = box_w == 0 ? 1 : box_h / box_w;
    double dx = 0, dy = 0, drawn_w, drawn_h;
    if (q > b) {
        drawn_h = box_h, drawn_w = box_h / q, dx = (box_w - drawn_w) / 2;
    } else {
        drawn_w = box_w, drawn_h = box_w * q, dy = (box_h - drawn_h) / 2;
    }
    int left = Px(x_ + dx), top = Px(y_ + dy);
    canvas_->StretchDraw({left, top, left + Px(drawn_w), top + Px(drawn_h)}, *image);
}

void TPrintEngine::DrawBarcode(const std::string& line) {
    if (!Drawing()) return;
    const TPrintBlockState& block = Section();
    TBarcodeDrawing drawing;
    drawing.type = static_cast<TBarcodeType>(barcode_.type);
    drawing.left = Px(x_ + 1);
    drawing.top = Px(y_ + 0.5 + block.extra_advance);
    drawing.height = Px(barcode_.bar_height);
    drawing.module = std::max(1, Px(barcode_.module_width));
    drawing.angle = barcode_.angle;
    drawing.text = std::string(PrintColumns(line, 3, 202));
    TPrintFont text_font;
    text_font.size = device_ == TPrintDevice::Preview ? Nearest(8 * zoom_ / 100.0) : 8;
    text_font.pixels_per_inch = font_ppi_;
    DrawBarcodeSymbol(*canvas_, drawing, text_font);
    // The symbol's caption font is its own; the report's font comes back.
    canvas_->SetFont(device_state_.font);
}
