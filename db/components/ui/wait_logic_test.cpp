// The wait window's rules: when it appears, Abort, background mode, and the
// silent and scripted user interfaces.
#include "db/components/ui/wait_logic.h"

#include <gtest/gtest.h>

#include "db/components/ui/headless_user_interface.h"

// Drives the wait rules by calling the timer and click methods directly, so no test has to wait
// for real time to pass. The last test goes through the installed interface instead: first the
// silent default, then a scripted one inside a scope, then the default again. Its scripted object
// is declared outside the scope, which keeps the recorded calls readable after the scope has
// ended.
TEST(WaitLogic, AppearsWhenTheTimerRunsOutBeforeHalfWay) {
    TVDBWaitLogic Wait;
    Wait.BeginWait("Repairing Database...");
    EXPECT_FALSE(Wait.IsVisible());
    EXPECT_TRUE(Wait.IsTimerArmed());
    Wait.SetPosition(50);
    Wait.TimerFired();
    EXPECT_TRUE(Wait.IsVisible());
    EXPECT_FALSE(Wait.IsTimerArmed());
    EXPECT_EQ(Wait.Message(), "Repairing Database...");
}

TEST(WaitLogic, NeverAppearsWhenNearlyDoneOrEndedBeforeTheTimer) {
    TVDBWaitLogic PastHalf;
    PastHalf.BeginWait("m");
    // One step past the limit of 50, so the timer does not show it.
    PastHalf.SetPosition(51);
    PastHalf.TimerFired();
    EXPECT_FALSE(PastHalf.IsVisible());

    TVDBWaitLogic Ended;
    Ended.BeginWait("m");
    Ended.EndWait();
    EXPECT_TRUE(Ended.IsFinished());
    EXPECT_FALSE(Ended.IsTimerArmed());
    // A timer event already queued when the wait ended must not show it.
    Ended.TimerFired();
    EXPECT_FALSE(Ended.IsVisible());
}

TEST(WaitLogic, AbortIsPolledAndTheWindowStaysUntilTheCallerEnds) {
    TVDBWaitLogic Wait;
    Wait.BeginWait("m");
    Wait.TimerFired();
    // The click only sets a flag; hiding is left to EndWait.
    Wait.CancelClicked();
    EXPECT_TRUE(Wait.IsCancelled());
    EXPECT_TRUE(Wait.IsVisible());
    Wait.EndWait();
    EXPECT_FALSE(Wait.IsVisible());
}

TEST(WaitLogic, BackgroundModeHidesAndRestoreStartsTheWaitAgain) {
    TVDBWaitLogic Wait;
    Wait.BeginWait("Copying");
    Wait.TimerFired();
    // Sets the flag so that the check after Restored proves a restart clears it.
    Wait.CancelClicked();
    Wait.BackgroundClicked();
    EXPECT_FALSE(Wait.IsVisible());
    EXPECT_FALSE(Wait.IsTimerArmed());
    EXPECT_TRUE(Wait.InBackground());

    Wait.Restored();
    EXPECT_FALSE(Wait.InBackground());
    EXPECT_FALSE(Wait.IsCancelled());
    EXPECT_EQ(Wait.Message(), "Copying");
    EXPECT_FALSE(Wait.IsVisible());
    EXPECT_TRUE(Wait.IsTimerArmed());
    // The position is still 0, so the second timer run shows the window again.
    Wait.TimerFired();
    EXPECT_TRUE(Wait.IsVisible());
}

TEST(WaitLogic, RestoreWithoutBackgroundModeOrAfterTheEndChangesNothing) {
    TVDBWaitLogic Wait;
    Wait.BeginWait("m");
    Wait.TimerFired();
    Wait.CancelClicked();
    // Had this restarted the wait, the abort flag would be cleared.
    Wait.Restored();
    EXPECT_TRUE(Wait.IsCancelled());
    EXPECT_TRUE(Wait.IsVisible());

    Wait.BackgroundClicked();
    // EndWait also leaves background mode, so Restored returns early and arms no timer.
    Wait.EndWait();
    Wait.Restored();
    EXPECT_FALSE(Wait.IsTimerArmed());
    EXPECT_FALSE(Wait.IsVisible());
}

TEST(WaitLogic, PositionIsClamped) {
    TVDBWaitLogic Wait;
    Wait.SetPosition(-5);
    EXPECT_EQ(Wait.Position(), 0);
    Wait.SetPosition(250);
    EXPECT_EQ(Wait.Position(), 100);
}

TEST(EngineUserInterface, SilentByDefaultAndScriptedWhenInstalled) {
    std::string Password = "old";
    EXPECT_FALSE(CurrentUserInterface().ExecutePasswordDialog("", Password));
    EXPECT_EQ(Password, "old");
    EXPECT_FALSE(CurrentUserInterface().Confirm("Repair?"));
    EXPECT_FALSE(CurrentUserInterface().CreateWaitWindow()->Cancelled());

    TVDBHeadlessUserInterface Headless;
    // One entry each, so the second request of either kind meets an empty queue.
    Headless.Passwords = {"secret"};
    Headless.Answers = {true};
    {
        TVDBUserInterfaceScope Scope(Headless);
        TVDBUserInterface& Ui = CurrentUserInterface();
        EXPECT_TRUE(Ui.ExecutePasswordDialog("", Password));
        EXPECT_EQ(Password, "secret");
        // Cancelling the second time keeps the password it had.
        EXPECT_FALSE(Ui.ExecutePasswordDialog("", Password));
        EXPECT_EQ(Password, "secret");
        EXPECT_TRUE(Ui.Confirm("Repair?"));
        EXPECT_FALSE(Ui.Confirm("Again?"));
        Ui.ShowWarning("log");

        auto Window = Ui.CreateWaitWindow();
        ASSERT_EQ(Headless.LiveWaitWindows.size(), 1u);
        Window->BeginWait("Repairing Database...");
        // The position is 0, so the window becomes visible, and the abort below leaves it so.
        Headless.LiveWaitWindows.front()->FireShowTimer();
        Headless.LiveWaitWindows.front()->ClickAbort();
        EXPECT_TRUE(Window->Cancelled());
        Window.reset();
        EXPECT_TRUE(Headless.LiveWaitWindows.empty());
        ASSERT_TRUE(Headless.LastFreedWaitWindow.has_value());
        // EndWait was not called, so the copy taken on destruction is still visible.
        EXPECT_TRUE(Headless.LastFreedWaitWindow->IsVisible());
    }
    EXPECT_FALSE(CurrentUserInterface().Confirm("after the scope"));
    // Two password requests, two questions and one warning make five; the question after the scope
    // went to the silent interface.
    ASSERT_EQ(Headless.Calls.size(), 5u);
    EXPECT_EQ(Headless.Calls[4].Kind, TVDBHeadlessUserInterface::TKind::Warning);
    EXPECT_EQ(Headless.Calls[4].Message, "log");
}
