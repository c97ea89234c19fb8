#pragma once
// A message presenter for tests: installs itself for its lifetime, records every message
// instead of showing it, and answers questions with `answer`.

#include "language/Win32msg.h"

#include <vector>

namespace kvr4::test {

class MessageRecorder : public IMessagePresenter {
public:
    MessageRecorder() : previous_(SetMessagePresenter(this)) {}
    ~MessageRecorder() override { SetMessagePresenter(previous_); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    TMSGanswer present(const MessageRequest& request) override {
        shown.push_back(request);
        return answer;
    }

    std::vector<MessageRequest> shown;
    TMSGanswer answer = dlgAbort;

private:
    IMessagePresenter* previous_;
};

} // namespace kvr4::test
