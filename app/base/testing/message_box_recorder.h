// Records the message boxes shown while it lives, instead of showing them.
//
// For tests and for runs without a display: every box is kept with its kind
// and text, and each question is answered from Answers (in order), then with
// DefaultAnswer.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/base/dialogs/message_dialogs.h"

struct TRecordedMessageBox {
    TMessageBoxKind Kind;
    std::string Message;
};

class TMessageBoxRecorder {
public:
    TMessageBoxRecorder();
    ~TMessageBoxRecorder();
    TMessageBoxRecorder(const TMessageBoxRecorder&) = delete;
    TMessageBoxRecorder& operator=(const TMessageBoxRecorder&) = delete;

    std::vector<TRecordedMessageBox> Boxes;
    std::deque<bool> Answers;
    bool DefaultAnswer = false;

private:
    TMessageBoxHandler Previous_;
};
