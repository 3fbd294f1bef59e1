// The recording message box handler.
#include "app/base/testing/message_box_recorder.h"

TMessageBoxRecorder::TMessageBoxRecorder() {
    Previous_ = SetMessageBoxHandler([this](TMessageBoxKind kind, const std::string& message) {
        Boxes.push_back({kind, message});
        if (kind != TMessageBoxKind::Question) return false;
        if (Answers.empty()) return DefaultAnswer;
        const bool answer = Answers.front();
        Answers.pop_front();
        return answer;
    });
}

TMessageBoxRecorder::~TMessageBoxRecorder() {
    SetMessageBoxHandler(std::move(Previous_));
}
