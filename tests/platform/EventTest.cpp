/*
 * Checks Event in manual and automatic reset modes, WaitForAny over a list of events, a wake
 * across threads, and the registry of named events. By the expectations, the first constructor
 * argument selects manual reset and the second the initial state; WaitForAny returns the index of
 * the lowest set event and clears only that one, and only if it resets automatically.
 */
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kvr4 {
namespace {

using std::chrono::milliseconds;

TEST(Event, ResetModes) {
    Event manual(true, false);
    Event automatic(false, true);
    EXPECT_FALSE(manual.WaitFor(milliseconds{0}));
    manual.Set();
    EXPECT_TRUE(manual.WaitFor(milliseconds{0}));
    EXPECT_TRUE(manual.WaitFor(milliseconds{0})); // stays set
    manual.Reset();
    EXPECT_FALSE(manual.IsSet());

    EXPECT_TRUE(automatic.WaitFor(milliseconds{0})); // initially set, consumed
    EXPECT_FALSE(automatic.WaitFor(milliseconds{10}));
}

TEST(Event, WaitForAnyTakesTheFirstSetAndConsumesOnlyThat) {
    // b resets automatically and c manually; with both set, the first wait takes index 1 and
    // clears b, and later waits keep finding c.
    Event a(false, false), b(false, false), c(true, false);
    Event* list[] = {&a, &b, &c};
    b.Set();
    c.Set();
    EXPECT_EQ(WaitForAny(list, milliseconds{0}), 1);
    EXPECT_EQ(WaitForAny(list, milliseconds{0}), 2);
    EXPECT_EQ(WaitForAny(list, milliseconds{0}), 2); // manual reset stays
    c.Reset();
    // With nothing set, the call waits the full 20 ms and returns kWaitTimeout.
    EXPECT_EQ(WaitForAny(list, milliseconds{20}), kWaitTimeout);
}

TEST(Event, WakesAWaiterInAnotherThreadAndAutoResetLetsOneThrough) {
    Event go(false, false);
    Event other(true, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            // other sits at index 0, so only a wake through go at index 1 is counted.
            Event* list[] = {&other, &go};
            if (WaitForAny(list, milliseconds{5000}) == 1) {
                ++woken;
            }
        });
    }
    go.Set();
    // One of the three wakes up (however late a loaded machine lets it run); a moment later
    // still only one has: the automatic event released a single waiter.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{5};
    while (woken.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds{5});
    }
    // Extra time for any wrongly released second waiter to show up before counting.
    std::this_thread::sleep_for(milliseconds{100});
    EXPECT_EQ(woken.load(), 1);
    // other resets manually, so setting it frees every remaining waiter; they return 0 and are not
    // counted.
    other.Set(); // release the rest
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(woken.load(), 1);
}

TEST(Event, NamedEventsAreSharedWhileAlive) {
    bool existed = true;
    auto first = CreateNamedEvent("Test_Rx_Com9", true, false, &existed);
    EXPECT_FALSE(existed);
    // The second call's modes are ignored: the event from the first call comes back, still manual
    // reset.
    auto second = CreateNamedEvent("Test_Rx_Com9", false, true, &existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->ManualReset());
    EXPECT_EQ(OpenNamedEvent("Test_Rx_Com9"), first);
    first.reset();
    second.reset();
    // The registry holds no ownership: once the last shared_ptr is gone the name no longer
    // resolves.
    EXPECT_EQ(OpenNamedEvent("Test_Rx_Com9"), nullptr);

    auto own = std::make_shared<Event>();
    EXPECT_TRUE(RegisterNamedEvent("Test_Tx_Com9", own));
    // A name that is already taken is refused.
    EXPECT_FALSE(RegisterNamedEvent("Test_Tx_Com9", std::make_shared<Event>()));
    UnregisterNamedEvent("Test_Tx_Com9", own.get());
    EXPECT_EQ(OpenNamedEvent("Test_Tx_Com9"), nullptr);
}

} // namespace
} // namespace kvr4
