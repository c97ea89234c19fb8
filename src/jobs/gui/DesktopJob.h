#pragma once
// Adapter jobs from the desktop: the progress window over the main window, the port name
// mapped through the settings file, the line traffic of the last job kept for the line
// traffic window, and an entry in the commissioning record for every job that ran.

#include "jobs/VerifyJob.h"
#include "params/Data.h"
#include "platform/AdapterIdentity.h"

#include <string>
#include <vector>

class QWidget;

namespace kvr4 {

struct ParamSetRecord;

// Runs the read (write false) or the write job of the adapter mode
// on the port "COM1".."COM4", which section "Ports" of the settings file maps to a device.
// The progress window shows modally over `parent`; a failure is reported by its message,
// a completed RK512 write by its note. A read fills `record`, a write sends it. Returns
// whether the job succeeded; false at once (nothing runs) while a job runs already. The job goes
// into the commissioning record without a file name.
bool RunAdapterJob(AdapterMode adapterMode, bool write, ParamSetRecord& record,
                   const std::string& portName, QWidget* parent);

enum class TDesktopJob : std::uint8_t {
    Read,    // fills `record` from the adapter
    Write,   // sends `record`
    Verify,  // sends `record`, reads it back into outcome.ReadBack and compares
    Compare, // reads the adapter into outcome.ReadBack and compares it with `record`, which
             // stays untouched; outcome.Ok tells whether the read succeeded
};

// Runs a job as RunAdapterJob does and returns its whole outcome: the adapter's identity, and
// for Verify and Compare the set the adapter holds and the fields that differ (Left: the
// value of `record`, Right: the adapter's, in the field names and value forms of
// `kvr4 show`). A verification that found differences has shown the job's error message
// for kResultVerifyDiffers and returns Ok false with the differences; one that could not read
// back returns the read's result code and no differences. `fileName` (may be empty) goes into
// the commissioning record, program "KVR4par". Returns Ok false and Result -1 at once
// while a job runs already.
TJobOutcome RunDesktopJob(TDesktopJob job, AdapterMode adapterMode, ParamSetRecord& record,
                          const std::string& portName, const std::string& fileName,
                          QWidget* parent);

// How the adapter named itself in the last job (empty for RK512, before the first job, and
// when the last job failed before the identification).
TAdapterIdentity LastJobIdentity();

// The line traffic of the last job RunAdapterJob ran, a line per burst in the format of a
// line log file ("   0.412 TX 02"); empty before the first job.
std::vector<std::string> LastJobLog();
// True when the last job's log grew beyond its bound and lost its end.
bool LastJobLogTruncated();

} // namespace kvr4
