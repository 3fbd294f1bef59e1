// The about window: icon, four lines and OK.
#include "app/shell/dialogs/about_box.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    auto* column = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    column->addWidget(icon);
    const char* const lines[] = {"ProductName", "Version", "Copyright", "Comments"};
    const QString texts[] = {QStringLiteral("Vostral"), QStringLiteral("Version 1.4,004"),
                             QString(), QStringLiteral("PC-Programm für das QL730")};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(texts[i], this);
        label->setObjectName(QString::fromLatin1(lines[i]));
        column->addWidget(label);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(ok);
}
