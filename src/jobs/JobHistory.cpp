/*
 * Builds the commissioning record's entry for a finished job from its target, outcome and record,
 * and turns a failure into a one-line result text. MakeJobHistoryEntry takes the device from the
 * explicit path, or from the COM port through the target's lookup, and chooses the result code
 * from the job kind and the outcome.
 */
#include "jobs/JobHistory.h"

#include "jobs/JobTarget.h"
#include "platform/PortMap.h"

#include <cctype>

namespace kvr4 {

namespace {

// A message of several lines as one line: line ends, the line-break escapes of the language
// texts ("\n", "\p", "\t") and runs of blanks become one blank.
std::string oneLine(const std::string& text) {
    std::string out;
    bool blank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool escape = c == '\\' && i + 1 < text.size() &&
                            (text[i + 1] == 'n' || text[i + 1] == 'p' || text[i + 1] == 't');
        // Example: Port, a backslash-n escape, two blanks, busy and a trailing blank become "Port
        // busy". The escape and the blanks leave one pending blank, which is written only before a
        // later character.
        if (escape || c == '\r' || c == '\n' || c == '\t' || c == ' ') {
            i += escape ? 1 : 0;
            // A pending blank is set only once there is text, so leading and trailing blanks never
            // reach the result.
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out += ' ';
            blank = false;
        }
        out += c;
    }
    return out;
}

} // namespace

std::string JobFailureText(const TJobOutcome& outcome) {
    if (outcome.Aborted) {
        return "aborted";
    }
    return oneLine(AuftragErrorMessage(outcome.Result, Auftrag()));
}

THistoryEntry MakeJobHistoryEntry(std::string_view program, std::string_view job, AdapterMode mode,
                                  const AuftragTarget& target, const TJobOutcome& outcome,
                                  const std::string& file, const ParamSetRecord& record,
                                  const std::string& failureText) {
    THistoryEntry e;
    e.Time = UtcTimestamp();
    e.Program = std::string(program);
    e.User = CurrentUserName();
    e.Job = std::string(job);
    e.Mode = mode == AdapterMode::Ts ? "ts" : "rk512";
    if (!target.DevicePath.empty()) {
        e.Device = target.DevicePath;
    } else {
        // The port name is upper-cased, so "com2" is stored as "COM2" and its digit passes 2 to
        // ComDevicePath.
        std::string port = target.PortName;
        for (char& c : port) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        e.Port = port;
        if (IsComPortName(port)) {
            e.Device = ComDevicePath(port[3] - '0', target.Lookup ? target.Lookup : PortLookup{});
        }
    }
    if (!e.Device.empty()) {
        e.DeviceById = SerialByIdName(e.Device);
    }
    e.Identity = outcome.Identity;
    e.File = file;
    // Only a failed read goes without a fingerprint; every other job, failed or not, fingerprints
    // the record as it stands.
    const bool readFailed = job == "read" && !outcome.Ok;
    if (!readFailed) {
        e.Sha256 = RecordSha256(record, mode);
    }
    if (outcome.Ok && (job != "compare" || outcome.Differences.empty())) {
        e.Result = 0;
        e.ResultText = "OK";
    } else if (outcome.Ok) {
        e.Result = kHistoryDiffers;
        e.ResultText = failureText;
    } else {
        // An abort is recorded as -1, whatever result code the engine left.
        e.Result = outcome.Aborted ? -1 : outcome.Result;
        e.ResultText = failureText;
    }
    e.DurationMs = outcome.Duration.count();
    return e;
}

} // namespace kvr4
