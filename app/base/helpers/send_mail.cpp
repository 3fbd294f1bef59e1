// The mail sender over xdg-email with the mailto: fallback.
#include "app/base/helpers/send_mail.h"

#include <QCoreApplication>

#include "app/base/dialogs/message_dialogs.h"
#include "app/base/helpers/shell_open.h"

namespace {

// Keeps the windows drawn while the mail client runs; input waits, so no
// second mail can start meanwhile.
void PumpPaintEvents() {
    // Without an application object there are no events to process.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

std::string MailErrorText(int32_t Result) {
    return "Error sending mail (" + std::to_string(Result) + ").";
}

int32_t DeliverMail(TMailMessage Message, size_t MaxAttachments) {
    // Surplus attachments are dropped from the end of the by-value copy, so the caller's message
    // keeps them. This comes before the check, which then judges just what would be sent.
    if (Message.attachments.size() > MaxAttachments) Message.attachments.resize(MaxAttachments);
    const int32_t Check = CheckMailMessage(Message);
    if (Check != MailResult::Success) return Check;
    // PumpPaintEvents is handed over to keep the windows drawn during the run.
    const TCommandRun Run = RunCommand(XdgEmailArguments(Message), PumpPaintEvents);
    if (Run.too_long) return MailResult::TextTooLarge;
    const int32_t result =
        Run.not_found ? MailResult::NoMailClient : MailResultOfExitStatus(Run.exit_status);
    // The mailto: fallback is for a missing mail client alone, and only without attachments, since
    // such a link has no standard way to carry files. Other results go back as they are.
    if (result != MailResult::NoMailClient || !Message.attachments.empty()) return result;
    return ShellOpen(MailtoUrl(Message)) == ShellOpenSucceeded ? MailResult::Success
                                                               : MailResult::NoMailClient;
}

int32_t SendMailWithAttachments(const TMailMessage& Message, bool /*NoDialog*/) {
    const int32_t result = DeliverMail(Message, 40);
    // A user who aborted needs no error box; the result still tells the caller.
    if (result != MailResult::Success && result != MailResult::UserAbort)
        ShowErrorBox(MailErrorText(result));
    return result;
}

std::vector<std::string> SplitAttachmentLines(const std::string& Text) {
    std::vector<std::string> Lines;
    std::string Line;
    for (char C : Text) {
        if (C == '\r' || C == '\n') {
            // Empty lines are dropped, which also makes CR LF count as one break: "a", CR, LF, "b"
            // gives two entries.
            if (!Line.empty()) Lines.push_back(Line);
            Line.clear();
        } else {
            Line += C;
        }
    }
    // The last line may end without a line break.
    if (!Line.empty()) Lines.push_back(Line);
    return Lines;
}
