// Test bed for windows whose exchanges must hold against what the user does
// meanwhile: the editors' test bed, with a hook that runs inside the link's
// waits, where the event loop would deliver a click or a close.
#pragma once

#include <functional>

#include "app/device/editors/editor_test_support.h"

class PumpingWindowTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        TDeviceLinkEnvironment env;
        env.FindPort = [this] { return TUsbComPort{sim_.SlavePath(), 3}; };
        env.ShowMessage = [this](ELinkMessageKind kind, const std::string& text) {
            boxes_.push_back({kind == ELinkMessageKind::Error ? 'E' : 'I', text});
        };
        env.PumpEvents = [this] {
            Pump();
            if (DuringWait) DuringWait();
        };
        link_ = std::make_unique<TDeviceLink>(std::move(env));
        context_.Link = link_.get();
    }

    // Runs at every pump of a link wait, once set.
    std::function<void()> DuringWait;
};
