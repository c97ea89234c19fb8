#pragma once
// A file dialog seam for tests: installs itself for its lifetime and answers the open and
// save dialogs from a list, recording what each was asked.

#include "shell/FileDialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kvr4::test {

// Answers the open and save dialogs from a list; an empty entry is a cancelled dialog.
class ScriptedDialogs : public IFileDialogs {
public:
    ScriptedDialogs() : previous_(SetFileDialogs(this)) {}
    ~ScriptedDialogs() override { SetFileDialogs(previous_); }
    std::optional<std::string> OpenFile(QWidget*, const TFileDialogRequest& r) override {
        return next(r);
    }
    std::optional<std::string> SaveFile(QWidget*, const TFileDialogRequest& r) override {
        return next(r);
    }
    std::deque<std::string> answers;
    std::vector<TFileDialogRequest> asked;

private:
    std::optional<std::string> next(const TFileDialogRequest& r) {
        asked.push_back(r);
        if (answers.empty() || answers.front().empty()) {
            if (!answers.empty()) {
                answers.pop_front();
            }
            return std::nullopt;
        }
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    IFileDialogs* previous_;
};

} // namespace kvr4::test
