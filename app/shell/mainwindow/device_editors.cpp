// The four configuration editors wired into the main window.
#include "app/shell/mainwindow/device_editors.h"

#include "app/base/dialogs/message_dialogs.h"
#include "app/device/editors/device_settings.h"
#include "app/device/editors/display_config.h"
#include "app/device/editors/footer_texts.h"
#include "app/device/editors/printout_table.h"
#include "app/device/valuelines/value_names.h"
#include "app/lang/lang_texts.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/settings/form_storage.h"

// Bundles the shell's services into a TDeviceWindowContext and installs on the main window the
// openers that hand such a bundle to the editors. An opener builds its context at the moment it is
// called, so the link comes from the Glb of that moment and not from the time of wiring. Glb must
// therefore be set when an editor opens, but it need not be set yet when WireDeviceEditors runs.
TDeviceWindowContext ShellDeviceWindowContext() {
    TDeviceWindowContext Context;
    Context.Link = &Glb->Link();
    Context.ShowErrorBox = [](const std::string& Message) { ShowErrorBox(Message); };
    Context.ShowInfoBox = [](const std::string& Message) { ShowInfoBox(Message); };
    Context.ApplyLanguage = [](QWidget* window) { ApplyLanguage(window); };
    Context.EditWindowTexts = [](QWidget* window) { EditWindowTexts(window); };
    Context.LangText = [](QWidget* window, const std::string& Key) {
        return GetLangText(window, Key);
    };
    Context.Message = [](const TLangMessage& Message) { return LangMessage(Message); };
    // Asked again at each call, so a window that is already open sees a changed level; it reports
    // 0 while there is no global object.
    Context.UserLevel = [] { return Glb ? Glb->UserLevel : 0; };
    Context.RestorePlacement = [](QWidget& window, const QString& Group) {
        RestorePlacement(window, Group);
    };
    Context.SavePlacement = [](const QWidget& window, const QString& Group) {
        SavePlacement(window, Group);
    };
    return Context;
}

void WireDeviceEditors(TFormMain& Window) {
    QMdiArea* Area = Window.MdiArea;
    // Turns a function of area, context and read flag into an opener that takes the flag alone.
    // Area is held as a bare pointer, so an opener must not be called once the window's MDI area
    // is gone.
    auto Opener = [Area](auto Show) {
        return [Area, Show](bool Read) { Show(Area, ShellDeviceWindowContext(), Read); };
    };
    Window.Openers.ShowDisplayConfig = Opener(ShowDisplayConfig);
    Window.Openers.ShowPrintoutTable = Opener(ShowPrintoutTable);
    Window.Openers.ShowDeviceSettings = Opener(ShowDeviceSettings);
    Window.Openers.ShowFooterTexts = Opener(ShowFooterTexts);
    Window.Openers.SelectValueNameTable = [](bool German) { SelectValueNameTable(German); };
}
