/*
 * Builds job targets that resolve COM1..COM4 through the settings file, and a bounded in-memory
 * line log. TMemoryLineLog points a TLineLog at a stdio stream whose write callback appends to a
 * string under a mutex, so Lines() can be read while the job's serial threads write.
 */
#include "jobs/JobTarget.h"

#include "jobs/LineLog.h"
#include "language/Settings.h"
#include "platform/PortMap.h"
#include "platform/TermiosSerial.h"

#include <cstdio>

namespace kvr4 {

bool IsComPortName(const std::string& name) {
    // The upper-casing is ASCII only: "com3" passes, while "COM5" fails on the digit and "COM10"
    // on the length.
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return name.size() == 4 && upper(name[0]) == 'C' && upper(name[1]) == 'O' &&
           upper(name[2]) == 'M' && name[3] >= '1' && name[3] <= '4';
}

AuftragTarget MakeAuftragTarget(const std::string& portName, const std::string& devicePath,
                                TLineLog* log) {
    AuftragTarget target;
    // The settings string names the port "Com1"; the serial layer maps it through the lookup.
    target.PortName = IsComPortName(portName) ? "Com" + portName.substr(3) : portName;
    target.DevicePath = devicePath;
    // The lookup reads the settings each time it is called, not when the target is made.
    target.Lookup = [](std::string_view key) { return GetINI(kPortsSection, key); };
    if (log != nullptr) {
        target.Factory = [log]() -> std::unique_ptr<ISerialDevice> {
            return std::make_unique<TLoggedSerialDevice>(std::make_unique<TermiosSerialDevice>(),
                                                         *log);
        };
    }
    return target;
}

TMemoryLineLog::TMemoryLineLog() {
    cookie_io_functions_t io{};
    io.write = &TMemoryLineLog::write;
    // fopencookie is a glibc extension, and with only a write callback the stream is write-only.
    // If it fails, Log_ stays null and Log() hands the job no log.
    Stream_ = fopencookie(this, "w", io);
    if (Stream_ != nullptr) {
        Log_ = std::make_unique<TLineLog>(Stream_);
    }
}

TMemoryLineLog::~TMemoryLineLog() {
    Log_.reset(); // writes the open burst
    if (Stream_ != nullptr) {
        std::fclose(Stream_);
    }
}

void TMemoryLineLog::Flush() {
    if (Log_) {
        Log_->Flush();
    }
}

ssize_t TMemoryLineLog::write(void* cookie, const char* data, size_t size) {
    auto* self = static_cast<TMemoryLineLog*>(cookie);
    std::lock_guard lock(self->Mutex_);
    // Once a chunk is refused the log stays truncated, so later, smaller lines cannot follow a
    // gap.
    if (self->Truncated_ || self->Text_.size() + size > kMaxBytes) {
        self->Truncated_ = true;
    } else {
        self->Text_.append(data, size);
    }
    return static_cast<ssize_t>(size); // dropped bytes count as written: the job goes on
}

std::vector<std::string> TMemoryLineLog::Lines() const {
    std::lock_guard lock(Mutex_);
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // Text after the last newline is not returned, so a partial line never shows.
    for (std::size_t nl = Text_.find('\n'); nl != std::string::npos; nl = Text_.find('\n', begin)) {
        lines.push_back(Text_.substr(begin, nl - begin));
        begin = nl + 1;
    }
    return lines;
}

bool TMemoryLineLog::Truncated() const {
    std::lock_guard lock(Mutex_);
    return Truncated_;
}

} // namespace kvr4
