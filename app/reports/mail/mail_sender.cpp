// The report's mail sender and the mail assistant's modes.
#include "app/reports/mail/mail_sender.h"

#include <memory>

#include "app/base/dialogs/message_dialogs.h"
#include "app/base/helpers/send_mail.h"
#include "app/reports/mail/form_mail.h"

// Delivers a message and shows an error box on failure, either for a caller's own message or for
// the text of the mail assistant. ShowMailAssistant fills the form in every mode, so modes 3 and 4
// send what the same fields would give, without showing the window.
int32_t SendMapiMail(const TMailMessage& Message, bool /*WithoutDialog*/) {
    const int32_t Result = DeliverMail(Message, 20);
    if (Result != MailResult::Success) ShowErrorBox(MailErrorText(Result));
    return Result;
}

void ShowMailAssistant(int32_t Mode, const std::string& Sender, const std::string& Address,
                       const std::string& Subject, const std::vector<std::string>& Lines) {
    auto Form = std::make_unique<TFormMail>();
    Form->SetTexts(Sender, Address, Subject, Lines);
    // The form's own button does the sending here; nothing more is sent after exec returns.
    if (Mode <= 2)
        Form->exec();
    else if (Mode == 3 || Mode == 4)
        SendMapiMail(Form->Message(), Mode == 4);
}
