/*
 * Runs one adapter job at a time from the desktop and keeps its line traffic in a process-wide
 * memory log. LastJobLog and LastJobLogTruncated read that log until the next job replaces it.
 */
#include "jobs/DesktopJob.h"

#include "jobs/AuftragForm.h"
#include "jobs/JobTarget.h"
#include "params/Data.h"

#include <memory>

namespace kvr4 {

namespace {

// The log of the job running now or run last. Replaced when the next job starts.
std::unique_ptr<TMemoryLineLog> g_lastLog;
// Set for the length of a job; a second call meanwhile returns false without touching the log of
// the running job.
bool g_running = false;

} // namespace

bool RunAdapterJob(int adapterMode, bool write, ParamSetRecord& record, const std::string& portName,
                   QWidget* parent) {
    if ((adapterMode != amRK512 && adapterMode != amTS) || g_running) {
        return false;
    }
    g_running = true;
    g_lastLog = std::make_unique<TMemoryLineLog>();
    const AuftragTarget target = MakeAuftragTarget(portName, {}, g_lastLog->Log());
    bool ok = false;
    {
        // The form is destroyed at the end of this block, before the log's open burst is flushed.
        TAuftragForm form(parent);
        if (adapterMode == amTS) {
            ok = write ? TsWrite(record, target, form) : TsRead(record, target, form);
        } else {
            ok = write ? RkWrite(record, target, form) : RkRead(record, target, form);
        }
    }
    // Writes the last open burst, so that LastJobLog also holds the final bytes of the job.
    g_lastLog->Flush();
    g_running = false;
    return ok;
}

std::vector<std::string> LastJobLog() {
    return g_lastLog ? g_lastLog->Lines() : std::vector<std::string>{};
}

bool LastJobLogTruncated() {
    return g_lastLog && g_lastLog->Truncated();
}

} // namespace kvr4
