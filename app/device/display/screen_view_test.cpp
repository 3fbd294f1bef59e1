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
        for (int p = 0; p < 8; ++p)
            for (int q = 0; q < 4; ++q) commands.push_back(QuarterReadCommand(p, q));
        commands.push_back("W904");
        return commands;
    }

    // The instrument's display memory as the window keeps it.
    static TDisplayMemory DisplayOf(const TQl730State& state) {
        TDisplayMemory memory{};
        for (int p = 0; p < 8; ++p)
            for (int x = 0; x < 128; ++x)
                DisplayByte(memory, x, p) = state.Display[static_cast<size_t>(p * 128 + x)];
        return memory;
    }

    std::unique_ptr<TFormScreenView> form_;
};

TEST_F(ScreenViewTest, ReadCopiesTheWholeDisplayIntoThePicture) {
    form_->BtGetClick();
    EXPECT_EQ(Commands(), ExpectedRead());
    const TQl730State state = SimState();
    const TDisplayMemory expected = DisplayOf(state);
    EXPECT_EQ(form_->Pixels(), expected);
    QImage picture = BlankDisplayImage();
    for (int p = 0; p < 8; ++p) DrawDisplayPage(picture, expected, p);
    EXPECT_EQ(form_->Picture(), picture);
    EXPECT_EQ(state.DisplayReadsEnded, 1);
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_FALSE(link_->PortOpen());
    EXPECT_TRUE(boxes_.empty());
}

// Byte values with leading blanks instead of zeros are the same bytes.
TEST_F(ScreenViewTest, BlankPaddedBytesReadAsTheSameDisplay) {
    sim_.WithInstrument([](TQl730Instrument& ql) { ql.State().DisplayBytesBlankPadded = true; });
    form_->BtGetClick();
    EXPECT_TRUE(boxes_.empty());
    const TDisplayMemory expected = DisplayOf(SimState());
    EXPECT_EQ(form_->Pixels(), expected);
}

TEST_F(ScreenViewTest, TimeoutLeavesTheRestWhite) {
    LeaveUnanswered("R95120");
    form_->BtGetClick();
    EXPECT_EQ(Commands().back(), "R95120");
    EXPECT_EQ(boxes_, (std::vector<TBox>{{'I', "Timeout"}}));
    EXPECT_NE(DisplayByte(form_->Pixels(), 0, 1), 0);
    for (int x = 0; x < 128; ++x)
        for (int p = 2; p < 8; ++p) EXPECT_EQ(DisplayByte(form_->Pixels(), x, p), 0);
    EXPECT_FALSE(form_->Reading());
}

TEST_F(ScreenViewTest, ClickOnASoftKeyLabelPressesItAndReadsAgain) {
    form_->ImageMouseDown(185, 130);
    form_->ImageMouseDown(50, 121);
    EXPECT_TRUE(Commands().empty());
    form_->ImageMouseDown(186, 130);
    std::vector<std::string> expected{"W9064"};
    for (const std::string& c : ExpectedRead()) expected.push_back(c);
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(SimState().SoftKeys, std::vector<int>{4});
}

TEST_F(ScreenViewTest, AutoRefreshReadsOnlyWhenDownAndActive) {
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
    form_->ImageMouseDown(50, 130);
    link_->EndTransfer();
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ScreenViewTest, ClosingIsRefusedDuringARead) {
    int attempts = 0;
    bool closedDuringRead = false;
    DuringWait = [&] {
        if (!link_->TransferActive() || attempts > 0) return;
        ++attempts;
        closedDuringRead = form_->close();
        form_->BtGetClick();  // a second read from a timer tick: refused
    };
    form_->show();
    form_->BtGetClick();
    DuringWait = nullptr;
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(closedDuringRead);
    EXPECT_EQ(Commands(), ExpectedRead());
    EXPECT_TRUE(form_->close());
}

TEST_F(ScreenViewTest, CopyPutsThePictureOnTheClipboard) {
    form_->BtGetClick();
    form_->BtCopy->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              form_->Picture());
}

}  // namespace
