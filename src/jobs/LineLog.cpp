/*
 * Groups the bytes seen on a serial line into bursts and writes each burst as one formatted hex
 * line. Add extends the open burst, or first closes it when the direction changes or more than
 * kBurstGap has passed since the last chunk. TLoggedSerialDevice feeds Add from Read and Write of
 * the wrapped device.
 */
#include "jobs/LineLog.h"

namespace kvr4 {

namespace {
// A pause longer than this ends a burst: at 19200 baud a character takes 0.57 ms, so 5 ms
// is some nine character times, far above the gaps inside one block.
constexpr auto kBurstGap = std::chrono::milliseconds(5);
} // namespace

TLineLog::TLineLog(std::FILE* out, Clock::time_point start) : Out_(out), Start_(start) {}

TLineLog::~TLineLog() {
    Flush();
}

std::string TLineLog::FormatLine(Clock::duration sinceStart, bool transmit,
                                 std::span<const std::uint8_t> bytes) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    // A time before Start_ prints as 0.000.
    if (ms < 0) {
        ms = 0;
    }
    char head[48];
    // Example: 412 ms, transmit and the byte 0x02 give "   0.412 TX 02"; 65432 ms gives "
    // 65.432".
    std::snprintf(head, sizeof head, "%4lld.%03lld %s", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000), transmit ? "TX" : "RX");
    std::string line = head;
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::uint8_t b : bytes) {
        line += ' ';
        line += digits[b >> 4];
        line += digits[b & 0x0F];
    }
    return line;
}

void TLineLog::Add(bool transmit, std::span<const std::uint8_t> bytes, Clock::time_point at) {
    if (bytes.empty()) {
        return;
    }
    // Counted before taking the lock; Total_ is atomic, so TotalBytes needs no lock.
    Total_ += bytes.size();
    std::lock_guard lock(Mutex_);
    // The gap is measured from the last chunk, not from the burst's first byte, so a long steady
    // stream stays one line.
    if (Open_ && (transmit != Transmit_ || at - Last_ > kBurstGap)) {
        flushLocked();
    }
    if (!Open_) {
        Open_ = true;
        Transmit_ = transmit;
        First_ = at;
    }
    Burst_.insert(Burst_.end(), bytes.begin(), bytes.end());
    Last_ = at;
}

void TLineLog::Flush() {
    std::lock_guard lock(Mutex_);
    flushLocked();
}

void TLineLog::flushLocked() {
    if (!Open_) {
        return;
    }
    if (Out_ != nullptr) {
        // The line carries the time of the burst's first byte; with no output the burst is
        // discarded.
        std::string line = FormatLine(First_ - Start_, Transmit_, Burst_);
        std::fprintf(Out_, "%s\n", line.c_str());
        std::fflush(Out_);
    }
    Burst_.clear();
    Open_ = false;
}

} // namespace kvr4

namespace kvr4 {

long TLoggedSerialDevice::Read(std::uint8_t* data, std::size_t size) {
    // The read itself is not under Order_, so it can wait for input while a write runs; only its
    // logging waits.
    long n = Inner_->Read(data, size);
    if (n > 0) {
        std::lock_guard lock(Order_);
        Log_.Add(false, std::span<const std::uint8_t>(data, static_cast<std::size_t>(n)));
    }
    return n;
}

long TLoggedSerialDevice::Write(const std::uint8_t* data, std::size_t size,
                                std::chrono::milliseconds timeout) {
    std::lock_guard lock(Order_);
    long n = Inner_->Write(data, size, timeout);
    if (n > 0) {
        Log_.Add(true, std::span<const std::uint8_t>(data, static_cast<std::size_t>(n)));
    }
    return n;
}

} // namespace kvr4
