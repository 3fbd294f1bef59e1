// Line edits bound to number fields: they take only what the field can hold.
//
// A letter in a year, a second decimal separator in a height or a sixth digit
// in a small count is refused where it is typed (the character does not
// appear, the system beeps), as a character outside CP1252 is in a text field
// (cp1252_input.h), rather than met at the post with the field's message. A
// text on its way to a number ("-", "12," or "19" where the field starts at
// 1000) is let through while it is typed; if it still is no value of the
// field when the record is stored, the field refuses it (EFieldValueError).
#pragma once

#include <QValidator>
#include <cstdint>

class QLineEdit;
class TField;

class TNumberValidator : public QValidator {
public:
    // Whole numbers from Min to Max.
    static TNumberValidator* Whole(std::int64_t Min, std::int64_t Max, QObject* Parent);
    // Numbers with a fraction after Separator, from Min to Max (both 0: any).
    static TNumberValidator* Fraction(double Min, double Max, char Separator, QObject* Parent);

    State validate(QString& Input, int& Pos) const override;
    // Whether Other takes exactly the texts this one takes.
    bool SameAs(const TNumberValidator& Other) const;

private:
    explicit TNumberValidator(QObject* Parent) : QValidator(Parent) {}
    State ValidateWhole(const QString& Input) const;
    State ValidateFraction(const QString& Input) const;

    bool fraction_ = false;
    std::int64_t wholeMin_ = 0, wholeMax_ = 0;
    double min_ = 0, max_ = 0;
    char separator_ = ',';
};

// Edit takes what Field holds: an integer field's whole numbers in its range,
// a float field's numbers with the program's decimal separator, any other
// field's CP1252 text. A validator the window set itself is kept.
void TakeWhatFieldHolds(QLineEdit* Edit, TField* Field);
