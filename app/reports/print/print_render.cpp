// Drawing one page of a report: the header, the page's own lines and the
// footer, each in its own section, on the preview, the printer or the
// plain-text rows of an e-mail.
#include <QImage>
#include <algorithm>
#include <cmath>

#include "app/base/text/number_text.h"
#include "app/base/text/text_helpers.h"
#include "app/reports/print/barcode.h"
#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_line.h"

namespace {

// Draws a page by replaying its lines as commands that move a cursor (x_, y_, in millimetres) and
// change the state of the current section's block. RenderPage first has StartDrawing load the
// page's recorded layout, then sends the header, body and footer lines through DrawLine, which
// picks the action by the line's code. Preview and printer output goes to canvas_. For plain text
// canvas_ is null and WriteTextElement fills text_rows_ at row_ instead, so drawing code has to
// check Drawing() before it touches canvas_.
constexpr double kTextColumnMm = 2.1;  // 100 columns across 210 mm
constexpr double kRowsPerPortraitPage = 70;
constexpr int kTextColumns = 100;
// A box's text ends where free text does: no pass handles a longer one, so a
// hostile line of megabytes costs no more than a short one.
constexpr int kMaxBoxText = 250;

// T+ and PN are free text that advances by its own width; TL, TR and TM carry a box width in
// columns 3 to 5.
bool IsTextCode(const std::string& Code) {
    return Code == "T+" || Code == "PN" || Code == "TL" || Code == "TR" || Code == "TM";
}

}  // namespace

// Callers add up millimetres first and round once here, so rounding errors do not pile up along a
// row. At 96 pixels per inch, unzoomed, 10 mm is 37.8 and becomes pixel 38.
int TPrintEngine::Px(double Mm) const {
    return Nearest(Mm * k_);
}

// The preview moves line ends and rectangle corners one pixel right and down,
// so that they stay inside the page border.
int TPrintEngine::PxShifted(double Mm) const {
    return device_ == TPrintDevice::Preview ? Nearest(Mm * k_ + 1) : Nearest(Mm * k_);
}

TPrintPoint TPrintEngine::PointShifted(double XMm, double YMm) const {
    return {PxShifted(XMm), PxShifted(YMm)};
}

void TPrintEngine::DrawMmLine(double X1, double Y1, double X2, double Y2) {
    if (!Drawing()) return;
    canvas_->Line(PointShifted(X1, Y1), PointShifted(X2, Y2));
}

void TPrintEngine::ComputeRow() {
    // Rows count from the start of the report, not of the page. On the second portrait page
    // (drawn_page_ 1) at y_ 148.5 the row is 70 + 35 = 105.
    row_ = Nearest(drawn_page_ * page_height_ / 297 * kRowsPerPortraitPage +
                   y_ / 297 * kRowsPerPortraitPage);
}

// Keeps the pen in device_state_ as well, so that a line that changes the colour for a moment can
// put width and style back. It uses canvas_ unchecked: callers must know that there is one.
void TPrintEngine::SetPen(int Width, TPrintPenStyle Style, TPrintColor Color) {
    device_state_.pen_width = Width, device_state_.pen_style = Style;
    device_state_.pen_color = Color;
    canvas_->SetPen(Width, Style, Color);
}

