#pragma once
// Where an adapter job runs, put together the same way for every program: a port name
// COM1..COM4 mapped through the settings file's section "Ports", or a device path, and
// optionally a line log that sees every byte of the job.

#include "jobs/Auftrag.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kvr4 {

class TLineLog;

// A target for `portName` ("COM1".."COM4", any case) looked up in section "Ports" of the
// current settings file, or for `devicePath` when that is not empty. With `log` set, the
// device is wrapped so that the log sees the line traffic (the log must outlive the job).
AuftragTarget MakeAuftragTarget(const std::string& portName, const std::string& devicePath,
                                TLineLog* log);

// True for "COM1".."COM4" in any case.
bool IsComPortName(const std::string& name);

// A line log kept in memory: the lines of TLineLog (same format as a log file), readable at
// any time, also while a job writes to it. Bounded: beyond kMaxBytes of text the further
// lines are dropped and Truncated() tells so.
class TMemoryLineLog {
public:
    static constexpr std::size_t kMaxBytes = 4u << 20;

    TMemoryLineLog();
    ~TMemoryLineLog();
    TMemoryLineLog(const TMemoryLineLog&) = delete;
    TMemoryLineLog& operator=(const TMemoryLineLog&) = delete;

    // The log to hand to the job; null when the memory stream could not be made.
    TLineLog* Log() { return Log_.get(); }
    // Writes the burst still open, so that Lines() holds every byte seen so far.
    void Flush();
    // The complete lines written so far, without line ends.
    std::vector<std::string> Lines() const;
    bool Truncated() const;

private:
    static ssize_t write(void* cookie, const char* data, size_t size);

    mutable std::mutex Mutex_;
    std::string Text_;
    bool Truncated_ = false;
    std::FILE* Stream_ = nullptr;
    std::unique_ptr<TLineLog> Log_;
};

} // namespace kvr4
