/*
 * Keeps the subcommand registry and the argument parsing every command shares. Static
 * CommandRegistrar objects fill the registry through RegisterCommand during start-up, and main
 * finds a command by name. A command's run function passes its arguments and its OptionSpec list
 * to ParseArgs, then lets ExitAfterParsing turn a failed parse or --help into an exit status.
 * StderrPresenter sends the shared code's messages to stderr with the escapes of the language
 * texts expanded.
 */
#include "Cli.h"

#include "language/TextLookup.h"

#include <algorithm>
#include <cstdio>

namespace kvr4::cli {
namespace {

// A function-local static is built on first use, so registrars in other files can append to it
// whatever order static objects are initialised in.
std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

} // namespace

void RegisterCommand(const Command& command) {
    registry().push_back(command);
}

// A sorted copy is returned; the registry keeps registration order.
std::vector<Command> Commands() {
    std::vector<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    return sorted;
}

// Linear search; the first of any duplicates wins. The pointer stays valid only while no further
// RegisterCommand reallocates the vector.
const Command* FindCommand(std::string_view name) {
    for (const Command& c : registry())
        if (c.name == name)
            return &c;
    return nullptr;
}

bool ParsedArgs::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(),
                       [&](const auto& o) { return o.first == name; });
}

// All entries are scanned, so the last value given wins: "--port COM1 --port COM2" gives COM2.
std::optional<std::string> ParsedArgs::value(std::string_view name) const {
    std::optional<std::string> v;
    for (const auto& o : options)
        if (o.first == name)
            v = o.second;
    return v;
}

std::optional<int> ExitAfterParsing(const std::optional<ParsedArgs>& args, const Command& command) {
    if (!args)
        return kExitUsage;
    if (args->help) {
        std::fputs(std::string(command.usage).c_str(), stdout);
        return kExitOk;
    }
    return std::nullopt;
}

int UsageError(const Command& command, std::string_view problem) {
    // %.*s because a string_view need not end in NUL. A blank line separates the problem from the
    // usage.
    std::fprintf(stderr, "kvr4 %.*s: %.*s\n\n%.*s", static_cast<int>(command.name.size()),
                 command.name.data(), static_cast<int>(problem.size()), problem.data(),
                 static_cast<int>(command.usage.size()), command.usage.data());
    return kExitUsage;
}

std::optional<ParsedArgs> ParseArgs(std::span<const std::string> args,
                                    std::span<const OptionSpec> options, const Command& command) {
    ParsedArgs out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-", any argument not starting with "-", and everything after "--" (even
        // "--help") are positional.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            out.help = true;
            continue;
        }
        const OptionSpec* option = nullptr;
        std::optional<std::string> inlineValue;
        // "--output=a.skf" splits into name "output" and inline value "a.skf". "--output=" gives
        // an empty value, refused below.
        if (a.rfind("--", 0) == 0) {
            std::string name = a.substr(2);
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
            }
            for (const OptionSpec& o : options)
                if (o.name == name)
                    option = &o;
        } else if (a.size() == 2) {
            for (const OptionSpec& o : options)
                if (o.shortName != 0 && o.shortName == a[1])
                    option = &o;
        }
        if (option == nullptr) {
            UsageError(command, "unknown option '" + a + "'");
            return std::nullopt;
        }
        if (!option->takesValue) {
            if (inlineValue) {
                UsageError(command, "option '--" + std::string(option->name) + "' takes no value");
                return std::nullopt;
            }
            out.options.emplace_back(std::string(option->name), std::string());
            continue;
        }
        // The next argument is taken as the value even if it starts with "-", so "-o --force"
        // names the file "--force".
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                UsageError(command, "option '" + a + "' needs a value");
                return std::nullopt;
            }
            inlineValue = args[++i];
        }
        if (inlineValue->empty()) { // no option takes an empty name, number or path
            UsageError(command, "option '--" + std::string(option->name) + "' needs a value");
            return std::nullopt;
        }
        out.options.emplace_back(std::string(option->name), *inlineValue);
    }
    return out;
}

std::string TextOr(std::string_view key, std::string_view fallback) {
    std::string text = LanguageStr(key, true);
    // An empty text counts as a missing key.
    return text.empty() ? std::string(fallback) : text;
}

void WarnText(std::string_view key, std::string_view fallback, const MsgArgs& args) {
    // The formatted text is no key of the language files, so the warning shows it as it is.
    Warning(FormatMessageText(TextOr(key, fallback), args));
}

// "\n" and "\p" become a newline and "\t" two spaces. Other backslashes, and one at the very end,
// stay as they are. Example: "a\tb" becomes "a  b".
std::string ExpandEscapes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char c = text[i + 1];
            if (c == 'n' || c == 'p') {
                out += '\n';
                ++i;
                continue;
            }
            if (c == 't') {
                out += "  ";
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

TMSGanswer StderrPresenter::present(const MessageRequest& request) {
    std::string text = ExpandEscapes(request.text);
    // Trailing newlines and carriage returns are stripped, so each message ends in exactly one
    // newline; every request is answered dlgAbort.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::fprintf(stderr, "kvr4: %s\n", text.c_str());
    return dlgAbort;
}

} // namespace kvr4::cli
