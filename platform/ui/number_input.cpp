// What line edits bound to number fields take; see number_input.h.
#include "platform/ui/number_input.h"

#include <QApplication>
#include <QLineEdit>
#include <limits>
#include <string>

#include "platform/dataset/fields.h"
#include "platform/format/format_settings.h"
#include "platform/ui/cp1252_input.h"
#include "platform/variant/variant.h"

namespace {

// Longer than any number a field holds with its fraction: a text beyond it
// is refused before it is converted.
constexpr qsizetype kMaxNumberText = 40;

// Just the ASCII digits: QChar::isDigit would let digits of other scripts through, and the callers
// turn the character into a value or a char on the strength of this check.
bool IsDigit(QChar C) {
    return C >= QLatin1Char('0') && C <= QLatin1Char('9');
}

// Where a number outside Min..Max stands: too far from zero already (more
// digits only take it further: refused), or on its way (more digits may
// bring it into the range).
template <class T>
QValidator::State InRange(T Value, T Min, T Max) {
    // With a range of 1000 to 2000, 19 is too small but may become 1978, so it is Intermediate,
    // while 2001 is Invalid. With -100 to -10, -5 lies above Max but may still become -50.
    if (Value > Max) return Value >= 0 ? QValidator::Invalid : QValidator::Intermediate;
    if (Value < Min) return Value < 0 ? QValidator::Invalid : QValidator::Intermediate;
    return QValidator::Acceptable;
}

}  // namespace

TNumberValidator* TNumberValidator::Whole(std::int64_t Min, std::int64_t Max, QObject* Parent) {
    // fraction_ stays false, which sends validate to ValidateWhole. Parent owns the new validator.
    auto* V = new TNumberValidator(Parent);
    V->wholeMin_ = Min;
    V->wholeMax_ = Max;
    return V;
}

TNumberValidator* TNumberValidator::Fraction(double Min, double Max, char Separator,
                                             QObject* Parent) {
    auto* V = new TNumberValidator(Parent);
    V->fraction_ = true;
    V->min_ = Min;
    V->max_ = Max;
    V->separator_ = Separator;
    return V;
}

bool TNumberValidator::SameAs(const TNumberValidator& Other) const {
    // The settings of the unused mode keep their defaults in both objects, so they never make two
    // validators of the same mode differ.
    return fraction_ == Other.fraction_ && wholeMin_ == Other.wholeMin_ &&
           wholeMax_ == Other.wholeMax_ && min_ == Other.min_ && max_ == Other.max_ &&
           separator_ == Other.separator_;
}

QValidator::State TNumberValidator::validate(QString& Input, int&) const {
    const State Result = fraction_ ? ValidateFraction(Input) : ValidateWhole(Input);
    if (Result == Invalid) QApplication::beep();
    return Result;
}

