// Handing one mail to the desktop's mail client: the command line of
// xdg-email, the mailto: address that stands in for it where xdg-email is
// missing, running the command, and the mail result its exit status means.
//
// Texts are CP1252, as everywhere in the program; the command and the
// address carry them as UTF-8. The mail client always opens its compose
// window: a mail cannot go out unseen, and the sender is the client's own
// account.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TMailMessage {
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;  // file paths
    std::string recipient_address;         // empty: the client asks
    std::string recipient_name;
    std::string originator_address;
    std::string originator_name;
};

// The mail results, numbered as the desktop mail interface numbers them.
namespace MailResult {
inline constexpr int32_t Success = 0;
inline constexpr int32_t UserAbort = 1;
inline constexpr int32_t Failure = 2;
inline constexpr int32_t AttachmentNotFound = 11;
inline constexpr int32_t AttachmentOpenFailure = 12;
inline constexpr int32_t InvalidMessage = 17;
inline constexpr int32_t TextTooLarge = 18;
inline constexpr int32_t InvalidRecipients = 25;
// No way to the mail client at all.
inline constexpr int32_t NoMailClient = -1;
}  // namespace MailResult

// Far below the kernel's limit for one argument (128 KiB), so the whole
// command always starts; a longer mail is refused as too large.
inline constexpr size_t kMaxMailText = 100 * 1024;

// The recipient address reaches the client only in a plain form: no leading
// "-" (an option), no ":" (a URI of its own), no blanks, separators or
// control characters. Empty is allowed.
bool IsPlainMailAddress(const std::string& Address);

// Why the message cannot be handed over (a mail result), or Success.
int32_t CheckMailMessage(const TMailMessage& Message);

// "xdg-email", "--utf8", then --subject, --body, one --attach per file and
// the recipient, each only when given.
std::vector<std::string> XdgEmailArguments(const TMailMessage& Message);

// "mailto:" + the address, then "subject" and "body" as query fields, all
// percent-encoded UTF-8. A mailto: address carries no attachments.
std::string MailtoUrl(const TMailMessage& Message);

// The mail result of an xdg-email exit status.
int32_t MailResultOfExitStatus(int ExitStatus);

// Runs the command (found on PATH) and waits for it, calling pump between
// looks so a window stays drawn. The exit status, 128 + the signal's number
// when a signal ended it, or -1 when the program could not be started.
// ArgumentTooLong is set when the kernel refused the command's size.
struct TCommandRun {
    int exit_status = -1;
    bool not_found = false;
    bool too_long = false;
};
TCommandRun RunCommand(const std::vector<std::string>& Arguments,
                       const std::function<void()>& Pump = {});
