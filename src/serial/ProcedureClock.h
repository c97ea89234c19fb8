#pragma once
// The time the 3964R procedure runs on: the deadlines of its transmit states, the waits of
// its write and time-out threads, and the port object's pauses after each configuration
// step. By default the wall clock. A test may run the procedure on a
// faster clock, every time of the procedure divided by one factor (character delay 220 ms,
// acknowledgement delay 550 ms and reaction time 5000 ms become 44, 110 and 1000 ms at
// factor 5), so that against a partner whose times are divided alike the same exchange, with
// the same bytes, retries and result codes, takes a fifth of the time.
//
// The properties (TimeOutChar, TimeOutQuitt, TimeOutReaction, ConfigPause) keep their
// values in procedure time; only the clock decides how long one of its milliseconds lasts.

#include <chrono>
#include <memory>

namespace kvr4 {

class ProcedureClock {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ProcedureClock() = default;
    // The present moment on the procedure's time axis.
    virtual Clock::time_point Now() const = 0;
    // How long a wait of `d` procedure time lasts on the wall clock. A time-out that never
    // expires (kInfinite) stays one.
    virtual std::chrono::milliseconds Real(std::chrono::milliseconds d) const = 0;
};

// Procedure time is wall time.
class WallProcedureClock final : public ProcedureClock {
public:
    Clock::time_point Now() const override { return Clock::now(); }
    std::chrono::milliseconds Real(std::chrono::milliseconds d) const override { return d; }
};

// Procedure time runs `factor` times as fast as wall time (a factor below 1 counts as 1).
class ScaledProcedureClock final : public ProcedureClock {
public:
    explicit ScaledProcedureClock(int factor);
    int Factor() const { return Factor_; }
    Clock::time_point Now() const override;
    std::chrono::milliseconds Real(std::chrono::milliseconds d) const override;

private:
    int Factor_;
    Clock::time_point Origin_;
};

// The one wall clock every port object starts with.
std::shared_ptr<const ProcedureClock> WallClock();

} // namespace kvr4
