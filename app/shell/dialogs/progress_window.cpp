// The progress window.
#include "app/shell/dialogs/progress_window.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "app/shell/settings/form_storage.h"
#include "platform/ui/qt_text.h"

namespace {

// Shows how far a long operation has come while the caller's own loop keeps the thread busy. Start
// lays the window out and clears the cancel flag; SetMax swaps the info line for the bar, SetInfo
// brings the line back and SetPosition moves the bar. These three process pending events once per
// call, and that is when a click can reach BtAbbruchClick and set Cancelled.
QLabel* MakeCentredLabel(QWidget* parent, const char* Name, int Top) {
    auto* Label = new QLabel(parent);
    Label->setObjectName(QString::fromLatin1(Name));
    Label->setGeometry(14, Top, 280, 17);
    Label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The texts name tables and files: never markup.
    Label->setTextFormat(Qt::PlainText);
    Label->setStyleSheet(QStringLiteral("background: transparent;"));
    return Label;
}

// Pending handlers run before this returns, clicks and timers included, so Cancelled may have
// changed when the caller goes on.
void PumpOnce() {
    QCoreApplication::processEvents();
}

}  // namespace

TFormMInfo::TFormMInfo(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FormMInfo"));
    resize(308, 150);
    setStyleSheet(QStringLiteral("QWidget#FormMInfo { background: #F2EFDF; }"));

    Panel = new QFrame(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    Panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel->setStyleSheet(
        QStringLiteral("QFrame#Panel { border: 2px groove #A0A0A0; background: qlineargradient("
                       "x1:1, y1:1, x2:0, y2:0, stop:0 #DFE6EE, stop:1 #3C71B0); }"));

    LabelTitel = MakeCentredLabel(Panel, "LabelTitel", 36);
    QFont Bold = LabelTitel->font();
    Bold.setBold(true);
    LabelTitel->setFont(Bold);
    LabelInfo = MakeCentredLabel(Panel, "LabelInfo", 53);
    Labelinfo2 = MakeCentredLabel(Panel, "Labelinfo2", 70);

    Progress = new QProgressBar(Panel);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setGeometry(12, 71, 283, 21);
    Progress->setTextVisible(false);
    Progress->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px inset gray; background: white; }"
                       "QProgressBar::chunk { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                       " stop:0 #606060, stop:1 black); }"));

    BtAbbruch = new QPushButton(QStringLiteral("Abbruch"), Panel);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    BtAbbruch->setGeometry(106, 104, 93, 25);
    BtAbbruch->hide();
    connect(BtAbbruch, &QPushButton::clicked, this, &TFormMInfo::BtAbbruchClick);
}

void TFormMInfo::Start(const std::string& Title, bool WithCancel) {
    BtAbbruch->setVisible(WithCancel);
    // The button reaches down to 104 + 25 = 129, so the window needs the larger height only when
    // the button is shown.
    resize(width(), WithCancel ? 160 : 120);
    // No layout manages the panel, so it is fitted to the new size by hand, after the resize.
    Panel->setGeometry(rect());
    LabelInfo->show();
    Progress->hide();
    LabelTitel->setText(Cp1252ToQString(Title));
    LabelInfo->clear();
    Labelinfo2->clear();
    CentreOnScreen(*this);
    show();
    // Draws at once, because the caller's loop may not process events for a while.
    repaint();
    Cancelled = false;
}

void TFormMInfo::SetInfo(const std::string& Text) {
    LabelInfo->show();
    LabelInfo->raise();
    if (isHidden()) show();
    LabelInfo->setText(Cp1252ToQString(Text));
    PumpOnce();
}

void TFormMInfo::SetPosition(int Value) {
    // A cancel closes the window; a later update shows it again and leaves Cancelled set.
    if (isHidden()) show();
    // The bar ignores a value outside its range; a count that runs past the
    // maximum shows a full bar instead of one stuck at the last step.
    Progress->setValue(std::clamp(Value, Progress->minimum(), Progress->maximum()));
    PumpOnce();
}

// With a Value of 0 the range is empty, and Qt shows a busy indicator instead of steps.
void TFormMInfo::SetMax(int Value) {
    LabelInfo->hide();
    Progress->show();
    Progress->setMaximum(Value);
    PumpOnce();
}

// This stops nothing by itself: the operation runs on until the caller reads Cancelled.
void TFormMInfo::BtAbbruchClick() {
    Cancelled = true;
    close();
}
