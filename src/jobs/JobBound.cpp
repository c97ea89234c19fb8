/*
 * Estimates the longest run of a step list. JobBoundOf first merges the serial timing of every
 * settings step into the port's own, taking the larger value field by field. It then adds a fixed
 * start-up cost and a cost per step, where the TelegramBound of the merged timing is priced once
 * and charged for each telegram step.
 */
#include "jobs/JobBound.h"

#include <algorithm>

namespace kvr4 {

using std::chrono::milliseconds;

milliseconds TelegramBound(const T3964Timing& t, milliseconds answerTimeout) {
    const milliseconds quitt{t.TimeOutQuitt};
    const milliseconds chr{t.TimeOutChar};
    const milliseconds answer = std::max(milliseconds{t.TimeOutReaction}, answerTimeout);
    const int retryStart = t.RetryStart;
    const int retryError = t.RetryError;
    // Example: quitt 200 ms, char 50 ms, reaction 1000 ms, answer time-out 500 ms, 3 start and 6
    // error retries give 3*450 + 6*250 + (1000 + 6*250) = 5350 ms.
    const auto starts = retryStart * (2 * quitt + chr);
    const auto blocks = retryError * (quitt + chr);
    const auto answers = answer + retryError * (quitt + chr);
    return starts + blocks + answers;
}

milliseconds JobBoundOf(std::span<const TStep> steps, const TComXprocess* port,
                        milliseconds answerTimeout, milliseconds margin) {
    // The serial settings the list applies (the larger where it applies both), or the
    // port's own when it applies none.
    T3964Timing t = port ? port->Timing() : kPortDefaultTiming;
    const milliseconds pause = port ? port->ConfigPause() : kConfigPause;
    for (const TStep& step : steps) {
        if (const T3964Timing* applied = TimingOfStep(step.Op)) {
            t.TimeOutQuitt = std::max(t.TimeOutQuitt, applied->TimeOutQuitt);
            t.TimeOutChar = std::max(t.TimeOutChar, applied->TimeOutChar);
            t.TimeOutReaction = std::max(t.TimeOutReaction, applied->TimeOutReaction);
            t.RetryStart = std::max(t.RetryStart, applied->RetryStart);
            t.RetryError = std::max(t.RetryError, applied->RetryError);
        }
    }
    const milliseconds telegram = TelegramBound(t, answerTimeout);
    // Start-up cost: the first pause, the seven configuration pauses of opening the port, and the
    // caller's margin.
    milliseconds total = kFirstPause + kOpenPauses * pause + margin;
    for (const TStep& step : steps) {
        const auto op = step.Op;
        const auto arg = step.Arg;
        switch (op) {
        case soTick1:
        case soTick2:
        case soTick13:
            total += kTick;
            break;
        case soSleep:
            // A sleep of 1000 is charged as 250 ms and one of 0 as 5 ms.
            total += milliseconds{std::clamp(arg, 5, 250)};
            break;
        case soTimedWait:
            // The timer thread counts the wait in steps of 250 ms.
            total += milliseconds{std::max(arg, 0) + 250};
            break;
        case soLine38400:
        case soLine19200:
            total += kLinePauses * pause;
            break;
        default:
            // Only the telegram steps in this range cost a telegram bound; every other step is
            // charged nothing.
            if (op >= soRkFetch && op <= soTsWriteLogin) {
                total += telegram;
            }
            break;
        }
    }
    return total;
}

} // namespace kvr4
