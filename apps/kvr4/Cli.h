#pragma once
// The frame of the kvr4 command line: a registry of subcommands, option parsing shared by
// them, and the presenter that prints messages to stderr.
//
// A command file registers its commands with a static CommandRegistrar; main.cpp only looks
// them up. Exit status: 0 success, 1 the operation failed (message on stderr), 2 the command
// line itself was wrong.

#include "language/Win32msg.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr4::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Command {
    std::string_view name;
    std::string_view summary;                      // one line for "kvr4 --help"
    std::string_view usage;                        // the text of "kvr4 <name> --help"
    int (*run)(std::span<const std::string> args); // the arguments after the command name
};

void RegisterCommand(const Command& command);
// The registered commands, sorted by name.
std::vector<Command> Commands();
const Command* FindCommand(std::string_view name);

struct CommandRegistrar {
    explicit CommandRegistrar(const Command& command) { RegisterCommand(command); }
};

// One option a command accepts: "--name", "--name VALUE" or "--name=VALUE", with an optional
// one-letter short form ("-o VALUE").
struct OptionSpec {
    std::string_view name;
    char shortName = 0;
    bool takesValue = false;
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options; // name without dashes, value
    bool help = false;

    bool has(std::string_view name) const;
    std::optional<std::string> value(std::string_view name) const; // the last one given
};

// Parses the arguments; "--help"/"-h" anywhere sets help, "--" ends the options. On an
// unknown option or a missing or empty value prints the problem and the usage to stderr and
// returns nullopt.
std::optional<ParsedArgs> ParseArgs(std::span<const std::string> args,
                                    std::span<const OptionSpec> options, const Command& command);

// The exit status when the command ends right after parsing: kExitUsage for a command line
// that did not parse, kExitOk after printing the usage for "--help"; nullopt to go on.
std::optional<int> ExitAfterParsing(const std::optional<ParsedArgs>& args, const Command& command);

// Prints "kvr4 <command>: <problem>" and the usage to stderr; returns kExitUsage.
int UsageError(const Command& command, std::string_view problem);

// The text of a key of the language files, or `fallback` when the loaded files lack the key.
std::string TextOr(std::string_view key, std::string_view fallback);

// TextOr formatted with the arguments and shown as a warning.
void WarnText(std::string_view key, std::string_view fallback, const MsgArgs& args);

// Prints every message to stderr (questions are answered dlgAbort: the command line never
// asks), with the escapes "\n", "\p" and "\t" of the language texts expanded.
class StderrPresenter : public IMessagePresenter {
public:
    TMSGanswer present(const MessageRequest& request) override;
};

std::string ExpandEscapes(std::string_view text);

} // namespace kvr4::cli
