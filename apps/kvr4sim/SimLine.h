#pragma once
// The simulator's end of the serial line: byte reads with time-outs, writes, an
// optional pacing at the line's baud rate and a hex trace of the traffic.
//
// Every wait also watches a stop descriptor (an eventfd or the read end of a pipe), so
// a signal or a test can end the simulator at once. The line descriptor is not owned.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <span>
#include <string>

namespace kvr4::sim {

enum class IoStatus : std::uint8_t {
    Ok,
    Timeout,
    Closed,  // nobody holds the other end (pty slave closed) or the line hung up
    Stopped, // the stop descriptor became readable
    Failed,  // an I/O error other than a hang-up
};

class SimLine {
public:
    using Clock = std::chrono::steady_clock;

    SimLine(int fd, int stopFd);
    ~SimLine();
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // The path of the pty slave: waitForPartner then sleeps until someone opens it
    // instead of looking again every few milliseconds. False when it cannot be watched.
    bool watchPartner(const std::string& slavePath);

    // With pacing, bytes take the time a real line needs at the baud rate and frame the
    // program set (read with tcgetattr: on a pty master this shows the slave's settings),
    // in both directions: a received byte is acted on only when it would have arrived.
    void setPace(bool on) { pace_ = on; }
    bool pace() const { return pace_; }
    // Bits per character for pacing (start, data, parity, stop); 0 takes them from the
    // line's settings. A pty keeps no parity bit, so a paced pty shows 10 bits for a
    // frame that is 11 bits on a real 8-data-bit line with parity.
    void setCharBits(int bits) { charBits_ = bits; }
    // Trace of every burst on the line and of the simulator's notes; nullptr: none.
    void setTrace(std::FILE* out) { trace_ = out; }

    IoStatus readByte(std::uint8_t& byte, int timeoutMs);
    IoStatus write(std::span<const std::uint8_t> bytes);
    // As write, with a pause of pauseMs before the byte at index pauseAt.
    IoStatus writeWithPause(std::span<const std::uint8_t> bytes, std::size_t pauseAt, int pauseMs);
    IoStatus writeByte(std::uint8_t byte) { return write(std::span(&byte, 1)); }

    // Returns Ok once a partner holds the other end of the line (at once on a real
    // device), Stopped when asked to stop.
    IoStatus waitForPartner();
    void discardInput();
    // Sleeps, but returns Stopped early when asked to stop.
    IoStatus sleepMs(int ms);

    // One trace line "seconds -- text".
    void note(const std::string& text);
    const std::string& lastError() const { return lastError_; }
    // Microseconds one character takes on the line as it is set now; 0 when unknown.
    double charMicros() const;

private:
    IoStatus fill(int timeoutMs);
    IoStatus writePaced(std::span<const std::uint8_t> bytes, std::size_t pauseAt, int pauseMs);
    IoStatus writeRaw(const std::uint8_t* data, std::size_t size);
    IoStatus sleepUntil(Clock::time_point when);
    void traceBurst(const char* dir, std::span<const std::uint8_t> bytes);
    bool stopRequested() const;

    int fd_;
    int stopFd_;
    int watchFd_ = -1; // inotify descriptor watching the pty slave, or -1
    bool pace_ = false;
    int charBits_ = 0;
    std::FILE* trace_ = nullptr;
    Clock::time_point start_ = Clock::now();
    struct Pending {
        std::uint8_t byte;
        Clock::time_point arrival;
    };
    std::deque<Pending> input_;
    Clock::time_point lastArrival_{};
    Clock::time_point lineFreeAt_{};
    std::string lastError_;
};

} // namespace kvr4::sim
