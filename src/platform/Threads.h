#pragma once
// Thread priorities (best effort) and sleeping.

#include <chrono>
#include <cstdint>

namespace kvr4 {

enum class ThreadPriority : std::uint8_t {
    Idle,
    Lowest,
    BelowNormal,
    Normal,
    AboveNormal,
    Highest,
    TimeCritical,
};

// Gives the calling thread a scheduling weight for the priority (its nice value). Raising a
// thread above normal needs the privilege to do so; without it the thread keeps its weight
// and false is returned. Nothing depends on the priority being granted.
bool SetCurrentThreadPriority(ThreadPriority priority);

void SleepMs(std::chrono::milliseconds duration);

} // namespace kvr4
