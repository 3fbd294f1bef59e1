// The display copy window against the simulated QL730: a full read into the
// picture, soft keys, the 10-second refresh, the clipboard, and the guards
// against a second transfer and against closing during a read.
#include "app/device/display/screen_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QTimer>

#include "app/device/testing/pumping_test_support.h"

namespace {

// Drives a TFormScreenView over the link against the simulated instrument and compares the
// commands sent, the bytes kept and the picture drawn. SetUp builds the form after the base class
// has prepared context_ and the link, and TearDown destroys it before the base class cleans up,
// since the form works through both. ExpectedRead lists the 34 commands of a full read, and
// DisplayOf brings the simulator's memory into the window's layout for comparison.
class ScreenViewTest : public PumpingWindowTest {
protected:
    void SetUp() override {
        PumpingWindowTest::SetUp();
        form_ = std::make_unique<TFormScreenView>(context_);
        form_->IsActiveWindow = [] { return true; };
    }
    void TearDown() override {
        form_.reset();
        PumpingWindowTest::TearDown();
    }

    std::vector<std::string> ExpectedRead() {
        std::vector<std::string> commands{"KALIBRA591"};
        for (int P = 0; P < 8; ++P)
            for (int Q = 0; Q < 4; ++Q) commands.push_back(QuarterReadCommand(P, Q));
        commands.push_back("W904");
        return commands;
    }

    // The instrument's display memory as the window keeps it.
    static TDisplayMemory DisplayOf(const TQl730State& state) {
        TDisplayMemory Memory{};
        // The simulator stores page after page, the window column after column: column 5 of page 2
        // is index 261 there and 42 here.
        for (int P = 0; P < 8; ++P)
            for (int X = 0; X < 128; ++X)
                DisplayByte(Memory, X, P) = state.Display[static_cast<size_t>(P * 128 + X)];
        return Memory;
    }

    std::unique_ptr<TFormScreenView> form_;
};

TEST_F(ScreenViewTest, ReadCopiesTheWholeDisplayIntoThePicture) {
    form_->BtGetClick();
    EXPECT_EQ(Commands(), ExpectedRead());
    const TQl730State state = SimState();
    const TDisplayMemory Expected = DisplayOf(state);
    EXPECT_EQ(form_->Pixels(), Expected);
    QImage picture = BlankDisplayImage();
    // Outside the form this name means the free function, so the expected picture is built without
    // the window.
    for (int P = 0; P < 8; ++P) DrawDisplayPage(picture, Expected, P);
    EXPECT_EQ(form_->Picture(), picture);
    EXPECT_EQ(state.DisplayReadsEnded, 1);
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_FALSE(link_->PortOpen());
    EXPECT_TRUE(boxes_.empty());
}

// Byte values with leading blanks instead of zeros are the same bytes.
TEST_F(ScreenViewTest, BlankPaddedBytesReadAsTheSameDisplay) {
    sim_.WithInstrument([](TQl730Instrument& Ql) { Ql.State().DisplayBytesBlankPadded = true; });
    form_->BtGetClick();
    EXPECT_TRUE(boxes_.empty());
    const TDisplayMemory Expected = DisplayOf(SimState());
    EXPECT_EQ(form_->Pixels(), Expected);
}

TEST_F(ScreenViewTest, TimeoutLeavesTheRestWhite) {
    // This is page 2, quarter 0, so pages 0 and 1 arrive complete before the time-out.
    LeaveUnanswered("R95120");
    form_->BtGetClick();
    EXPECT_EQ(Commands().back(), "R95120");
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));
    EXPECT_NE(DisplayByte(form_->Pixels(), 0, 1), 0);
    for (int X = 0; X < 128; ++X)
        for (int P = 2; P < 8; ++P) EXPECT_EQ(DisplayByte(form_->Pixels(), X, P), 0);
    EXPECT_FALSE(form_->Reading());
}

TEST_F(ScreenViewTest, ClickOnASoftKeyLabelPressesItAndReadsAgain) {
    // Neither point is on a label: X = 185 is the gap before key 4, and Y = 121 is one row above
    // the labels.
    form_->ImageMouseDown(185, 130);
    form_->ImageMouseDown(50, 121);
    EXPECT_TRUE(Commands().empty());
    form_->ImageMouseDown(186, 130);
    std::vector<std::string> Expected{"W9064"};
    // The key command must come first, followed by one complete read that shows its effect.
    for (const std::string& C : ExpectedRead()) Expected.push_back(C);
    EXPECT_EQ(Commands(), Expected);
    EXPECT_EQ(SimState().SoftKeys, std::vector<int>{4});
}

TEST_F(ScreenViewTest, AutoRefreshReadsOnlyWhenDownAndActive) {
    // The tick is called directly, so the test need not wait ten seconds. The first call has
    // "AUTO" up and the second an inactive window; either alone must stop the read.
    form_->Timer1Timer();
    EXPECT_TRUE(Commands().empty());
    form_->BtAuto->click();
    form_->IsActiveWindow = [] { return false; };
    form_->Timer1Timer();
    EXPECT_TRUE(Commands().empty());
    form_->IsActiveWindow = [] { return true; };
    form_->Timer1Timer();
    EXPECT_EQ(Commands(), ExpectedRead());
    EXPECT_EQ(form_->Timer1->interval(), 10000);
}

TEST_F(ScreenViewTest, ReadsAndKeysAreRefusedWhileAnotherTransferRuns) {
    ASSERT_TRUE(link_->BeginTransfer("Fuel", 0));
    form_->BtGetClick();
    // This point lies on the label of key 1, so the refusal comes from the running transfer and
    // not from the position.
    form_->ImageMouseDown(50, 130);
    link_->EndTransfer();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ScreenViewTest, ClosingIsRefusedDuringARead) {
    int attempts = 0;
    bool ClosedDuringRead = false;
    DuringWait = [&] {
        if (!link_->TransferActive() || attempts > 0) return;
        // Counted before the attempts below, so the hook does its work once even if one of them
        // pumps events again.
        ++attempts;
        ClosedDuringRead = form_->close();
        form_->BtGetClick();  // a second read from a timer tick: refused
    };
    form_->show();
    form_->BtGetClick();
    // The hook holds references to local variables and the fixture outlives them, so it is removed
    // before the test returns.
    DuringWait = nullptr;
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(ClosedDuringRead);
    // Exactly one read's commands show that the nested BtGetClick sent nothing.
    EXPECT_EQ(Commands(), ExpectedRead());
    EXPECT_TRUE(form_->close());
}

TEST_F(ScreenViewTest, CopyPutsThePictureOnTheClipboard) {
    form_->BtGetClick();
    form_->BtCopy->click();
    // The clipboard may hand the image back in another pixel format, so it is converted before the
    // comparison.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              form_->Picture());
}

}  // namespace
