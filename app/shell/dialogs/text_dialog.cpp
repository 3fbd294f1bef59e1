// The text entry window.
#include "app/shell/dialogs/text_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

// Builds a small dialog of fixed size with two labelled text edits and two buttons, placed by hand
// in pixels. A label and its edit are given the same Top, and the label helper moves its text down
// by 3 to line up with the edit. The dialog is the parent of all of them and deletes them with
// itself.
QLabel* MakeLabel(QWidget* parent, const char* Name, const QString& Caption, int Top) {
    auto* Label = new QLabel(Caption, parent);
    Label->setObjectName(QString::fromLatin1(Name));
    // Right-aligned up to the edits, as wide as its caption needs: a fixed
    // column would cut the caption's first letters in a wider font.
    const int Width = std::max(64, Label->sizeHint().width());
    // The right edge stays at 76, just before the edits at 80: a caption 70 wide starts at 6. From
    // a width of 74 on, the left edge stays at 2.
    Label->setGeometry(std::max(2, 76 - Width), Top + 3, Width, 17);
    Label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return Label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* Name, int Top) {
    auto* Edit = new QLineEdit(parent);
    Edit->setObjectName(QString::fromLatin1(Name));
    Edit->setGeometry(80, Top, 195, 21);
    Edit->setStyleSheet(QStringLiteral("background: white;"));
    return Edit;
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
    // The codes differ from Qt's own pair: 1 equals Accepted, but 2 is not Rejected, which is 0
    // and is what closing the window or Escape gives.
    connect(BtCancel, &QPushButton::clicked, this, [this] { done(2); });
}
