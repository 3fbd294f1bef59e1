// Pictures of three messages the program adds beyond its windows' own texts,
// each in the box the user sees over the main window at its default size:
//   message-nox-<lang>.png       the settings window refuses a NOx factor
//                                outside 0,50 to 2,00 on "QL730";
//   message-printer-<lang>.png   the output window's printer cannot start
//                                (a machine without a printer), naming
//                                "Drucker Setup";
//   message-garbled-<lang>.png   the measurement read ("Refresh" in the
//                                measurement window) meets a garbled reply;
//   message-field-value-<lang>.png  the heating check refuses "-" as the
//                                number of dwellings, naming the field by
//                                its caption.
// And two windows whose input is checked:
//   customers-empty-search-<lang>.png  the customer window over three
//                                customers with a search that finds none:
//                                the form below the empty grid takes no
//                                input (a city typed into it does not show);
//   heating-check-building-<lang>.png  the heating check of a measurement
//                                that recorded the building data (1978,
//                                2,75 m, 142,5 m2, 2 dwellings, 24 kW,
//                                Erdgas E), on its first page.
//
//   message_screenshots <output folder> <program folder>
//
// VOSTRAL_SCREENSHOT_LANG (DE, EN, IT or SP; default DE) is the interface
// language. The program folder is a copy of the build's run/ folder: the
// measurement window opens its main database. The instrument is the
// simulated QL730 on a pseudo-terminal. Nothing here is part of the program.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <string>

#include "app/base/dialogs/event_guard.h"
#include "app/base/dialogs/message_dialogs.h"
#include "app/records/customers/customers_window.h"
#include "app/records/heatingcheck/heating_check_window.h"
#include "app/records/testing/sample_check.h"
#include "app/lang/lang_texts.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/mainwindow/records_windows.h"
#include "db/components/database/session_component.h"
#include "db/sql/statements/sql_processor.h"
#include "platform/dataset/field.h"
#include "platform/paths/paths.h"
#include "platform/ui/testing/type_keys.h"
#include "tests/linkbed/link_bed.h"
#include "tools/screenshots/shot_shell.h"

namespace {

// Lets the windows settle: paint, the windows' reads, the link's ticks.
void Settle(int Milliseconds) {
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

// The main window with every other shown window laid over it where it
// stands, the message box last, as the screen shows them.
QImage Screen(QWidget& Main, QWidget& Box) {
    QList<QWidget*> Windows{&Main};
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W != &Main && W != &Box && W->isVisible()) Windows.append(W);
    Windows.append(&Box);
    QRect Area;
    for (QWidget* W : Windows) Area |= W->geometry();
    QImage Image(Area.size(), QImage::Format_RGB32);
    // The desktop around the windows.
    Image.fill(QColor(0x30, 0x30, 0x30));
    QPainter Painter(&Image);
    for (QWidget* W : Windows) Painter.drawPixmap(W->geometry().topLeft() - Area.topLeft(), W->grab());
    return Image;
}

// Saves the next message box that shows as File, then closes it.
class TBoxCatcher : public QObject {
public:
    TBoxCatcher(QWidget& Main, QString Folder, QString Suffix)
        : Main_(Main), Folder_(std::move(Folder)), Suffix_(std::move(Suffix)) {
        connect(&Poll_, &QTimer::timeout, this, [this] { Look(); });
        Poll_.start(100);
    }
    // The name of the next box's picture, without language and ".png".
    void Expect(const QString& Name) {
        Name_ = Name;
        Saved_ = false;
    }
    bool Saved() const { return Saved_; }
    int Failures = 0;

private:
    void Look() {
        auto* Box = qobject_cast<TFormDialogs*>(QApplication::activeModalWidget());
        if (Box == nullptr || Box == Seen_) return;
        Seen_ = Box;
        // Time for the box to draw itself before it is read.
        QTimer::singleShot(600, Box, [this, Box] {
            std::fprintf(stderr, "message_screenshots: box: %s\n",
                         Box->Label1->text().toLocal8Bit().constData());
            if (Name_.isEmpty()) {
                std::fprintf(stderr, "message_screenshots: a box no picture waited for\n");
                ++Failures;
            } else {
                const QString Path = QDir(Folder_).filePath(Name_ + Suffix_ + ".png");
                if (Screen(Main_, *Box).save(Path)) {
                    std::printf("%s\n", qPrintable(Path));
                    Saved_ = true;
                } else {
                    std::fprintf(stderr, "message_screenshots: cannot write %s\n",
                                 qPrintable(Path));
                    ++Failures;
                }
                Name_.clear();
            }
            Box->reject();
        });
    }

