#pragma once
// The serial device behind one interface: the serial port object talks only to this, so the
// block procedure runs the same over a real line, a pseudo-terminal or a test double.
//
// Every call that fails returns the operating system's error number (errno) and never
// throws; 0 means success.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvr4 {

enum class Parity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : std::uint8_t { One = 0, OneAndHalf = 1, Two = 2 };

struct LineSettings {
    std::uint32_t Baudrate = 19200;
    std::uint8_t DataBits = 8; // 5 to 8 (4 is accepted and opens as 5)
    Parity ParityMode = Parity::None;
    StopBits Stop = StopBits::One;
};

// Modem status bits as the line reports them.
inline constexpr std::uint32_t kModemCTS = 0x10;
inline constexpr std::uint32_t kModemDSR = 0x20;
inline constexpr std::uint32_t kModemRing = 0x40;
inline constexpr std::uint32_t kModemRLSD = 0x80;

enum class LineWait : std::uint8_t {
    Readable,    // bytes are waiting
    Interrupted, // Interrupt() was called (or is pending)
    HangUp,      // the other end is gone: no more bytes will come
    TimedOut,
    Failed, // the wait itself failed; see the error number
};

class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;

    // Opens the device exclusively. Errors: ENOENT missing, EBUSY in use by another
    // program, EACCES no permission, ENOTTY not a serial line, others as the system gives.
    virtual int Open(const std::string& path) = 0;
    // Closes at once, without waiting for unsent bytes. Safe while another thread waits.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    virtual int Configure(const LineSettings& settings) = 0;

    // Reads what has arrived, at most `size` bytes, without blocking. Returns the count
    // (0 when nothing is waiting) or minus the error number.
    virtual long Read(std::uint8_t* data, std::size_t size) = 0;
    // Writes all bytes, waiting at most `timeout` for room. Returns the count written
    // (less than `size` on time-out) or minus the error number. Whole writes of several
    // threads never interleave.
    virtual long Write(const std::uint8_t* data, std::size_t size,
                       std::chrono::milliseconds timeout) = 0;

    // Waits until bytes arrive, the line hangs up, Interrupt() is called or the time-out
    // ends. A closed device waits for Interrupt() only.
    virtual LineWait WaitForInput(std::chrono::milliseconds timeout) = 0;
    // Makes the current (or the next) WaitForInput return Interrupted.
    virtual void Interrupt() = 0;

    virtual int InputWaiting(int& count) = 0;
    virtual int OutputWaiting(int& count) = 0;
    // Discards unsent output and/or unread input.
    virtual int Purge(bool output, bool input) = 0;

    virtual int SetRTS(bool on) = 0;
    virtual int SetDTR(bool on) = 0;
    // The kModem* bits.
    virtual int ModemStatus(std::uint32_t& bits) = 0;
    virtual int SetBreak(bool on) = 0;
};

} // namespace kvr4
