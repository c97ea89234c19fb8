// kvr4, the command line of KVR4-Parameter: kvr4 <command> [options] [arguments].
#include "Cli.h"

#include "language/Settings.h"
#include "language/Win32lib.h"
#include "params/FileMessages.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kvr4::cli;

void printOverview(std::FILE* out) {
    std::fprintf(out,
                 "Usage: kvr4 [--settings FILE] [--language D|E] <command> [options] [arguments]\n"
                 "       kvr4 <command> --help\n       kvr4 --version\n\n"
                 "Commands:\n");
    // Precision arguments print each name and summary from their data and size, so neither needs a
    // terminating NUL; names shorter than 10 characters are padded to line up the summaries.
    for (const Command& c : Commands())
        std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                     static_cast<int>(c.summary.size()), c.summary.data());
    std::fprintf(out,
                 "\n--settings FILE  take the settings (for example \"Backup\") from FILE\n"
                 "                 instead of the desktop program's KVR4par.INI\n"
                 "--language D|E   speak German (D) or English (E); otherwise the settings'\n"
                 "                 \"Language\", then the locale (LC_ALL, LC_MESSAGES, LANG)\n");
}

// An empty settings string means no --settings was given; the language is optional, so an absent
// --language can be told apart from any value.
struct GlobalOptions {
    std::string settings;
    std::optional<std::string> language;
};

// Takes --settings and --language (as "--name VALUE" or "--name=VALUE") off the front of the
// arguments. A missing or empty value is a usage error: false after printing it.
bool takeGlobalOptions(std::vector<std::string>& args, GlobalOptions& out) {
    while (!args.empty()) {
        const std::string& a = args.front();
        std::string name;
        for (const char* n : {"--settings", "--language"})
            if (a == n || a.rfind(std::string(n) + "=", 0) == 0)
                name = n;
        // The first argument that is neither option ends the scan, so global options count only
        // before the command name; later ones are left for the command.
        if (name.empty())
            return true;
        std::string value;
        // How many arguments the option takes: 1 for "--name=VALUE", 2 when the value is the next
        // argument. For ["--language", "E", "show"], used is 2 and "show" is left.
        std::size_t used = 1;
        if (a == name) {
            if (args.size() < 2) {
                std::fprintf(stderr, "kvr4: option '%s' needs a value\n", name.c_str());
                return false;
            }
            value = args[1];
            used = 2;
        } else {
            // "--language=" leaves an empty value here, which the check below rejects like a
            // missing one.
            value = a.substr(name.size() + 1);
        }
        if (value.empty()) {
            std::fprintf(stderr, "kvr4: option '%s' needs a value\n", name.c_str());
            return false;
        }
        if (name == "--settings")
            out.settings = value;
        else
            out.language = value;
        args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(used));
    }
    return true;
}

// Standard output is checked once at the end: a full disk or a closed pipe makes the command
// fail, since its output is lost.
int finish(int status) {
    // errno is cleared first so that a nonzero value afterwards comes from the flush; a stream
    // error without errno is reported as EIO.
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    if (!failed)
        return status;
    const int err = errno != 0 ? errno : EIO;
    kvr4::Warning(
        kvr4::FormatMessageText(TextOr("CliOutputError", "the output cannot be written: %s"),
                                {kvr4::FileReasonText(kvr4::FileFailureFromErrno(err))}));
    // Only a successful status becomes a failure; a usage or command failure keeps its own code.
    return status == kExitOk ? kExitFailed : status;
}

int run(std::vector<std::string> args) {
    GlobalOptions global;
    if (!takeGlobalOptions(args, global))
        return kExitUsage;

    // The language first, so that every message after this point is in the user's language.
    kvr4::CommandLineLanguage choice;
    choice.settingsFile = global.settings;
    if (global.language) {
        choice.chosen = kvr4::LanguageFromName(*global.language);
        if (choice.chosen != kvr4::spDeutsch && choice.chosen != kvr4::spEnglish) {
            std::fprintf(stderr, "kvr4: --language must be D (Deutsch) or E (English), not '%s'\n",
                         global.language->c_str());
            return kExitUsage;
        }
    }
    // This call uses the settings file and any chosen language; AppINIexists and AppSprache are
    // read only after it, so both checks below depend on it having run.
    kvr4::InitLanguageForCommandLine({}, choice);
    if (!global.settings.empty() && !kvr4::AppINIexists()) {
        std::fprintf(stderr, "kvr4: settings file '%s' not found\n", global.settings.c_str());
        return kExitUsage;
    }
    // A language that was asked for but did not take effect means no language file was found for
    // it.
    if (global.language && kvr4::AppSprache != choice.chosen) {
        std::fprintf(stderr, "kvr4: no language file for '%s' found\n", global.language->c_str());
        return kExitUsage;
    }

    if (args.empty()) {
        printOverview(stderr);
        return kExitUsage;
    }
    // "help CMD" prints that command's usage; a missing or unknown CMD falls back to the overview
    // on standard output, still with status ok.
    if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
        if (args.size() > 1) {
            if (const Command* c = FindCommand(args[1])) {
                // The copy gives fputs the NUL-terminated text it needs.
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
    // The command sees only the arguments after its own name.
    return command->run(std::span<const std::string>(args).subspan(1));
}

} // namespace

int main(int argc, char* argv[]) {
    StderrPresenter presenter;
    kvr4::SetMessagePresenter(&presenter);
    // The presenter stays installed through both run and finish, so the output warning from finish
    // goes through it; it is removed before the language and library are shut down.
    const int status = finish(run(std::vector<std::string>(argv + 1, argv + argc)));
    kvr4::SetMessagePresenter(nullptr);
    kvr4::Done_Language();
    kvr4::DoneWin32lib();
    return status;
}