// Every page starts from the layout the pagination pass recorded for it, so
// that what a page shows does not depend on the page drawn before it.
void TPrintEngine::StartDrawing(int Page, TPrintCanvas& Canvas, TPrintDevice Device) {
    device_ = Device;
    // A null canvas_ is what turns drawing off for plain text. The Canvas reference is still read
    // below for its resolution.
    canvas_ = Device == TPrintDevice::Text ? nullptr : &Canvas;
    double PixelsPerMm = Canvas.PixelsPerInch() / 25.4;
    k_ = Device == TPrintDevice::Preview ? PixelsPerMm * zoom_ / 100.0 : PixelsPerMm;
    // The resolution without the zoom: FontOfLine puts the zoom into the font size, and a zoomed
    // resolution here would apply it twice.
    font_ppi_ = Nearest(25.4 * PixelsPerMm);

    const TPrintLayout& Layout = LayoutOfPage(Page);
    left_margin_ = Layout.left_margin;
    top_margin_ = Layout.top_margin;
    bottom_margin_ = Layout.bottom_margin;
    saved_y_ = Layout.saved_y;
    barcode_ = Layout.barcode;
    blocks_ = Layout.blocks;
    // The frame flags are rebuilt from the recorded TD line. The extra advance and the text
    // background last only for a row or a text, so a page starts without them.
    for (TPrintBlockState& Block : blocks_) {
        ReadFrameFlags(Block, Block.frame_line);
        Block.extra_advance = 0;
        Block.text_background = kPrintWhite;
    }
    if (canvas_ != nullptr) {
        // A negative pen_tenths gives a one-pixel pen; otherwise it is tenths of a millimetre, so
        // 5 at 10 pixels per mm is 5 pixels.
        const int Pen = Layout.pen_tenths < 0 ? 1 : Nearest(Layout.pen_tenths / 10.0 * k_);
        SetPen(Pen, Layout.pen_style, kPrintBlack);
        canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Solid);
        // FontOfLine reads device_, zoom_ and font_ppi_, so this has to come after they are set.
        device_state_.font = FontOfLine(Layout.font_line);
        canvas_->SetFont(device_state_.font);
    }
    page_height_ = landscape_ ? 210 : 297;
    drawn_page_ = Page;
    marker_size_ = 0;
    written_ = false;
}

// Sections share the cursor, the margins and the row counter, so their order matters: a margin
// line in the header also holds for the body and the footer.
void TPrintEngine::RenderPage(int Page, TPrintCanvas& Canvas, TPrintDevice Device) {
    StartDrawing(Page, Canvas, Device);

    section_ = 1;
    x_ = left_margin_;
    const TPrintLines& Header =
        Page == 0 || store_.next_header.empty() ? store_.first_header : store_.next_header;
    y_ = top_margin_;
    ComputeRow();
    DrawList(Header);

    section_ = 2;
    // Only x_ goes back to the margin. y_ and row_ stay where the header left them, so the body
    // follows directly below it.
    x_ = left_margin_;
    DrawList(store_.PageOrEmpty(Page));

    section_ = 3;
    x_ = left_margin_;
    // Read after the body has run, so an MB line there still moves this page's footer. A bottom
    // margin of 20 on a portrait page puts it at 277 mm.
    y_ = page_height_ - bottom_margin_;
    ComputeRow();
    DrawList(store_.footer);

    section_ = 2;
    // canvas_ points to the caller's object, which need not outlive this call.
    canvas_ = nullptr;
}

// Runs the pages in order and collects their text in text_rows_. Cancelling is checked before each
// page, so the rows of the pages already done are still returned. An empty CancelRequested means
// no check.
std::vector<std::string> TPrintEngine::RenderText(const std::function<bool()>& CancelRequested) {
    text_rows_.clear();
    // Fills the reference RenderPage asks for. With the Text device only PixelsPerInch is read,
    // and 254 makes exactly 10 pixels per millimetre.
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
    } NoCanvas;
    for (int Page = 0; Page <= last_page_; ++Page) {
        if (CancelRequested && CancelRequested()) break;
        RenderPage(Page, NoCanvas, TPrintDevice::Text);
    }
    std::vector<std::string> Rows;
    // Hands the rows over without copying and leaves the member empty.
    Rows.swap(text_rows_);
    return Rows;
}

void TPrintEngine::DrawList(const TPrintLines& Lines) {
    for (const std::string& line : Lines) DrawLine(line);
}

// Draws a square centred on the cursor: size 4 at (50, 50) runs from 48 to 52 both ways. A size of
// zero or less, as at the start of each page, draws nothing.
void TPrintEngine::DrawMarker() {
    if (marker_size_ <= 0) return;
    double H = marker_size_ / 2;
    DrawMmLine(x_ - H, y_ - H, x_ + H, y_ - H);
    DrawMmLine(x_ + H, y_ - H, x_ + H, y_ + H);
    DrawMmLine(x_ + H, y_ + H, x_ - H, y_ + H);
    DrawMmLine(x_ - H, y_ + H, x_ - H, y_ - H);
}

// Columns 3 and 4 choose the field and the value starts in column 5; an unknown field name changes
// nothing. The mode is the single digit in column 5.
void TPrintEngine::ApplyMail(const std::string& line) {
    std::string_view Sub = PrintColumns(line, 3, 4);
    std::string Value(PrintColumns(line, 5, 259));
    if (Sub == "DA") mail_.address = Value;
    if (Sub == "SA") mail_.sender = Value;
    if (Sub == "SU") mail_.subject = Value;
    if (Sub == "AM") mail_.mode = PrintInt(line, 5, 5);
}

