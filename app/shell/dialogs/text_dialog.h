// TFormTextdialog: the text entry window ("Texteintrag"), a symbolic name and
// a text. Created at start-up with the other long-lived windows; nothing in
// the program opens it yet.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFormTextdialog : public QDialog {
    Q_OBJECT
public:
    explicit TFormTextdialog(QWidget* Parent = nullptr);

    QLineEdit* EditSymbol;
    QLineEdit* EditText;
    QPushButton* BtOk;
    QPushButton* BtCancel;
};
