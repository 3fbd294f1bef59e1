// The installed user interface and the silent default; see user_interface.h.
#include "db/components/ui/user_interface.h"

namespace {

// Keeps one global pointer to the interface in use and falls back to a silent object while that
// pointer is null. Installing swaps the pointer without taking ownership and hands back the old
// one, so nested scopes undo each other in reverse order.
class TSilentWaitWindow final : public TVDBWaitWindow {
public:
    void BeginWait(const std::string&) override {}
    void SetPosition(int) override {}
    void ProcessMessages() override {}
    // An operation that polls this is never told to stop.
    bool Cancelled() const override { return false; }
    void EndWait() override {}
};

class TSilentUserInterface final : public TVDBUserInterface {
public:
    std::unique_ptr<TVDBWaitWindow> CreateWaitWindow() override {
        return std::make_unique<TSilentWaitWindow>();
    }
    // Password is not touched, just as on Cancel.
    bool ExecutePasswordDialog(const std::string&, std::string&) override { return false; }
    bool Confirm(const std::string&) override { return false; }
    void ShowInformation(const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    void ShowError(const std::string&) override {}
};

TSilentUserInterface SilentUserInterface;
TVDBUserInterface* InstalledInterface = nullptr;

}  // namespace

TVDBUserInterface* InstallUserInterface(TVDBUserInterface* UserInterface) {
    TVDBUserInterface* Previous = InstalledInterface;
    InstalledInterface = UserInterface;
    return Previous;
}

TVDBUserInterface& CurrentUserInterface() {
    return InstalledInterface != nullptr ? *InstalledInterface : SilentUserInterface;
}
