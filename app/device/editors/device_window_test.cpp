// The editors' transfer frame against what the user does while the link
// drains input at the start of a transfer: the window already counts as
// transferring there, so a close or a second start is refused.
#include "app/device/editors/device_window.h"

#include <gtest/gtest.h>

#include "app/device/testing/pumping_test_support.h"

namespace {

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
    TFramedEditor form(context_);
    form.show();
    int pumps = 0;
    bool closed = true;
    bool secondStarted = true;
    DuringWait = [&] {
        if (pumps++ > 0) return;
        closed = form.close();
        form.ReadFromDevice();
        secondStarted = form.Started;
    };
    form.ReadFromDevice();
    DuringWait = nullptr;
    ASSERT_GT(pumps, 0) << "the start of a transfer no longer waits; the test shows nothing";
    EXPECT_FALSE(closed);
    EXPECT_FALSE(secondStarted);
    EXPECT_TRUE(form.InTransfer());
    EXPECT_TRUE(form.isVisible());

    form.Finish();
    EXPECT_FALSE(form.InTransfer());
    EXPECT_FALSE(link_->TransferActive());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.close());
}

TEST_F(DeviceWindowFrame, RefusedStartLeavesTheWindowFreeToClose) {
    TFramedEditor form(context_);
    form.show();
    ASSERT_TRUE(link_->BeginTransfer("Other", 0));
    form.ReadFromDevice();
    link_->EndTransfer();
    EXPECT_FALSE(form.Started);
    EXPECT_FALSE(form.InTransfer());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.close());
}

}  // namespace
