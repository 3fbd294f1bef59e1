// Opens each device window from the main window's buttons, fresh and at
// its own size, lets it read from the simulated QL730 and saves a picture of
// the main window.
//
//   editor_screenshots <output folder> [program folder]
//
// With VOSTRAL_SCREENSHOT_LANG=EN, IT or SP the windows show that language's
// texts (from the program folder's language texts) and the pictures' names
// end in "-EN" and so on; the device information, German only, is left out.
// The program folder (default: the build's run/) holds the standard fuel
// lists the fuel table shows.
// The instrument holds a small, plausible configuration, so the pictures
// show filled tables. Nothing here is part of the program.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>

#include "app/base/dialogs/message_dialogs.h"
#include "app/device/info/device_info.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/mainwindow/main_window.h"
#include "platform/paths/paths.h"
#include "tests/linkbed/link_bed.h"
#include "tools/screenshots/shot_shell.h"

namespace {

const char* const kInstrument =
    "settings 075110111  301001001\n"
    "R140 02Francais\n"
    "screen 0 0 1 2 3 11\n"
    "screen 1 13 14 15 255 255\n"
    "screen 2 5 8 12 6 255\n"
    "screen 3 255 255 255 255 255\n"
    "printout 0 1 0 2 11 3 5 12 122\n"
    "printout 1 13 14 15 6 122 123 255 255\n"
    "footer 0 Heizungsbau Muster GmbH\n"
    "footer 1 Musterstrasse 12\n"
    "footer 2 12345 Musterstadt\n"
    "footer 3 >\n"
    "footer 4 Tel. 01234 / 56789\n"
    "fuel 1;1;Heizoel EL;15,4;0,50;0,007;3,0;10,35;11,20;11,86;1;\n"
    "fuel 2;2;Erdgas E;11,9;0,37;0,009;3,0;8,60;9,60;10,35;0;\n"
    "fuel 3;3;Fluessiggas;13,8;0,42;0,008;3,0;10,25;11,10;12,77;0;\n";

// Lets the window settle: paint, the editor's read, the link's ticks.
void Settle(int Milliseconds) {
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    if (argc > 2) SetAppDir(std::string(argv[2]) + "/");
    QDir().mkpath(output);
    QTemporaryDir Settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());

    TQl730Instrument Instrument;
    if (auto Error = Instrument.LoadFixture(kInstrument)) {
        std::fprintf(stderr, "editor_screenshots: %s\n", Error->c_str());
        return 1;
    }
    TLinkBed Bed(std::move(Instrument));
    std::string Error;
    if (!Bed.Start(&Error)) {
        std::fprintf(stderr, "editor_screenshots: %s\n", Error.c_str());
        return 1;
    }
    SetMessageBoxHandler([](TMessageBoxKind, const std::string& Message) {
        std::fprintf(stderr, "editor_screenshots: box: %s\n", Message.c_str());
        return false;
    });

    TDeviceLinkEnvironment Link;
    Link.FindPort = Bed.Finder(1);
    // The device information prints into the shell's output window.
    TShotShell Shell(std::move(Link));
    TFormMain& Window = Shell.Window;
    TFormPrint& FormPrint = Shell.FormPrint;
    Glb->SetStatusObserver(&Window);
    Window.show();
    const QString Lang = qEnvironmentVariable("VOSTRAL_SCREENSHOT_LANG");
    if (!Lang.isEmpty()) {
        if (auto Error = InstallLanguageTexts(AppPath("QL730Lang.tsv"))) {
            std::fprintf(stderr, "editor_screenshots: %s\n", Error->c_str());
            return 1;
        }
    }
    Shell.LanguageItem(Lang)->trigger();
    // The main window at its own size: every window opens inside its work area.
    Settle(300);

    struct TShot {
        QPushButton* Button;
        const char* File;
    } Shots[] = {{Window.BtDisplayKonfig, "editor-display.png"},
                 {Window.BtBrinttab, "editor-printout.png"},
                 {Window.BtAdjustments, "editor-settings.png"},
                 {Window.BtDruckTexte, "editor-footer.png"},
                 {Window.BtBrennstoff, "device-fuel.png"},
                 {Window.BtDisplayanzeige, "device-screen.png"},
                 {Window.BtGerInfo, "device-info.png"}};
    int Failures = 0;
    for (const TShot& Shot : Shots) {
        if (Shot.Button->isHidden()) continue;
        Shot.Button->click();
        Settle(500);
        // The information window reads on its "Info" button.
        if (auto* Active = Window.MdiArea->currentSubWindow())
            if (auto* Info = qobject_cast<TFormInfo*>(Active->widget())) Info->BtRefreshClick();
        Settle(300);
        if (QMdiSubWindow* Active = Window.MdiArea->currentSubWindow()) Active->move(0, 0);
        Settle(200);
        QString file = QString::fromLatin1(Shot.File);
        if (!Lang.isEmpty()) file.replace(QStringLiteral(".png"), QLatin1Char('-') + Lang + ".png");
        const QString Path = QDir(output).filePath(file);
        if (!Window.grab().save(Path)) {
            std::fprintf(stderr, "editor_screenshots: cannot write %s\n", qPrintable(Path));
            ++Failures;
        } else {
            std::printf("%s\n", qPrintable(Path));
        }
        // Its report, printed with "Drucken", in the output window.
        if (auto* Active = Window.MdiArea->currentSubWindow())
            if (auto* Info = qobject_cast<TFormInfo*>(Active->widget())) {
                Info->BtDrucken->click();
                Settle(500);
                const QString Printed =
                    QDir(output).filePath(QStringLiteral("print-device-info.png"));
                if (!FormPrint.grab().save(Printed)) {
                    std::fprintf(stderr, "editor_screenshots: cannot write %s\n",
                                 qPrintable(Printed));
                    ++Failures;
                } else {
                    std::printf("%s\n", qPrintable(Printed));
                }
                FormPrint.close();
            }
        Window.MdiArea->closeAllSubWindows();
        Settle(100);
    }
    Glb->SetStatusObserver(nullptr);
    Bed.Stop();
    return Failures == 0 ? 0 : 1;
}
