// The output window's logic; see print_output.h.
#include "app/reports/window/print_output.h"

#include <QPrinter>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <system_error>

#include "app/base/dialogs/divdialogs.h"
#include "app/base/helpers/number_text.h"
#include "app/reports/mail/mail_sender.h"
#include "app/reports/print/print_devices.h"
#include "app/reports/print/print_file.h"
#include "app/reports/print/print_line.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace {

// Clears the busy state however printing or the text pass ends.
class TBusyScope {
public:
    explicit TBusyScope(std::function<void(bool)> set) : set_(std::move(set)) { set_(true); }
    ~TBusyScope() { set_(false); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    std::function<void(bool)> set_;
};

// A part of a file name: letters, digits, "-" and "." as they are, every run
// of anything else (blanks, separators, control characters) one "_", at
// most 40 characters, no "_" or "." at either end.
std::string FileNamePart(const std::string& text) {
    std::string part;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = std::isalnum(byte) || c == '-' || c == '.' ||
                          (byte >= 0xC0 && byte != 0xD7 && byte != 0xF7);
        if (keep)
            part += c;
        else if (!part.empty() && part.back() != '_')
            part += '_';
        if (part.size() >= 40) break;
    }
    while (!part.empty() && (part.back() == '_' || part.back() == '.')) part.pop_back();
    while (!part.empty() && (part.front() == '_' || part.front() == '.')) part.erase(0, 1);
    return part;
}

}  // namespace

TPrintOutput::TPrintOutput() = default;

void TPrintOutput::ClearReport() {
    engine_.ClearReport();
    info_ = TReportInfo{};
    caption_ = "AUSGABE";
    shown_page_ = 0;
    copies_ = 1;
    if (view_) view_->ControlsChanged();
}

void TPrintOutput::AddPrintLine(const std::string& line) {
    engine_.AddLine(line);
    if (PrintLineCode(line) == "TI") {
        caption_ = "Ausgabe - " + engine_.Title();
        if (view_) view_->ControlsChanged();
    }
}

void TPrintOutput::FinishReport() {
    if (view_) view_->ControlsChanged();  // the e-mail button
    if (engine_.Mail().mode > 1) {
        EmailAction();
        return;
    }
    setup_ = TPrinterSetup{};
    ShowReport();
}

void TPrintOutput::ShowReport() {
    shown_page_ = 0;
    if (!view_) return;
    if (view_->IsShown()) {
        view_->ControlsChanged();
        view_->PreviewChanged();
        view_->BringToFront();
    } else {
        view_->ShowWindow();
    }
}

void TPrintOutput::SetShownPage(int page) {
    shown_page_ = std::clamp(page, 0, engine_.LastPage());
    if (view_) {
        view_->ControlsChanged();
        view_->PreviewChanged();
    }
}

std::string TPrintOutput::PageText() const {
    return std::to_string(shown_page_ + 1) + "/" + std::to_string(engine_.LastPage() + 1);
}

std::string TPrintOutput::PageQuestion() const {
    return "Seite (max " + std::to_string(engine_.LastPage() + 1) + ")";
}

void TPrintOutput::ChoosePage(const std::string& answer) {
    // TextToInt gives 0 for what it cannot read; the page is clamped.
    SetShownPage(
        static_cast<int>(std::clamp<int64_t>(int64_t{TextToInt(answer)} - 1, -1, kMaxPrintPages)));
}

void TPrintOutput::SetZoom(int percent) {
    engine_.SetZoom(percent);
    if (view_) view_->PreviewChanged();
}

void TPrintOutput::SetLandscape(bool landscape) {
    engine_.SetLandscape(landscape);
    if (view_) {
        view_->ControlsChanged();
        view_->PreviewChanged();
    }
}

void TPrintOutput::SetCopies(int copies) {
    copies_ = std::clamp(copies, 1, 99);
}

QSize TPrintOutput::PreviewSize(int pixels_per_inch) const {
    const double k = pixels_per_inch / 25.4;
    const int width = Nearest(210 * k * Zoom() / 100.0) + 6;
    const int height = Nearest(297 * k * Zoom() / 100.0) + 6;
    return Landscape() ? QSize(height, width) : QSize(width, height);
}

int TPrintOutput::PreviewLeft(int client_width, int preview_width) {
    return std::max(0, (client_width - preview_width) / 2);
}

QImage TPrintOutput::PreviewImage(int pixels_per_inch) {
    if (!busy_) preview_ = RenderPreviewPage(engine_, shown_page_, pixels_per_inch);
    return preview_;
}

