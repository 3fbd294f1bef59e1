// The customer register and the measurement window wired into the main
// window; see records_windows.h.
#include "app/shell/mainwindow/records_windows.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/base/dialogs/message_dialogs.h"
#include "app/instrument/link/device_link.h"
#include "app/lang/lang_texts.h"
#include "app/records/heatingcheck/heating_check_window.h"
#include "app/shell/dialogs/input_dialog.h"
#include "app/shell/global/glb.h"
#include "app/shell/lang/language_service.h"
#include "app/shell/mainwindow/main_window.h"
#include "app/shell/settings/form_storage.h"
#include "app/shell/startup/delivered_databases.h"
#include "db/components/datasets/vdb_table.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"

namespace {

// Null as long as Glb is not set. The pointer is fetched once, when a context is built, and is not
// looked up again later.
TDeviceLink* ShellLink() { return Glb ? &Glb->Link() : nullptr; }

}  // namespace

// Called for each opening of the customer window, so link and program folder are those of that
// moment. The hooks keep a plain pointer to Window, which therefore has to outlive the customer
// window.
TCustomerWindowContext ShellCustomerWindowContext(TFormMain& Window) {
    TCustomerWindowContext Context;
    Context.Hooks.Link = ShellLink();
    Context.Hooks.AskNumber = [](const std::string& Caption, const std::string& header,
                                 const std::string& Label,
                                 const std::string& Proposal,
                                 int MaxLength) -> std::optional<std::string> {
        // A missing input dialog gives the same answer as a cancelled one, nullopt. A confirmed
        // empty line comes back as an empty string, so callers can tell the two apart.
        if (!FormInputx) return std::nullopt;
        // The dialog is one shared object, so whatever an earlier question left in it has to be
        // cleared before the new fields are set.
        FormInputx->ResetFields();
        FormInputx->Title = Caption;
        FormInputx->Header = header;
        FormInputx->LineCount = 1;
        FormInputx->LineLabels[0] = Label;
        FormInputx->LineTexts[0] = Proposal;
        FormInputx->LineMaxLengths[0] = MaxLength;
        if (!FormInputx->Execute()) return std::nullopt;
        // LineTexts[0] serves both ways: it carries the proposal in and, after Execute, the user's
        // entry out.
        return FormInputx->LineTexts[0];
    };
    TFormMain* Main = &Window;
    Context.Hooks.ShowMeasurements = [Main](const std::string& Customer) {
        // The opener is looked up when the hook runs, so it may be wired after this context is
        // built. An empty one is passed over.
        if (Main->Openers.ShowMeasurements) Main->Openers.ShowMeasurements(Customer);
    };
    Context.ApplyLanguage = [](QWidget* window) { LangTexts().ApplyLanguage(window); };
    Context.RestorePlacement = [](QWidget& window, const QString& Group) {
        RestorePlacement(window, Group);
    };
    Context.SavePlacement = [](const QWidget& window, const QString& Group) {
        SavePlacement(window, Group);
    };
    // Glb->AppDir is held in code page 1252 while the context takes UTF-8; unconverted, a folder
    // name with an umlaut would not be valid UTF-8.
    Context.AppDir = Glb ? Cp1252ToUtf8(Glb->AppDir) : std::string();
    return Context;
}

TMeasurementWindowContext ShellMeasurementWindowContext(TFormMain& Window) {
    TMeasurementWindowContext Context;
    Context.Hooks.Link = ShellLink();
    // A copy taken when the window is opened. Script.LangCode further down is a function instead
    // and gives the language at the time of each call.
    Context.Hooks.LangCode = Glb ? Glb->LangCode : "DE";
    TFormMain* Main = &Window;
    Context.Hooks.ShowCustomers = [Main](const std::string& Customer) {
        if (Main->Openers.ShowCustomers) Main->Openers.ShowCustomers(Customer);
    };
    Context.ApplyLanguage = [](QWidget* window) { ApplyLanguage(window); };
    Context.EditWindowTexts = [](QWidget* window) { EditWindowTexts(window); };
    Context.RestorePlacement = [](QWidget& window, const QString& Group) {
        RestorePlacement(window, Group);
    };
    Context.SavePlacement = [](const QWidget& window, const QString& Group) {
        SavePlacement(window, Group);
    };
    // Asked anew on each call, so a changed user level counts without reopening the window.
    // Without Glb the lowest level tested for, 0, applies.
    Context.UserLevel = [] { return Glb ? Glb->UserLevel : 0; };
    Context.ScriptsEnabled = [Main] { return Main->ScriptsEnabled(); };
    Context.Script.LangCode = [] { return Glb ? Glb->LangCode : std::string("DE"); };
    // These four copy the functions set above, so they have to come after them; placed earlier,
    // they would copy empty functions.
    Context.Script.ApplyLanguage = Context.ApplyLanguage;
    Context.Script.EditWindowTexts = Context.EditWindowTexts;
    Context.Script.RestorePlacement = Context.RestorePlacement;
    Context.Script.SavePlacement = Context.SavePlacement;
    // Over the main window, as its modal child: without a parent the check
    // was centred on the screen, away from the program that opened it (over
    // another program's window, with two of them side by side).
    Context.Hooks.ShowHeatingCheck = [Main](TVDBTable& Measurements, TVDBTable& Values) {
        // Built at the moment the check is opened, so it gets the language in use then.
        THeatingCheckContext Check;
        Check.LangCode = Glb ? Glb->LangCode : "DE";
        ShowHeatingCheck(Measurements, Values, Check, Main);
    };
    return Context;
}

namespace {

// Without the main database the windows could only show the engine's error
// on opening it; the user is told what is missing and what to do instead.
bool MainDatabaseThere() {
    const std::vector<std::string> Missing = MissingDatabases(AppDir());
    // Only the main database decides: if other files are missing but this one is there, the
    // windows still open.
    if (std::find(Missing.begin(), Missing.end(), kMainDatabaseFile) == Missing.end()) return true;
    ShowErrorBox(MissingDatabasesText({kMainDatabaseFile}, Glb ? Glb->LangCode : "DE"));
    return false;
}

}  // namespace

// Fills the two openers and opens nothing yet. It has to run before the main window's FormShow,
// which leaves buttons without an opener disabled.
void WireRecordsWindows(TFormMain& Window) {
    TFormMain* Main = &Window;
    Window.Openers.ShowMeasurements = [Main](const std::string& Filter) {
        // Checked at each opening and not once when wiring, so a database put back while the
        // program runs is found at the next click.
        if (!MainDatabaseThere()) return;
        ShowMeasurements(Main->MdiArea, ShellMeasurementWindowContext(*Main), Filter);
    };
    Window.Openers.ShowCustomers = [Main](const std::string& Customer) {
        if (!MainDatabaseThere()) return;
        ShowCustomers(Main->MdiArea, ShellCustomerWindowContext(*Main), Customer);
    };
}
