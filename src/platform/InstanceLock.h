#pragma once
// The single-instance guard: a lock file that stands for the named event
// "Application_" + program name. Holding an flock on it means an instance runs; the lock
// goes with the process, so a crashed instance never blocks the next start.

#include <string>

namespace kvr4 {

class TInstanceLock {
public:
    enum class State { Failed, First, Other };

    // Folder of the lock file: $XDG_RUNTIME_DIR, or /tmp with the user id in the file name
    // (several users share /tmp, and a file of another user could not be opened).
    static std::string DefaultPath(const std::string& appName);

    TInstanceLock() = default;
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Creates the lock file when missing and tries to take the lock. First: this process
    // holds it (no other instance runs); Other: another process holds it; Failed: the file
    // cannot be created or opened.
    State Acquire(const std::string& path);
    // Releases the lock and closes the file; the file itself stays (removing it could let
    // a starting instance lock a file that a third one is about to unlink).
    void Release();
    bool Held() const { return Fd_ >= 0 && Held_; }

private:
    int Fd_ = -1;
    bool Held_ = false;
};

} // namespace kvr4
