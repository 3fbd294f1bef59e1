// The wait window's rules; see wait_logic.h.
#include "db/components/ui/wait_logic.h"

#include <algorithm>

// Turns the wait's calls, timer and clicks into flags. BeginWait resets the abort and end flags
// but leaves position and visibility alone, so a restored wait is still judged by the progress
// already made.
void TVDBWaitLogic::BeginWait(const std::string& Message) {
    CurrentMessage = Message;
    Cancelled = false;
    Finished = false;
    TimerArmed = true;
}

void TVDBWaitLogic::TimerFired() {
    TimerArmed = false;
    // The limit is inclusive: 50 still shows the window, 51 does not.
    if (!Finished && !Background && CurrentPosition <= kShowUpToPercent) Visible = true;
}

void TVDBWaitLogic::SetPosition(int Percent) {
    CurrentPosition = std::clamp(Percent, 0, 100);
}

void TVDBWaitLogic::BackgroundClicked() {
    Background = true;
    Hide();
}

void TVDBWaitLogic::Restored() {
    if (!Background || Finished) return;
    Background = false;
    BeginWait(CurrentMessage);
}

void TVDBWaitLogic::EndWait() {
    Background = false;
    Hide();
    Finished = true;
}

void TVDBWaitLogic::Hide() {
    // Hiding the window always stops the show timer.
    Visible = false;
    TimerArmed = false;
}