    QWidget& Main_;
    QString Folder_, Suffix_, Name_;
    QTimer Poll_;
    TFormDialogs* Seen_ = nullptr;
    bool Saved_ = false;
};

template <typename T>
T* Child(QWidget* Window, const char* Name) {
    T* Found = Window ? Window->findChild<T*>(QString::fromLatin1(Name)) : nullptr;
    if (Found == nullptr) std::fprintf(stderr, "message_screenshots: no %s\n", Name);
    return Found;
}

QWidget* ActiveChild(TFormMain& Window) {
    QMdiSubWindow* Active = Window.MdiArea->currentSubWindow();
    return Active ? Active->widget() : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    TVDBSessionLayerScope SessionLayer;
    QApplication App(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: message_screenshots <output folder> <program folder>\n");
        return 2;
    }
    const QString Output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(Output);
    SetAppDir(std::string(argv[2]) + "/");
    InstallSQLProcessor();
    QTemporaryDir Settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
    SetMessageBoxLanguage([](QWidget* Box) { LangTexts().ApplyLanguage(Box); });
    SetGuardMessageLookup([](const TLangMessage& Message) { return LangMessage(Message); });

    TLinkBed Bed;
    std::string Error;
    if (!Bed.Start(&Error)) {
        std::fprintf(stderr, "message_screenshots: %s\n", Error.c_str());
        return 1;
    }
    TDeviceLinkEnvironment Link;
    Link.FindPort = Bed.Finder(1);
    TShotShell Shell(std::move(Link));
    TFormMain& Window = Shell.Window;
    TFormPrint& FormPrint = Shell.FormPrint;
    FormPrint.Output().SetMessageLookup(
        [](const TLangMessage& Message) { return LangMessage(Message); });
    WireRecordsWindows(Window);
    Glb->LoadSettings();
    Glb->SetStatusObserver(&Window);
    if (auto Error = InstallLanguageTexts(AppPath("QL730Lang.tsv"))) {
        std::fprintf(stderr, "message_screenshots: %s\n", Error->c_str());
        return 1;
    }
    Window.show();
    const QString Lang = qEnvironmentVariable("VOSTRAL_SCREENSHOT_LANG", QStringLiteral("DE"));
    Shell.LanguageItem(Lang)->trigger();
    Settle(300);
    TBoxCatcher Boxes(Window, Output, QLatin1Char('-') + Lang);
    int Missed = 0;
    const auto Taken = [&](const char* Name) {
        if (Boxes.Saved()) return;
        std::fprintf(stderr, "message_screenshots: no box for %s\n", Name);
        ++Missed;
    };

    // The settings window, read from the instrument, then a NOx factor
    // outside its range and "QL730".
    Window.BtAdjustments->click();
    Settle(800);
    QWidget* Adjust = ActiveChild(Window);
    if (auto* Nox = Child<QLineEdit>(Adjust, "EditNoxFaktor")) Nox->setText(QStringLiteral("3,00"));
    Boxes.Expect(QStringLiteral("message-nox"));
    if (auto* Send = Child<QPushButton>(Adjust, "BtSend")) Send->click();
    Settle(300);
    Taken("the NOx factor");
    Window.MdiArea->closeAllSubWindows();
    Settle(200);

    // The measurement window's "Refresh" with the fuel count's reply garbled.
    TSimFaults Faults;
    Faults.GarbleReplyTo = "R402";
    Bed.Sim().SetFaults(Faults);
    Window.BtMData->click();
    Settle(800);
    Boxes.Expect(QStringLiteral("message-garbled"));
    if (auto* Refresh = Child<QPushButton>(ActiveChild(Window), "BtRefresh")) Refresh->click();
    Settle(300);
    Taken("the garbled reply");
    Bed.Sim().SetFaults({});
    Window.MdiArea->closeAllSubWindows();
    Settle(200);

    // The customer window over three customers, searched for a name none
    // has; a city typed into the form below the empty grid does not show.
    Window.BtKunden->click();
    Settle(800);
    if (auto* Customers = qobject_cast<TFormKunden*>(ActiveChild(Window))) {
        TVDBTable& Table = Customers->Register().TableMain();
        const char* const KCustomers[][4] = {
            {"00000001", "Garc\xED" "a L\xF3pez, Mar\xED" "a", "Calle Mayor 3", "Logro\xF1o"},
            {"00000002", "Bodegas Mu\xF1oz", "Avenida de la Paz 17", "Haro"},
            {"00000003", "Fern\xE1ndez Ruiz, Jos\xE9", "Plaza del Mercado 2", "Calahorra"},
        };
        for (const auto& [Number, Name, Street, Town] : KCustomers) {
            Table.Append();
            Table.FieldByName("KndNr")->SetAsString(Number);
            Table.FieldByName("KName")->SetAsString(Name);
            Table.FieldByName("KStrasse")->SetAsString(Street);
            Table.FieldByName("KOrt")->SetAsString(Town);
            Table.Post();
        }
        Customers->EditSuch->setText(QStringLiteral("Schmidt"));
        emit Customers->EditSuch->textEdited(Customers->EditSuch->text());
        Settle(1200);
        if (auto* Town = Child<QLineEdit>(Customers, "EditKOrt")) TypeKeys(Town, QStringLiteral("Haro"));
        Settle(300);
        const QString Path = QDir(Output).filePath(QStringLiteral("customers-empty-search-") + Lang + ".png");
        if (Window.grab().save(Path))
            std::printf("%s\n", qPrintable(Path));
        else
            ++Missed;
    } else {
        ++Missed;
    }
    Window.MdiArea->closeAllSubWindows();
    Settle(200);

    // The heating check of a measurement that recorded the building data,
    // then "-" as the number of dwellings when it closes.
    {
        TVDBTable Messung, Messwert;
        for (auto [Table, Name] : {std::pair{&Messung, "messung"}, std::pair{&Messwert, "messwert"}}) {
            Table->SetDatabaseName(kHeatingCheckDatabaseName);
            Table->SetSessionName("Default");
            Table->SetTableName(Name);
            Table->Open();
        }
        AddSampleMeasurement(Messung, Messwert, 9001, BuildingFixtureValues());
        THeatingCheckContext Check;
        Check.Run = [&](TFormHcheck& Form) {
            Form.move(Window.geometry().topLeft() + QPoint(8, 40));
            Form.show();
            Settle(600);
            const QString Path =
                QDir(Output).filePath(QStringLiteral("heating-check-building-") + Lang + ".png");
            if (Form.grab().save(Path))
                std::printf("%s\n", qPrintable(Path));
            else
                ++Missed;
            QLineEdit* Dwellings = Form.EditOf("gebwohneinheiten");
            Dwellings->setFocus();
            Dwellings->selectAll();
            TypeKeys(Dwellings, QStringLiteral("-"));
            Boxes.Expect(QStringLiteral("message-field-value"));
            Form.BtCloseClick();
            Taken("the field value");
            Dwellings->selectAll();
            TypeKeys(Dwellings, QStringLiteral("2"));
            Form.BtCloseClick();
        };
        ShowHeatingCheck(Messung, Messwert, Check, &Window);
    }
    Settle(200);

    // The output window over a short report, printed with no printer there.
    TPrintOutput& Report = FormPrint.Output();
    Report.ClearReport();
    for (const char* Line : {"TIMessprotokoll", "ZE012B  Arial", "T+Messprotokoll 0042", "NL",
                             "ZE010   Arial", "T+Familie Beispiel", "NL", "T+Erdgas E"})
        Report.AddPrintLine(Line);
    Report.FinishReport();
    // Wider than the main window: from its left edge, below its menus.
    FormPrint.move(Window.geometry().topLeft() + QPoint(0, 200));
    Settle(500);
    Boxes.Expect(QStringLiteral("message-printer"));
    FormPrint.ButtonPrint->click();
    Settle(300);
    Taken("the printer");
    FormPrint.close();

    Glb->SetStatusObserver(nullptr);
    Bed.Stop();
    return Missed == 0 && Boxes.Failures == 0 ? 0 : 1;
}
