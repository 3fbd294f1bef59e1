// What the progress window of long engine operations does, without a window.
//
// The repair copy of a database and the copy, import and restructure of a
// table report progress to a wait window. The window appears only when the
// operation is still running and not past half-way after 500 ms, so a quick
// operation never flashes a window. Abort sets a flag that the operation polls
// at its next progress step; background mode hides the window and minimises
// the program until the user restores it, which re-arms the 500 ms timer.
//
// The Qt window and the headless one both drive this state machine and only
// mirror its Visible and TimerArmed flags, so its rules are tested here.
#pragma once

#include <string>

class TVDBWaitLogic {
public:
    static constexpr int kShowDelayMs = 500;
    // Past this position the window no longer appears.
    static constexpr int kShowUpToPercent = 50;

    // Shows Message, clears Cancelled and Finished and arms the show timer.
    // The window itself is not shown yet.
    void BeginWait(const std::string& Message);
    // The show timer ran out: the window appears unless the operation ended
    // or is more than half done.
    void TimerFired();
    // The progress bar's position, clamped to 0..100.
    void SetPosition(int Percent);
    void CancelClicked() { Cancelled = true; }
    // The window hides; the program is minimised by the window.
    void BackgroundClicked();
    // The user restored the program: after background mode the wait starts
    // again with the same message; otherwise nothing happens.
    void Restored();
    // Hides the window for good: a timer still pending does not show it.
    void EndWait();

    const std::string& Message() const { return CurrentMessage; }
    int Position() const { return CurrentPosition; }
    bool IsCancelled() const { return Cancelled; }
    bool IsFinished() const { return Finished; }
    bool IsVisible() const { return Visible; }
    bool IsTimerArmed() const { return TimerArmed; }
    bool InBackground() const { return Background; }

private:
    void Hide();

    std::string CurrentMessage = "Wait...";
    int CurrentPosition = 0;
    bool Cancelled = false;
    bool Finished = false;
    bool Visible = false;
    bool TimerArmed = false;
    bool Background = false;
};
