// The progress window of long engine operations (the repair copy of a
// database, the copy, import and restructure of a table).
//
// The operation runs in the caller's code and feeds the progress bar; the
// window follows the rules of TVDBWaitLogic. While it shows, every other
// window of the program is disabled, so it acts like a modal window without
// a modal loop. Background Mode hides it and minimises the program; when the
// user restores the program, the wait starts over with the same message.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "db/components/ui/user_interface.h"
#include "db/components/ui/wait_logic.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TfrmWait final : public QDialog, public TVDBWaitWindow {
public:
    TfrmWait();
    ~TfrmWait() override;

    void BeginWait(const std::string& Message) override;
    void SetPosition(int Percent) override;
    void ProcessMessages() override;
    bool Cancelled() const override { return Logic.IsCancelled(); }
    void EndWait() override;

    const TVDBWaitLogic& State() const { return Logic; }
    // What the show timer calls when it runs out.
    void ShowFormOnTimer();

    QLabel* lMessage;
    QPushButton* btnCancel;
    QProgressBar* pb;
    QPushButton* btnBgMode;
    QTimer ShowTimer;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void btnCancelClick();
    void btnBgModeClick();
    // Brings the window, the timer and the other windows in line with the
    // logic after each step.
    void Sync();
    void DisableOtherWindows();
    void EnableOtherWindows();

    TVDBWaitLogic Logic;
    std::vector<QPointer<QWidget>> DisabledWindows;
    QPointer<QWidget> PreviousActiveWindow;
    bool WindowsDisabled = false;
    bool WatchingRestore = false;
};
