// The mail assistant window; see form_mail.h.
#include "app/reports/mail/form_mail.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/text/text_helpers.h"
#include "app/reports/mail/mail_sender.h"
#include "platform/ui/qt_text.h"

namespace {

// Builds the mail window, fills its fields from Windows-1252 text and reads them back as a message
// to send. The constructor creates the widgets, SetTexts loads them, and Message gathers subject,
// body, sender and recipient from whatever they hold at that moment, so the user's edits are what
// gets sent. Text is converted on the way in and converted back on the way out. Message does not
// need the window to be shown, which lets a caller fill the form and send without any dialog.
QLabel* AddLabel(QWidget* parent, const char* Text, int X, int Y) {
    auto* Label = new QLabel(QString::fromLatin1(Text), parent);
    Label->move(X, Y);
    return Label;
}

}  // namespace

TFormMail::TFormMail(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("FormMail"));
    setWindowTitle(QStringLiteral("Mail Assistent"));
    resize(500, 400);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    // The panel's children are placed by fixed coordinates, so the height must cover the lowest
    // one: EditBetreff starts at 86 and is 21 high, ending at 107.
    Panel1->setFixedHeight(111);

    RxSpExit = new QToolButton(Panel1);
    RxSpExit->setObjectName(QStringLiteral("RxSpExit"));
    RxSpExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    // The literal is split because a hex escape takes in every hex digit that follows; the "e"
    // would otherwise become part of it.
    RxSpExit->setToolTip(
        Cp1252ToQString("Schlie\xDF"
                        "en"));
    RxSpExit->setGeometry(8, 8, 32, 28);
    BtSenden = new QToolButton(Panel1);
    BtSenden->setObjectName(QStringLiteral("BtSenden"));
    BtSenden->setText(QStringLiteral("SENDEN"));
    BtSenden->setGeometry(48, 8, 80, 28);

    AddLabel(Panel1, "Absender", 8, 46);
    LabelAbsender = new QLabel(QStringLiteral("-"), Panel1);
    LabelAbsender->setObjectName(QStringLiteral("LabelAbsender"));
    LabelAbsender->setGeometry(64, 46, 400, 16);
    AddLabel(Panel1, "Ziel", 8, 66);
    EditZiel = new QLineEdit(Panel1);
    EditZiel->setObjectName(QStringLiteral("EditZiel"));
    EditZiel->setGeometry(64, 63, 400, 21);
    AddLabel(Panel1, "Betreff", 8, 89);
    EditBetreff = new QLineEdit(Panel1);
    EditBetreff->setObjectName(QStringLiteral("EditBetreff"));
    EditBetreff->setGeometry(64, 86, 400, 21);

    memotext = new QPlainTextEdit(this);
    memotext->setObjectName(QStringLiteral("memotext"));
    QFont Font(QStringLiteral("Courier New"), 10);
    Font.setStyleHint(QFont::TypeWriter);
    memotext->setFont(Font);
    memotext->setLineWrapMode(QPlainTextEdit::NoWrap);
    memotext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memotext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(Panel1);
    // The panel's height is fixed, so the text takes all the height gained when the window grows.
    Layout->addWidget(memotext, 1);

    // Both buttons close the window; only "SENDEN" sends first.
    connect(RxSpExit, &QToolButton::clicked, this, &QDialog::accept);
    // Sending comes first, while the fields are still in use; the window then closes whatever the
    // result was.
    connect(BtSenden, &QToolButton::clicked, this, [this] {
        BtSendenClick();
        accept();
    });
}

void TFormMail::SetTexts(const std::string& Sender, const std::string& Address,
                         const std::string& Subject, const std::vector<std::string>& Lines) {
    EditBetreff->setText(Cp1252ToQString(Subject));
    EditZiel->setText(Cp1252ToQString(Address));
    LabelAbsender->setText(Cp1252ToQString(Sender));
    memotext->clear();
    QStringList Text;
    for (const std::string& Line : Lines) Text << Cp1252ToQString(Line);
    memotext->setPlainText(Text.join(QLatin1Char('\n')));
}

TMailMessage TFormMail::Message() const {
    TMailMessage message;
    message.subject = QStringToCp1252(EditBetreff->text());
    std::string Body = QStringToCp1252(memotext->toPlainText());
    // toPlainText parts the lines with a bare line feed, so "a\nb" becomes "a\r\nb" here.
    for (char C : Body) {
        if (C == '\n')
            message.body += "\r\n";
        else
            message.body += C;
    }
    message.originator_address = QStringToCp1252(LabelAbsender->text());
    // Only the recipient is trimmed; subject and sender go out as they stand.
    message.recipient_address = TrimBlanks(QStringToCp1252(EditZiel->text()));
    return message;
}

void TFormMail::BtSendenClick() {
    // The result can be dropped because SendMapiMail has already shown any error.
    SendMapiMail(Message(), true);
}

void TFormMail::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    // In a panel 500 wide a field at 64 becomes 500 - 64 - 20 = 416 wide. The lower bound of 20
    // keeps the width from going negative in a very narrow window.
    for (QLineEdit* Edit : {EditZiel, EditBetreff})
        Edit->resize(std::max(20, Panel1->width() - Edit->x() - 20), Edit->height());
}
