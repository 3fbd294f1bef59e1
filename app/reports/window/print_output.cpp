// The output window's logic; see print_output.h.
#include "app/reports/window/print_output.h"

#include <QPrinter>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <system_error>

#include "app/base/dialogs/message_dialogs.h"
#include "app/base/text/number_text.h"
#include "app/reports/mail/mail_sender.h"
#include "app/reports/print/print_devices.h"
#include "app/reports/print/print_file.h"
#include "app/reports/print/print_line.h"
#include "app/reports/print/report_messages.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace {

// Clears the busy state however printing or the text pass ends.
class TBusyScope {
public:
    // The call goes to the member because Set has been moved from by then.
    explicit TBusyScope(std::function<void(bool)> Set) : set_(std::move(Set)) { set_(true); }
    ~TBusyScope() { set_(false); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    std::function<void(bool)> set_;
};

// A part of a file name: letters, digits, "-" and "." as they are, every run
// of anything else (blanks, separators, control characters) one "_", at
// most 40 characters, no "_" or "." at either end.
std::string FileNamePart(const std::string& Text) {
    std::string Part;
    for (char C : Text) {
        // std::isalnum is undefined for negative values, which a signed char gives for bytes above
        // 0x7F.
        const auto Byte = static_cast<unsigned char>(C);
        // From 0xC0 up, CP1252 holds letters, except 0xD7 (multiplication sign) and 0xF7 (division
        // sign).
        const bool Keep = std::isalnum(Byte) || C == '-' || C == '.' ||
                          (Byte >= 0xC0 && Byte != 0xD7 && Byte != 0xF7);
        if (Keep)
            Part += C;
        else if (!Part.empty() && Part.back() != '_')
            Part += '_';
        if (Part.size() >= 40) break;
    }
    while (!Part.empty() && (Part.back() == '_' || Part.back() == '.')) Part.pop_back();
    while (!Part.empty() && (Part.front() == '_' || Part.front() == '.')) Part.erase(0, 1);
    // "../K 7" stands as ".._K_7" before the trimming and leaves as "K_7". Text without a usable
    // character gives an empty string, which the caller must skip.
    return Part;
}

}  // namespace

TPrintOutput::TPrintOutput() = default;

// Has to run before SetReportInfo for the new report, since it empties info_. The printer setup is
// left alone here; FinishReport resets it.
void TPrintOutput::ClearReport() {
    engine_.ClearReport();
    info_ = TReportInfo{};
    caption_ = "AUSGABE";
    shown_page_ = 0;
    copies_ = 1;
    if (view_) view_->ControlsChanged();
}

void TPrintOutput::AddPrintLine(const std::string& Line) {
    // The engine takes the line first, so Title() below already returns the new title.
    engine_.AddLine(Line);
    if (PrintLineCode(Line) == "TI") {
        caption_ = "Ausgabe - " + engine_.Title();
        if (view_) view_->ControlsChanged();
    }
}

void TPrintOutput::FinishReport() {
    if (view_) view_->ControlsChanged();  // the e-mail button
    // Mode 1 still goes to the preview, where the e-mail button starts the mailing.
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
    // A window already on screen gets no show event, so it has to be told to refresh; ShowWindow
    // does its own layout.
    if (view_->IsShown()) {
        view_->ControlsChanged();
        view_->PreviewChanged();
        view_->BringToFront();
    } else {
        view_->ShowWindow();
    }
}

