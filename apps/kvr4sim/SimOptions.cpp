/*
 * Turns the simulator's argument list into a SimOptions and supplies its help text.
 * parseSimOptions walks the arguments once, lets each option take its value through shared helpers
 * that move the index forward, and range-checks numbers with parseInt. After the loop it checks
 * how options combine. The first bad argument stops parsing and leaves a message in error, with
 * options possibly half filled. --help or --version skips the combination checks, but an unknown
 * or malformed option still fails, even when it comes after --help.
 */
#include "kvr4sim/SimOptions.h"

#include <charconv>

namespace kvr4::sim {

namespace {

// Accepts only a whole decimal string within low..high: no spaces and no leading '+'. A '-' is
// accepted only when low allows a negative result. For example "9600" passes, "96x" stops early so
// end misses the string's end, and a value too large for long gives result_out_of_range; each of
// these returns false.
bool parseInt(const std::string& text, long low, long high, long& value) {
    if (text.empty()) {
        return false;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

} // namespace

std::string simUsage() {
    // The fault list is spliced in from faultHelp, so the usage text always matches the faults
    // FaultPlan knows.
    return "Usage: kvr4sim (--pty | --device PATH) [options]\n"
           "Simulates a KVR4 adapter on a serial line: answers DiruRurozev command\n"
           "telegrams (mode ts) or RK512 fetch and send (mode rk512) over 3964R.\n"
           "\n"
           "  --pty               create a pseudo-terminal; its slave path is the first\n"
           "                      line on stdout\n"
           "  --device PATH       serve this serial device instead\n"
           "  --baud N            with --device: set this line speed (default: keep)\n"
           "  --mode rk512|ts     adapter mode (default: the state file's, else ts)\n"
           "  --state FILE        parameter file holding the adapter's parameters; read at\n"
           "                      start when it exists, rewritten after every write\n"
           "  --pace              send and take bytes at the line's baud rate\n"
           "  --char-bits N       bits per character for --pace (7..12; default: from the\n"
           "                      line's settings; a pty drops the parity bit)\n"
           "  --fault RULE        inject a fault; may be repeated. RULE is\n"
           "                      NAME[:COUNT][@SKIP]: the first SKIP occurrences pass,\n"
           "                      the next COUNT (default: all) are faulty\n"
           "  --rk-error N        error number of the fault rk-error (1..255, default 10)\n"
           "  --char-time MS      character delay time (default 220)\n"
           "  --ack-time MS       acknowledgement delay time (default 550)\n"
           "  --attempts N        attempts to send one answer block (default 6)\n"
           "  --slow-gap MS       pause of the fault slow (default: 2 * char time + 100)\n"
           "  --priority high|low side taken in a start conflict (default high)\n"
           "  --answer-delay MS   wait before each answer (default 0)\n"
           "  --log FILE          hex trace of the line and the simulator's notes\n"
           "  -v, --verbose       the same trace on stderr\n"
           "  --help              this text\n"
           "  --version           the simulator's version\n"
           "\n"
           "Faults:\n" +
           faultHelp() +
           "\n"
           "SIGINT or SIGTERM end the simulator cleanly (exit status 0).\n"
           "Exit status: 0 stopped or hung up on request, 1 run-time error, 2 bad options.\n";
}

bool parseSimOptions(const std::vector<std::string>& args, SimOptions& options,
                     std::string& error) {
    // Options are taken in order, so a repeated option overwrites the earlier value. --fault is
    // the exception: each rule is added to the plan.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // arg is bound before value() advances i, so error messages still name the option rather
        // than its value. The index moves past the value, so the loop never reads that value as an
        // option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Reads the next argument and checks that it is a number from low to high. The message
        // gives both limits, for example "option --char-bits: \"5\" is not a number from 7 to 12".
        auto number = [&](long low, long high, long& out) {
            std::string text;
            if (!value(text)) {
                return false;
            }
            if (!parseInt(text, low, high, out)) {
                error = "option " + arg + ": \"" + text + "\" is not a number from " +
                        std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            return true;
        };
        std::string text;
        long n = 0;
        // -h is also accepted, although the usage text lists only --help.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--pty") {
            options.pty = true;
        } else if (arg == "--device") {
            if (!value(options.device)) {
                return false;
            }
            // An explicit empty path is rejected here. Otherwise the later --pty/--device check
            // would report a missing device as if no option had been given.
            if (options.device.empty()) {
                error = "option --device needs a path";
                return false;
            }
        } else if (arg == "--baud") {
            // The parser accepts any rate from 50 to 4000000. main still rejects rates outside its
            // table of standard speeds.
            if (!number(50, 4000000, options.baud)) {
                return false;
            }
        } else if (arg == "--mode") {
            if (!value(text)) {
                return false;
            }
            // Without --mode the optional stays empty, so main can fall back to the state file's
            // mode.
            if (text == "rk512") {
                options.mode = AdapterMode::Rk512;
            } else if (text == "ts") {
                options.mode = AdapterMode::Ts;
            } else {
                error = "option --mode: \"" + text + "\" is neither rk512 nor ts";
                return false;
            }
        } else if (arg == "--state") {
            if (!value(options.stateFile)) {
                return false;
            }
        } else if (arg == "--pace") {
            options.pace = true;
        } else if (arg == "--char-bits") {
            if (!number(7, 12, n)) {
                return false;
            }
            options.charBits = static_cast<int>(n);
        } else if (arg == "--fault") {
            // FaultPlan::add writes its own message into error when the rule is malformed.
            if (!value(text) || !options.faults.add(text, error)) {
                return false;
            }
        } else if (arg == "--rk-error") {
            if (!number(1, 255, n)) {
                return false;
            }
            options.rkErrorNumber = static_cast<std::uint8_t>(n);
        } else if (arg == "--char-time") {
            if (!number(1, 60000, n)) {
                return false;
            }
            options.timing.charMs = static_cast<int>(n);
        } else if (arg == "--ack-time") {
            if (!number(1, 60000, n)) {
                return false;
            }
            options.timing.ackMs = static_cast<int>(n);
        } else if (arg == "--attempts") {
            if (!number(1, 100, n)) {
                return false;
            }
            options.timing.attempts = static_cast<int>(n);
        } else if (arg == "--slow-gap") {
            if (!number(1, 60000, n)) {
                return false;
            }
            options.timing.slowGapMs = static_cast<int>(n);
        } else if (arg == "--priority") {
            if (!value(text)) {
                return false;
            }
            if (text != "high" && text != "low") {
                error = "option --priority: \"" + text + "\" is neither high nor low";
                return false;
            }
            // Any other word has already been rejected above, so "low" is the only way to get
            // false.
            options.timing.highPriority = text == "high";
        } else if (arg == "--answer-delay") {
            // Zero is allowed here, unlike the other times, and means no wait before answers.
            if (!number(0, 60000, n)) {
                return false;
            }
            options.answerDelayMs = static_cast<int>(n);
        } else if (arg == "--log") {
            if (!value(options.logFile)) {
                return false;
            }
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    // Help and version need no line, so they pass even with neither --pty nor --device.
    if (options.help || options.version) {
        return true;
    }
    // Fails when both are given (true == true) or neither (false == false). Only exactly one line
    // source passes.
    if (options.pty == !options.device.empty()) {
        error = "give either --pty or --device PATH";
        return false;
    }
    // A pty gets its speed from the program on the slave end, so a speed given here would be
    // overridden.
    if (options.baud != 0 && options.pty) {
        error = "--baud belongs to --device: on a pty the program sets the speed";
        return false;
    }
    return true;
}

} // namespace kvr4::sim
