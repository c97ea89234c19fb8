// kvr4, the command line of KVR4-Parameter: kvr4 <command> [options] [arguments].
#include "Cli.h"

#include "language/Settings.h"
#include "language/Win32lib.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kvr4::cli;

void printOverview(std::FILE* out) {
    std::fprintf(out, "Usage: kvr4 [--settings FILE] <command> [options] [arguments]\n"
                      "       kvr4 <command> --help\n       kvr4 --version\n\n"
                      "Commands:\n");
    for (const Command& c : Commands())
        std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                     static_cast<int>(c.summary.size()), c.summary.data());
    std::fprintf(out, "\n--settings FILE  take the settings (for example \"Backup\") from FILE\n"
                      "                 instead of the desktop program's KVR4par.INI\n");
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string settings;
    while (!args.empty() &&
           (args.front() == "--settings" || args.front().rfind("--settings=", 0) == 0)) {
        if (args.front() == "--settings") {
            if (args.size() < 2) {
                std::fprintf(stderr, "kvr4: option '--settings' needs a value\n");
                return kExitUsage;
            }
            settings = args[1];
            args.erase(args.begin(), args.begin() + 2);
        } else {
            settings = args.front().substr(11);
            args.erase(args.begin());
        }
    }
    if (args.empty()) {
        printOverview(stderr);
        return kExitUsage;
    }
    if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
        if (args.size() > 1) {
            if (const Command* c = FindCommand(args[1])) {
                std::fputs(std::string(c->usage).c_str(), stdout);
                return kExitOk;
            }
        }
        printOverview(stdout);
        return kExitOk;
    }
    if (args.front() == "--version") {
        std::printf("kvr4 %s\n", KVR4_VERSION);
        return kExitOk;
    }
    const Command* command = FindCommand(args.front());
    if (command == nullptr) {
        std::fprintf(stderr, "kvr4: unknown command '%s'\n\n", args.front().c_str());
        printOverview(stderr);
        return kExitUsage;
    }

    // The desktop program's language files and settings; without them the built-in texts.
    kvr4::InitLanguageForCommandLine();
    if (!settings.empty() && !kvr4::Open_INI(settings)) {
        std::fprintf(stderr, "kvr4: settings file '%s' not found\n", settings.c_str());
        return kExitUsage;
    }
    StderrPresenter presenter;
    kvr4::SetMessagePresenter(&presenter);
    const int status = command->run(std::span<const std::string>(args).subspan(1));
    kvr4::SetMessagePresenter(nullptr);
    kvr4::Done_Language();
    kvr4::DoneWin32lib();
    return status;
}
