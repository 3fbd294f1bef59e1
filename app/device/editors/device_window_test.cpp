// The editors' transfer frame against what the user does while the link
// drains input at the start of a transfer: the window already counts as
// transferring there, so a close or a second start is refused.
#include "app/device/editors/device_window.h"

#include <gtest/gtest.h>

#include "app/device/testing/pumping_test_support.h"

namespace {

// Its read opens the transfer frame and returns with it still open, so the test itself picks the
// end of the transfer by calling Finish. The write, save and load overrides do nothing.
class TFramedEditor : public TDeviceEditor {
public:
    explicit TFramedEditor(const TDeviceWindowContext& Context)
        : TDeviceEditor(Context, QStringLiteral("Framed"), QStringLiteral("Framed")) {}
    void ReadFromDevice() override { Started = BeginWindowTransfer("Framed", 0, false); }
    void WriteToDevice() override {}
    void SaveToFile(const std::string&) override {}
    void LoadFromFile(const std::string&) override {}
    void Finish() { EndWindowTransfer(); }
    bool Started = false;
};

class DeviceWindowFrame : public PumpingWindowTest {};

TEST_F(DeviceWindowFrame, CloseAndSecondStartRefusedWhileTheLinkDrainsAtTheStart) {
    TFramedEditor Form(context_);
    Form.show();
    int pumps = 0;
    // Both flags start as true, the outcome the test rejects, so a callback that never ran cannot
    // pass as a refusal.
    bool closed = true;
    bool secondStarted = true;
    DuringWait = [&] {
        // The count rises before the nested start below, so a wait inside that start returns here
        // instead of recursing.
        if (pumps++ > 0) return;
        closed = Form.close();
        Form.ReadFromDevice();
        // Copied at once, because the outer ReadFromDevice assigns Started again when its own
        // start returns.
        secondStarted = Form.Started;
    };
    Form.ReadFromDevice();
    DuringWait = nullptr;
    ASSERT_GT(pumps, 0) << "the start of a transfer no longer waits; the test shows nothing";
    EXPECT_FALSE(closed);
    EXPECT_FALSE(secondStarted);
    EXPECT_TRUE(Form.InTransfer());
    EXPECT_TRUE(Form.isVisible());

    Form.Finish();
    EXPECT_FALSE(Form.InTransfer());
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_TRUE(Form.isEnabled());
    EXPECT_TRUE(Form.close());
}

TEST_F(DeviceWindowFrame, RefusedStartLeavesTheWindowFreeToClose) {
    TFramedEditor Form(context_);
    Form.show();
    // Takes the link directly, past the window, so the refusal comes from the link being in use.
    ASSERT_TRUE(link_->BeginTransfer("Other", 0));
    Form.ReadFromDevice();
    link_->EndTransfer();
    EXPECT_FALSE(Form.Started);
    EXPECT_FALSE(Form.InTransfer());
    EXPECT_TRUE(Form.isEnabled());
    EXPECT_TRUE(Form.close());
}

}  // namespace