void TPrintOutput::SetShownPage(int Page) {
    // Clamping lets PageBack and PageForward pass -1 or one page too many. LastPage() must not be
    // negative, as std::clamp needs its bounds in order.
    shown_page_ = std::clamp(Page, 0, engine_.LastPage());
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

// "2" gives index 1; "x" reads as 0, becomes -1 and ends on the first page. The subtraction is
// done in 64 bits so that the smallest int cannot overflow.
void TPrintOutput::ChoosePage(const std::string& Answer) {
    // TextToInt gives 0 for what it cannot read; the page is clamped.
    SetShownPage(
        static_cast<int>(std::clamp<int64_t>(int64_t{TextToInt(Answer)} - 1, -1, kMaxPrintPages)));
}

void TPrintOutput::SetZoom(int Percent) {
    engine_.SetZoom(Percent);
    if (view_) view_->PreviewChanged();
}

void TPrintOutput::SetLandscape(bool landscape) {
    engine_.SetLandscape(landscape);
    if (view_) {
        view_->ControlsChanged();
        view_->PreviewChanged();
    }
}

void TPrintOutput::SetCopies(int Copies) {
    copies_ = std::clamp(Copies, 1, 99);
}

// At 96 pixels per inch and 60% the width is 210 x 3.7795 x 0.6 = 476.2, so 476 + 6 = 482, and the
// height 673.5, so 674 + 6 = 680.
QSize TPrintOutput::PreviewSize(int PixelsPerInch) const {
    const double K = PixelsPerInch / 25.4;
    const int Width = Nearest(210 * K * Zoom() / 100.0) + 6;
    const int Height = Nearest(297 * K * Zoom() / 100.0) + 6;
    return Landscape() ? QSize(Height, Width) : QSize(Width, Height);
}

int TPrintOutput::PreviewLeft(int ClientWidth, int PreviewWidth) {
    return std::max(0, (ClientWidth - PreviewWidth) / 2);
}

QImage TPrintOutput::PreviewImage(int PixelsPerInch) {
    // While busy, the kept image comes back at the size it was drawn in, whatever PixelsPerInch
    // asks for; it is null if none was drawn before.
    if (!busy_) preview_ = RenderPreviewPage(engine_, shown_page_, PixelsPerInch);
    return preview_;
}

void TPrintOutput::SetBusy(bool Busy) {
    // Set before the view is told, because the view reads Busy() to arrange its controls.
    busy_ = Busy;
    if (view_) view_->ControlsChanged();
}

std::string TPrintOutput::DocumentTitle() const {
    std::string title = info_.Kind.empty() ? engine_.Title() : info_.Kind;
    for (const std::string* Part : {&info_.Customer, &info_.Date}) {
        if (Part->empty()) continue;
        // The blank goes in only between parts that exist: a kind and a date without a customer
        // give "Heizungscheck 01.02.2027".
        if (!title.empty()) title += ' ';
        title += *Part;
    }
    return title;
}

std::string TPrintOutput::ProposedPdfFile() const {
    // Only text shaped like "14.12.2026" is turned round; anything else, such as "heute", goes
    // into the name as it is.
    std::string date = info_.Date;
    // "14.12.2026" sorts badly among files; "2026-12-14" sorts by day.
    if (date.size() == 10 && date[2] == '.' && date[5] == '.')
        date = date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2);
    std::string kind = info_.Kind;
    if (kind.empty()) {
        // A script's title is its file name: the name without the ending.
        kind = engine_.Title();
        const size_t Dot = kind.rfind('.');
        // A dot in first place is no ending: cutting there would leave an empty name.
        if (Dot != std::string::npos && Dot > 0) kind.resize(Dot);
    }
    if (kind.empty()) kind = "Ausdruck";
    std::string Stem;
    for (const std::string* Part :
         std::initializer_list<const std::string*>{&kind, &info_.Customer, &date}) {
        const std::string Name = FileNamePart(*Part);
        if (Name.empty()) continue;
        if (!Stem.empty()) Stem += '_';
        Stem += Name;
    }
    // Converted last, because FileNamePart judges single CP1252 bytes and would split UTF-8
    // sequences.
    return JoinPath(data_dir_.empty() ? AppDataDir() : data_dir_, Cp1252ToUtf8(Stem) + ".pdf");
}

