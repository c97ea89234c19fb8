#pragma once
// The desktop program from start to end.

namespace kvr4 {

struct TProgramHooks {
    // Called once the main window has been shown and painted (the start-up benchmark ends
    // the run there).
    void (*Shown)() = nullptr;
};

// Runs the program: instance check and command line, language, main window, message loop,
// clean-up. Returns the exit status. The QApplication must exist.
int RunDesktopProgram(const TProgramHooks& hooks = {});

} // namespace kvr4
