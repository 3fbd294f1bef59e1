// The input dialog: layout by line count, date pickers, results.
#include "app/shell/dialogs/input_dialog.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "platform/ui/cp1252_input.h"
#include "platform/ui/qt_text.h"

namespace {

// Asks for one to four values, each a text or a date, in a dialog that can be used again. Execute
// has Prepare lay out the window from the Line fields, runs it, and on OK has StoreResults write
// the answers into LineTexts and LineDates. Each line owns a text edit and a date edit at the same
// place, and LineIsDate decides which one is shown. ResetFields brings the fields back to one
// empty text line.
constexpr int kLineTops[TFormInputx::kMaxLines] = {63, 87, 111, 135};
constexpr int kEditLeft = 108;
constexpr int kEditHeight = 21;
constexpr int kLabelRight = 104;
constexpr int kLabelOffset = 4;  // labels sit a little lower than their edits
constexpr int kLabelMargin = 8;
constexpr int kDialogWidth = 389;
constexpr int kOkLeft = 144;
constexpr int kCancelLeft = 252;
constexpr int kButtonGap = 20;
constexpr int kHeightBelowLines = 150;

// The day a TDateTime counts from: value 0 is 30 December 1899, value 2 is 1 January 1900.
const QDate& DayZero() {
    static const QDate Day(1899, 12, 30);
    return Day;
}

QDateEdit* MakeDateEdit(QWidget* parent, int Line) {
    auto* Edit = new QDateEdit(parent);
    Edit->setObjectName(QStringLiteral("DateEdit%1").arg(Line + 1));
    Edit->setGeometry(kEditLeft, kLineTops[Line], 109, kEditHeight);
    Edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Must come before calendarWidget below, which returns null while the popup is off.
    Edit->setCalendarPopup(true);
    // Date 0 is the unset date; the picker shows it blank.
    Edit->setMinimumDate(DayZero());
    // Qt shows this text when the date equals the minimum, so it depends on the minimum being day
    // zero. It is a space because an empty text would switch the feature off.
    Edit->setSpecialValueText(QStringLiteral(" "));
    QCalendarWidget* Calendar = Edit->calendarWidget();
    Calendar->setFirstDayOfWeek(Qt::Monday);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    return Edit;
}

}  // namespace

// The time of day is dropped: 2.75 becomes day 2. The range test is a negated "inside" because a
// NaN fails both comparisons and so ends up as day zero.
QDate DateFromDateTime(TDateTime Value) {
    // A value no calendar holds (garbled or not a number) is the unset date,
    // rather than a cast out of range that leaves the picker on another day.
    if (!(Value >= MinDateTime - 1 && Value <= MaxDateTime + 1)) return DayZero();
    return DayZero().addDays(static_cast<qint64>(std::floor(Value)));
}

// Gives whole days, with day zero as 0, and so undoes DateFromDateTime for values without a time
// part.
TDateTime DateTimeFromDate(const QDate& Date) {
    return static_cast<TDateTime>(DayZero().daysTo(Date));
}

// Creates the widgets for all four lines at once; later calls only show, hide, fill and move them.
TFormInputx::TFormInputx(QWidget* Parent)
    : QDialog(Parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormInputx"));
    setWindowTitle(QStringLiteral("Input"));
    resize(kDialogWidth, 264);

    LabelKopf = new QLabel(this);
    LabelKopf->setObjectName(QStringLiteral("LabelKopf"));
    LabelKopf->setGeometry(18, 18, 355, 45);
    LabelKopf->setWordWrap(true);
    // Headers and line labels quote names from the data: never markup.
    LabelKopf->setTextFormat(Qt::PlainText);
    LabelKopf->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const QString EditStyle = QStringLiteral(
        "QLineEdit { border: 1px solid black; } QLineEdit:focus { border: 1px solid blue; }");
    for (int Line = 0; Line < kMaxLines; ++Line) {
        auto* Label = new QLabel(this);
        Label->setObjectName(QStringLiteral("Label%1").arg(Line + 1));
        Label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        Label->setTextFormat(Qt::PlainText);
        Label->setGeometry(0, kLineTops[Line] + kLabelOffset, kLabelRight, kEditHeight);
        Label->setVisible(Line == 0);
        Labels[Line] = Label;

        auto* Edit = new QLineEdit(this);
        Edit->setObjectName(QStringLiteral("Edit%1").arg(Line + 1));
        Edit->setGeometry(kEditLeft, kLineTops[Line], 240, kEditHeight);
        Edit->setStyleSheet(EditStyle);
        Edit->hide();
        // What is typed here becomes a stored text (a customer number).
        TakeOnlyCp1252(Edit);
        Edits[Line] = Edit;

        DateEdits[Line] = MakeDateEdit(this, Line);
    }

    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setGeometry(kOkLeft, 176, 100, 30);
    BtOk->setDefault(true);
    // Execute takes only 1 as OK. Abbruch gives 2, and Escape or closing the window gives 0.
    connect(BtOk, &QPushButton::clicked, this, [this] { done(1); });
    BtCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtCancel->setGeometry(kCancelLeft, 176, 100, 30);
    connect(BtCancel, &QPushButton::clicked, this, [this] { done(2); });

    // Comes last because it writes to the edits created above.
    ResetFields();
}

