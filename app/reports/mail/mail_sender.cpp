// The report's mail sender and the mail assistant's modes.
#include "app/reports/mail/mail_sender.h"

#include <memory>

#include "app/base/dialogs/divdialogs.h"
#include "app/base/helpers/send_mail.h"
#include "app/reports/mail/form_mail.h"

int32_t SendMapiMail(const TMailMessage& Message, bool /*WithoutDialog*/) {
    const int32_t result = DeliverMail(Message, 20);
    if (result != MailResult::Success) ShowErrorBox(MailErrorText(result));
    return result;
}

void ShowMailAssistant(int32_t Mode, const std::string& Sender, const std::string& Address,
                       const std::string& Subject, const std::vector<std::string>& Lines) {
    auto form = std::make_unique<TFormMail>();
    form->SetTexts(Sender, Address, Subject, Lines);
    if (Mode <= 2)
        form->exec();
    else if (Mode == 3 || Mode == 4)
        SendMapiMail(form->Message(), Mode == 4);
}
