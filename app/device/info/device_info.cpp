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

TFormInfo::TFormInfo(const TDeviceWindowContext& Context, QWidget* Parent)
    : TDeviceEditor(Context, Cp1252ToQString("Ger\xE4teinformationen"), QStringLiteral("Info"),
                    Parent) {
    setObjectName(QStringLiteral("FormInfo"));
    resize(560, 460);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    QFont font(QStringLiteral("Courier New"), 9);
    font.setStyleHint(QFont::TypeWriter);
    Memo->setFont(font);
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
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {Btcheck, BtDrucken, BtClose}) {
        button->setMinimumSize(88, 28);
        buttons->addWidget(button);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Memo, 1);
    layout->addLayout(buttons);
    setMinimumSize(420, 240);
    connect(Btcheck, &QPushButton::clicked, this, [this] { BtRefreshClick(); });
    connect(BtDrucken, &QPushButton::clicked, this, [this] { BtDruckenClick(); });
    connect(BtClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
    InstallKeyPreview();
}

void TFormInfo::BtRefreshClick() {
    if (Reading_) return;
    Reading_ = true;
    if (!BeginWindowTransfer("Info", 0)) {
        Reading_ = false;
        return;
    }
    TDeviceLink& link = Link();
    TDeviceInfoInputs inputs;
    inputs.Ask = [this, &link](const std::string& command) -> std::optional<std::string> {
        if (!Send(command)) return std::nullopt;
        return link.Reply();
    };
    const TDateTime now = Context().Now ? Context().Now() : Now();
    inputs.TakenAt = FormatDateTime("c", now, FormatSettings());
    inputs.ClockText = Context().ClockText ? Context().ClockText : DefaultClockText;
    const TDeviceInfoReport report = BuildDeviceInfoReport(inputs);
    Complete_ = report.Complete;
    // The report says itself that it is incomplete; a time-out has had the
    // link's box, anything else gets one here.
    EndReadTransfer();
    Reading_ = false;
    QString text;
    for (const std::string& line : report.Lines) text += Cp1252ToQString(line) + QLatin1Char('\n');
    text.chop(1);
    Memo->setPlainText(text);
}

std::vector<std::string> TFormInfo::MemoLines() const {
    std::vector<std::string> lines;
    for (const QString& line : Memo->toPlainText().split(QLatin1Char('\n')))
        lines.push_back(QStringToCp1252(line));
    return lines;
}

void TFormInfo::BtDruckenClick() {
    if (!Printer) return;
    Printer->ClearReport();
    for (const std::string& line : DeviceInfoPrintLines(MemoLines(), Complete_))
        Printer->AddPrintLine(line);
    Printer->FinishReport();
}

TFormInfo* ShowDeviceInfo(QMdiArea* Area, const TDeviceWindowContext& Context,
                          TPrintProducer* Printer) {
    static QPointer<TFormInfo> instance;
    TFormInfo* form = ShowSingleEditor(instance, Area, Context);
    form->Printer = Printer;
    return form;
}
