// The recording message box handler.
#include "app/base/testing/message_box_recorder.h"

TMessageBoxRecorder::TMessageBoxRecorder() {
    Previous_ = SetMessageBoxHandler([this](TMessageBoxKind Kind, const std::string& Message) {
        Boxes.push_back({Kind, Message});
        // Other boxes are recorded too but take no answer from the queue, so Answers lines up with
        // the questions alone.
        if (Kind != TMessageBoxKind::Question) return false;
        if (Answers.empty()) return DefaultAnswer;
        const bool Answer = Answers.front();
        Answers.pop_front();
        return Answer;
    });
}

TMessageBoxRecorder::~TMessageBoxRecorder() {
    // Puts back the handler found at construction, so nested recorders must end in reverse order.
    SetMessageBoxHandler(std::move(Previous_));
}
