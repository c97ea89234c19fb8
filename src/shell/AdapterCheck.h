#pragma once
// The main window's checks of what an adapter holds: the "Verify after writing" setting,
// the jobs with their outcome (identity, set read back, differences), the compare window
// for Compare with adapter and for a failed verification, the adapter's identity in the
// status bar, and the commissioning record's window.

#include "jobs/gui/DesktopJob.h"
#include "params/Data.h"
#include "params/RecordDiff.h"
#include "platform/AdapterIdentity.h"

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QWidget;

namespace kvr4 {

class TCompareForm;

// "Verify" of section "Application": on unless the value says otherwise (TRUE/FALSE).
bool VerifyAfterWriting();
void SetVerifyAfterWriting(bool on);

// What runs a desktop job with its whole outcome (RunDesktopJob; tests put their own).
using AdapterOutcomeRunner = std::function<TJobOutcome(
    TDesktopJob job, AdapterMode mode, ParamSetRecord& record, const std::string& port,
    const std::string& fileName, QWidget* parent)>;
// A runner on a plain read/write function (the older seam of the main window): Verify runs
// as a write, Compare reads into a record of its own and compares.
using AdapterJobFunction = std::function<bool(AdapterMode mode, bool write, ParamSetRecord& record,
                                              const std::string& port, QWidget* parent)>;
AdapterOutcomeRunner OutcomeRunnerOf(AdapterJobFunction run);

// Shows the comparison of `openSet` with what the adapter holds in a compare window of
// `parent` (one at a time: an open one is replaced).
TCompareForm* ShowAdapterComparison(QWidget* parent, const ParamSetRecord& openSet,
                                    const ParamSetRecord& adapter, AdapterMode mode,
                                    const std::vector<TFieldDifference>& differences,
                                    const TAdapterIdentity& identity);

// The status bar's text for the adapter's identity after a job; empty when it named none.
std::string IdentityStatusText(const TAdapterIdentity& identity);

// Shows the commissioning record's window of `parent` (one at a time).
QWidget* ShowHistoryWindow(QWidget* parent);

} // namespace kvr4
