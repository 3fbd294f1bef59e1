// The mail sender over xdg-email with the mailto: fallback.
#include "app/base/helpers/send_mail.h"

#include <QCoreApplication>

#include "app/base/dialogs/divdialogs.h"
#include "app/base/helpers/shell_open.h"

namespace {

// Keeps the windows drawn while the mail client runs; input waits, so no
// second mail can start meanwhile.
void PumpPaintEvents() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

std::string MailErrorText(int32_t Result) {
    return "Error sending mail (" + std::to_string(Result) + ").";
}

int32_t DeliverMail(TMailMessage Message, size_t MaxAttachments) {
    if (Message.attachments.size() > MaxAttachments) Message.attachments.resize(MaxAttachments);
    const int32_t check = CheckMailMessage(Message);
    if (check != MailResult::Success) return check;
    const TCommandRun run = RunCommand(XdgEmailArguments(Message), PumpPaintEvents);
    if (run.too_long) return MailResult::TextTooLarge;
    const int32_t result =
        run.not_found ? MailResult::NoMailClient : MailResultOfExitStatus(run.exit_status);
    if (result != MailResult::NoMailClient || !Message.attachments.empty()) return result;
    return ShellOpen(MailtoUrl(Message)) == ShellOpenSucceeded ? MailResult::Success
                                                               : MailResult::NoMailClient;
}

int32_t SendMailWithAttachments(const TMailMessage& Message, bool /*NoDialog*/) {
    const int32_t result = DeliverMail(Message, 40);
    if (result != MailResult::Success && result != MailResult::UserAbort)
        ShowErrorBox(MailErrorText(result));
    return result;
}

std::vector<std::string> SplitAttachmentLines(const std::string& Text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : Text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
