#pragma once
// What the commands that speak to an adapter share: the line options, running one job with a
// text progress bar (Ctrl+C aborts it), and the entry of the commissioning record.

#include "Cli.h"

#include "jobs/VerifyJob.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvr4::cli {

struct LineOptions {
    std::string port;   // "COM1".."COM4"
    std::string device; // a device path instead
    std::string log;
    std::chrono::milliseconds answerTimeout{0}; // 0: the settings' or the default
};

// The options of the line: --port, --device, --log, --answer-timeout.
std::span<const OptionSpec> LineOptionSpecs();

// Whether the command line names a line (--port or --device).
bool NamesLine(const ParsedArgs& p);

// The line options given; nullopt after a usage error was printed (status set).
std::optional<LineOptions> ParseLineOptions(const ParsedArgs& p, const Command& c, int& status);

// The usage lines of the line options, for a command's --help.
extern const char* const kLineOptionsUsage;

// Runs one job of the kind on the line and appends it to the commissioning record as `job`
// ("read", "write", "verify", "compare") with the file name and the fingerprint of `record`.
// Returns the process exit status: 0 when the job succeeded, 1 otherwise (the job has
// printed its message; an abort says so). `outcome` receives the job's outcome.
int RunLineJob(TJobKind kind, AdapterMode mode, ParamSetRecord& record, const LineOptions& line,
               std::string_view job, const std::string& file, TJobOutcome& outcome);

// Appends an entry for a finished job. `record` is the set written, read or compared.
void RecordJob(std::string_view job, AdapterMode mode, const LineOptions& line,
               const TJobOutcome& outcome, const std::string& file, const ParamSetRecord& record,
               const std::string& failureText);

// The differing fields as lines "Field  left | right" (for stdout or stderr).
std::string DifferenceLines(const std::vector<TFieldDifference>& differences);
// The differing fields as a JSON array of {"field", leftName, rightName} objects with the
// values of the two sets as JSON values.
std::string DifferencesJson(const std::vector<TFieldDifference>& differences,
                            const ParamSetRecord& left, const ParamSetRecord& right,
                            std::string_view leftName, std::string_view rightName);

} // namespace kvr4::cli