// Runs one line: the code picks the branch and the other columns are its fixed-width arguments.
// Empty lines and unknown codes are skipped. Block is a reference, so changes stay in force for
// later lines of the section.
void TPrintEngine::DrawLine(const std::string& line) {
    if (line.empty()) return;
    const std::string Code = PrintLineCode(line);
    TPrintBlockState& Block = Section();

    if (IsTextCode(Code)) {
        DrawTextElement(Code, line);
    } else if (Code == "ZE") {
        DrawFont(line);
    } else if (Code == "XX") {
        x_ = left_margin_ + PrintDec(line, 3, 8);
    } else if (Code == "X+") {
        x_ += PrintDec(line, 3, 8);
    } else if (Code == "X-") {
        x_ -= PrintInt(line, 3, 8);
    } else if (Code == "YY") {
        y_ = top_margin_ + PrintDec(line, 3, 8);
        // An absolute move sets the text row anew. Y+, Y- and RP change y_ alone, so in plain text
        // what follows them stays on the current row.
        ComputeRow();
    } else if (Code == "Y+") {
        y_ += PrintDec(line, 3, 8);
    } else if (Code == "Y-") {
        y_ -= PrintDec(line, 3, 8);
    } else if (Code == "MP") {
        // There is one slot, so a second MP replaces the first. StartDrawing fills it from the
        // layout, so an RP can come before the page's first MP.
        saved_y_ = y_;
    } else if (Code == "RP") {
        y_ = saved_y_;
    } else if (Code == "NL") {
        // The first NL of a page with nothing written yet does not move down, so the first row
        // sits at the starting position. It does set written_, so a second NL advances.
        if (written_) {
            y_ += Block.line_height + Block.extra_advance;
            ++row_;
        }
        written_ = true;
        x_ = left_margin_;
        Block.extra_advance = 0;
    } else if (Code == "TD") {
        ReadFrameFlags(Block, line);
    } else if (Code == "TC") {
        // Holds for one text only: WriteTextElement sets it back to white.
        Block.text_background = TextToInt(UpperTransliterate(PrintColumns(line, 3, 22)));
    } else if (Code == "RC") {
        Block.fill_color = TextToInt(UpperTransliterate(PrintColumns(line, 3, 22)));
    } else if (Code == "LW") {
        if (Drawing()) {
            // The width is in tenths of a millimetre: 5 at 10 pixels per mm gives 5 pixels.
            SetPen(Nearest(PrintInt(line, 3, 5) / 10.0 * k_), ReadPenStyle(line), kPrintBlack);
        }
    } else if (Code == "LH") {
        DrawMmLine(x_, y_, x_ + PrintDec(line, 3, 8), y_);
        // Moves the text after the rule down by half a millimetre; the next NL adds this to its
        // step and clears it.
        Block.extra_advance = 0.5;
    } else if (Code == "LV") {
        double Length = PrintDec(line, 3, 8);
        if (Length == 0) Length = Block.line_height;
        DrawMmLine(x_, y_, x_, y_ + Length + Block.extra_advance);
    } else if (Code == "RA" || Code == "RE" || Code == "RF") {
        double Width, Height;
        // A long RA line has two four-digit fields in tenths of a millimetre, a short one two
        // three-digit fields in whole millimetres: RA05000250 and RA050025 are both 50 by 25 mm.
        if (Code == "RA" && line.size() > 8) {
            Width = PrintDec(line, 3, 6) / 10, Height = PrintDec(line, 7, 10) / 10;
        } else {
            Width = PrintDec(line, 3, 5), Height = PrintDec(line, 6, 8);
        }
        if (Height == 0) Height = Block.line_height;
        if (Drawing()) {
            TPrintRect Rect{PxShifted(x_), PxShifted(y_), PxShifted(x_ + Width),
                            PxShifted(y_ + Height)};
            // A copy, because SetPen overwrites device_state_ and the old width and style are
            // needed again below.
            const TDeviceState Pen = device_state_;
            if (Code == "RA") {
                canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Clear);
                canvas_->Rectangle(Rect);
            } else {
                // RF draws its outline in the fill colour, so no border shows; RE keeps the
                // current pen. Afterwards the pen is black again.
                if (Code == "RF") SetPen(Pen.pen_width, Pen.pen_style, Block.fill_color);
                canvas_->SetBrush(Block.fill_color, TPrintBrushStyle::Solid);
                canvas_->Rectangle(Rect);
                if (Code == "RF") SetPen(Pen.pen_width, Pen.pen_style, kPrintBlack);
            }
            // A solid white brush is the state StartDrawing sets and WriteTextElement also returns
            // to.
            canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Solid);
        }
    } else if (Code == "XY" || Code == "LL") {
        // The target is in tenths of a millimetre from the margins: XY01000500 with margins of 20
        // left and 15 top goes to (30, 65).
        double ToX = left_margin_ + PrintDec(line, 3, 6) / 10;
        double ToY = top_margin_ + PrintDec(line, 7, 10) / 10;
        if (Code == "LL") DrawMmLine(x_, y_, ToX, ToY);
        x_ = ToX, y_ = ToY;
        if (Code == "XY") ComputeRow();
        DrawMarker();
    } else if (Code == "LP") {
        marker_size_ = PrintInt(line, 3, 5);
    } else if (Code == "MT") {
        double Margin = PrintDec(line, 3, 5);
        // Keeps the cursor's distance from the margin: y_ 50 with the margin going from 20 to 30
        // becomes 60. ML does the same for x_.
        y_ = y_ - top_margin_ + Margin;
        top_margin_ = Margin;
        ComputeRow();
    } else if (Code == "ML") {
        double Margin = PrintDec(line, 3, 5);
        x_ = x_ - left_margin_ + Margin;
        left_margin_ = Margin;
    } else if (Code == "MB") {
        bottom_margin_ = PrintDec(line, 3, 5);
    } else if (Code == "PC") {
        DrawPicture(line);
    } else if (Code == "BP") {
        // Stays in force for the BC lines that follow, until another BP.
        barcode_ = ReadBarcodeSettings(line);
    } else if (Code == "BC") {
        DrawBarcode(line);
    } else if (Code == "EM") {
        ApplyMail(line);
    }
}

