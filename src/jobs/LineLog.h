#pragma once
// A time-stamped hex log of the bytes on the line, a line per burst:
//   "   0.412 TX 02"
//   "   0.413 RX 10"
// seconds since the log started (millisecond resolution), the direction, the bytes.
// A burst is a run of bytes in one direction without a pause of more than a few
// character times between them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace kvr4 {

class TLineLog {
public:
    using Clock = std::chrono::steady_clock;

    // Writes to `out` (not owned; flushed after every line).
    explicit TLineLog(std::FILE* out, Clock::time_point start = Clock::now());
    ~TLineLog();
    TLineLog(const TLineLog&) = delete;
    TLineLog& operator=(const TLineLog&) = delete;

    // Bytes seen on the line; safe to call from the serial threads.
    void Add(bool transmit, std::span<const std::uint8_t> bytes,
             Clock::time_point at = Clock::now());
    // Writes the burst still open.
    void Flush();
    // Bytes seen so far in both directions.
    std::size_t TotalBytes() const { return Total_.load(); }

    // One formatted line (without the newline).
    static std::string FormatLine(Clock::duration sinceStart, bool transmit,
                                  std::span<const std::uint8_t> bytes);

private:
    void flushLocked();

    std::FILE* Out_;
    Clock::time_point Start_;
    std::mutex Mutex_;
    bool Open_ = false;
    bool Transmit_ = false;
    Clock::time_point First_{};
    Clock::time_point Last_{};
    std::vector<std::uint8_t> Burst_;
    std::atomic<std::size_t> Total_{0};
};

} // namespace kvr4

#include "platform/SerialDevice.h"

#include <memory>

namespace kvr4 {

// A serial device that hands every byte read or written to a line log.
class TLoggedSerialDevice final : public ISerialDevice {
public:
    TLoggedSerialDevice(std::unique_ptr<ISerialDevice> inner, TLineLog& log)
        : Inner_(std::move(inner)), Log_(log) {}

    int Open(const std::string& path) override { return Inner_->Open(path); }
    void Close() override { Inner_->Close(); }
    bool IsOpen() const override { return Inner_->IsOpen(); }
    int Configure(const LineSettings& settings) override { return Inner_->Configure(settings); }
    long Read(std::uint8_t* data, std::size_t size) override;
    long Write(const std::uint8_t* data, std::size_t size,
               std::chrono::milliseconds timeout) override;
    LineWait WaitForInput(std::chrono::milliseconds timeout) override {
        return Inner_->WaitForInput(timeout);
    }
    void Interrupt() override { Inner_->Interrupt(); }
    int InputWaiting(int& count) override { return Inner_->InputWaiting(count); }
    int OutputWaiting(int& count) override { return Inner_->OutputWaiting(count); }
    int Purge(bool output, bool input) override { return Inner_->Purge(output, input); }
    int SetRTS(bool on) override { return Inner_->SetRTS(on); }
    int SetDTR(bool on) override { return Inner_->SetDTR(on); }
    int ModemStatus(std::uint32_t& bits) override { return Inner_->ModemStatus(bits); }
    int SetBreak(bool on) override { return Inner_->SetBreak(on); }

private:
    std::unique_ptr<ISerialDevice> Inner_;
    TLineLog& Log_;
    // Held by a write until its bytes are logged, so that an answer read meanwhile (the
    // partner's DLE after our STX) is never logged before what it answers.
    std::mutex Order_;
};

} // namespace kvr4
