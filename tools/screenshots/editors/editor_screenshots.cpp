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

#include "app/base/dialogs/divdialogs.h"
#include "app/device/info/device_info.h"
#include "app/reports/window/form_print.h"
#include "app/shell/glb/glb.h"
#include "app/shell/glb/language_service.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/mainwindow/device_windows.h"
#include "app/shell/mainwindow/main_window.h"
#include "platform/paths/paths.h"
#include "tests/linkbed/link_bed.h"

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
void Settle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    if (argc > 2) SetAppDir(std::string(argv[2]) + "/");
    QDir().mkpath(output);
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());

    TQl730Instrument instrument;
    if (auto error = instrument.LoadFixture(kInstrument)) {
        std::fprintf(stderr, "editor_screenshots: %s\n", error->c_str());
        return 1;
    }
    TLinkBed bed(std::move(instrument));
    std::string error;
    if (!bed.Start(&error)) {
        std::fprintf(stderr, "editor_screenshots: %s\n", error.c_str());
        return 1;
    }
    SetMessageBoxHandler([](TMessageBoxKind, const std::string& message) {
        std::fprintf(stderr, "editor_screenshots: box: %s\n", message.c_str());
        return false;
    });

    TDeviceLinkEnvironment link;
    link.FindPort = bed.Finder(1);
    TFormMain window;
    FormMain = &window;
    TGlb glb(std::move(link));
    Glb = &glb;
    Glb->UserLevel = 1;
    window.setWindowTitle(QStringLiteral("Vostral"));
    WireDeviceEditors(window);
    // The device information prints into the program's output window.
    TFormPrint formPrint(&window);
    WireDeviceWindows(window, &formPrint.Output());
    Glb->SetStatusObserver(&window);
    window.show();
    const QString lang = qEnvironmentVariable("VOSTRAL_SCREENSHOT_LANG");
    QAction* item = window.MnDeutsch;
    if (!lang.isEmpty()) {
        if (auto error = InstallLanguageTexts(AppPath("QL730Lang.tsv"))) {
            std::fprintf(stderr, "editor_screenshots: %s\n", error->c_str());
            return 1;
        }
        if (lang == QLatin1String("EN")) item = window.MnEnglisch;
        if (lang == QLatin1String("IT")) item = window.MnItalienisch;
        if (lang == QLatin1String("SP")) item = window.MnSpanisch;
    }
    item->trigger();
    window.resize(1010, 783);
    Settle(300);

    struct TShot {
        QPushButton* Button;
        const char* File;
    } shots[] = {{window.BtDisplayKonfig, "editor-display.png"},
                 {window.BtBrinttab, "editor-printout.png"},
                 {window.BtAdjustments, "editor-settings.png"},
                 {window.BtDruckTexte, "editor-footer.png"},
                 {window.BtBrennstoff, "device-fuel.png"},
                 {window.BtDisplayanzeige, "device-screen.png"},
                 {window.BtGerInfo, "device-info.png"}};
    int failures = 0;
    for (const TShot& shot : shots) {
        if (shot.Button->isHidden()) continue;
        shot.Button->click();
        Settle(500);
        // The information window reads on its "Info" button.
        if (auto* active = window.MdiArea->currentSubWindow())
            if (auto* info = qobject_cast<TFormInfo*>(active->widget())) info->BtRefreshClick();
        Settle(300);
        if (QMdiSubWindow* active = window.MdiArea->currentSubWindow()) active->move(0, 0);
        Settle(200);
        QString file = QString::fromLatin1(shot.File);
        if (!lang.isEmpty()) file.replace(QStringLiteral(".png"), QLatin1Char('-') + lang + ".png");
        const QString path = QDir(output).filePath(file);
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "editor_screenshots: cannot write %s\n", qPrintable(path));
            ++failures;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
        // Its report, printed with "Drucken", in the output window.
        if (auto* active = window.MdiArea->currentSubWindow())
            if (auto* info = qobject_cast<TFormInfo*>(active->widget())) {
                info->BtDrucken->click();
                Settle(500);
                const QString printed =
                    QDir(output).filePath(QStringLiteral("print-device-info.png"));
                if (!formPrint.grab().save(printed)) {
                    std::fprintf(stderr, "editor_screenshots: cannot write %s\n",
                                 qPrintable(printed));
                    ++failures;
                } else {
                    std::printf("%s\n", qPrintable(printed));
                }
                formPrint.close();
            }
        window.MdiArea->closeAllSubWindows();
        Settle(100);
    }
    Glb->SetStatusObserver(nullptr);
    bed.Stop();
    return failures == 0 ? 0 : 1;
}
