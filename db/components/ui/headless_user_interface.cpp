// The scripted user interface; see headless_user_interface.h.
#include "db/components/ui/headless_user_interface.h"

#include <algorithm>

// Answers prompts from queues and keeps track of the wait windows handed out. Each prompt is
// logged in Calls before its queue is looked at, so an unanswered one is recorded too.
// LiveWaitWindows holds raw pointers, added on creation and taken out by the window's destructor,
// so the interface has to outlive its windows.
TVDBHeadlessWaitWindow::~TVDBHeadlessWaitWindow() {
    if (Owner == nullptr) return;
    auto& Live = Owner->LiveWaitWindows;
    Live.erase(std::remove(Live.begin(), Live.end(), this), Live.end());
    // The members still exist in the destructor's body, so the final state can be copied out
    // before they go.
    Owner->LastFreedWaitWindow = Logic;
}

std::unique_ptr<TVDBWaitWindow> TVDBHeadlessUserInterface::CreateWaitWindow() {
    auto Window = std::make_unique<TVDBHeadlessWaitWindow>(this);
    LiveWaitWindows.push_back(Window.get());
    ++WaitWindowsCreated;
    return Window;
}

bool TVDBHeadlessUserInterface::ExecutePasswordDialog(const std::string& Name,
                                                      std::string& Password) {
    Calls.push_back({TKind::PasswordDialog, Name});
    if (Passwords.empty()) return false;
    Password = Passwords.front();
    Passwords.pop_front();
    return true;
}

bool TVDBHeadlessUserInterface::Confirm(const std::string& Message) {
    Calls.push_back({TKind::Confirm, Message});
    if (Answers.empty()) return false;
    const bool Answer = Answers.front();
    Answers.pop_front();
    return Answer;
}

void TVDBHeadlessUserInterface::ShowInformation(const std::string& Message) {
    Calls.push_back({TKind::Information, Message});
}

void TVDBHeadlessUserInterface::ShowWarning(const std::string& Message) {
    Calls.push_back({TKind::Warning, Message});
}

void TVDBHeadlessUserInterface::ShowError(const std::string& Message) {
    Calls.push_back({TKind::Error, Message});
}
