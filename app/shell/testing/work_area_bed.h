// The main window's work windows in each of the four languages, as a user
// opens them: a program folder with a copy of the built main database, the
// delivered fuel lists and the delivered language texts, and no instrument.
//   class MyCheck : public TWorkAreaBed { ... };
//   TFormMain Main; OpenInLanguage(Main, "SP"); for (QPushButton* B : WindowButtons(Main)) ...
// The tests run with VOSTRAL_RUN_DIR (the build's program folder) and
// VOSTRAL_SOURCE_DIR set.
#pragma once

#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/lang/language_service.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/mainwindow/device_windows.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/mainwindow/records_windows.h"
#include "app/shell/testing/shell_test_bed.h"

inline const char* const kInterfaceLanguages[] = {"DE", "EN", "IT", "SP"};

inline std::string SourceDir() {
    const char* Root = std::getenv("VOSTRAL_SOURCE_DIR");
    return Root ? Root : ".";
}

class TWorkAreaBed : public TShellTestBed {
protected:
    TDeviceLinkEnvironment LinkEnvironment() override { return NoInstrument(); }
    void SetUp() override {
        TShellTestBed::SetUp();
        const char* Run = std::getenv("VOSTRAL_RUN_DIR");
        ASSERT_NE(Run, nullptr);
        namespace fs = std::filesystem;
        fs::create_directories(AppDir() + "Daten");
        fs::copy_file(std::string(Run) + "/Daten/Vostral23.vdb", AppDir() + "Daten/Vostral23.vdb");
        for (const char* Lang : kInterfaceLanguages) {
            fs::create_directories(AppDir() + "Default/" + Lang);
            fs::copy_file(SourceDir() + "/data/fuel/" + Lang + "/all_fuel.ftb",
                          AppDir() + "Default/" + Lang + "/all_fuel.ftb");
        }
        ASSERT_EQ(InstallLanguageTexts(SourceDir() + "/data/lang/QL730Lang.tsv"), std::nullopt);
    }
    void TearDown() override {
        UninstallLanguageTexts();
        TShellTestBed::TearDown();
    }

    // Main wired as the program wires it, shown, in the language Code as the
    // menu "Sprache" sets it.
    static void OpenInLanguage(TFormMain& Main, const std::string& Code) {
        WireDeviceEditors(Main);
        WireDeviceWindows(Main, nullptr);
        WireRecordsWindows(Main);
        Main.show();
        QAction* Item = Code == "DE"   ? Main.MnDeutsch
                        : Code == "EN" ? Main.MnEnglisch
                        : Code == "IT" ? Main.MnItalienisch
                                       : Main.MnSpanisch;
        Item->trigger();
        QCoreApplication::processEvents();
    }
    // Every button of the column that opens a window, as the user sees them.
    static std::vector<QPushButton*> WindowButtons(TFormMain& Main) {
        std::vector<QPushButton*> Buttons;
        for (QGroupBox* Group : Main.sPanel1->findChildren<QGroupBox*>()) {
            if (!Group->isVisibleTo(&Main)) continue;
            for (QPushButton* Button : Group->findChildren<QPushButton*>())
                if (Button->isVisibleTo(&Main) && Button->isEnabled()) Buttons.push_back(Button);
        }
        return Buttons;
    }
};
