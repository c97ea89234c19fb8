/*
 * Runs desktop jobs one at a time, each with a fresh in-memory log and a progress window, and
 * records each in the job history. RunDesktopJob refuses re-entry through g_running and maps the
 * desktop job onto RunJob; Compare reads into a separate set and diffs it against the record. It
 * then flushes the log, keeps the adapter identity for later queries, and appends a history entry
 * with a failure text. The last log and identity stay available until the next job replaces them.
 */
#include "jobs/gui/DesktopJob.h"

#include "jobs/JobHistory.h"
#include "jobs/JobTarget.h"
#include "jobs/gui/AuftragForm.h"
#include "params/Data.h"

#include <memory>

namespace kvr4 {

namespace {

// The log of the job running now or run last. Replaced when the next job starts.
std::unique_ptr<TMemoryLineLog> g_lastLog;
// Set for the whole of RunDesktopJob; a call meanwhile returns at once with Result -1 and Ok
// false.
bool g_running = false;
TAdapterIdentity g_lastIdentity;

std::string_view historyName(TDesktopJob job) {
    switch (job) {
    case TDesktopJob::Read:
        return "read";
    case TDesktopJob::Write:
        return "write";
    case TDesktopJob::Verify:
        return "verify";
    case TDesktopJob::Compare:
        return "compare";
    }
    return "read";
}

} // namespace

TJobOutcome RunDesktopJob(TDesktopJob job, AdapterMode mode, ParamSetRecord& record,
                          const std::string& portName, const std::string& fileName,
                          QWidget* parent) {
    TJobOutcome outcome;
    outcome.Result = -1;
    if (g_running) {
        return outcome;
    }
    g_running = true;
    // A new log per job, so LastJobLog shows only this job's lines; the target writes into it.
    g_lastLog = std::make_unique<TMemoryLineLog>();
    const AuftragTarget target = MakeAuftragTarget(portName, {}, g_lastLog->Log());
    {
        // The form is destroyed at the end of this block, before the log is flushed and the
        // history written.
        TAuftragForm form(parent);
        switch (job) {
        case TDesktopJob::Read:
            outcome = RunJob(TJobKind::Read, mode, record, target, form);
            break;
        case TDesktopJob::Write:
            outcome = RunJob(TJobKind::Write, mode, record, target, form);
            break;
        case TDesktopJob::Verify:
            outcome = RunJob(TJobKind::Verify, mode, record, target, form);
            break;
        case TDesktopJob::Compare: {
            // Compare leaves the record untouched. It reads into a fresh set prepared as RunJob
            // prepares its read-back, and differences are computed only after a good read.
            ParamSetRecord adapter{};
            if (mode == AdapterMode::Ts) {
                adapter.Ts.TsVersion = kTsVersion;
            }
            outcome = RunJob(TJobKind::Read, mode, adapter, target, form);
            adapter.Header.AdapterMode = HeaderModeValue(mode);
            outcome.ReadBack = adapter;
            if (outcome.Ok) {
                outcome.Differences = CompareWithAdapter(record, adapter, mode);
            }
            break;
        }
        }
    }
    g_lastLog->Flush();
    g_lastIdentity = outcome.Identity;
    std::string failure;
    // A failed job is described by JobFailureText; a good one with differences gets a count such
    // as "3 field(s) differ"; otherwise failure stays empty.
    if (!outcome.Ok) {
        failure = JobFailureText(outcome);
    } else if (!outcome.Differences.empty()) {
        failure = std::to_string(outcome.Differences.size()) + " field(s) differ";
    }
    // The record must never cost the job: a failure to append is not reported here.
    AppendHistory(MakeJobHistoryEntry("KVR4par", historyName(job), mode, target, outcome, fileName,
                                      record, failure));
    // Cleared only after the history entry, so the next job can start.
    g_running = false;
    return outcome;
}

bool RunAdapterJob(AdapterMode adapterMode, bool write, ParamSetRecord& record,
                   const std::string& portName, QWidget* parent) {
    // A plain read or write without a file name, reduced to its success flag.
    return RunDesktopJob(write ? TDesktopJob::Write : TDesktopJob::Read, adapterMode, record,
                         portName, {}, parent)
        .Ok;
}

TAdapterIdentity LastJobIdentity() {
    return g_lastIdentity;
}

std::vector<std::string> LastJobLog() {
    // Empty before the first job; afterwards the lines of the last or running job.
    return g_lastLog ? g_lastLog->Lines() : std::vector<std::string>{};
}

bool LastJobLogTruncated() {
    return g_lastLog && g_lastLog->Truncated();
}

} // namespace kvr4
