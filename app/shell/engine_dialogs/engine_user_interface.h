// The engine's user interface on the program's own windows: the wait window,
// the password dialog, and the program's message boxes for questions and
// messages. main() installs one for the program's lifetime.
#pragma once

#include "db/components/ui/user_interface.h"

class TEngineUserInterface final : public TVDBUserInterface {
public:
    std::unique_ptr<TVDBWaitWindow> CreateWaitWindow() override;
    bool ExecutePasswordDialog(const std::string& Name, std::string& Password) override;
    bool Confirm(const std::string& Message) override;
    void ShowInformation(const std::string& Message) override;
    void ShowWarning(const std::string& Message) override;
    void ShowError(const std::string& Message) override;
};
