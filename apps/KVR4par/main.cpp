// KVR4-Parameter, the desktop program.
#include "shell/Program.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kvr4::TProgramHooks hooks;
    // The start-up benchmark measures the time until the main window is on the screen.
    if (std::getenv("KVR4PAR_QUIT_WHEN_SHOWN") != nullptr) {
        hooks.Shown = [] { QApplication::quit(); };
    }
    return kvr4::RunDesktopProgram(hooks);
}
