// The input dialog: layout by line count, date pickers, results.
#include "app/shell/dialogs/input_dialog.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "platform/ui/qt_text.h"

namespace {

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

const QDate& DayZero() {
    static const QDate day(1899, 12, 30);
    return day;
}

QDateEdit* MakeDateEdit(QWidget* parent, int line) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QStringLiteral("DateEdit%1").arg(line + 1));
    edit->setGeometry(kEditLeft, kLineTops[line], 109, kEditHeight);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    // Date 0 is the unset date; the picker shows it blank.
    edit->setMinimumDate(DayZero());
    edit->setSpecialValueText(QStringLiteral(" "));
    QCalendarWidget* calendar = edit->calendarWidget();
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    return edit;
}

}  // namespace

QDate DateFromDateTime(TDateTime Value) {
    // A value no calendar holds (garbled or not a number) is the unset date,
    // rather than a cast out of range that leaves the picker on another day.
    if (!(Value >= MinDateTime - 1 && Value <= MaxDateTime + 1)) return DayZero();
    return DayZero().addDays(static_cast<qint64>(std::floor(Value)));
}

TDateTime DateTimeFromDate(const QDate& Date) {
    return static_cast<TDateTime>(DayZero().daysTo(Date));
}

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

    const QString editStyle = QStringLiteral(
        "QLineEdit { border: 1px solid black; } QLineEdit:focus { border: 1px solid blue; }");
    for (int line = 0; line < kMaxLines; ++line) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Label%1").arg(line + 1));
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(0, kLineTops[line] + kLabelOffset, kLabelRight, kEditHeight);
        label->setVisible(line == 0);
        Labels[line] = label;

        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(line + 1));
        edit->setGeometry(kEditLeft, kLineTops[line], 240, kEditHeight);
        edit->setStyleSheet(editStyle);
        edit->hide();
        Edits[line] = edit;

        DateEdits[line] = MakeDateEdit(this, line);
    }

    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setGeometry(kOkLeft, 176, 100, 30);
    BtOk->setDefault(true);
    connect(BtOk, &QPushButton::clicked, this, [this] { done(1); });
    BtCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtCancel->setGeometry(kCancelLeft, 176, 100, 30);
    connect(BtCancel, &QPushButton::clicked, this, [this] { done(2); });

    ResetFields();
}

void TFormInputx::ResetFields() {
    Title.clear();
    Header.clear();
    LineCount = 1;
    const QDate today = QDate::currentDate();
    for (int line = 0; line < kMaxLines; ++line) {
        LineDates[line] = 0;
        LineTexts[line].clear();
        LineLabels[line].clear();
        LineIsDate[line] = false;
        Edits[line]->clear();
        DateEdits[line]->setDate(today);
    }
}

void TFormInputx::Prepare() {
    setWindowTitle(Cp1252ToQString(Title));
    LabelKopf->setText(Cp1252ToQString(Header));
    // A count outside 1..4 shows what there is room for.
    const int shown = std::clamp(LineCount, 1, kMaxLines);
    int bottom = 0;
    for (int line = 0; line < kMaxLines; ++line) {
        const bool visible = line < shown;
        const bool isDate = LineIsDate[line];
        Labels[line]->setVisible(visible);
        Edits[line]->setVisible(visible && !isDate);
        DateEdits[line]->setVisible(visible && isDate);
        if (!visible) continue;
        Labels[line]->setText(Cp1252ToQString(LineLabels[line]));
        if (isDate) {
            DateEdits[line]->setDate(DateFromDateTime(LineDates[line]));
        } else {
            Edits[line]->setText(Cp1252ToQString(LineTexts[line]));
        }
        bottom = Edits[line]->geometry().bottom() + 1;
    }
    // A label wider than its column ("Name des Kunden") moves the edits and
    // the buttons right, instead of losing its first letters at the left.
    int labelWidth = kLabelRight - kLabelMargin;
    for (int line = 0; line < shown; ++line)
        labelWidth = std::max(labelWidth, Labels[line]->sizeHint().width());
    const int shift = kLabelMargin + labelWidth - kLabelRight;
    for (int line = 0; line < kMaxLines; ++line) {
        Labels[line]->setGeometry(kLabelMargin, kLineTops[line] + kLabelOffset, labelWidth,
                                  kEditHeight);
        for (QWidget* edit :
             {static_cast<QWidget*>(Edits[line]), static_cast<QWidget*>(DateEdits[line])})
            edit->move(kEditLeft + shift, edit->y());
    }
    BtOk->move(kOkLeft + shift, bottom + kButtonGap);
    BtCancel->move(kCancelLeft + shift, bottom + kButtonGap);
    resize(kDialogWidth + shift, bottom + kHeightBelowLines);
}

void TFormInputx::StoreResults() {
    for (int line = 0; line < kMaxLines; ++line) {
        if (LineIsDate[line]) {
            LineDates[line] = DateTimeFromDate(DateEdits[line]->date());
            LineTexts[line] = QStringToCp1252(DateEdits[line]->text().trimmed());
        } else {
            LineTexts[line] = QStringToCp1252(Edits[line]->text());
        }
    }
}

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
