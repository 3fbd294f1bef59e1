// The main window and the global object of the picture programs, wired as
// the program wires them, over the link they are given: the device windows'
// buttons and the output window the device information prints into.
// Nothing here is part of the program.
#pragma once

#include <QAction>
#include <QString>
#include <utility>

#include "app/reports/window/form_print.h"
#include "app/shell/global/glb.h"
#include "app/shell/mainwindow/device_editors.h"
#include "app/shell/mainwindow/device_windows.h"
#include "app/shell/mainwindow/main_window.h"

struct TShotShell {
    explicit TShotShell(TDeviceLinkEnvironment Link) : Global(std::move(Link)), FormPrint(&Window) {
        FormMain = &Window;
        Glb = &Global;
        Global.UserLevel = 1;
        Window.setWindowTitle(QStringLiteral("Vostral"));
        WireDeviceEditors(Window);
        WireDeviceWindows(Window, &FormPrint.Output());
    }
    ~TShotShell() {
        Global.SetStatusObserver(nullptr);
        Glb = nullptr;
        FormMain = nullptr;
    }
    TShotShell(const TShotShell&) = delete;
    TShotShell& operator=(const TShotShell&) = delete;

    // The menu "Sprache"'s item of Lang (DE, EN, IT or SP; else German).
    QAction* LanguageItem(const QString& Lang) const {
        if (Lang == QLatin1String("EN")) return Window.MnEnglisch;
        if (Lang == QLatin1String("IT")) return Window.MnItalienisch;
        if (Lang == QLatin1String("SP")) return Window.MnSpanisch;
        return Window.MnDeutsch;
    }

    TFormMain Window;
    TGlb Global;
    TFormPrint FormPrint;
};