TPrintFont TPrintEngine::FontOfLine(const std::string& line) const {
    int Size = PrintInt(line, 3, 5);
    std::string Style = UpperTransliterate(PrintColumns(line, 6, 8));
    TPrintFont Font;
    Font.name = TrimBlanks(PrintColumns(line, 9, 58));
    Font.size = device_ == TPrintDevice::Preview ? Nearest(Size * zoom_ / 100.0) : Size;
    Font.pixels_per_inch = font_ppi_;
    Font.bold = Style.find('B') != std::string::npos;
    Font.italic = Style.find('I') != std::string::npos;
    Font.underline = Style.find('U') != std::string::npos;
    return Font;
}

void TPrintEngine::DrawFont(const std::string& line) {
    if (!Drawing()) return;  // the text pass keeps its line height
    // Taken from the size in the line, not the zoomed one, because line heights are in millimetres
    // on the page.
    Section().line_height = LineHeightOfSize(PrintInt(line, 3, 5));
    device_state_.font = FontOfLine(line);
    canvas_->SetFont(device_state_.font);
}

// Free text starts right after the code; box text starts in column 6, after the width. PN ignores
// the line's other columns and prints the zero-based page plus one.
void TPrintEngine::DrawTextElement(const std::string& Code, const std::string& line) {
    std::string text;
    if (Code == "T+")
        text = std::string(PrintColumns(line, 3, 252));
    else if (Code == "PN")
        text = std::to_string(drawn_page_ + 1);
    else
        text = std::string(PrintColumns(line, 6, 5 + kMaxBoxText));
    WriteTextElement(Code, line, text);
}

