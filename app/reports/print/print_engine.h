// The print output engine: receives the print command lines of a report,
// breaks them into pages as they arrive, and draws one page at a time on a
// canvas (preview or printer) or into plain-text rows for e-mail.
//
// The layout state (margins, block states, pen, font, barcode and e-mail
// settings) lives here and persists from one drawing to the next, as reports
// expect: producers set margins and fonts once at the top of a report.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/reports/print/page_store.h"
#include "app/reports/print/picture_cache.h"
#include "app/reports/print/print_canvas.h"
#include "app/reports/print/print_producer.h"

enum class TPrintDevice { Preview, Printer, Text };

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

struct TPrintMailSettings {
    int mode = 0;  // 0 none, 1 button, 2 assistant, 3 mail with dialog, 4 without
    std::string address;
    std::string sender;
    std::string subject;
};

struct TPrintBarcodeSettings {
    int type = 1;  // 1 Code 39 Extended, 2..4 EAN-128 A, B, C
    double bar_height = 10;
    double module_width = 0.4;
    int angle = 0;
};

class TPrintEngine : public TPrintProducer {
public:
    TPrintEngine();

    // TPrintProducer
    void ClearReport() override;
    void AddPrintLine(const std::string& line) override { AddLine(line); }
    void FinishReport() override;

    // The pagination pass for one line; also the entry a loaded file feeds.
    void AddLine(const std::string& line);

    // Draws one page. Preview and printer go to the canvas; the preview
    // scale is the canvas's pixels per inch times the zoom.
    void RenderPage(int page, TPrintCanvas& canvas, TPrintDevice device);
    // The plain-text pass over every page: the e-mail body, one row a line.
    std::vector<std::string> RenderText();

    // Called by FinishReport; the output window shows or mails the report.
    std::function<void()> on_finish;

    const TPrintPageStore& Store() const { return store_; }
    int LastPage() const { return last_page_; }
    const std::string& Title() const { return title_; }
    bool Landscape() const { return landscape_; }
    void SetLandscape(bool landscape) { landscape_ = landscape; }
    int Zoom() const { return zoom_; }
    void SetZoom(int percent) { zoom_ = percent; }
    const TPrintMailSettings& Mail() const { return mail_; }
    const TPrintBarcodeSettings& Barcode() const { return barcode_; }
    // Folder that relative picture names are found in.
    void SetPictureFolder(const std::string& folder) { pictures_.SetFolder(folder); }
    const TPrintPictureCache& Pictures() const { return pictures_; }

    // Layout state, for tests and the output window.
    double X() const { return x_; }
    double Y() const { return y_; }
    int Row() const { return row_; }
    int FillingPage() const { return filling_page_; }
    bool BlockOpen() const { return footer_open_ || first_header_open_ || next_header_open_; }
    const TPrintBlockState& Block(int section) const { return blocks_[section - 1]; }
    double LeftMargin() const { return left_margin_; }
    double TopMargin() const { return top_margin_; }
    double BottomMargin() const { return bottom_margin_; }

private:
    struct TDeviceState {
        int pen_width = 1;
        TPrintPenStyle pen_style = TPrintPenStyle::Solid;
        TPrintColor pen_color = kPrintBlack;
        TPrintFont font;
        bool has_font = false;
    };

    TPrintBlockState& Section() { return blocks_[section_ - 1]; }
    TPrintBlockState& Body() { return blocks_[1]; }
    void ResetBlocks();
    void StartPage(int page);
    void CheckOverflow();
    void ApplyBodyFontLine();

    // Drawing (print_render.cpp)
    void DrawList(const TPrintLines& lines);
    void DrawLine(const std::string& line);
    void DrawTextElement(const std::string& code, const std::string& line);
    void WriteTextElement(const std::string& code, const std::string& line,
                          const std::string& text);
    void DrawFont(const std::string& line);
    void DrawPicture(const std::string& line);
    void DrawBarcode(const std::string& line);
    void DrawMarker();
    void ComputeRow();
    void SetPen(int width, TPrintPenStyle style, TPrintColor color);
    void ApplyMail(const std::string& line);
    int Px(double mm) const;
    int PxShifted(double mm) const;
    TPrintPoint PointShifted(double x_mm, double y_mm) const;
    void DrawMmLine(double x1, double y1, double x2, double y2);
    bool Drawing() const { return device_ != TPrintDevice::Text; }

    // Report
    TPrintPageStore store_;
    std::string title_;
    bool landscape_ = false;
    double page_height_ = 297;
    int last_page_ = 0;
    int filling_page_ = 0;
    int section_ = 2;
    bool footer_open_ = false;
    bool first_header_open_ = false;
    bool next_header_open_ = false;
    double body_start_first_ = 10;
    double body_start_next_ = 10;
    std::array<TPrintBlockState, 3> blocks_;

    // Position and margins
    double x_ = 10;
    double y_ = 10;
    double saved_y_ = 0;
    double left_margin_ = 10;
    double top_margin_ = 10;
    double bottom_margin_ = 10;

    TPrintBarcodeSettings barcode_;
    TPrintMailSettings mail_;
    TPrintPictureCache pictures_;

    // Drawing
    int zoom_ = 80;
    TPrintDevice device_ = TPrintDevice::Preview;
    TPrintCanvas* canvas_ = nullptr;
    double k_ = 1;       // pixels per mm of the drawing, zoom included
    int font_ppi_ = 96;  // the device's pixels per inch, zoom excluded
    std::array<TDeviceState, 2> device_states_;
    int drawn_page_ = 0;
    double marker_size_ = 0;
    bool written_ = false;
    int row_ = 0;
    std::vector<std::string> text_rows_;
};
