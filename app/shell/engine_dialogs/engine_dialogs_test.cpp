// The engine's wait window and password dialog on screen (offscreen).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/shell/engine_dialogs/password_dialog.h"
#include "app/shell/engine_dialogs/wait_window.h"

namespace {

// Runs the wait window and the password dialog without real waiting or a user. The tests call
// ShowFormOnTimer themselves in place of the 500 ms timer, and a queued callback answers the modal
// password dialog. The wait window goes from BeginWait to EndWait, while a second top-level window
// shows the side effects: disabled while the wait is on screen, enabled again when it ends or goes
// to the background.
TEST(EngineWaitWindow, ShowsAfterTheTimerAndDisablesTheOtherWindows) {
    QWidget MainWindow;
    MainWindow.show();
    TfrmWait Wait;
    EXPECT_EQ(Wait.size(), QSize(312, 118));
    EXPECT_EQ(Wait.windowTitle(), QStringLiteral("Please Wait..."));

    Wait.SetPosition(0);
    Wait.BeginWait("Repairing Database...");
    EXPECT_FALSE(Wait.isVisible());
    EXPECT_TRUE(Wait.ShowTimer.isActive());
    EXPECT_EQ(Wait.ShowTimer.interval(), 500);
    EXPECT_EQ(Wait.lMessage->text(), QStringLiteral("Repairing Database..."));

    Wait.ShowFormOnTimer();
    EXPECT_TRUE(Wait.isVisible());
    EXPECT_FALSE(MainWindow.isEnabled());

    Wait.SetPosition(30);
    EXPECT_EQ(Wait.pb->value(), 30);
    Wait.btnCancel->click();
    EXPECT_TRUE(Wait.Cancelled());
    // Cancelling only sets the flag; the window stays up until EndWait.
    EXPECT_TRUE(Wait.isVisible());

    Wait.EndWait();
    EXPECT_FALSE(Wait.isVisible());
    EXPECT_TRUE(MainWindow.isEnabled());
    EXPECT_FALSE(Wait.ShowTimer.isActive());
}

TEST(EngineWaitWindow, StaysHiddenPastHalfWay) {
    TfrmWait Wait;
    Wait.BeginWait("Copying");
    // The position is past half way before the timer's handler runs, so the handler leaves the
    // window hidden.
    Wait.SetPosition(51);
    Wait.ShowFormOnTimer();
    EXPECT_FALSE(Wait.isVisible());
    Wait.EndWait();
}

TEST(EngineWaitWindow, BackgroundModeMinimisesAndRestoringStartsTheWaitAgain) {
    QWidget MainWindow;
    MainWindow.show();
    TfrmWait Wait;
    Wait.BeginWait("Copying");
    Wait.ShowFormOnTimer();
    // Cancelled on purpose, so that the check after restoring can show the flag cleared.
    Wait.btnCancel->click();

    Wait.btnBgMode->click();
    EXPECT_FALSE(Wait.isVisible());
    EXPECT_TRUE(MainWindow.isMinimized());
    EXPECT_TRUE(MainWindow.isEnabled());
    EXPECT_FALSE(Wait.ShowTimer.isActive());

    // Restoring the main window begins the wait again: the timer runs, the cancel flag is cleared
    // and the message is kept.
    MainWindow.showNormal();
    EXPECT_TRUE(Wait.ShowTimer.isActive());
    EXPECT_FALSE(Wait.Cancelled());
    EXPECT_EQ(Wait.lMessage->text(), QStringLiteral("Copying"));
    Wait.ShowFormOnTimer();
    EXPECT_TRUE(Wait.isVisible());
    Wait.EndWait();
    EXPECT_TRUE(MainWindow.isEnabled());
}

// Answers the modal password dialog once it is up.
void AnswerPasswordDialog(const QString& Text, bool Ok) {
    // Must be queued before ExecutePasswordDialog, which blocks: the callback then runs inside the
    // dialog's own event loop. Text and Ok are captured by value because this function has
    // returned by that time.
    QTimer::singleShot(0, [Text, Ok] {
        auto* Dialog = dynamic_cast<TVDBPassDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        EXPECT_TRUE(Dialog->Pass->text().isEmpty());
        EXPECT_EQ(Dialog->Pass->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Database authentication"));
        Dialog->Pass->setText(Text);
        (Ok ? Dialog->cbOk : Dialog->cbCancel)->click();
    });
}

TEST(EnginePasswordDialog, OkStoresThePasswordAndCancelKeepsTheOldOne) {
    std::string Password = "old";
    AnswerPasswordDialog(QStringLiteral("typed"), false);
    // Text was typed before the cancel, so the unchanged variable shows that only OK stores it.
    EXPECT_FALSE(ExecutePasswordDialog("", Password));
    EXPECT_EQ(Password, "old");

    AnswerPasswordDialog(QStringLiteral("typed"), true);
    EXPECT_TRUE(ExecutePasswordDialog("", Password));
    EXPECT_EQ(Password, "typed");
}

}  // namespace
