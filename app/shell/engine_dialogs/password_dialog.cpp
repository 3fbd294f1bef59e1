// The password dialog; see password_dialog.h.
#include "app/shell/engine_dialogs/password_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "app/shell/engine_dialogs/engine_dialog_font.h"

// Builds a small fixed-size password prompt in code and runs it as a blocking question. The
// constructor lays out the children, which Qt deletes together with the dialog, and wires OK to
// accept and Cancel to reject. ExecutePasswordDialog then fills in the name, centres the dialog,
// runs it, and reads the field only after an accepted result.
TVDBPassDialog::TVDBPassDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("VDBPassDialog"));
    setWindowTitle(QStringLiteral("Database authentication"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFont(EngineDialogFont());
    setFixedSize(216, 118);

    Label1 = new QLabel(QStringLiteral("Password:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 36);

    lbName = new QLabel(this);
    lbName->setObjectName(QStringLiteral("lbName"));
    lbName->setGeometry(8, 8, 193, 13);
    lbName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Pass = new QLineEdit(this);
    Pass->setObjectName(QStringLiteral("Pass"));
    Pass->setGeometry(72, 32, 130, 21);
    Pass->setEchoMode(QLineEdit::Password);

    cbOk = new QPushButton(QStringLiteral("OK"), this);
    cbOk->setObjectName(QStringLiteral("cbOk"));
    cbOk->setGeometry(8, 72, 75, 25);
    cbOk->setDefault(true);
    connect(cbOk, &QPushButton::clicked, this, &QDialog::accept);

    cbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cbCancel->setObjectName(QStringLiteral("cbCancel"));
    cbCancel->setGeometry(128, 72, 75, 25);
    connect(cbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool ExecutePasswordDialog(const std::string& Name, std::string& Password) {
    TVDBPassDialog Dialog(QApplication::activeWindow());
    Dialog.Pass->clear();
    Dialog.lbName->setText(QString::fromStdString(Name));
    // rect() starts at 0,0, so its centre is half the fixed size: 216 by 118 gives (107, 58).
    // Taking that from the screen's centre yields the dialog's top left corner.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        Dialog.move(Screen->availableGeometry().center() - Dialog.rect().center());
    // Escape and the close button reject just as Cancel does. OK on an empty field still counts as
    // an answer and hands back an empty password.
    if (Dialog.exec() != QDialog::Accepted) return false;
    Password = Dialog.Pass->text().toStdString();
    return true;
}
