// Sending a mail through the user's mail client: xdg-email, or a mailto:
// address opened by the desktop where xdg-email is missing. The client's
// compose window always opens; the result is numbered as the desktop mail
// interface numbers its results (platform/mail/mail_command.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mail/mail_command.h"

// "Error sending mail (" + result + ")."
std::string MailErrorText(int32_t Result);

// Hands the message over with at most MaxAttachments of its attachments and
// returns the result; shows nothing. A mailto: address carries no
// attachments, so a message with some has no fallback.
int32_t DeliverMail(TMailMessage Message, size_t MaxAttachments);

// The program's mail sender: at most the first 40 attachments; every result
// but 0 (sent) and 1 (cancelled) is shown in the error box. NoDialog cannot
// be honoured by a desktop mail client and is not.
int32_t SendMailWithAttachments(const TMailMessage& Message, bool NoDialog);

// One path per line (CR LF, LF or CR), empty lines left out.
std::vector<std::string> SplitAttachmentLines(const std::string& Text);
