// The mail assistant "Mail Assistent": sender, recipient, subject and the
// report's text, which the user may edit before "SENDEN" hands it to the
// mail client.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "platform/mail/mail_command.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

class TFormMail : public QDialog {
    Q_OBJECT
public:
    explicit TFormMail(QWidget* Parent = nullptr);

    // Subject, recipient and sender into their fields; the lines become the body.
    void SetTexts(const std::string& Sender, const std::string& Address, const std::string& Subject,
                  const std::vector<std::string>& Lines);
    // The mail as the window's fields now stand: the body's lines joined by
    // CR LF, the recipient without blanks around it, no names.
    TMailMessage Message() const;

    void BtSendenClick();

    QFrame* Panel1;
    QToolButton* RxSpExit;
    QToolButton* BtSenden;
    QLabel* LabelAbsender;
    QLineEdit* EditZiel;
    QLineEdit* EditBetreff;
    QPlainTextEdit* memotext;

protected:
    void resizeEvent(QResizeEvent* Event) override;
};
