#include "jobs/JobBound.h"

#include <algorithm>

namespace kvr4 {

using std::chrono::milliseconds;

milliseconds TelegramBound(milliseconds quitt, milliseconds chr, milliseconds answer,
                           int retryStart, int retryError) {
    const auto starts = retryStart * (2 * quitt + chr);
    const auto blocks = retryError * (quitt + chr);
    const auto answers = answer + retryError * (quitt + chr);
    return starts + blocks + answers;
}

milliseconds JobBoundOf(std::span<const TStep> steps, const TComXprocess* port,
                        milliseconds answerTimeout, milliseconds margin) {
    // The serial settings the list applies (the larger where it applies both), or the
    // port's own when it applies none.
    milliseconds quitt{port ? port->TimeOutQuitt() : 550};
    milliseconds chr{port ? port->TimeOutChar() : 220};
    milliseconds reaction{port ? port->TimeOutReaction() : 0};
    milliseconds pause{port ? port->ConfigPause() : milliseconds{20}};
    int retryStart = port ? port->RetryStart() : 6;
    int retryError = port ? port->RetryError() : 6;
    for (const TStep& step : steps) {
        const auto op = step.Op;
        if (op == soSettingsTs || op == soSettingsRk) {
            quitt = std::max(quitt, milliseconds{op == soSettingsRk ? 2000 : 550});
            chr = std::max(chr, milliseconds{220});
            reaction = std::max(reaction, milliseconds{op == soSettingsRk ? 5000 : 0});
            retryStart = std::max(retryStart, 6);
            retryError = std::max(retryError, 6);
        }
    }
    const milliseconds telegram =
        TelegramBound(quitt, chr, std::max(reaction, answerTimeout), retryStart, retryError);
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
            if (op >= soRkFetch && op <= soTsWriteLogin) {
                total += telegram;
            }
            break;
        }
    }
    return total;
}

} // namespace kvr4
