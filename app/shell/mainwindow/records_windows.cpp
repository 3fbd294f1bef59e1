// The customer register and the measurement window wired into the main
// window; see records_windows.h.
#include "app/shell/mainwindow/records_windows.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/instrument/link/device_link.h"
#include "app/lang/lang_texts.h"
#include "app/records/heatingcheck/heating_check_window.h"
#include "app/base/dialogs/divdialogs.h"
#include "app/shell/dialogs/input_dialog.h"
#include "app/shell/glb/delivered_databases.h"
#include "app/shell/glb/form_storage.h"
#include "app/shell/glb/glb.h"
#include "app/shell/glb/language_service.h"
#include "app/shell/mainwindow/main_window.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace {

TDeviceLink* ShellLink() { return Glb ? &Glb->Link() : nullptr; }

}  // namespace

TCustomerWindowContext ShellCustomerWindowContext(TFormMain& Window) {
    TCustomerWindowContext context;
    context.Hooks.Link = ShellLink();
    context.Hooks.AskNumber = [](const std::string& caption, const std::string& header,
                                 const std::string& label,
                                 const std::string& proposal) -> std::optional<std::string> {
        if (!FormInputx) return std::nullopt;
        FormInputx->ResetFields();
        FormInputx->Title = caption;
        FormInputx->Header = header;
        FormInputx->LineCount = 1;
        FormInputx->LineLabels[0] = label;
        FormInputx->LineTexts[0] = proposal;
        if (!FormInputx->Execute()) return std::nullopt;
        return FormInputx->LineTexts[0];
    };
    TFormMain* main = &Window;
    context.Hooks.ShowMeasurements = [main](const std::string& customer) {
        if (main->Openers.ShowMeasurements) main->Openers.ShowMeasurements(customer);
    };
    context.ApplyLanguage = [](QWidget* window) { LangTexts().ApplyLanguage(window); };
    context.RestorePlacement = [](QWidget& window, const QString& group) {
        RestorePlacement(window, group);
    };
    context.SavePlacement = [](const QWidget& window, const QString& group) {
        SavePlacement(window, group);
    };
    context.AppDir = Glb ? Cp1252ToUtf8(Glb->AppDir) : std::string();
    return context;
}

TMeasurementWindowContext ShellMeasurementWindowContext(TFormMain& Window) {
    TMeasurementWindowContext context;
    context.Hooks.Link = ShellLink();
    context.Hooks.LangCode = Glb ? Glb->LangCode : "DE";
    TFormMain* main = &Window;
    context.Hooks.ShowCustomers = [main](const std::string& customer) {
        if (main->Openers.ShowCustomers) main->Openers.ShowCustomers(customer);
    };
    context.ApplyLanguage = [](QWidget* window) { ApplyLanguage(window); };
    context.EditWindowTexts = [](QWidget* window) { EditWindowTexts(window); };
    context.RestorePlacement = [](QWidget& window, const QString& group) {
        RestorePlacement(window, group);
    };
    context.SavePlacement = [](const QWidget& window, const QString& group) {
        SavePlacement(window, group);
    };
    context.UserLevel = [] { return Glb ? Glb->UserLevel : 0; };
    context.ScriptsEnabled = [main] { return main->ScriptsEnabled(); };
    context.Script.LangCode = [] { return Glb ? Glb->LangCode : std::string("DE"); };
    context.Script.ApplyLanguage = context.ApplyLanguage;
    context.Script.EditWindowTexts = context.EditWindowTexts;
    context.Script.RestorePlacement = context.RestorePlacement;
    context.Script.SavePlacement = context.SavePlacement;
    context.Hooks.ShowHeatingCheck = [](TVDBTable& measurements, TVDBTable& values) {
        THeatingCheckContext check;
        check.LangCode = Glb ? Glb->LangCode : "DE";
        ShowHeatingCheck(measurements, values, check);
    };
    return context;
}

namespace {

// Without the main database the windows could only show the engine's error
// on opening it; the user is told what is missing and what to do instead.
bool MainDatabaseThere() {
    const std::vector<std::string> missing = MissingDatabases(AppDir());
    if (std::find(missing.begin(), missing.end(), kMainDatabaseFile) == missing.end()) return true;
    ShowErrorBox(MissingDatabasesText({kMainDatabaseFile}, Glb ? Glb->LangCode : "DE"));
    return false;
}

}  // namespace

void WireRecordsWindows(TFormMain& Window) {
    TFormMain* main = &Window;
    Window.Openers.ShowMeasurements = [main](const std::string& filter) {
        if (!MainDatabaseThere()) return;
        ShowMeasurements(main->MdiArea, ShellMeasurementWindowContext(*main), filter);
    };
    Window.Openers.ShowCustomers = [main](const std::string& customer) {
        if (!MainDatabaseThere()) return;
        ShowCustomers(main->MdiArea, ShellCustomerWindowContext(*main), customer);
    };
}
