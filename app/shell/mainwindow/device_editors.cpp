// The four configuration editors wired into the main window.
#include "app/shell/mainwindow/device_editors.h"

#include "app/base/dialogs/divdialogs.h"
#include "app/device/editors/device_settings.h"
#include "app/device/editors/display_config.h"
#include "app/device/editors/footer_texts.h"
#include "app/device/editors/printout_table.h"
#include "app/device/valuelines/value_names.h"
#include "app/shell/glb/form_storage.h"
#include "app/shell/glb/glb.h"
#include "app/shell/glb/language_service.h"
#include "app/shell/mainwindow/main_window.h"

TDeviceWindowContext ShellDeviceWindowContext() {
    TDeviceWindowContext context;
    context.Link = &Glb->Link();
    context.ShowErrorBox = [](const std::string& message) { ShowErrorBox(message); };
    context.ShowInfoBox = [](const std::string& message) { ShowInfoBox(message); };
    context.ApplyLanguage = [](QWidget* window) { ApplyLanguage(window); };
    context.EditWindowTexts = [](QWidget* window) { EditWindowTexts(window); };
    context.LangText = [](QWidget* window, const std::string& key) {
        return GetLangText(window, key);
    };
    context.UserLevel = [] { return Glb ? Glb->UserLevel : 0; };
    context.RestorePlacement = [](QWidget& window, const QString& group) {
        RestorePlacement(window, group);
    };
    context.SavePlacement = [](const QWidget& window, const QString& group) {
        SavePlacement(window, group);
    };
    return context;
}

void WireDeviceEditors(TFormMain& Window) {
    QMdiArea* area = Window.MdiArea;
    auto opener = [area](auto show) {
        return [area, show](bool read) { show(area, ShellDeviceWindowContext(), read); };
    };
    Window.Openers.ShowDisplayConfig = opener(ShowDisplayConfig);
    Window.Openers.ShowPrintoutTable = opener(ShowPrintoutTable);
    Window.Openers.ShowDeviceSettings = opener(ShowDeviceSettings);
    Window.Openers.ShowFooterTexts = opener(ShowFooterTexts);
    Window.Openers.SelectValueNameTable = [](bool german) { SelectValueNameTable(german); };
}
