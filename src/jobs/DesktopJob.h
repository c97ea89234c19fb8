#pragma once
// Adapter jobs from the desktop: the progress window over the main window, the port name
// mapped through the settings file, and the line traffic of the last job kept for the line
// traffic window.

#include <string>
#include <vector>

class QWidget;

namespace kvr4 {

struct ParamSetRecord;

// Runs the read (write false) or the write job of the adapter mode (1 RK512, 2 DiruRurozev)
// on the port "COM1".."COM4", which section "Ports" of the settings file maps to a device.
// The progress window shows modally over `parent`; a failure is reported by its message,
// a completed RK512 write by its note. A read fills `record`, a write sends it. Returns
// whether the job succeeded; false at once (nothing runs) for any other mode or while a
// job runs already.
bool RunAdapterJob(int adapterMode, bool write, ParamSetRecord& record, const std::string& portName,
                   QWidget* parent);

// The line traffic of the last job RunAdapterJob ran, a line per burst in the format of a
// line log file ("   0.412 TX 02"); empty before the first job.
std::vector<std::string> LastJobLog();
// True when the last job's log grew beyond its bound and lost its end.
bool LastJobLogTruncated();

} // namespace kvr4
