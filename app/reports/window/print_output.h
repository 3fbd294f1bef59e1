// The output window's logic, without widgets: the finished report's way to
// the preview or the mail, the shown page and its field, zoom, orientation
// and copies, printing with cancel, the printer setup, print files and the
// e-mail action. TFormPrint (form_print.h) is the thin window over it; tests
// drive it through a view of their own.
//
// Printing hands the printer to the renderer explicitly. Between pages the
// view processes its events so that "Abbruch" can be pressed; a repaint of
// the preview meanwhile shows the image drawn before printing began and never
// reaches the engine, so nothing of the preview lands on the printer.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <string>

#include "app/base/text/lang_message.h"
#include "app/reports/print/print_engine.h"
#include "app/reports/print/print_producer.h"
#include "app/reports/window/printer_setup.h"

class QPrinter;

// What the logic asks of its window.
class TPrintOutputView {
public:
    virtual ~TPrintOutputView() = default;
    virtual bool IsShown() const = 0;
    // Shows the window; its show handler lays the preview out on page 1.
    virtual void ShowWindow() = 0;
    // Caption, page field, buttons, e-mail button or busy state changed.
    virtual void ControlsChanged() = 0;
    // Preview size or page changed: lay out and redraw.
    virtual void PreviewChanged() = 0;
    // Between pages of printing or the text pass.
    virtual void ProcessEvents() = 0;
    // A new report while the window is shown: in front again, and able to
    // take input even when the report came from a modal window.
    virtual void BringToFront() {}
};

class TPrintOutput : public TPrintProducer {
public:
    TPrintOutput();

    void SetView(TPrintOutputView* View) { view_ = View; }
    TPrintEngine& Engine() { return engine_; }
    const TPrintEngine& Engine() const { return engine_; }

    // TPrintProducer
    void ClearReport() override;
    void AddPrintLine(const std::string& Line) override;
    // Mails the report at once for e-mail modes above 1; otherwise shows it
    // on page 1, on the system's default printer.
    void FinishReport() override;
    void SetReportInfo(const TReportInfo& Info) override { info_ = Info; }
    const TReportInfo& ReportInfo() const { return info_; }

    // The folder a PDF of a report is proposed in (file-system path).
    void SetDataDir(const std::string& Dir) { data_dir_ = Dir; }
    // The PDF's title: kind, customer number and day of the report, or its
    // "TI" title when it says nothing of itself (CP1252).
    std::string DocumentTitle() const;
    // The PDF proposed for the report: kind, customer number and day
    // (year-month-day) joined by "_", in the data folder (file-system path).
    std::string ProposedPdfFile() const;

    // "Ausgabe" until the first report, "AUSGABE" once cleared, "Ausgabe - "
    // and the title after a "TI" line.
    const std::string& Caption() const { return caption_; }
    bool EmailButtonVisible() const { return engine_.Mail().mode > 0; }

    // The shown page (0-based), always within the report.
    int ShownPage() const { return shown_page_; }
    void SetShownPage(int Page);
    void PageBack() { SetShownPage(shown_page_ - 1); }
    void PageForward() { SetShownPage(shown_page_ + 1); }
    bool CanPageBack() const { return shown_page_ > 0; }
    bool CanPageForward() const { return shown_page_ < engine_.LastPage(); }
    // "2/5"
    std::string PageText() const;
    // The page dialog: its prompt, the answer it offers, and the answer taken
    // (as a whole number, clamped to the report).
    std::string PageQuestion() const;
    std::string PageOffered() const { return std::to_string(shown_page_ + 1); }
    void ChoosePage(const std::string& Answer);

    // 60, 80, 100 or 120; survives reports.
    int Zoom() const { return engine_.Zoom(); }
    void SetZoom(int Percent);
    bool Landscape() const { return engine_.Landscape(); }
    void SetLandscape(bool landscape);
    // 1 to 99; 1 again with every report.
    int Copies() const { return copies_; }
    void SetCopies(int copies);

    // nearest(210 x k x zoom / 100) + 6 wide and nearest(297 x k x zoom /
    // 100) + 6 high, k the pixels per mm; swapped in landscape.
    QSize PreviewSize(int PixelsPerInch) const;
    // (client width - preview width) / 2, never below 0.
    static int PreviewLeft(int ClientWidth, int PreviewWidth);
    // The shown page with border and shadow. While printing or rendering
    // text, the image drawn last (the engine is busy with another device).
    QImage PreviewImage(int PixelsPerInch);

    // Printing or rendering the e-mail text: the other controls wait and
    // "Abbruch" stands over the print buttons.
    bool Busy() const { return busy_; }
    void RequestCancel() { cancel_ = true; }
    // Prints the shown page or every page, each copy a job of its own, on
    // the printer the setup names. Empty on success, else the message. A
    // PDF that exists already is overwritten only when the user says so.
    std::string PrintPages(bool AllPages, int copies);
    // The same on a printer the caller set up.
    std::string PrintPagesOn(QPrinter& Printer, bool AllPages, int copies);

    // The setup the report's print jobs use; a finished report starts on
    // the default printer. The file keeps the last setup chosen.
    const TPrinterSetup& Setup() const { return setup_; }
    void SetSetup(const TPrinterSetup& setup) { setup_ = setup; }
    void SetSetupFile(const std::string& Path) { setup_file_ = Path; }
    const std::string& SetupFile() const { return setup_file_; }
    // The setup the dialog opens on: the file's, or the default.
    TPrinterSetup SavedSetup() const;
    // Takes the dialog's choice for this report and keeps it in the file.
    void ChooseSetup(const TPrinterSetup& setup);

    // The program's messages in the interface language (report_messages.h);
    // without it they read in German.
    void SetMessageLookup(TMessageLookup Lookup) { message_lookup_ = std::move(Lookup); }

    // Print files: empty on success, else the one message for the error
    // box. A file that cannot be loaded leaves the report and the preview
    // as they were; a loaded one is shown on page 1.
    std::string SaveFile(const std::string& Path);
    std::string LoadFile(const std::string& Path);

    // Checks the address, renders the report as text (cancel between
    // pages) and hands it to the mail assistant by the report's mode.
    void EmailAction();

private:
    void ShowReport();
    void SetBusy(bool busy);

    TPrintEngine engine_;
    TPrintOutputView* view_ = nullptr;
    std::string caption_ = "Ausgabe";
    int shown_page_ = 0;
    int copies_ = 1;
    bool busy_ = false;
    bool cancel_ = false;
    TPrinterSetup setup_;
    std::string setup_file_;
    TReportInfo info_;
    std::string data_dir_;
    TMessageLookup message_lookup_;
    QImage preview_;
};
