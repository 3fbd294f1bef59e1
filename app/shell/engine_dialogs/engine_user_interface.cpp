// The engine's user interface on Qt; see engine_user_interface.h.
#include "app/shell/engine_dialogs/engine_user_interface.h"

#include "app/base/dialogs/message_dialogs.h"
#include "app/shell/engine_dialogs/password_dialog.h"
#include "app/shell/engine_dialogs/wait_window.h"

std::unique_ptr<TVDBWaitWindow> TEngineUserInterface::CreateWaitWindow() {
    return std::make_unique<TfrmWait>();
}

bool TEngineUserInterface::ExecutePasswordDialog(const std::string& Name, std::string& Password) {
    return ::ExecutePasswordDialog(Name, Password);
}

bool TEngineUserInterface::Confirm(const std::string& Message) {
    return AskYesNo(Message);
}

void TEngineUserInterface::ShowInformation(const std::string& Message) {
    ShowInfoBox(Message);
}

// The program has no separate warning box; the information box with its OK
// button carries the repair log.
void TEngineUserInterface::ShowWarning(const std::string& Message) {
    ShowInfoBox(Message);
}

void TEngineUserInterface::ShowError(const std::string& Message) {
    ShowErrorBox(Message);
}
