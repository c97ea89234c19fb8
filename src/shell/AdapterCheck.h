#pragma once
// The main window's checks of what an adapter holds: the "Verify after writing" setting,
// Compare with adapter (the adapter read into a record of its own, the open set untouched,
// shown in the compare window) and the commissioning record's window.

#include "params/Data.h"

#include <functional>
#include <string>

class QWidget;

namespace kvr4 {

class TCompareForm;

// "Verify" of section "Application": on unless the value says otherwise (TRUE/FALSE).
bool VerifyAfterWriting();
void SetVerifyAfterWriting(bool on);

// Reads the adapter of `mode` on `port` into a record of its own (with `read`, which runs
// the read job and reports its failure) and, when that succeeded, shows the comparison with
// `openSet` in a compare window of `parent` (one at a time: an open one is replaced).
// Returns the window, or nullptr when the read failed.
using TAdapterReader =
    std::function<bool(int mode, ParamSetRecord& record, const std::string& port)>;
TCompareForm* CompareWithAdapter(QWidget* parent, const ParamSetRecord& openSet, int mode,
                                 const std::string& port, const TAdapterReader& read,
                                 const std::string& identity);

// Shows the commissioning record's window of `parent` (one at a time).
QWidget* ShowHistoryWindow(QWidget* parent);

} // namespace kvr4
