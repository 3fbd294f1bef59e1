// TFormInputx: the generic input dialog with up to four labelled lines, each a
// text edit or a date picker.
//
// Callers: ResetFields, set Title, Header, LineCount and per line the label,
// the kind and the preset, Execute, then read LineTexts and LineDates. The
// dialog is created once and reused; its fields keep their values until the
// next ResetFields.
#pragma once

#include <QDialog>
#include <array>
#include <string>

#include "platform/datetime/datetime.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormInputx : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 4;

    explicit TFormInputx(QWidget* Parent = nullptr);

    void ResetFields();
    // Shows the dialog modally; true on OK, which stores the lines' results.
    bool Execute();

    // Caption, header, visible lines and the height, from the fields (the
    // part of Execute before the dialog is shown).
    void Prepare();
    // Takes the results of all four lines into the fields (Execute on OK).
    void StoreResults();

    // CP1252 text, like every program string.
    std::string Title;
    std::string Header;
    int LineCount = 1;
    std::array<std::string, kMaxLines> LineLabels;
    std::array<std::string, kMaxLines> LineTexts;
    std::array<TDateTime, kMaxLines> LineDates{};
    std::array<bool, kMaxLines> LineIsDate{};
    // The characters a text line takes; typing stops there. 0: no limit
    // beyond the edit's own.
    std::array<int, kMaxLines> LineMaxLengths{};

    QLabel* LabelKopf;
    std::array<QLabel*, kMaxLines> Labels;        // Label1 .. Label4
    std::array<QLineEdit*, kMaxLines> Edits;      // Edit1 .. Edit4
    std::array<QDateEdit*, kMaxLines> DateEdits;  // DateEdit1 .. DateEdit4
    QPushButton* BtOk;
    QPushButton* BtCancel;

protected:
    void showEvent(QShowEvent* Event) override;
};

// TDateTime (whole days) <-> the date pickers' dates.
QDate DateFromDateTime(TDateTime Value);
TDateTime DateTimeFromDate(const QDate& Date);

// The long-lived instance, created at start-up.
inline TFormInputx* FormInputx = nullptr;
