// Fixture for windows whose exchanges must hold against what the user does
// meanwhile: the editors' fixture, with the test bed's hook that runs inside
// the link's waits, where the event loop would deliver a click or a close.
#pragma once

#include <functional>

#include "app/device/testing/editor_test_support.h"

class PumpingWindowTest : public EditorTest {
protected:
    // Runs at every pump of a link wait, once set.
    std::function<void()>& DuringWait = bed_.DuringWait;
};
