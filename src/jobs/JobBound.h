#pragma once
// The longest a job may run: every wait, time-out and repetition its step list can use. The
// engine fails a job that outlives it (kResultJobBound), whatever keeps it going.

#include "jobs/StepLists.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace kvr4 {

// The job thread sleeps this long before its first step: the adapter needs a moment after
// the port opened and the lines were raised.
inline constexpr std::chrono::milliseconds kFirstPause{100};
// The display tick of a progress window.
inline constexpr std::chrono::milliseconds kTick{100};
// Configuration pauses of opening a port (queues, line settings 3, modem lines, event mask)
// and of one line change (3).
inline constexpr int kOpenPauses = 7;
inline constexpr int kLinePauses = 3;

struct TStep {
    std::uint8_t Op;
    std::int32_t Arg;
};

// Worst-case time of one telegram: every start attempt may wait an acknowledgement delay
// for DLE, or lose a start conflict and wait for the partner's block (at most as many
// acknowledgement delays as there are start attempts); every transmission of the block
// may wait an acknowledgement delay for the closing DLE; then the answer: the reaction
// wait (RK512) or the answer time-out, and the repetitions of a refused answer block.
// The answer is awaited for the larger of the reaction time and `answerTimeout`.
std::chrono::milliseconds TelegramBound(const T3964Timing& timing,
                                        std::chrono::milliseconds answerTimeout);

// The bound of a step list run on `port` (null: a port at its defaults) with the DiruRurozev
// answer time-out `answerTimeout`, plus `margin`.
std::chrono::milliseconds JobBoundOf(std::span<const TStep> steps, const TComXprocess* port,
                                     std::chrono::milliseconds answerTimeout,
                                     std::chrono::milliseconds margin);

} // namespace kvr4
