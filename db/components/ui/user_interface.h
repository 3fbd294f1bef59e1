// How the dataset components reach the user, without knowing any widget.
//
// The database component asks for a password after a wrong one, asks whether
// to repair a file that was not closed correctly, tells that an old file will
// be converted, shows a repair log, and shows a wait window while it copies
// tables. The program installs a Qt implementation at start-up; tests install
// the headless one (headless_user_interface.h). With nothing installed the
// engine stays silent: no password is given, every question is answered No,
// messages are dropped and the wait window is never shown.
#pragma once

#include <memory>
#include <string>

// The progress window of a long engine operation. The operation calls
// BeginWait, then SetPosition and ProcessMessages at each step, polls
// Cancelled, and ends with EndWait.
class TVDBWaitWindow {
public:
    virtual ~TVDBWaitWindow() = default;
    virtual void BeginWait(const std::string& Message) = 0;
    // 0..100.
    virtual void SetPosition(int Percent) = 0;
    // Lets the window repaint and its buttons react while the operation runs
    // in the caller's code.
    virtual void ProcessMessages() = 0;
    // Abort was pressed since the last BeginWait.
    virtual bool Cancelled() const = 0;
    virtual void EndWait() = 0;
};

class TVDBUserInterface {
public:
    virtual ~TVDBUserInterface() = default;

    virtual std::unique_ptr<TVDBWaitWindow> CreateWaitWindow() = 0;
    // Asks for a database password; Name is shown above the field. On OK the
    // typed text goes to Password and the answer is true; on Cancel Password
    // keeps its value.
    virtual bool ExecutePasswordDialog(const std::string& Name, std::string& Password) = 0;
    // A question with Yes and No; Yes answers true.
    virtual bool Confirm(const std::string& Message) = 0;
    // Boxes with an OK button.
    virtual void ShowInformation(const std::string& Message) = 0;
    virtual void ShowWarning(const std::string& Message) = 0;
    virtual void ShowError(const std::string& Message) = 0;
};

// Installs UserInterface (nullptr restores the silent default) and returns
// the one installed before. The caller keeps ownership.
TVDBUserInterface* InstallUserInterface(TVDBUserInterface* UserInterface);
// The installed interface, or the silent default.
TVDBUserInterface& CurrentUserInterface();

// Installs a user interface for the lifetime of the scope.
class TVDBUserInterfaceScope {
public:
    explicit TVDBUserInterfaceScope(TVDBUserInterface& UserInterface)
        : Previous(InstallUserInterface(&UserInterface)) {}
    ~TVDBUserInterfaceScope() { InstallUserInterface(Previous); }
    TVDBUserInterfaceScope(const TVDBUserInterfaceScope&) = delete;
    TVDBUserInterfaceScope& operator=(const TVDBUserInterfaceScope&) = delete;

private:
    TVDBUserInterface* Previous;
};
