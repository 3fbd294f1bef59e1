// The catalogue of windows whose texts the language texts cover.
#include "app/shell/lang/every_window.h"

#include "app/base/dialogs/message_dialogs.h"
#include "app/device/display/screen_view.h"
#include "app/device/editors/device_settings.h"
#include "app/device/editors/display_config.h"
#include "app/device/editors/footer_texts.h"
#include "app/device/editors/printout_table.h"
#include "app/device/fuel/fuel_dialog.h"
#include "app/device/fuel/fuel_table.h"
#include "app/device/info/device_info.h"
#include "app/records/customers/customers_window.h"
#include "app/records/measurements/measurements_window.h"
#include "app/reports/script/form_pscript.h"
#include "app/shell/dialogs/about_box.h"
#include "app/shell/dialogs/file_dialog.h"
#include "app/shell/dialogs/input_dialog.h"
#include "app/shell/dialogs/message_log.h"
#include "app/shell/dialogs/progress_window.h"
#include "app/shell/dialogs/text_dialog.h"
#include "app/shell/langedit/form_edit_lang.h"
#include "app/shell/mainwindow/main_window.h"

// Constructs the windows one after another into a vector whose order matters to its users. The
// language tests take the main window from index 0 and the message log from index 3, so a new
// window belongs after those and before the message box at the end. The device windows get the
// caller's Context, while the records windows get default-made contexts.
std::vector<std::unique_ptr<QWidget>> MakeEveryWindow(const TDeviceWindowContext& Context) {
    std::vector<std::unique_ptr<QWidget>> Windows;
    Windows.push_back(std::make_unique<TFormMain>());
    Windows.push_back(std::make_unique<TAboutBox>());
    Windows.push_back(std::make_unique<TformFiledialog>());
    // Index 3: the language menu test reaches this entry with a static_cast to TFormError, which
    // checks nothing at run time, so another window in this place would be used as the wrong type.
    Windows.push_back(std::make_unique<TFormError>());
    Windows.push_back(std::make_unique<TFormTextdialog>());
    Windows.push_back(std::make_unique<TFormMInfo>());
    Windows.push_back(std::make_unique<TFormInputx>());
    Windows.push_back(std::make_unique<TFormdisplay>(Context));
    Windows.push_back(std::make_unique<TFormPrinter>(Context));
    Windows.push_back(std::make_unique<TFormadjust>(Context));
    Windows.push_back(std::make_unique<TFormPrintText>(Context));
    Windows.push_back(std::make_unique<TFormBrennstoffe>(Context));
    Windows.push_back(std::make_unique<TFormBrennstoffdialog>(Context));
    Windows.push_back(std::make_unique<TFormScreenView>(Context));
    Windows.push_back(std::make_unique<TFormInfo>(Context));
    Windows.push_back(std::make_unique<TFormKunden>(TCustomerWindowContext{}));
    Windows.push_back(std::make_unique<TFormMData>(TMeasurementWindowContext{}));
    TScriptWindowContext Script;
    // Only the language callback is taken over from the device context; the script context's other
    // members keep their defaults.
    Script.ApplyLanguage = Context.ApplyLanguage;
    Windows.push_back(std::make_unique<TFormPScript>(Script, TScriptEnvironment{}));
    Windows.push_back(std::make_unique<TFormEditLang>(TFormEditLangContext{}));
    // The message box last: the tests find the others by their place.
    Windows.push_back(std::make_unique<TFormDialogs>(TMessageBoxKind::Question, ""));
    return Windows;
}