// Writes one text either into the text rows or on the canvas. Both ways end alike: x_ moves on by
// the advance, written_ is set so that the next NL moves down, and the background goes back to
// white.
void TPrintEngine::WriteTextElement(const std::string& Code, const std::string& line,
                                    const std::string& text) {
    TPrintBlockState& Block = Section();
    // Makes room for the top line. The value stays until the next NL, so later texts of the row
    // sit equally low.
    if (Block.frame_top) Block.extra_advance = 0.5;
    const double H = Block.line_height;
    const double E = Block.extra_advance;
    const bool FreeText = Code == "T+" || Code == "PN";

    if (!Drawing()) {
        // Plain text: 100 columns across 210 mm; rows follow the row counter.
        const int Column = Nearest(x_ / 210 * 100);
        const int Length = static_cast<int>(text.size());
        double W = FreeText ? 0 : PrintDec(line, 3, 5);
        // A TL without a width is as wide as its text: 10 characters make 21 mm, which is 10
        // columns again.
        if (Code == "TL" && W == 0) W = Nearest(Length * kTextColumnMm);
        const int BoxColumns = Nearest(W / 210 * 100);
        int Start = Column;
        // With column 20, a box of 10 columns and a text of 4, TM starts at 23 and TR at 26. A
        // text longer than its box can start below 1, hence the clamp when it is written.
        if (Code == "TM") Start = Nearest(Column + (BoxColumns - Length) / 2.0);
        if (Code == "TR") Start = Column + BoxColumns - Length;
        // Rows grow with the report, so every page reaches the e-mail body;
        // a row below the report's last page is not written.
        const int LastRow = Nearest((last_page_ + 1) * page_height_ / 297 * kRowsPerPortraitPage);
        if (row_ >= 0 && row_ <= LastRow && Column >= 0 && Column <= kTextColumns) {
            if (static_cast<int>(text_rows_.size()) <= row_) text_rows_.resize(row_ + 1);
            std::string& Row = text_rows_[row_];
            // The whole box is overlaid with an empty text first; done after the text, this would
            // hit the text itself.
            if (!FreeText && BoxColumns > 0)
                Row = OverlayText("", Row, std::max(Column, 1), BoxColumns);
            Row = OverlayText(text, Row, std::max(Start, 1), Length);
        }
        if (FreeText) {
            // The whole line counts for T+, including the two characters of its code, and PN adds
            // 2 to match: "T+Hello" advances 7 columns, 14.7 mm.
            int Advance = Code == "PN" ? Length + 2 : static_cast<int>(line.size());
            x_ += Advance * kTextColumnMm;
        } else {
            x_ += W;
        }
        written_ = true;
        Block.text_background = kPrintWhite;
        return;
    }

    // Measured with the font now set on the canvas, so a ZE line must have run before the text it
    // is meant for.
    const int Tw = canvas_->TextWidth(text);
    const int TextTop = Px(y_ + 0.5 + E);
    // w is the advance; box is what the background, the frames and the clip
    // cover. A box that is the text's own width starts 1 mm before the text,
    // so it reaches 1 mm further, to the whole millimetre after the text.
    double W = 0;
    double Box = 0;
    // The small subtraction keeps a width of exactly whole millimetres from being rounded up by
    // floating-point noise. At 10 pixels per mm, 200 pixels give 20 + 1 = 21 and 203 pixels give
    // 21 + 1 = 22.
    const double OwnBox = std::ceil(Tw / k_ - 1e-9) + 1;
    if (FreeText) {
        W = Tw / k_, Box = OwnBox;
    } else {
        W = Box = PrintDec(line, 3, 5);
        if (Code == "TL" && W == 0) W = Nearest(Tw / k_), Box = OwnBox;
    }

    // White stands for no background: nothing is painted, and what lies beneath stays visible.
    if (Block.text_background != kPrintWhite) {
        const bool preview = device_ == TPrintDevice::Preview;
        // In the preview this is one pixel beyond PxShifted. Rectangle leaves its right and bottom
        // edges out, so the fill ends on the pixel where the frame lines run.
        auto Far = [&](double Mm) { return preview ? Nearest(Mm * k_ + 2) : Nearest(Mm * k_); };
        canvas_->SetBrush(Block.text_background, TPrintBrushStyle::Solid);
        canvas_->Rectangle({PxShifted(x_), PxShifted(y_), Far(x_ + Box), Far(y_ + H + E)});
    }
    canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Clear);

    if (FreeText) {
        canvas_->TextOut(Px(x_ + 1), TextTop, text);
    } else if (Code == "TL") {
        TPrintRect Clip{Px(x_), TextTop, Nearest((x_ + Box) * k_ + 1),
                        Nearest((y_ + 0.5 + E + H) * k_ + 1)};
        canvas_->TextRect(Clip, Px(x_ + 1), TextTop, text);
    } else {
        // TR ends 1 mm before the box does. At 10 pixels per mm, with x_ 20, W 50 and a text of
        // 100 pixels, it starts at 200 + 490 - 100 = 590, and TM at 200 + 200 = 400.
        int Left = Code == "TR" ? Nearest(Px(x_) + (W - 1) * k_ - Tw)
                                : Nearest(Px(x_) + (W * k_ - Tw) / 2);
        TPrintRect Clip{Px(x_), Px(y_), Nearest((x_ + W) * k_ + 1),
                        Nearest((y_ + 0.5 + E + H) * k_ + 1)};
        // A right-aligned text without a box ends 1 mm left of X; its clip
        // must reach back to where the text starts, or nothing would show.
        if (Code == "TR" && W == 0) Clip.left = std::min(Clip.left, Left);
        canvas_->TextRect(Clip, Left, TextTop, text);
    }
    canvas_->SetBrush(kPrintWhite, TPrintBrushStyle::Solid);

    // Frames come after the background, which would otherwise paint over them.
    if (Block.frame_top) DrawMmLine(x_, y_, x_ + Box, y_);
    if (Block.frame_bottom) DrawMmLine(x_, y_ + H + E, x_ + Box, y_ + H + E);
    if (Block.frame_left) DrawMmLine(x_, y_, x_, y_ + H + E);
    if (Block.frame_right) DrawMmLine(x_ + Box, y_, x_ + Box, y_ + H + E);

    // Moves by W, not Box: the wider box of a text without a given width does not push the next
    // text away.
    x_ += W;
    written_ = true;
    Block.text_background = kPrintWhite;
}

