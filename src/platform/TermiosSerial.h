#pragma once
// The serial device on termios: exclusive open (TIOCEXCL and an flock, which also keeps out
// a second program running as root), raw line settings with mark and space parity, and a
// wait for input that another thread can interrupt (poll on the line and an eventfd).

#include "platform/SerialDevice.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace kvr4 {

class TermiosSerialDevice final : public ISerialDevice {
public:
    TermiosSerialDevice();
    ~TermiosSerialDevice() override;

    int Open(const std::string& path) override;
    void Close() override;
    bool IsOpen() const override;
    int Configure(const LineSettings& settings) override;
    long Read(std::uint8_t* data, std::size_t size) override;
    long Write(const std::uint8_t* data, std::size_t size,
               std::chrono::milliseconds timeout) override;
    LineWait WaitForInput(std::chrono::milliseconds timeout) override;
    void Interrupt() override;
    int InputWaiting(int& count) override;
    int OutputWaiting(int& count) override;
    int Purge(bool output, bool input) override;
    int SetRTS(bool on) override;
    int SetDTR(bool on) override;
    int ModemStatus(std::uint32_t& bits) override;
    int SetBreak(bool on) override;

private:
    int ModemLine(int bit, bool on);

    // Shared by every operation on the descriptor, exclusive for Open and Close: a close
    // first interrupts a pending wait, then waits for the operations in flight, so no thread
    // ever uses a descriptor number that was closed (and perhaps reused).
    mutable std::shared_mutex FdLock_;
    std::mutex WriteLock_;
    int Fd_ = -1;
    int WakeFd_ = -1;  // Interrupt(): consumed by the wait it ends
    int CloseFd_ = -1; // readable while Close runs: ends waits and writes in flight
    // Counts the closes: a wait that began on an earlier descriptor reports nothing of it.
    std::atomic<std::uint64_t> Closes_{0};
};

// Speeds beyond the termios constants (14400): set and read the rate as a number.
int SetCustomBaudrate(int fd, std::uint32_t baud);
int GetBaudrate(int fd, std::uint32_t& baud);

} // namespace kvr4
