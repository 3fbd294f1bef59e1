// The about window: icon, four lines and OK.
#include "app/shell/dialogs/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Builds the whole window once, as a single column of an icon, four text labels and an OK button
// that closes the dialog through accept. The widgets belong to the dialog, which deletes them with
// itself.
TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    auto* Column = new QVBoxLayout(this);
    auto* Icon = new QLabel(this);
    Icon->setObjectName(QStringLiteral("ProgramIcon"));
    Icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    Column->addWidget(Icon);
    // Object names for the labels, matched by index with Texts: label 1 is named "Version" and
    // shows Texts[1]. A new line needs an entry in both arrays and a higher loop bound.
    const char* const Lines[] = {"ProductName", "Version", "Copyright", "Comments"};
    const QString Texts[] = {QStringLiteral("Vostral"), QStringLiteral("Version 1.4,004"),
                             QString(), QStringLiteral("PC-Programm für das QL730")};
    for (int I = 0; I < 4; ++I) {
        auto* Label = new QLabel(Texts[I], this);
        Label->setObjectName(QString::fromLatin1(Lines[I]));
        Column->addWidget(Label);
    }
    auto* Ok = new QPushButton(QStringLiteral("OK"), this);
    Ok->setObjectName(QStringLiteral("OKButton"));
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    Column->addWidget(Ok);
}
