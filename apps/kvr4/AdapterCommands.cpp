// kvr4 read, write and ports: the adapter jobs on the command line.

#include "AdapterJob.h"
#include "Cli.h"

#include "jobs/Auftrag.h"
#include "jobs/AuftragMonitor.h"
#include "jobs/JobHistory.h"
#include "jobs/LineLog.h"
#include "language/Settings.h"
#include "params/Data.h"
#include "params/FieldTable.h"
#include "params/FileMessages.h"
#include "params/ParamFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/PortMap.h"
#include "platform/TermiosSerial.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvr4::cli {

namespace {

namespace fs = std::filesystem;

// Set only by onInterrupt and cleared by each InterruptGuard. The abort test of CommandWindow
// polls it during the job, and RunLineJob reads it afterwards to tell an abort from an ordinary
// failure.
std::atomic<bool> g_interrupted{false};

// C linkage because sigaction takes a C function pointer. The handler only stores the flag; the
// job loop that polls it does the stopping.
extern "C" void onInterrupt(int) {
    g_interrupted = true;
}

// SIGINT and SIGTERM abort the running job (the port is closed and the threads stopped
// before the program ends); the previous handlers come back afterwards.
class InterruptGuard {
public:
    // The flag is cleared first so that an interrupt left over from an earlier job cannot abort
    // this one. The previous handlers are kept for the destructor. sa_flags stays 0, so no
    // SA_RESTART is set.
    InterruptGuard() {
        g_interrupted = false;
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    // The guard lives inside RunLineJob, so the old handlers return once the job and its window
    // are gone.
    ~InterruptGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// A text progress bar on stderr when it is a terminal: the step bar and the status line.
class ProgressLine {
public:
    // The terminal test is made once. With stderr redirected, Draw writes nothing, so no carriage
    // returns end up in a log file.
    ProgressLine() : tty_(isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { Clear(); }
    // Example: MainPos 45 of MainMax 120 gives filled = 45*30/120 = 11 and 45*100/120 = 37
    // percent. A MainMax of 0 is raised to 1, so the divisions never see zero. The leading \r
    // makes each draw overwrite the previous one.
    void Draw(const TAuftragView& v) {
        if (!tty_) {
            return;
        }
        constexpr int kWidth = 30;
        int max = std::max(v.MainMax, 1);
        int pos = std::clamp(v.MainPos, 0, max);
        int filled = pos * kWidth / max;
        std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " +
                           std::to_string(pos * 100 / max) + "%  " + v.Info;
        // A line shorter than the one drawn before is padded with spaces so no characters of the
        // old one remain.
        if (line.size() < width_) {
            line += std::string(width_ - line.size(), ' ');
        }
        // After padding, the line is at least as long as before, so width_ only grows: it is the
        // widest line drawn so far.
        width_ = line.size();
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        drawn_ = true;
    }
    // The line is blanked with width_ spaces and the cursor is returned to column 0 for the next
    // message. drawn_ keeps Hide followed by the destructor from clearing twice.
    void Clear() {
        if (drawn_) {
            std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
            std::fflush(stderr);
            drawn_ = false;
        }
    }

private:
    bool tty_;
    bool drawn_ = false;
    std::size_t width_ = 0;
};

// The job's window on the command line. RunModal drives the monitor with the interrupt flag as the
// abort test and the progress line as the view; Hide wipes the bar.
class CommandWindow : public IAuftragWindow {
public:
    void RunModal(TAuftragMonitor& monitor) override {
        RunAuftragLoop(
            monitor, [] { return g_interrupted.load(); },
            [this](const TAuftragView& v) { progress_.Draw(v); });
    }
    void Hide() override { progress_.Clear(); }

private:
    ProgressLine progress_;
};

// "COM1".."COM4" in any case.
bool validPortName(const std::string& name) {
    // Exactly four characters with a last digit of 1 to 4, so "COM5", "COM10" and "COM01" are
    // refused.
    return name.size() == 4 && (name[0] == 'C' || name[0] == 'c') &&
           (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
           name[3] >= '1' && name[3] <= '4';
}

// The key lookup handed to the port mapping: values come from the settings section kPortsSection.
std::string portsLookup(std::string_view key) {
    return GetINI(kPortsSection, key);
}

// The target of the line the options name; `log` (when the options ask for one) must outlive
// the job.
AuftragTarget lineTarget(const LineOptions& line, TLineLog* log) {
    AuftragTarget target;
    // With --port, ParseLineOptions has already checked for COM1..COM4, so "COM3" gives "Com3".
    // With --device the name is fixed at "Com1" and DevicePath carries the path.
    target.PortName = line.device.empty() ? "Com" + line.port.substr(3) : "Com1";
    target.DevicePath = line.device;
    target.Lookup = portsLookup;
    target.AnswerTimeout = line.answerTimeout;
    // With a log, each serial device the job creates is a termios device wrapped in a
    // TLoggedSerialDevice writing to *log. The lambda holds the raw pointer, hence the lifetime
    // rule. Without a log, Factory stays default.
    if (log) {
        target.Factory = [log]() -> std::unique_ptr<ISerialDevice> {
            return std::make_unique<TLoggedSerialDevice>(std::make_unique<TermiosSerialDevice>(),
                                                         *log);
        };
    }
    return target;
}

// /dev/serial/by-id names of each device they point to.
std::map<std::string, std::vector<std::string>> byIdNames() {
    std::map<std::string, std::vector<std::string>> names;
    // The error_code overloads make a missing /dev/serial/by-id an empty map instead of an
    // exception. A link whose canonical target fails is skipped; the others map from the real
    // device path, e.g. /dev/ttyUSB0, to every by-id link naming it.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec)) {
        fs::path target = fs::canonical(entry.path(), ec);
        if (!ec) {
            names[target.string()].push_back(entry.path().string());
        }
    }
    return names;
}

// Serial devices the kernel knows, found without opening any of them: USB and ACM adapters
// are listed when present; a built-in ttyS port only when its UART type is not 0 ("no
// port here").
std::vector<std::string> serialDevices() {
    std::vector<std::string> found;
    std::error_code ec;
    // A missing /sys/class/tty gives an empty list. Only entries with a "device" link are kept.
    for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec)) {
        std::string name = entry.path().filename().string();
        if (!fs::exists(entry.path() / "device", ec)) {
            continue; // virtual terminals, pseudo-terminals
        }
        // ttyUSB and ttyACM entries are taken as they are. A ttyS entry needs a readable, non-zero
        // integer in its "type" file.
        if (name.rfind("ttyS", 0) == 0) {
            std::ifstream type(entry.path() / "type");
            int t = 0;
            if (!(type >> t) || t == 0) {
                continue;
            }
        }
        found.push_back("/dev/" + name);
    }
    // Sorted so the listing is the same on each run.
    std::sort(found.begin(), found.end());
    return found;
}

// Declared ahead because the Command constants below need these function pointers.
int readCommand(std::span<const std::string> args);
int writeCommand(std::span<const std::string> args);
int portsCommand(std::span<const std::string> args);

// The summary appears in the command list. The usage is printed for --help and after every usage
// error of the command.
const Command kRead{
    "read", "read the parameter set out of an adapter into a file",
    "Usage: kvr4 read --mode rk512|ts (--port COMn | --device PATH) -o FILE [--force]\n"
    "                 [--log LOGFILE] [--answer-timeout MS]\n"
    "Reads the parameter set of the adapter mode out of the adapter on the serial line\n"
    "and saves it as a parameter file.\n"
    "  --mode rk512|ts   adapter mode\n"
    "  --port COMn       port COM1..COM4 (mapped in section \"Ports\" of the settings)\n"
    "  --device PATH     the serial device itself\n"
    "  -o, --output FILE parameter file to write\n"
    "  -f, --force       replace an existing file\n"
    "  --log LOGFILE     time-stamped hex log of every byte on the line\n"
    "  --answer-timeout MS  how long the adapter may take to answer a DiruRurozev\n"
    "                    telegram (100..600000 ms; default: setting AnswerTimeout, else 5000)\n"
    "Exit status 0 on success; otherwise the job's error message on stderr.\n",
    readCommand};
const Command kWrite{
    "write", "write a parameter file into an adapter",
    "Usage: kvr4 write FILE (--port COMn | --device PATH) [--verify [--json]] [--log LOGFILE]\n"
    "Writes the parameter set of FILE into the adapter on the serial line; the adapter\n"
    "mode is the file's.\n"
    "  --verify          then read the set back and compare every field that travels to\n"
    "                    the adapter; a difference fails the write (exit status 1) and\n"
    "                    each differing field is listed on stderr: written | adapter\n"
    "  --json            with --verify: print the outcome as JSON on stdout\n"
    "  --port COMn       port COM1..COM4 (mapped in section \"Ports\" of the settings)\n"
    "  --device PATH     the serial device itself\n"
    "  --log LOGFILE     time-stamped hex log of every byte on the line\n"
    "  --answer-timeout MS  how long the adapter may take to answer a DiruRurozev\n"
    "                    telegram (100..600000 ms; default: setting AnswerTimeout, else 5000)\n"
    "Exit status 0 on success; otherwise the job's error message on stderr.\n"
    "Every read and write goes into the commissioning record (kvr4 history).\n",
    writeCommand};
const Command kPorts{"ports", "list the COMn mapping and the serial devices found",
                     "Usage: kvr4 ports\n"
                     "Lists the devices COM1..COM4 stand for (section \"Ports\" of the\n"
                     "settings) and the serial devices of this machine, with their\n"
                     "/dev/serial/by-id names. No device is opened.\n",
                     portsCommand};

// Building these objects during static initialisation appends the three commands to the registry;
// main only looks them up by name.
const CommandRegistrar kRegisterRead{kRead};
const CommandRegistrar kRegisterWrite{kWrite};
const CommandRegistrar kRegisterPorts{kPorts};

constexpr OptionSpec kReadOptions[] = {
    {"mode", 0, true}, {"port", 0, true},     {"device", 0, true},         {"output", 'o', true},
    {"log", 0, true},  {"force", 'f', false}, {"answer-timeout", 0, true},
};
// write accepts mode, output and force only so that writeCommand can refuse them with a message
// naming read, rather than calling them unknown.
constexpr OptionSpec kWriteOptions[] = {
    {"mode", 0, true},           {"port", 0, true},    {"device", 0, true},
    {"output", 'o', true},       {"log", 0, true},     {"force", 'f', false},
    {"answer-timeout", 0, true}, {"verify", 0, false}, {"json", 0, false},
};

int readCommand(std::span<const std::string> args) {
    auto p = ParseArgs(args, kReadOptions, kRead);
    if (const auto exit = ExitAfterParsing(p, kRead)) {
        return *exit;
    }
    if (!p->positional.empty()) {
        return UsageError(kRead, "unexpected argument '" + p->positional.front() + "'");
    }
    // A missing --mode becomes "" and fails the same test as a wrong one.
    std::string mode = p->value("mode").value_or("");
    if (mode != "rk512" && mode != "ts") {
        return UsageError(kRead, "--mode must be rk512 or ts");
    }
    std::string output = p->value("output").value_or("");
    if (output.empty()) {
        return UsageError(kRead, "-o FILE is missing");
    }
    // Preset to kExitUsage; ParseLineOptions replaces it with UsageError's status when it fails.
    int status = kExitUsage;
    auto line = ParseLineOptions(*p, kRead, status);
    if (!line) {
        return status;
    }
    // The set read would be lost if it could not be saved: the output is checked before the
    // adapter is spoken to.
    if (!p->has("force") && PathExists(output)) {
        WarnText("CliFileExists", "%s exists already; give --force to replace it", {output});
        return kExitFailed;
    }
    // With --force an existing file passes the test above. This check still stops an unwritable
    // target before the line is opened.
    if (const FileFailure failure = CheckWritableTarget(output)) {
        ReportFileError(wcCannotCreate, foWrite, output, failure);
        return kExitFailed;
    }
    // A read starts from an empty set: the adapter fills the body.
    ParamSetRecord record{};
    AdapterMode jobMode = AdapterMode::Rk512;
    if (mode == "ts") {
        record.Ts.TsVersion = kTsVersion;
        jobMode = AdapterMode::Ts;
    }
    // The read is recorded inside RunLineJob whatever its result, so a failed save below still
    // leaves a successful read in the record.
    TJobOutcome outcome;
    // The record is appended by RunLineJob; the set's fingerprint is that of the file saved.
    status = RunLineJob(TJobKind::Read, jobMode, record, *line, "read", output, outcome);
    // A failed or aborted read returns here, so no file is written and an existing one stays as it
    // was.
    if (status != kExitOk) {
        return status;
    }
    return WriteParamFile(output, jobMode, record) ? kExitOk : kExitFailed;
}

int writeCommand(std::span<const std::string> args) {
    auto p = ParseArgs(args, kWriteOptions, kWrite);
    if (const auto exit = ExitAfterParsing(p, kWrite)) {
        return *exit;
    }
    // Exactly one positional argument: the file whose set is sent.
    if (p->positional.size() != 1) {
        return UsageError(kWrite, "give exactly one parameter file");
    }
    if (p->has("mode") || p->has("output") || p->has("force")) {
        return UsageError(kWrite, "the mode comes from the file; -o and --force belong to read");
    }
    if (p->has("json") && !p->has("verify")) {
        return UsageError(kWrite, "--json belongs to --verify");
    }
    int status = kExitUsage;
    auto line = ParseLineOptions(*p, kWrite, status);
    if (!line) {
        return status;
    }
    const std::string& file = p->positional.front();
    ParamSetRecord record{};
    if (!ReadParamFile(file, record)) {
        return kExitFailed;
    }
    // The whole header word must name the mode: a write sends nothing of doubtful meaning.
    std::optional<AdapterMode> known;
    // A file of the old format version is taken as RK512 whatever its AdapterMode word says.
    // Otherwise the word must map to a mode and back to the same word. A word that
    // AdapterModeOfHeader accepts but HeaderModeValue would not produce again is refused.
    if (record.Header.FormatVersion == kFormatVersionOld) {
        known = AdapterMode::Rk512; // the older layout knows no other mode
    } else if (const auto low = AdapterModeOfHeader(record.Header.AdapterMode);
               low && HeaderModeValue(*low) == record.Header.AdapterMode) {
        known = low;
    }
    if (!known) {
        std::fprintf(stderr, "kvr4 write: %s names no adapter mode (AdapterMode %u)\n",
                     file.c_str(), static_cast<unsigned>(record.Header.AdapterMode));
        return kExitFailed;
    }
    const AdapterMode jobMode = *known;
    TJobOutcome outcome;
    // A plain write returns the job's status directly, and nothing is printed on stdout.
    if (!p->has("verify")) {
        return RunLineJob(TJobKind::Write, jobMode, record, *line, "write", file, outcome);
    }
    // The verify job fills outcome.Differences and ReadBack. The listing goes to stderr, so with
    // --json stdout holds only the JSON object. "result" is 0 on success, else outcome.Result.
    // "verified" follows the exit status.
    status = RunLineJob(TJobKind::Verify, jobMode, record, *line, "verify", file, outcome);
    if (!outcome.Differences.empty()) {
        std::fputs(DifferenceLines(outcome.Differences).c_str(), stderr);
    }
    if (p->has("json")) {
        std::printf(
            "{\"file\": %s, \"verified\": %s, \"result\": %d, \"differences\": %s}\n",
            JsonLatin1String(file).c_str(), status == kExitOk ? "true" : "false",
            outcome.Ok ? 0 : outcome.Result,
            DifferencesJson(outcome.Differences, record, outcome.ReadBack, "written", "adapter")
                .c_str());
    }
    return status;
}

int portsCommand(std::span<const std::string> args) {
    // An empty option list makes every option except --help unknown.
    auto p = ParseArgs(args, {}, kPorts);
    if (const auto exit = ExitAfterParsing(p, kPorts)) {
        return *exit;
    }
    if (!p->positional.empty()) {
        return UsageError(kPorts, "ports takes no arguments");
    }
    std::printf("Port  Device\n");
    // The mapping is resolved through the settings only; no device is opened.
    for (int n = 1; n <= 4; ++n) {
        std::printf("COM%d  %s\n", n, ComDevicePath(n, portsLookup).c_str());
    }
    auto ids = byIdNames();
    std::vector<std::string> devices = serialDevices();
    // by-id targets absent from the sysfs list are appended after the sorted entries, in map
    // order, so each device that has a by-id name is listed.
    for (const auto& entry : ids) {
        if (std::find(devices.begin(), devices.end(), entry.first) == devices.end()) {
            devices.push_back(entry.first);
        }
    }
    std::printf("\nSerial devices found:\n");
    if (devices.empty()) {
        std::printf("  (none)\n");
    }
    for (const auto& d : devices) {
        std::printf("  %s", d.c_str());
        // Each device is followed on the same line by all its by-id names.
        if (auto it = ids.find(d); it != ids.end()) {
            for (const auto& n : it->second) {
                std::printf("  %s", n.c_str());
            }
        }
        std::printf("\n");
    }
    return kExitOk;
}

} // namespace

// Shared with diff's usage text. It must stay in step with LineOptionSpecs and ParseLineOptions.
const char* const kLineOptionsUsage =
    "  --port COMn       port COM1..COM4 (mapped in section \"Ports\" of the settings)\n"
    "  --device PATH     the serial device itself\n"
    "  --log LOGFILE     time-stamped hex log of every byte on the line\n"
    "  --answer-timeout MS  how long the adapter may take to answer a DiruRurozev\n"
    "                    telegram (100..600000 ms; default: setting AnswerTimeout, else 5000)\n";

// A static array, so the returned span stays valid after the call; diff appends these specs to its
// own.
std::span<const OptionSpec> LineOptionSpecs() {
    static constexpr OptionSpec options[] = {
        {"port", 0, true}, {"device", 0, true}, {"log", 0, true}, {"answer-timeout", 0, true}};
    return options;
}

// runDiff uses this to choose between two files and a file against the adapter.
bool NamesLine(const ParsedArgs& p) {
    return p.has("port") || p.has("device");
}

std::optional<LineOptions> ParseLineOptions(const ParsedArgs& p, const Command& c, int& status) {
    LineOptions line;
    line.port = p.value("port").value_or("");
    line.device = p.value("device").value_or("");
    line.log = p.value("log").value_or("");
    // Both empty or both given is an error. An empty string means the option was absent, since
    // ParseArgs refuses empty values.
    if (line.port.empty() == line.device.empty()) {
        status = UsageError(c, "give either --port COMn or --device PATH");
        return std::nullopt;
    }
    // A path containing a NUL byte is refused, because as a C string it would name a shorter path.
    if (!line.device.empty() && line.device.find('\0') != std::string::npos) {
        status = UsageError(c, "bad device path");
        return std::nullopt;
    }
    if (!line.port.empty() && !validPortName(line.port)) {
        status = UsageError(c, "--port must be COM1, COM2, COM3 or COM4");
        return std::nullopt;
    }
    // Without the option, answerTimeout stays 0, meaning the setting or the default. A given value
    // outside kAnswerTimeoutMin..kAnswerTimeoutMax is a usage error.
    if (auto t = p.value("answer-timeout"); t && !ParseAnswerTimeout(*t, line.answerTimeout)) {
        status = UsageError(c, "--answer-timeout must be a number of milliseconds from " +
                                   std::to_string(kAnswerTimeoutMin) + " to " +
                                   std::to_string(kAnswerTimeoutMax));
        return std::nullopt;
    }
    return line;
}

void RecordJob(std::string_view job, AdapterMode mode, const LineOptions& line,
               const TJobOutcome& outcome, const std::string& file, const ParamSetRecord& record,
               const std::string& failureText) {
    // No log is passed: the target only describes the line in the entry and opens nothing.
    const AuftragTarget target = lineTarget(line, nullptr);
    std::string error;
    // The record must never cost the job: a failure to append is a note, not a failure.
    if (!AppendHistory(
            MakeJobHistoryEntry("kvr4", job, mode, target, outcome, file, record, failureText), {},
            kHistoryMaxBytes, &error)) {
        std::fprintf(stderr, "kvr4: note: the commissioning record was not written: %s\n",
                     error.c_str());
    }
}

int RunLineJob(TJobKind kind, AdapterMode mode, ParamSetRecord& record, const LineOptions& line,
               std::string_view job, const std::string& file, TJobOutcome& outcome) {
    // logFile is declared before log, so log is destroyed first while the file it writes to is
    // still open.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> logFile(nullptr, &std::fclose);
    std::unique_ptr<TLineLog> log;
    if (!line.log.empty()) {
        logFile.reset(std::fopen(line.log.c_str(), "w"));
        // When the log cannot be opened, no job runs and nothing is recorded.
        if (!logFile) {
            std::fprintf(stderr, "kvr4: cannot write the log file %s: %s\n", line.log.c_str(),
                         FileReasonText(FileFailureFromErrno(errno)).c_str());
            return kExitFailed;
        }
        log = std::make_unique<TLineLog>(logFile.get());
    }
    const AuftragTarget target = lineTarget(line, log.get());
    // Guard and window are created just before RunJob. The window is destroyed first, so its
    // ProgressLine clears the bar; then the guard restores the handlers.
    InterruptGuard guard;
    CommandWindow window;
    outcome = RunJob(kind, mode, record, target, window);
    // Only a successful read passes through TerminateStringFields, before the set is recorded and
    // handed back for saving.
    if (kind == TJobKind::Read && outcome.Ok) {
        TerminateStringFields(record);
    }
    std::string failure;
    // When interrupted, the failure text is "aborted" and outcome.Aborted is set, so runDiff's own
    // record also reads "aborted".
    if (!outcome.Ok) {
        failure = g_interrupted ? std::string("aborted") : JobFailureText(outcome);
        if (g_interrupted) {
            outcome.Aborted = true;
        }
    }
    // runDiff records a comparison itself, after comparing, with the count of differing fields;
    // recording here too would enter it twice.
    if (job != "compare") {
        RecordJob(job, mode, line, outcome, file, record, failure);
    }
    // An interrupt fails the command even when the job happened to finish.
    if (g_interrupted) {
        std::fprintf(stderr, "kvr4: job aborted\n");
        return kExitFailed;
    }
    return outcome.Ok ? kExitOk : kExitFailed;
}

// The name is left-aligned in 24 columns plus a space. Longer names push the values right, and
// snprintf cuts a name at 62 characters plus the space.
std::string DifferenceLines(const std::vector<TFieldDifference>& differences) {
    std::string out;
    for (const TFieldDifference& d : differences) {
        char head[64];
        std::snprintf(head, sizeof head, "%-24s ", d.Field.c_str());
        out += head + d.Left + " | " + d.Right + "\n";
    }
    return out;
}

// Fields that FindField does not know are skipped. Values come from JsonValue on both sets, not
// from the difference's text. No differences give "[]".
std::string DifferencesJson(const std::vector<TFieldDifference>& differences,
                            const ParamSetRecord& left, const ParamSetRecord& right,
                            std::string_view leftName, std::string_view rightName) {
    std::string out = "[";
    for (const TFieldDifference& d : differences) {
        const FieldInfo* f = FindField(d.Field);
        if (f == nullptr) {
            continue;
        }
        // More than one character means an object follows "[" already and needs a separating
        // comma.
        out += out.size() > 1 ? ", " : "";
        out += "{\"field\": " + JsonLatin1String(d.Field) + ", \"" + std::string(leftName) +
               "\": " + JsonValue(left, *f) + ", \"" + std::string(rightName) +
               "\": " + JsonValue(right, *f) + "}";
    }
    return out + "]";
}

} // namespace kvr4::cli
