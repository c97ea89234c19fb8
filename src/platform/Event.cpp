/*
 * Implements waitable events with one process-wide mutex that guards every event's flag and waiter
 * list, plus a name registry of weak references with its own mutex. WaitForAny first tries to
 * consume a set event in list order. If none is set and the time-out is positive, it registers one
 * stack-held EventWaiter with every listed event and sleeps on that waiter's condition variable.
 * After each wake it runs the same consume pass again, so a wake for an event that another thread
 * consumed first just loops. The registry never touches event state.
 */
#include "platform/Event.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

namespace kvr4 {

// One lock guards the state of every event. A wait registers a waiter with each event it
// watches; Set wakes exactly the waiters of that event, so a thread waiting on several
// events sleeps until one of its own is set, never for someone else's.
struct EventWaiter {
    // Woken is read and written only under Lock(); it tells a real Set apart from a spurious wake
    // of Cv.
    std::condition_variable Cv;
    bool Woken = false;
};

namespace {

// Constructed on first use, so events built during static initialisation still find the mutex.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

struct Registry {
    std::mutex M;
    // Weak references: the registry never keeps an event alive, so the name of an event whose last
    // owner released it reads as absent (lock() yields null).
    std::map<std::string, std::weak_ptr<Event>, std::less<>> Names;
};

Registry& TheRegistry() {
    static Registry r;
    return r;
}

using Clock = std::chrono::steady_clock;

// A deadline far enough away counts as none (and does not overflow the clock).
bool Finite(std::chrono::milliseconds timeout) {
    // Example: kInfinite (milliseconds::max) fails this test, so the wait takes the untimed path
    // instead of adding it to now(), which would overflow.
    return timeout < std::chrono::hours(24 * 365);
}

} // namespace

Event::Event(bool manualReset, bool initialState, std::string name)
    : ManualReset_(manualReset), Name_(std::move(name)), Signalled_(initialState) {}

Event::~Event() = default;

// Wakes every waiter registered on this event, even for an automatic-reset event; only the first
// to re-check consumes it, and the rest find nothing and sleep again.
void Event::Set() {
    std::lock_guard lock(Lock());
    Signalled_ = true;
    for (EventWaiter* w : Waiters_) {
        w->Woken = true;
        w->Cv.notify_one();
    }
}

// Waiters are not woken here; a waiter that was already flagged re-checks and finds the event
// clear.
void Event::Reset() {
    std::lock_guard lock(Lock());
    Signalled_ = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(Lock());
    return Signalled_;
}

// The caller must hold Lock(). An automatic-reset event clears on success, which is what lets
// exactly one waiter through per Set.
bool Event::TryConsumeLocked() {
    if (!Signalled_) {
        return false;
    }
    if (!ManualReset_) {
        Signalled_ = false;
    }
    return true;
}

bool Event::WaitFor(std::chrono::milliseconds timeout) {
    Event* self[] = {this};
    return WaitForAny(self, timeout) == 0;
}

void Event::Wait() {
    Event* self[] = {this};
    WaitForAny(self, kInfinite);
}

int WaitForAny(std::span<Event* const> events, std::chrono::milliseconds timeout) {
    std::unique_lock lock(Lock());
    auto consume = [&]() -> int {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i] != nullptr && events[i]->TryConsumeLocked()) {
                return static_cast<int>(i);
            }
        }
        return kWaitTimeout;
    };
    // Fast path, with nothing registered; a zero or negative time-out makes the call a poll.
    int hit = consume();
    if (hit != kWaitTimeout || timeout <= std::chrono::milliseconds::zero()) {
        return hit;
    }
    EventWaiter waiter;
    // An event listed twice gets the waiter pushed twice; the erase below removes every copy.
    for (Event* e : events) {
        if (e != nullptr) {
            e->Waiters_.push_back(&waiter);
        }
    }
    const bool finite = Finite(timeout);
    const auto deadline = finite ? Clock::now() + timeout : Clock::time_point::max();
    for (;;) {
        if (finite) {
            // wait_until returns false only when the deadline passed with Woken still false; hit
            // then stays kWaitTimeout.
            if (!waiter.Cv.wait_until(lock, deadline, [&] { return waiter.Woken; })) {
                break;
            }
        } else {
            waiter.Cv.wait(lock, [&] { return waiter.Woken; });
        }
        // Cleared before consuming: a Set that comes after this pass runs under the same lock and
        // flags Woken again, so it is not lost.
        waiter.Woken = false;
        hit = consume();
        if (hit != kWaitTimeout) {
            break;
        }
    }
    // Must run before returning, because the waiter lives in this stack frame and a later Set
    // would otherwise touch it.
    for (Event* e : events) {
        if (e != nullptr) {
            auto& ws = e->Waiters_;
            ws.erase(std::remove(ws.begin(), ws.end(), &waiter), ws.end());
        }
    }
    return hit;
}

std::shared_ptr<Event> CreateNamedEvent(const std::string& name, bool manualReset,
                                        bool initialState, bool* existed) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.M);
    auto it = r.Names.find(name);
    // An entry whose event has expired falls through and is replaced by a new event with the given
    // mode and state.
    if (it != r.Names.end()) {
        if (auto live = it->second.lock()) {
            if (existed != nullptr) {
                *existed = true;
            }
            return live;
        }
    }
    auto created = std::make_shared<Event>(manualReset, initialState, name);
    r.Names[name] = created;
    // Drop the names of events that no longer live, so the registry does not grow.
    std::erase_if(r.Names, [](const auto& entry) { return entry.second.expired(); });
    if (existed != nullptr) {
        *existed = false;
    }
    return created;
}

std::shared_ptr<Event> OpenNamedEvent(const std::string& name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.M);
    auto it = r.Names.find(name);
    // An expired name keeps its entry until a later create prunes it; lock() then returns null.
    return it == r.Names.end() ? nullptr : it->second.lock();
}

bool RegisterNamedEvent(const std::string& name, const std::shared_ptr<Event>& event) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.M);
    auto it = r.Names.find(name);
    if (it != r.Names.end()) {
        auto live = it->second.lock();
        // Registering the same event again, or taking over an expired name, succeeds.
        if (live && live != event) {
            return false;
        }
    }
    r.Names[name] = event;
    return true;
}

void UnregisterNamedEvent(const std::string& name, const Event* event) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.M);
    auto it = r.Names.find(name);
    if (it != r.Names.end()) {
        auto live = it->second.lock();
        // Removes the entry only when it belongs to this event or has expired, so one owner cannot
        // drop a name that another event took over.
        if (!live || live.get() == event) {
            r.Names.erase(it);
        }
    }
}

} // namespace kvr4
