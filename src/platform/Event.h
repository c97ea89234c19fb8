#pragma once
// Events for handing work between threads: set/reset flags that threads wait on, alone or
// several at once, with a time-out. An automatic-reset event lets exactly one wait through
// per Set and clears itself; a manual-reset event stays set until Reset.
//
// Events may carry a name. A name is registered process-wide, so that the owner of an
// event and a user that knows only the name (such as "Rx_Com1") meet on the same object.

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kvr4 {

struct EventWaiter;

class Event {
public:
    explicit Event(bool manualReset = true, bool initialState = false, std::string name = {});
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    bool ManualReset() const { return ManualReset_; }
    const std::string& Name() const { return Name_; }

    // True when the event was (or became) set within the time-out; an automatic-reset event
    // is consumed by a successful wait.
    bool WaitFor(std::chrono::milliseconds timeout);
    // Waits without a time-out.
    void Wait();

private:
    friend int WaitForAny(std::span<Event* const> events, std::chrono::milliseconds timeout);
    bool TryConsumeLocked();

    const bool ManualReset_;
    const std::string Name_;
    bool Signalled_;
    std::vector<EventWaiter*> Waiters_;
};

inline constexpr int kWaitTimeout = -1;
// A time-out that never expires.
inline constexpr std::chrono::milliseconds kInfinite = std::chrono::milliseconds::max();

// Waits until one of the events is set and returns its index, the lowest index when several
// are set (so the order of the list is the order of priority); kWaitTimeout when none was
// set within the time-out. Only the event whose index is returned is consumed. Null entries
// are skipped.
int WaitForAny(std::span<Event* const> events, std::chrono::milliseconds timeout);
template <std::size_t N> int WaitForAny(Event* (&events)[N], std::chrono::milliseconds timeout) {
    return WaitForAny(std::span<Event* const>(events, N), timeout);
}

// Named events. CreateNamedEvent returns the event registered under the name, or creates and
// registers a new one with the given reset mode and state; `existed` tells which happened
// (the reset mode and state of an existing event stay as they are). The registry holds the
// name only while some owner keeps the event alive.
std::shared_ptr<Event> CreateNamedEvent(const std::string& name, bool manualReset,
                                        bool initialState, bool* existed = nullptr);
// The live event of that name, or null.
std::shared_ptr<Event> OpenNamedEvent(const std::string& name);
// Puts an event that already exists under a name (false when a live event holds the name),
// and takes a name away again (only from that event).
bool RegisterNamedEvent(const std::string& name, const std::shared_ptr<Event>& event);
void UnregisterNamedEvent(const std::string& name, const Event* event);

} // namespace kvr4
