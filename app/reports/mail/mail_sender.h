// Sending a report by e-mail: the report's mail sender and the mail
// assistant that the output window hands a report's text to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/mail/mail_command.h"

// Hands the message to the mail client with at most its first 20
// attachments; every result but 0 is shown as "Error sending mail (n).".
// WithoutDialog cannot be honoured: the client's compose window opens.
int32_t SendMapiMail(const TMailMessage& Message, bool WithoutDialog);

// The report's e-mail mode: 1 or 2 (anything up to 2) shows the mail
// assistant for editing, 3 sends at once through the client's window, 4
// ("without a dialog") as 3; any other mode sends nothing.
void ShowMailAssistant(int32_t Mode, const std::string& Sender, const std::string& Address,
                       const std::string& Subject, const std::vector<std::string>& Lines);
