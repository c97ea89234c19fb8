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

// The instance check on the settings file `settings`: takes the lock. The instance that
// gets it is the first, whatever the count says, and writes the count 1 (a count left by a
// killed run is void). Another start returns the count read plus one, at least 2, and
// writes nothing. Returns -1 when the lock file cannot be created. The program goes on
// only for 1.
int InstanceCheck(TInstanceLock& lock, const std::string& lockPath, const std::string& settings);

// Decreases "Instance" by one, at the end of the first instance (an empty value stays
// empty; below 1 it becomes empty).
void InstanceEnd(const std::string& settings);

} // namespace kvr4
