// The print output engine: receives the print command lines of a report,
// breaks them into pages as they arrive, and draws one page at a time on a
// canvas (preview or printer) or into plain-text rows for e-mail.
//
// The pagination pass follows the layout (margins, block states, pen, font,
// barcode settings) as the lines arrive and records it for every page; a
// page is drawn from its own record, so margins take effect from the line
// that sets them and a page draws alike whichever page was drawn before.
// Layout lines that open a page, before anything else on it, belong to the
// page's record: a report's opening "ML020" governs its first header too.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/reports/print/page_store.h"
#include "app/reports/print/picture_cache.h"
#include "app/reports/print/print_canvas.h"
#include "app/reports/print/print_layout.h"
#include "app/reports/print/print_producer.h"

enum class TPrintDevice { Preview, Printer, Text };

// Far beyond any real report, yet it keeps a hostile print file (a line a
// page) from growing the store and the e-mail's text rows without bound.
constexpr int kMaxPrintPages = 10000;

struct TPrintMailSettings {
    int mode = 0;  // 0 none, 1 button, 2 assistant, 3 mail with dialog, 4 without
    std::string address;
    std::string sender;
    std::string subject;
};

class TPrintEngine : public TPrintProducer {
public:
    TPrintEngine();

    // TPrintProducer
    void ClearReport() override;
    void AddPrintLine(const std::string& Line) override { AddLine(Line); }
    void FinishReport() override;

    // The pagination pass for one line; also the entry a loaded file feeds.
    void AddLine(const std::string& Line);

    // Draws one page. Preview and printer go to the canvas; the preview
    // scale is the canvas's pixels per inch times the zoom.
    void RenderPage(int Page, TPrintCanvas& Canvas, TPrintDevice Device);
    // The plain-text pass over every page: the e-mail body, one row a line.
    // cancel_requested is asked before each page; true stops the pass there.
    std::vector<std::string> RenderText(const std::function<bool()>& CancelRequested = {});

    // Called by FinishReport; the output window shows or mails the report.
    std::function<void()> on_finish;

    const TPrintPageStore& Store() const { return store_; }
    int LastPage() const { return last_page_; }
    const std::string& Title() const { return title_; }
    bool Landscape() const { return landscape_; }
    void SetLandscape(bool landscape) { landscape_ = landscape; }
    int Zoom() const { return zoom_; }
    void SetZoom(int Percent) { zoom_ = Percent; }
    const TPrintMailSettings& Mail() const { return mail_; }
    // Folder that relative picture names are found in.
    void SetPictureFolder(const std::string& Folder) { pictures_.SetFolder(Folder); }
    const TPrintPictureCache& Pictures() const { return pictures_; }

    // The pagination pass's state, for tests and the output window.
    double Y() const { return pass_y_; }
    int FillingPage() const { return filling_page_; }
    bool BlockOpen() const { return footer_open_ || first_header_open_ || next_header_open_; }
    const TPrintBlockState& Block(int section) const { return pass_.blocks[section - 1]; }
    double LeftMargin() const { return pass_.left_margin; }
    double TopMargin() const { return pass_top_margin_; }
    double BottomMargin() const { return pass_bottom_margin_; }
    // The layout a page is drawn from (the defaults for a page not filled).
    const TPrintLayout& LayoutOfPage(int Page) const;

    // Drawing state, for tests.
    double X() const { return x_; }
    int Row() const { return row_; }

private:
    struct TDeviceState {
        int pen_width = 1;
        TPrintPenStyle pen_style = TPrintPenStyle::Solid;
        TPrintColor pen_color = kPrintBlack;
        TPrintFont font;
    };

    // Pagination (print_engine.cpp)
    TPrintBlockState& PassSection() { return pass_.blocks[pass_section_ - 1]; }
    TPrintBlockState& PassBody() { return pass_.blocks[1]; }
    void StartPage(int Page);
    void RecordLayout(int Page);
    void CheckOverflow();
    void ApplyBodyFontLine();

    // Drawing (print_render.cpp)
    TPrintBlockState& Section() { return blocks_[section_ - 1]; }
    void StartDrawing(int Page, TPrintCanvas& Canvas, TPrintDevice Device);
    void DrawList(const TPrintLines& Lines);
    void DrawLine(const std::string& Line);
    void DrawTextElement(const std::string& Code, const std::string& Line);
    void WriteTextElement(const std::string& Code, const std::string& Line,
                          const std::string& text);
    void DrawFont(const std::string& Line);
    TPrintFont FontOfLine(const std::string& Line) const;
    void DrawPicture(const std::string& Line);
    void DrawBarcode(const std::string& Line);
    void DrawMarker();
    void ComputeRow();
    void SetPen(int Width, TPrintPenStyle Style, TPrintColor Color);
    void ApplyMail(const std::string& Line);
    int Px(double Mm) const;
    int PxShifted(double Mm) const;
    TPrintPoint PointShifted(double XMm, double YMm) const;
    void DrawMmLine(double X1, double Y1, double X2, double Y2);
    bool Drawing() const { return device_ != TPrintDevice::Text; }

    // Report
    TPrintPageStore store_;
    std::string title_;
    bool landscape_ = false;
    int last_page_ = 0;
    TPrintMailSettings mail_;
    TPrintPictureCache pictures_;
    // The layout each page starts from, by page.
    std::vector<TPrintLayout> page_layouts_;

    // Pagination pass: its own idea of Y (whole millimetres for positions and
    // margins) and the layout as the lines arrive.
    TPrintLayout pass_;
    double pass_page_height_ = 297;
    double pass_y_ = 10;
    double pass_saved_y_ = 0;
    double pass_top_margin_ = 10;
    double pass_bottom_margin_ = 10;
    int pass_section_ = 2;
    int filling_page_ = 0;
    bool footer_open_ = false;
    bool first_header_open_ = false;
    bool next_header_open_ = false;
    double body_start_first_ = 10;
    double body_start_next_ = 10;
    // True while the page being filled holds only layout lines: they still
    // go into its record.
    bool page_layout_open_ = true;

    // Drawing
    int zoom_ = 80;
    TPrintDevice device_ = TPrintDevice::Preview;
    TPrintCanvas* canvas_ = nullptr;
    double k_ = 1;       // pixels per mm of the drawing, zoom included
    int font_ppi_ = 96;  // the device's pixels per inch, zoom excluded
    TDeviceState device_state_;
    double page_height_ = 297;
    int section_ = 2;
    std::array<TPrintBlockState, 3> blocks_;
    double x_ = 10;
    double y_ = 10;
    double saved_y_ = 0;
    double left_margin_ = 10;
    double top_margin_ = 10;
    double bottom_margin_ = 10;
    TPrintBarcodeSettings barcode_;
    int drawn_page_ = 0;
    double marker_size_ = 0;
    bool written_ = false;
    int row_ = 0;
    std::vector<std::string> text_rows_;
};