std::string TPrintOutput::PrintPages(bool AllPages, int Copies) {
    // The view handles events between pages, so a second print request can arrive during a job. It
    // is dropped with the same empty result as success.
    if (busy_) return {};
    std::error_code Ignored;
    // With the error code, exists() returns false instead of throwing when the path cannot be
    // checked, and printing goes on without the question. A refusal returns empty, so the caller
    // has no error to show.
    if (!setup_.output_file.empty() && std::filesystem::exists(setup_.output_file, Ignored) &&
        !AskYesNo(
            MessageText(message_lookup_, kFileExistsMessage, {Utf8ToCp1252(setup_.output_file)}) +
            "\r" + MessageText(message_lookup_, kOverwriteMessage)))
        return {};
    QPrinter Printer(QPrinter::HighResolution);
    ApplyPrinterSetup(setup_, Printer);
    Printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    return PrintPagesOn(Printer, AllPages, Copies);
}

std::string TPrintOutput::PrintPagesOn(QPrinter& Printer, bool AllPages, int Copies) {
    if (busy_) return {};
    // Forgets a cancel left from an earlier job, which would otherwise stop this one at its first
    // check.
    cancel_ = false;
    std::string Error;
    {
        TBusyScope Busy([this](bool On) { SetBusy(On); });
        TPrintJob Job;
        Job.all_pages = AllPages;
        Job.shown_page = shown_page_;
        // Raises 0 or less to one copy; the upper limit of SetCopies is not applied here.
        Job.copies = std::max(1, Copies);
        Job.title = DocumentTitle();
        Job.message_lookup = message_lookup_;
        Job.cancel_requested = [this] {
            // Events come first so that a cancel pressed since the last check counts at once,
            // before the next page.
            if (view_) view_->ProcessEvents();
            return cancel_;
        };
        try {
            Error = PrintReport(engine_, Printer, Job);
        } catch (const std::exception& E) {
            // An exception becomes the returned message, so callers have one way to learn of a
            // failure.
            Error = MessageText(message_lookup_, kPrintFailedMessage, {E.what()});
        }
    }
    // Stands after the scope on purpose: busy_ is false again, so the repaint renders from the
    // engine instead of returning the kept image.
    if (view_) view_->PreviewChanged();
    return Error;
}

TPrinterSetup TPrintOutput::SavedSetup() const {
    TPrinterSetup Setup;
    // A missing or damaged file leaves the default setup in place.
    if (!setup_file_.empty()) LoadPrinterSetup(setup_file_, Setup);
    return Setup;
}

void TPrintOutput::ChooseSetup(const TPrinterSetup& Setup) {
    setup_ = Setup;
    if (!setup_file_.empty()) SavePrinterSetup(setup_file_, Setup);
    if (view_) view_->PreviewChanged();
}

std::string TPrintOutput::SaveFile(const std::string& Path) {
    return SavePrintFile(engine_, Path, message_lookup_);
}

std::string TPrintOutput::LoadFile(const std::string& Path) {
    if (busy_) return {};
    const std::string Error = LoadPrintFile(engine_, Path, message_lookup_);
    // Returns before the caption, copies and shown page are touched, so a failed load leaves them
    // as they were.
    if (!Error.empty()) return Error;
    caption_ = "AUSGABE";
    copies_ = 1;
    ShowReport();
    return {};
}

void TPrintOutput::EmailAction() {
    if (busy_) return;
    const std::string Address = engine_.Mail().address;
    // Just the "@" is checked: "kunde.example.org" is refused, and an empty address shows empty
    // parentheses in the message.
    if (Address.empty() || Address.find('@') == std::string::npos) {
        ShowErrorBox("Keine g\xFCltige Email-Adresse (" + Address + ")");
        return;
    }
    cancel_ = false;
    std::vector<std::string> Rows;
    {
        TBusyScope Busy([this](bool On) { SetBusy(On); });
        // The callback works as in PrintPagesOn: events first, then the cancel flag.
        Rows = engine_.RenderText([this] {
            if (view_) view_->ProcessEvents();
            return cancel_;
        });
    }
    if (view_) view_->PreviewChanged();
    // A cancelled pass has only part of the report: nothing is mailed.
    if (cancel_) return;
    // Read after the text pass so that a subject set while drawing is included.
    const TPrintMailSettings& mail = engine_.Mail();
    ShowMailAssistant(mail.mode, mail.sender, mail.address, mail.subject, Rows);
}
