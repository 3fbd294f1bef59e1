// The customer register wired into the main window; see records_windows.h.
#include "app/shell/mainwindow/records_windows.h"

#include <memory>

#include "app/lang/lang_texts.h"
#include "app/records/measurements/measurement_link.h"
#include "app/shell/dialogs/input_dialog.h"
#include "app/shell/glb/form_storage.h"
#include "app/shell/glb/glb.h"
#include "app/shell/mainwindow/main_window.h"
#include "platform/codepage/codepage.h"

TCustomerWindowContext ShellCustomerWindowContext(TFormMain& Window) {
    TCustomerWindowContext context;
    // One adapter over the global object's link for the program's lifetime.
    static std::unique_ptr<TMeasurementLink> link;
    if (Glb && !link) link = std::make_unique<TMeasurementLinkOf<TDeviceLink>>(Glb->Link());
    context.Hooks.Link = link.get();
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

void WireRecordsWindows(TFormMain& Window) {
    TFormMain* main = &Window;
    Window.Openers.ShowCustomers = [main](const std::string& customer) {
        ShowCustomers(main->MdiArea, ShellCustomerWindowContext(*main), customer);
    };
}
