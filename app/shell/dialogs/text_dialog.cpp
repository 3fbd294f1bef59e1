// The text entry window.
#include "app/shell/dialogs/text_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Right-aligned up to the edits, as wide as its caption needs: a fixed
    // column would cut the caption's first letters in a wider font.
    const int width = std::max(64, label->sizeHint().width());
    label->setGeometry(std::max(2, 76 - width), top + 3, width, 17);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int top) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(80, top, 195, 21);
    edit->setStyleSheet(QStringLiteral("background: white;"));
    return edit;
}

}  // namespace

TFormTextdialog::TFormTextdialog(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormTextdialog"));
    setWindowTitle(QStringLiteral("Texteintrag"));
    setFixedSize(287, 128);
    MakeLabel(this, "Label1", QStringLiteral("Symbolisch"), 16);
    MakeLabel(this, "Label2", QStringLiteral("Text"), 44);
    EditSymbol = MakeEdit(this, "EditSymbol", 16);
    EditText = MakeEdit(this, "EditText", 44);
    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setGeometry(112, 88, 75, 27);
    BtOk->setDefault(true);
    connect(BtOk, &QPushButton::clicked, this, [this] { done(1); });
    BtCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtCancel->setGeometry(200, 88, 75, 27);
    connect(BtCancel, &QPushButton::clicked, this, [this] { done(2); });
}
