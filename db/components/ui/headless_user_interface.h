// The user interface of the components without a display: every box and
// dialog is recorded and answered from a script, and the wait window runs
// the real wait rules with a timer the caller fires by hand.
//
// Tests install it around an operation with TVDBUserInterfaceScope
// (user_interface.h).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "db/components/ui/user_interface.h"
#include "db/components/ui/wait_logic.h"

class TVDBHeadlessUserInterface;

class TVDBHeadlessWaitWindow final : public TVDBWaitWindow {
public:
    explicit TVDBHeadlessWaitWindow(TVDBHeadlessUserInterface* Owner = nullptr) : Owner(Owner) {}
    ~TVDBHeadlessWaitWindow() override;
    TVDBHeadlessWaitWindow(const TVDBHeadlessWaitWindow&) = delete;
    TVDBHeadlessWaitWindow& operator=(const TVDBHeadlessWaitWindow&) = delete;

    void BeginWait(const std::string& Message) override { Logic.BeginWait(Message); }
    void SetPosition(int Percent) override { Logic.SetPosition(Percent); }
    void ProcessMessages() override { ++ProcessedMessages; }
    bool Cancelled() const override { return Logic.IsCancelled(); }
    void EndWait() override { Logic.EndWait(); }

    // What the window's timer and buttons would do.
    void FireShowTimer() {
        if (Logic.IsTimerArmed()) Logic.TimerFired();
    }
    void ClickAbort() { Logic.CancelClicked(); }
    void ClickBackgroundMode() { Logic.BackgroundClicked(); }
    void RestoreProgram() { Logic.Restored(); }

    TVDBWaitLogic Logic;
    int ProcessedMessages = 0;

private:
    TVDBHeadlessUserInterface* Owner;
};

class TVDBHeadlessUserInterface final : public TVDBUserInterface {
public:
    enum class TKind { PasswordDialog, Confirm, Information, Warning, Error };
    struct TCall {
        TKind Kind;
        std::string Message;  // the name for the password dialog
    };

    std::unique_ptr<TVDBWaitWindow> CreateWaitWindow() override;
    // The next scripted password, or Cancel when none is left.
    bool ExecutePasswordDialog(const std::string& Name, std::string& Password) override;
    // The next scripted answer, or No when none is left.
    bool Confirm(const std::string& Message) override;
    void ShowInformation(const std::string& Message) override;
    void ShowWarning(const std::string& Message) override;
    void ShowError(const std::string& Message) override;

    std::deque<std::string> Passwords;
    std::deque<bool> Answers;
    std::vector<TCall> Calls;
    // The wait windows made and not yet freed, oldest first.
    std::vector<TVDBHeadlessWaitWindow*> LiveWaitWindows;
    int WaitWindowsCreated = 0;
    // What the last freed wait window showed when it was freed.
    std::optional<TVDBWaitLogic> LastFreedWaitWindow;
};
