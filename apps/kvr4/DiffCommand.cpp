// kvr4 diff: how two parameter files differ, or a file and the set an adapter holds.
#include "AdapterJob.h"
#include "Cli.h"

#include "jobs/JobHistory.h"
#include "params/ParamFile.h"
#include "params/RecordDiff.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kvr4::cli {
namespace {

// Declared ahead because the Command built in diffCommand needs the function pointer.
int runDiff(std::span<const std::string> raw);

// The command, with the line options in its usage text.
const Command& diffCommand() {
    // Built once. It is static because the Command holds string_views into it, which must outlive
    // the call; the same goes for the static Command.
    static const std::string usage =
        std::string(
            "Usage: kvr4 diff A.skf B.skf [--json]\n"
            "       kvr4 diff A.skf (--port COMn | --device PATH) [--json] [--log LOGFILE]\n\n"
            "Prints one line per field whose values differ: the field name of kvr4 show,\n"
            "the value in A, and after \" | \" the value in B or in the adapter. With a\n"
            "port or a device the adapter's set is read in the mode of A; only the fields\n"
            "that travel to the adapter are compared, each as the adapter would store\n"
            "A's value.\n"
            "  --json            print {\"equal\": ..., \"differences\": [...]} instead\n") +
        kLineOptionsUsage +
        "Exit status 0 when the sets are equal, 1 when they differ, their modes differ\n"
        "or a set cannot be read, 2 for a wrong command line. A comparison with the\n"
        "adapter goes into the commissioning record (kvr4 history).\n";
    static const Command command{
        "diff", "compare a parameter file with another one or with the adapter", usage, runDiff};
    return command;
}

// Any mode other than Ts is named RK512.
const char* modeName(AdapterMode mode) {
    return mode == AdapterMode::Ts ? "DiruRurozev" : "RK512";
}

// Loads a set and tells its mode; false after the message was shown.
bool loadSet(const std::string& path, ParamSetRecord& record, AdapterMode& mode) {
    // The existence check gives the "NotExist" message. A file that exists but fails to load is
    // reported by ReadParamFile itself.
    if (!PathExists(path)) {
        Warning("NotExist", MsgArgs{path});
        return false;
    }
    if (!ReadParamFile(path, record)) {
        return false;
    }
    const std::optional<AdapterMode> known = ModeOfRecord(record);
    if (!known) {
        WarnText("CliUnknownMode",
                 "%s: the adapter mode %d is neither 1 (RK512) nor 2 (DiruRurozev); give --mode",
                 {path, static_cast<std::int64_t>(record.Header.AdapterMode)});
        return false;
    }
    mode = *known;
    return true;
}

int report(const std::vector<TFieldDifference>& differences, const ParamSetRecord& left,
           const ParamSetRecord& right, const std::string& leftName, const std::string& rightName,
           AdapterMode mode, bool json) {
    // Exit status 0 when no field differs, 1 otherwise, in both the JSON and the line form.
    if (json) {
        std::printf("{\"left\": %s, \"right\": %s, \"mode\": \"%s\", \"equal\": %s, "
                    "\"differences\": %s}\n",
                    JsonLatin1String(leftName).c_str(), JsonLatin1String(rightName).c_str(),
                    mode == AdapterMode::Ts ? "ts" : "rk512",
                    differences.empty() ? "true" : "false",
                    DifferencesJson(differences, left, right, "left", "right").c_str());
    } else {
        std::fputs(DifferenceLines(differences).c_str(), stdout);
    }
    return differences.empty() ? kExitOk : kExitFailed;
}

int runDiff(std::span<const std::string> raw) {
    const Command& command = diffCommand();
    // diff's own --json plus the shared line options.
    std::vector<OptionSpec> options{{"json", 0, false}};
    for (const OptionSpec& o : LineOptionSpecs()) {
        options.push_back(o);
    }
    const auto args = ParseArgs(raw, options, command);
    if (const auto exit = ExitAfterParsing(args, command)) {
        return *exit;
    }
    const bool adapter = NamesLine(*args);
    const std::size_t files = args->positional.size();
    // With --port or --device exactly one file, otherwise exactly two.
    if (adapter ? files != 1 : files != 2) {
        return UsageError(command, adapter ? "give one parameter file with --port or --device"
                                           : "give two parameter files, or one and --port "
                                             "or --device");
    }
    // These options are refused when no line is named.
    if (!adapter && (args->has("log") || args->has("answer-timeout"))) {
        return UsageError(command, "--log and --answer-timeout belong to a comparison with "
                                   "the adapter");
    }
    int status = kExitUsage;
    std::optional<LineOptions> line;
    if (adapter) {
        line = ParseLineOptions(*args, command, status);
        if (!line) {
            return status;
        }
    }
    const bool json = args->has("json");
    const std::string& leftPath = args->positional[0];
    ParamSetRecord left{};
    AdapterMode mode = AdapterMode::Rk512;
    // A is loaded and its mode found before any adapter is spoken to; the adapter's set is read in
    // that mode.
    if (!loadSet(leftPath, left, mode)) {
        return kExitFailed;
    }
    if (!adapter) {
        const std::string& rightPath = args->positional[1];
        ParamSetRecord right{};
        AdapterMode rightMode = AdapterMode::Rk512;
        if (!loadSet(rightPath, right, rightMode)) {
            return kExitFailed;
        }
        // Both files must hold the same adapter mode before DiffRecords runs.
        if (rightMode != mode) {
            WarnText("CliDiffModes",
                     "%s holds a set of the mode %s, %s one of the mode %s: sets of different "
                     "adapter modes cannot be compared",
                     {leftPath, modeName(mode), rightPath, modeName(rightMode)});
            return kExitFailed;
        }
        return report(DiffRecords(left, right, mode), left, right, leftPath, rightPath, mode, json);
    }
    ParamSetRecord held{};
    // The set to be read starts empty, with the DiruRurozev version set just as readCommand does.
    if (mode == AdapterMode::Ts) {
        held.Ts.TsVersion = kTsVersion;
    }
    TJobOutcome outcome;
    // RunLineJob does not record a "compare" job; the one entry is written below, once the
    // differences are known.
    status = RunLineJob(TJobKind::Read, mode, held, *line, "compare", leftPath, outcome);
    // The header word is set after the read so the set read carries A's mode.
    held.Header.AdapterMode = HeaderModeValue(mode);
    std::string failure;
    if (status == kExitOk) {
        // Only the fields that travel to the adapter are compared. For example, three differing
        // fields give the failure text "3 field(s) differ" while outcome.Ok stays true.
        outcome.Differences = CompareWithAdapter(left, held, mode);
        if (!outcome.Differences.empty()) {
            failure = std::to_string(outcome.Differences.size()) + " field(s) differ";
        }
    } else {
        failure = outcome.Aborted ? std::string("aborted") : JobFailureText(outcome);
    }
    // Recorded with the set of A as the fingerprinted set, whether the read failed or not.
    RecordJob("compare", mode, *line, outcome, leftPath, left, failure);
    // A failed or aborted read returns its status without a report.
    if (status != kExitOk) {
        return status;
    }
    return report(outcome.Differences, left, held, leftPath, "adapter", mode, json);
}

// Calling diffCommand during static initialisation builds the usage text and Command before
// registration.
const CommandRegistrar registerDiff{diffCommand()};

} // namespace
} // namespace kvr4::cli
