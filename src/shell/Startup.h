#pragma once
// Program start of the desktop program: the single-instance check with its count in the
// settings file, the command-line scan, and the end of a run.

#include "platform/InstanceLock.h"

#include <string>
#include <vector>

namespace kvr4 {

// Options begin with "-" or "/" (see IsOption for paths); at most kMaxOptions are kept, each
// without its prefix and cut to kMaxOptionLength characters. The first other argument (an option
// beyond the eighth included, with its prefix) is the file argument.
inline constexpr std::size_t kMaxOptions = 8;
inline constexpr std::size_t kMaxOptionLength = 15;

struct TCommandLine {
    std::vector<std::string> Options;
    std::string FileArg;
    // True when the option was given (exact, case-sensitive: "LOAD" is not "load").
    bool Has(const std::string& option) const;
};

bool IsOption(const std::string& argument);
TCommandLine ScanCommandLine(const std::vector<std::string>& args);

// The instance check on the settings file `settings`: takes the lock; the first instance
// clears "Instance" first. Then the count is read, increased and written back. Returns the
// new count, or -1 when the lock file cannot be created. The program goes on only for 1.
int InstanceCheck(TInstanceLock& lock, const std::string& lockPath, const std::string& settings);

// Decreases "Instance" by one (an empty value stays empty; below 1 it becomes empty).
void InstanceEnd(const std::string& settings);

} // namespace kvr4
