/*
 * Turns wall time into procedure time: the scaled clock multiplies the time elapsed since its
 * construction by its factor and divides waits by the same factor, and WallClock hands out one
 * shared wall clock.
 */
#include "serial/ProcedureClock.h"

#include "platform/Event.h"

#include <algorithm>

namespace kvr4 {

ScaledProcedureClock::ScaledProcedureClock(int factor)
    : Factor_(std::max(factor, 1)), Origin_(Clock::now()) {}

ProcedureClock::Clock::time_point ScaledProcedureClock::Now() const {
    // At factor 5, 100 ms of wall time after construction reads as 500 ms past the origin.
    return Origin_ + (Clock::now() - Origin_) * Factor_;
}

std::chrono::milliseconds ScaledProcedureClock::Real(std::chrono::milliseconds d) const {
    if (d == kInfinite || d.count() <= 0) {
        return d;
    }
    // Rounded up: a wait never ends before its procedure time has passed.
    return std::chrono::milliseconds{(d.count() + Factor_ - 1) / Factor_};
}

std::shared_ptr<const ProcedureClock> WallClock() {
    static const auto clock = std::make_shared<const WallProcedureClock>();
    return clock;
}

} // namespace kvr4