QValidator::State TNumberValidator::ValidateWhole(const QString& Input) const {
    if (Input.isEmpty()) return Acceptable;  // no value
    if (Input.size() > kMaxNumberText) return Invalid;
    qsizetype At = 0;
    bool Negative = false;
    if (Input[0] == QLatin1Char('-') || Input[0] == QLatin1Char('+')) {
        Negative = Input[0] == QLatin1Char('-');
        // Without negatives in the range no digits could make a text with a minus valid, so the
        // sign itself is refused.
        if (Negative && wholeMin_ >= 0) return Invalid;
        At = 1;
    }
    if (At == Input.size()) return Intermediate;
    // 19 digits stay below 2^64; a 64-bit field's extremes have 19.
    if (Input.size() - At > 19) return Invalid;
    // The digits are gathered unsigned and without the sign, so that the magnitude of the smallest
    // 64-bit value fits as well.
    std::uint64_t Magnitude = 0;
    for (; At < Input.size(); ++At) {
        if (!IsDigit(Input[At])) return Invalid;
        Magnitude = Magnitude * 10 + static_cast<std::uint64_t>(Input[At].unicode() - '0');
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further than the positive: 9223372036854775808 passes only
    // with a minus.
    if (Magnitude > kMax + (Negative ? 1 : 0)) return Invalid;
    // The subtraction is done unsigned because that largest magnitude has no positive std::int64_t
    // to negate.
    const std::int64_t Value = Negative ? static_cast<std::int64_t>(0 - Magnitude)
                                        : static_cast<std::int64_t>(Magnitude);
    return InRange(Value, wholeMin_, wholeMax_);
}

QValidator::State TNumberValidator::ValidateFraction(const QString& Input) const {
    if (Input.isEmpty()) return Acceptable;  // no value
    if (Input.size() > kMaxNumberText) return Invalid;
    // Both limits 0 mean that the field sets no range; then a minus is allowed and any number is
    // accepted.
    const bool Ranged = min_ != 0 || max_ != 0;
    qsizetype At = 0;
    if (Input[0] == QLatin1Char('-') || Input[0] == QLatin1Char('+')) {
        if (Input[0] == QLatin1Char('-') && Ranged && min_ >= 0) return Invalid;
        At = 1;
    }
    bool Separator = false;
    int Digits = 0;
    std::string Text;
    // Text collects the number without its sign and with "." for the separator, so "2,75" becomes
    // "2.75". A second separator or a letter is refused, so there is no exponent form: typing
    // "1e5" leaves "15".
    for (qsizetype I = At; I < Input.size(); ++I) {
        if (IsDigit(Input[I])) {
            ++Digits;
            Text += static_cast<char>(Input[I].unicode());
        } else if (Input[I] == QLatin1Char(separator_) && !Separator) {
            Separator = true;
            Text += '.';
        } else {
            return Invalid;
        }
    }
    // A sign or separator alone, such as "-" or "-,", may still become a number.
    if (Digits == 0) return Intermediate;
    double Value = 0;
    // "12." may not convert yet; the next digit makes it a number.
    if (!TryTextToFloat(Text, Value)) return Intermediate;
    // Text was built without the sign, so it is applied here: "-0,5" is read as 0.5 and becomes
    // -0.5.
    if (Input[0] == QLatin1Char('-')) Value = -Value;
    // With a range of 0 to 100, "100," reads as 100 and is accepted, while "100,5" is refused.
    return Ranged ? InRange(Value, min_, max_) : Acceptable;
}

void TakeWhatFieldHolds(QLineEdit* Edit, TField* Field) {
    // Without a field the edit keeps the validator it has.
    if (Field == nullptr) return;
    const QValidator* Old = Edit->validator();
    const auto* OldNumber = dynamic_cast<const TNumberValidator*>(Old);
    // A validator of the window's own decides what the edit takes.
    if (Old != nullptr && OldNumber == nullptr && dynamic_cast<const TCp1252Validator*>(Old) == nullptr)
        return;
    QValidator* New = nullptr;
    if (auto* Whole = dynamic_cast<TIntegerField*>(Field)) {
        std::int64_t Min = 0, Max = 0;
        Whole->TypeRange(Min, Max);
        New = TNumberValidator::Whole(Min, Max, Edit);
    } else if (auto* Float = dynamic_cast<TFloatField*>(Field)) {
        // The separator is fixed when the validator is made; a changed setting takes effect at the
        // next call, where SameAs finds the difference.
        New = TNumberValidator::Fraction(Float->MinValue, Float->MaxValue,
                                         FormatSettings().DecimalSeparator, Edit);
    } else if (OldNumber != nullptr || Old == nullptr) {
        New = new TCp1252Validator(Edit);
    } else {
        return;  // a text field's validator already
    }
    if (const auto* NewNumber = dynamic_cast<const TNumberValidator*>(New);
        NewNumber != nullptr && OldNumber != nullptr && NewNumber->SameAs(*OldNumber)) {
        // The same limits keep the old object, so a call for an unchanged field leaves the edit's
        // validator pointer as it was.
        delete New;
        return;
    }
    // The new validator is set before the old one is deleted, so the edit does not point to a
    // deleted object. One with another parent is left to its owner.
    Edit->setValidator(New);
    if (Old != nullptr && Old->parent() == Edit) delete Old;
}
