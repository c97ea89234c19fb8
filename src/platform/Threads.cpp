#include "platform/Threads.h"

#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace kvr4 {

bool SetCurrentThreadPriority(ThreadPriority priority) {
    // Nice values rather than a real-time class: a thread of ours that misbehaved under a
    // real-time class could starve the whole machine, a niced one cannot.
    int nice = 0;
    switch (priority) {
    case ThreadPriority::Idle:
        nice = 19;
        break;
    case ThreadPriority::Lowest:
        nice = 10;
        break;
    case ThreadPriority::BelowNormal:
        nice = 5;
        break;
    case ThreadPriority::Normal:
        nice = 0;
        break;
    case ThreadPriority::AboveNormal:
        nice = -5;
        break;
    case ThreadPriority::Highest:
        nice = -10;
        break;
    case ThreadPriority::TimeCritical:
        nice = -15;
        break;
    }
    // On Linux the nice value of PRIO_PROCESS with a thread id applies to that thread alone.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0;
}

void SleepMs(std::chrono::milliseconds duration) {
    if (duration > std::chrono::milliseconds::zero()) {
        std::this_thread::sleep_for(duration);
    }
}

} // namespace kvr4
