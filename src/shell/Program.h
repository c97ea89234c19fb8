#pragma once
// The desktop program from start to end.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kvr4 {

struct TProgramHooks {
    // Called once the main window has been shown and painted (the start-up benchmark ends
    // the run there).
    void (*Shown)() = nullptr;
};

// SIGTERM (the session ends, or `kill`), SIGHUP and SIGINT are taken over: from here on they
// end the program through its clean-up, never by their default action. Called first thing in
// main, before anything is written; the program acts on them once its message loop runs.
void TakeOverTerminationSignals();
// True once one of those signals has come.
bool TerminationRequested();

// "--help" and "--version" are answered without a window system: the text goes to `out`
// and the exit status is returned. nullopt for any other command line.
std::optional<int> AnswerWithoutWindow(const std::vector<std::string>& args, std::FILE* out);

// Runs the program: instance check and command line (the arguments after the program name,
// as the system gave them: bytes, not text), language, main window, message loop, clean-up.
// Returns the exit status. The QApplication must exist.
int RunDesktopProgram(const std::vector<std::string>& args, const TProgramHooks& hooks = {});

} // namespace kvr4