void TFormInputx::ResetFields() {
    Title.clear();
    Header.clear();
    LineCount = 1;
    const QDate Today = QDate::currentDate();
    for (int Line = 0; Line < kMaxLines; ++Line) {
        LineDates[Line] = 0;
        LineTexts[Line].clear();
        LineLabels[Line].clear();
        LineIsDate[Line] = false;
        LineMaxLengths[Line] = 0;
        Edits[Line]->clear();
        // For a date line Prepare sets the picker again from LineDates, so today's date does not
        // end up as an answer there.
        DateEdits[Line]->setDate(Today);
    }
}

// Works from the fields and the layout constants, not from the widgets' present places, so
// repeated calls do not shift the window further each time.
void TFormInputx::Prepare() {
    setWindowTitle(Cp1252ToQString(Title));
    LabelKopf->setText(Cp1252ToQString(Header));
    // A count outside 1..4 shows what there is room for.
    const int Shown = std::clamp(LineCount, 1, kMaxLines);
    int Bottom = 0;
    for (int Line = 0; Line < kMaxLines; ++Line) {
        const bool Visible = Line < Shown;
        const bool IsDate = LineIsDate[Line];
        Labels[Line]->setVisible(Visible);
        Edits[Line]->setVisible(Visible && !IsDate);
        DateEdits[Line]->setVisible(Visible && IsDate);
        if (!Visible) continue;
        Labels[Line]->setText(Cp1252ToQString(LineLabels[Line]));
        if (IsDate) {
            DateEdits[Line]->setDate(DateFromDateTime(LineDates[Line]));
        } else {
            // A length of 0 or less means no limit of the line's own; 32767 is QLineEdit's
            // default. The limit is set before the text, since one left from an earlier use could
            // cut it.
            Edits[Line]->setMaxLength(LineMaxLengths[Line] > 0 ? LineMaxLengths[Line] : 32767);
            Edits[Line]->setText(Cp1252ToQString(LineTexts[Line]));
        }
        Bottom = Edits[Line]->geometry().bottom() + 1;
    }
    // A label wider than its column ("Name des Kunden") moves the edits and
    // the buttons right, instead of losing its first letters at the left.
    int LabelWidth = kLabelRight - kLabelMargin;
    // Hidden lines are left out because their labels may still hold the text of an earlier use.
    for (int Line = 0; Line < Shown; ++Line)
        LabelWidth = std::max(LabelWidth, Labels[Line]->sizeHint().width());
    // The minimum label width of 96 gives a shift of 0. A label 120 wide gives 8 + 120 - 104 = 24,
    // so the edits start at 132 and the window is 413 wide.
    const int Shift = kLabelMargin + LabelWidth - kLabelRight;
    for (int Line = 0; Line < kMaxLines; ++Line) {
        Labels[Line]->setGeometry(kLabelMargin, kLineTops[Line] + kLabelOffset, LabelWidth,
                                  kEditHeight);
        for (QWidget* Edit :
             {static_cast<QWidget*>(Edits[Line]), static_cast<QWidget*>(DateEdits[Line])})
            Edit->move(kEditLeft + Shift, Edit->y());
    }
    // With one line Bottom is 84, so the buttons sit at 104 and the window is 234 high.
    BtOk->move(kOkLeft + Shift, Bottom + kButtonGap);
    BtCancel->move(kCancelLeft + Shift, Bottom + kButtonGap);
    resize(kDialogWidth + Shift, Bottom + kHeightBelowLines);
}

// A date line stores both the day number and the shown text, while a text line leaves its
// LineDates entry alone.
void TFormInputx::StoreResults() {
    for (int Line = 0; Line < kMaxLines; ++Line) {
        if (LineIsDate[Line]) {
            LineDates[Line] = DateTimeFromDate(DateEdits[Line]->date());
            // Trimming turns the blank shown for the unset date into an empty text, beside a
            // LineDates value of 0.
            LineTexts[Line] = QStringToCp1252(DateEdits[Line]->text().trimmed());
        } else {
            LineTexts[Line] = QStringToCp1252(Edits[Line]->text());
        }
    }
}

// On any result but OK the fields keep what they held before the call, since only StoreResults
// writes answers into them.
bool TFormInputx::Execute() {
    Prepare();
    if (exec() != 1) return false;
    StoreResults();
    return true;
}

void TFormInputx::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (LineIsDate[0]) {
        DateEdits[0]->setFocus();
    } else {
        Edits[0]->setFocus();
    }
}