void TPrintOutput::SetBusy(bool busy) {
    busy_ = busy;
    if (view_) view_->ControlsChanged();
}

std::string TPrintOutput::DocumentTitle() const {
    std::string title = info_.Kind.empty() ? engine_.Title() : info_.Kind;
    for (const std::string* part : {&info_.Customer, &info_.Date}) {
        if (part->empty()) continue;
        if (!title.empty()) title += ' ';
        title += *part;
    }
    return title;
}

std::string TPrintOutput::ProposedPdfFile() const {
    std::string date = info_.Date;
    // "14.12.2026" sorts badly among files; "2026-12-14" sorts by day.
    if (date.size() == 10 && date[2] == '.' && date[5] == '.')
        date = date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2);
    std::string kind = info_.Kind;
    if (kind.empty()) {
        // A script's title is its file name: the name without the ending.
        kind = engine_.Title();
        const size_t dot = kind.rfind('.');
        if (dot != std::string::npos && dot > 0) kind.resize(dot);
    }
    if (kind.empty()) kind = "Ausdruck";
    std::string stem;
    for (const std::string* part :
         std::initializer_list<const std::string*>{&kind, &info_.Customer, &date}) {
        const std::string name = FileNamePart(*part);
        if (name.empty()) continue;
        if (!stem.empty()) stem += '_';
        stem += name;
    }
    return JoinPath(data_dir_.empty() ? AppDataDir() : data_dir_, Cp1252ToUtf8(stem) + ".pdf");
}

std::string TPrintOutput::PrintPages(bool all_pages, int copies) {
    if (busy_) return {};
    std::error_code ignored;
    if (!setup_.output_file.empty() && std::filesystem::exists(setup_.output_file, ignored) &&
        !AskYesNo("Die Datei " + Utf8ToCp1252(setup_.output_file) +
                  " gibt es schon.\r\xDC" "berschreiben?"))
        return {};
    QPrinter printer(QPrinter::HighResolution);
    ApplyPrinterSetup(setup_, printer);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    return PrintPagesOn(printer, all_pages, copies);
}

std::string TPrintOutput::PrintPagesOn(QPrinter& printer, bool all_pages, int copies) {
    if (busy_) return {};
    cancel_ = false;
    std::string error;
    {
        TBusyScope busy([this](bool on) { SetBusy(on); });
        TPrintJob job;
        job.all_pages = all_pages;
        job.shown_page = shown_page_;
        job.copies = std::max(1, copies);
        job.title = DocumentTitle();
        job.cancel_requested = [this] {
            if (view_) view_->ProcessEvents();
            return cancel_;
        };
        try {
            error = PrintReport(engine_, printer, job);
        } catch (const std::exception& e) {
            error = std::string("Fehler beim Drucken: ") + e.what();
        }
    }
    if (view_) view_->PreviewChanged();
    return error;
}

TPrinterSetup TPrintOutput::SavedSetup() const {
    TPrinterSetup setup;
    if (!setup_file_.empty()) LoadPrinterSetup(setup_file_, setup);
    return setup;
}

void TPrintOutput::ChooseSetup(const TPrinterSetup& setup) {
    setup_ = setup;
    if (!setup_file_.empty()) SavePrinterSetup(setup_file_, setup);
    if (view_) view_->PreviewChanged();
}

std::string TPrintOutput::SaveFile(const std::string& path) {
    return SavePrintFile(engine_, path);
}

std::string TPrintOutput::LoadFile(const std::string& path) {
    if (busy_) return {};
    const std::string error = LoadPrintFile(engine_, path);
    if (!error.empty()) return error;
    caption_ = "AUSGABE";
    copies_ = 1;
    ShowReport();
    return {};
}

void TPrintOutput::EmailAction() {
    if (busy_) return;
    const std::string address = engine_.Mail().address;
    if (address.empty() || address.find('@') == std::string::npos) {
        ShowErrorBox("Keine g\xFCltige Email-Adresse (" + address + ")");
        return;
    }
    cancel_ = false;
    std::vector<std::string> rows;
    {
        TBusyScope busy([this](bool on) { SetBusy(on); });
        rows = engine_.RenderText([this] {
            if (view_) view_->ProcessEvents();
            return cancel_;
        });
    }
    if (view_) view_->PreviewChanged();
    // A cancelled pass has only part of the report: nothing is mailed.
    if (cancel_) return;
    const TPrintMailSettings& mail = engine_.Mail();
    ShowMailAssistant(mail.mode, mail.sender, mail.address, mail.subject, rows);
}