// Fits the picture into its box without distorting it and centres it along the side with space
// left. Use runs before the Drawing() check, so the picture is asked for in the text pass too.
void TPrintEngine::DrawPicture(const std::string& line) {
    const double BoxW = PrintDec(line, 3, 6) / 10;
    const double BoxH = PrintDec(line, 7, 10) / 10;
    std::string Name = TrimBlanks(PrintColumns(line, 11, 210));
    const QImage* Image = pictures_.Use(Name);
    if (Image == nullptr || !Drawing()) return;
    double Q = Image->width() == 0 ? 1 : double(Image->height()) / Image->width();
    double B = BoxW == 0 ? 1 : BoxH / BoxW;
    double Dx = 0, Dy = 0, DrawnW, DrawnH;
    // Q and B are height over width. A square picture in a 40 by 20 box has Q 1 and B 0.5, so it
    // is drawn 20 by 20 and moved 10 mm right.
    if (Q > B) {
        DrawnH = BoxH, DrawnW = BoxH / Q, Dx = (BoxW - DrawnW) / 2;
    } else {
        DrawnW = BoxW, DrawnH = BoxW * Q, Dy = (BoxH - DrawnH) / 2;
    }
    // Position and size are rounded separately, so a picture has the same pixel size wherever it
    // stands.
    int Left = Px(x_ + Dx), Top = Px(y_ + Dy);
    canvas_->StretchDraw({Left, Top, Left + Px(DrawnW), Top + Px(DrawnH)}, *Image);
}

// Places the symbol with the same offsets as text, 1 mm right and half a millimetre down, so both
// line up in a row. The cursor does not move.
void TPrintEngine::DrawBarcode(const std::string& line) {
    if (!Drawing()) return;
    const TPrintBlockState& Block = Section();
    TBarcodeDrawing drawing;
    drawing.type = static_cast<TBarcodeType>(barcode_.type);
    drawing.left = Px(x_ + 1);
    drawing.top = Px(y_ + 0.5 + Block.extra_advance);
    drawing.height = Px(barcode_.bar_height);
    // A narrow module could round to no pixels: 0.1 mm at 3.78 pixels per mm is 0.378, so one
    // pixel is the least.
    drawing.module = std::max(1, Px(barcode_.module_width));
    drawing.angle = barcode_.angle;
    drawing.text = std::string(PrintColumns(line, 3, 202));
    TPrintFont TextFont;
    TextFont.size = device_ == TPrintDevice::Preview ? Nearest(8 * zoom_ / 100.0) : 8;
    TextFont.pixels_per_inch = font_ppi_;
    DrawBarcodeSymbol(*canvas_, drawing, TextFont);
    // The symbol's caption font is its own; the report's font comes back.
    canvas_->SetFont(device_state_.font);
}
