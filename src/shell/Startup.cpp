#include "shell/Startup.h"

#include "language/Settings.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace kvr4 {

namespace {
constexpr const char* kSection = "Application";
constexpr const char* kInstanceKey = "Instance";
} // namespace

bool TCommandLine::Has(const std::string& option) const {
    for (const std::string& o : Options) {
        if (o == option) {
            return true;
        }
    }
    return false;
}

// On Linux a "/" also begins every absolute path: the file manager passes the file as
// "/home/user/set.skf /LOAD". An argument after "/" is an option only when it holds no
// further "/" and names nothing that exists, so "/LOAD" is an option and "/set.skf" of an
// existing file in the root folder is the file.
bool IsOption(const std::string& a) {
    if (a.empty()) {
        return false;
    }
    if (a[0] == '-') {
        return true;
    }
    return a[0] == '/' && a.find('/', 1) == std::string::npos && !PathExists(a);
}

TCommandLine ScanCommandLine(const std::vector<std::string>& args) {
    TCommandLine cmd;
    bool haveFile = false;
    for (const std::string& a : args) {
        const bool option = IsOption(a);
        if (option && cmd.Options.size() < kMaxOptions) {
            cmd.Options.push_back(a.substr(1, kMaxOptionLength));
        } else if (!haveFile) {
            cmd.FileArg = a;
            haveFile = true;
        }
    }
    return cmd;
}

int InstanceCheck(TInstanceLock& lock, const std::string& lockPath, const std::string& settings) {
    const TInstanceLock::State state = lock.Acquire(lockPath);
    if (state == TInstanceLock::State::Failed) {
        return -1;
    }
    if (state == TInstanceLock::State::Other) {
        // The lock alone says who is first: the instance holding it may not have written its
        // count yet. A second start writes nothing either: its count would be gone again at
        // once, and its write could undo one of the running instance's between its read and
        // its rename.
        return static_cast<int>(std::max(2L, ReadININumber(settings, kSection, kInstanceKey) + 1));
    }
    // Nobody else runs when the lock was free: a count left over by an instance that was
    // killed is void, and the count starts again at 1 (one write instead of clearing first).
    WriteINIString(settings, kSection, kInstanceKey, "1");
    return 1;
}

void InstanceEnd(const std::string& settings) {
    const std::string value = ReadINIString(settings, kSection, kInstanceKey);
    if (value.empty()) {
        WriteINIString(settings, kSection, kInstanceKey, "");
        return;
    }
    const long count = ReadININumber(settings, kSection, kInstanceKey) - 1;
    WriteINIString(settings, kSection, kInstanceKey, count < 1 ? "" : std::to_string(count));
}

} // namespace kvr4
