// The device information window; see device_info.h.
#include "app/device/info/device_info.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/device/display/button_row.h"
#include "app/device/editors/device_settings.h"
#include "app/device/info/device_info_report.h"
#include "app/reports/print/print_producer.h"
#include "platform/dataset/field_format.h"

// Shows a text report on the attached instrument in an editable memo and prints whatever the memo
// then holds. A read claims the transfer, lets BuildDeviceInfoReport put its questions through the
// link, ends the transfer and only then fills the memo. Printing takes the lines back out of the
// memo, so edits reach the paper, while Complete_ from the last read decides whether the note on
// missing replies is added. Reading_ spans the whole exchange and holds off both a second read and
// the closing of the window.
TFormInfo::TFormInfo(const TDeviceWindowContext& Context, QWidget* Parent)
    : TDeviceEditor(Context, Cp1252ToQString("Ger\xE4teinformationen"), QStringLiteral("Info"),
                    Parent) {
    setObjectName(QStringLiteral("FormInfo"));
    resize(560, 460);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // The report aligns its columns with blanks, which line up only in a fixed-pitch font; the
    // style hint asks for another one where Courier New is missing.
    QFont Font(QStringLiteral("Courier New"), 9);
    Font.setStyleHint(QFont::TypeWriter);
    Memo->setFont(Font);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setGeometry(8, 8, 544, 404);

    BuildButtonRow(this,
                   {
                       {Btcheck, "Btcheck", "Info", "Ger\xE4teinformationen lesen"},
                       {BtDrucken, "BtDrucken", "Drucken", "Ger\xE4teinformationen drucken"},
                       {BtClose, "BtClose",
                        "Schlie\xDF"
                        "en",
                        "Fenster schliessen"},
                   },
                   QRect(272, 420, 88, 28), 96);
    // The memo takes what the window grows by; the buttons stay at the
    // bottom right.
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    for (QPushButton* Button : {Btcheck, BtDrucken, BtClose}) {
        Button->setMinimumSize(88, 28);
        Buttons->addWidget(Button);
    }
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(8, 8, 8, 8);
    Layout->addWidget(Memo, 1);
    Layout->addLayout(Buttons);
    setMinimumSize(420, 240);
    connect(Btcheck, &QPushButton::clicked, this, [this] { BtRefreshClick(); });
    connect(BtDrucken, &QPushButton::clicked, this, [this] { BtDruckenClick(); });
    connect(BtClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
    InstallKeyPreview();
}

void TFormInfo::BtRefreshClick() {
    if (Reading_) return;
    Reading_ = true;
    // On a refusal the flag has to be cleared again, or the window could neither read nor close
    // any more; the memo and Complete_ keep the previous report.
    if (!BeginWindowTransfer("Info", 0)) {
        Reading_ = false;
        return;
    }
    TDeviceLink& link = Link();
    TDeviceInfoInputs Inputs;
    Inputs.Ask = [this, &link](const std::string& Command) -> std::optional<std::string> {
        if (!Send(Command)) return std::nullopt;
        return link.Reply();
    };
    const TDateTime now = Context().Now ? Context().Now() : Now();
    Inputs.TakenAt = FormatDateTime("c", now, FormatSettings());
    Inputs.ClockText = Context().ClockText ? Context().ClockText : DefaultClockText;
    const TDeviceInfoReport Report = BuildDeviceInfoReport(Inputs);
    Complete_ = Report.Complete;
    // The report says itself that it is incomplete; a time-out has had the
    // link's box, anything else gets one here.
    EndReadTransfer();
    Reading_ = false;
    QString Text;
    for (const std::string& Line : Report.Lines) Text += Cp1252ToQString(Line) + QLatin1Char('\n');
    // Drops the line feed after the last line, which MemoLines would otherwise return, and the
    // printout show, as an extra empty line.
    Text.chop(1);
    Memo->setPlainText(Text);
}

std::vector<std::string> TFormInfo::MemoLines() const {
    std::vector<std::string> lines;
    for (const QString& Line : Memo->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(QStringToCp1252(Line));
    return lines;
}

void TFormInfo::BtDruckenClick() {
    // Complete_ starts as true and edits do not change it, so a memo printed before any read
    // carries no note.
    if (!Printer) return;
    Printer->ClearReport();
    for (const std::string& Line : DeviceInfoPrintLines(MemoLines(), Complete_))
        Printer->AddPrintLine(Line);
    Printer->FinishReport();
}

TFormInfo* ShowDeviceInfo(QMdiArea* Area, const TDeviceWindowContext& Context,
                          TPrintProducer* Printer) {
    static QPointer<TFormInfo> Instance;
    TFormInfo* Form = ShowSingleEditor(Instance, Area, Context);
    // Set on every call, so a window that is already open prints to the latest caller's producer;
    // the window does not own it.
    Form->Printer = Printer;
    return Form;
}
