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

#include "app/base/helpers/text_helpers.h"
#include "app/reports/mail/mail_sender.h"
#include "platform/ui/qt_text.h"

namespace {

QLabel* AddLabel(QWidget* parent, const char* text, int x, int y) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->move(x, y);
    return label;
}

}  // namespace

TFormMail::TFormMail(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("FormMail"));
    setWindowTitle(QStringLiteral("Mail Assistent"));
    resize(500, 400);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setFixedHeight(111);

    RxSpExit = new QToolButton(Panel1);
    RxSpExit->setObjectName(QStringLiteral("RxSpExit"));
    RxSpExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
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
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    memotext->setFont(font);
    memotext->setLineWrapMode(QPlainTextEdit::NoWrap);
    memotext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memotext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(memotext, 1);

    // Both buttons close the window; only "SENDEN" sends first.
    connect(RxSpExit, &QToolButton::clicked, this, &QDialog::accept);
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
    QStringList text;
    for (const std::string& line : Lines) text << Cp1252ToQString(line);
    memotext->setPlainText(text.join(QLatin1Char('\n')));
}

TMailMessage TFormMail::Message() const {
    TMailMessage message;
    message.subject = QStringToCp1252(EditBetreff->text());
    std::string body = QStringToCp1252(memotext->toPlainText());
    for (char c : body) {
        if (c == '\n')
            message.body += "\r\n";
        else
            message.body += c;
    }
    message.originator_address = QStringToCp1252(LabelAbsender->text());
    message.recipient_address = TrimBlanks(QStringToCp1252(EditZiel->text()));
    return message;
}

void TFormMail::BtSendenClick() {
    SendMapiMail(Message(), true);
}

void TFormMail::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    for (QLineEdit* edit : {EditZiel, EditBetreff})
        edit->resize(std::max(20, Panel1->width() - edit->x() - 20), edit->height());
}
