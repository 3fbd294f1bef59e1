// Text widgets whose text is stored: they take only characters the stored
// texts' code page (CP1252) holds.
//
// Every text below the widgets is CP1252, so a character the code page lacks
// ("ş", "ł", a CJK letter) would be stored as "?" without a word. A widget
// that refuses it shows the user at once that it was not taken: a typed
// character does not appear, a pasted text that holds one is not taken
// (a line edit) or comes in without it (a memo), and the system beeps.
#pragma once

#include <QString>
#include <QStyledItemDelegate>
#include <QValidator>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// Whether every character of Text has a CP1252 byte (a broken surrogate has
// none).
bool FitsCp1252(QStringView Text);

// Accepts a text exactly when it fits CP1252; refusing one beeps.
class TCp1252Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& Input, int& Pos) const override;
};

// The widget takes only what fits CP1252: a line edit and an editable combo
// box through a TCp1252Validator (a validator already set is kept: it
// decides what the widget takes); a memo drops every character that does
// not fit as soon as it arrives, whatever brought it (keys, input method,
// paste, drop).
void TakeOnlyCp1252(QLineEdit* Edit);
void TakeOnlyCp1252(QComboBox* Combo);
void TakeOnlyCp1252(QPlainTextEdit* Memo);

// The item delegate of a grid over stored texts: its line editors take only
// what fits CP1252.
class TCp1252ItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override;
};
