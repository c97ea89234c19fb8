// KVR4-Parameter, the desktop program.
#include "shell/Program.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[]) {
    kvr4::TakeOverTerminationSignals();
    if (const auto status =
            kvr4::AnswerWithoutWindow(std::vector<std::string>(argv + 1, argv + argc), stdout)) {
        return *status;
    }
    QApplication app(argc, argv);
    // The arguments as bytes: a file name need not be valid text in the locale's encoding.
    // QApplication has taken its own options (-platform, ...) out of argv.
    const std::vector<std::string> args(argv + 1, argv + argc);
    kvr4::TProgramHooks hooks;
    // The start-up benchmark measures the time until the main window is on the screen.
    if (std::getenv("KVR4PAR_QUIT_WHEN_SHOWN") != nullptr) {
        hooks.Shown = [] { QApplication::quit(); };
    }
    return kvr4::RunDesktopProgram(args, hooks);
}
