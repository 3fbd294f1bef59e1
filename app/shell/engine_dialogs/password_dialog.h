// The dialog that asks for a database password after opening failed with a
// wrong one.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TVDBPassDialog final : public QDialog {
public:
    explicit TVDBPassDialog(QWidget* Parent = nullptr);

    QLabel* Label1;
    QLabel* lbName;
    QLineEdit* Pass;
    QPushButton* cbOk;
    QPushButton* cbCancel;
};

// Shows the dialog modally with Name above the field. On OK the typed text
// goes to Password and the answer is true; Cancel leaves Password alone.
bool ExecutePasswordDialog(const std::string& Name, std::string& Password);
