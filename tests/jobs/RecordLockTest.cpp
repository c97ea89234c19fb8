// The hand-offs of the job record between the window, the job thread and the timer thread:
// a failure set by the job's bound stands against the window's tick and the timer's timed
// wait, an abort stands against everything the threads do after it, and a job that has
// ended (ready or failed) stays as it ended. Many short jobs, each with threads racing the
// engine; run under ThreadSanitizer too.

#include "jobs/Auftrag.h"
#include "jobs/JobBound.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kvr4 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A line that takes every byte and never sends one: the steps of these jobs send no
// telegram, the port only has to open.
class SilentDevice final : public ISerialDevice {
public:
    int Open(const std::string&) override {
        open_ = true;
        return 0;
    }
    void Close() override {
        open_ = false;
        Interrupt();
    }
    bool IsOpen() const override { return open_; }
    int Configure(const LineSettings&) override { return 0; }
    long Read(std::uint8_t*, std::size_t) override { return 0; }
    long Write(const std::uint8_t*, std::size_t size, std::chrono::milliseconds) override {
        return static_cast<long>(size);
    }
    LineWait WaitForInput(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        const auto woken = [this] { return interrupted_; };
        if (timeout == kInfinite) { // wait_for would overflow converting it
            cv_.wait(lock, woken);
        } else if (!cv_.wait_for(lock, timeout, woken)) {
            return LineWait::TimedOut;
        }
        interrupted_ = false;
        return LineWait::Interrupted;
    }
    void Interrupt() override {
        {
            std::lock_guard lock(mutex_);
            interrupted_ = true;
        }
        cv_.notify_all();
    }
    int InputWaiting(int& count) override { return count = 0, 0; }
    int OutputWaiting(int& count) override { return count = 0, 0; }
    int Purge(bool, bool) override { return 0; }
    int SetRTS(bool) override { return 0; }
    int SetDTR(bool) override { return 0; }
    int ModemStatus(std::uint32_t& bits) override { return bits = 0, 0; }
    int SetBreak(bool) override { return 0; }

private:
    std::atomic<bool> open_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool interrupted_ = false;
};

bool isFinal(eComStatus s) {
    return s == csReady || s == csError;
}

// One job on the engine, over the silent line, with threads that race it.
class Race {
public:
    Race() : port_([] { return std::unique_ptr<ISerialDevice>(new SilentDevice); }) {
        port_.SetDevicePath("/silent");
        port_.SetConfigPause(0ms);
    }
    ~Race() { stop(); }

    // Starts the list with its bound `bound` after the start (first pause included).
    void start(const std::vector<TStep>& list, std::chrono::milliseconds bound) {
        e_.Reset();
        for (const TStep& s : list) {
            ASSERT_TRUE(e_.AppendStep(s.Op, s.Arg));
        }
        e_.SetJobBoundMargin(bound - JobBoundOf(list, &port_, e_.AnswerTimeout(), 0ms));
        ASSERT_EQ(e_.RunStart(port_, "Com1:19200,8,n,1"), 0);
        e_.StartSteps();
    }

    // A thread that plays the window's tick as fast as it can.
    void ticker() {
        threads_.emplace_back([this] {
            while (!stop_) {
                e_.TickPassed();
                std::this_thread::yield();
            }
        });
    }
    // A thread that watches the state: once it has seen a final state, it must never see
    // another one (until the abort, which clears the record).
    void watcher() {
        threads_.emplace_back([this] {
            eComStatus first = csNone;
            while (!stop_) {
                const eComStatus s = e_.Rec().State;
                if (aborted_) {
                    break;
                }
                if (first == csNone && isFinal(s)) {
                    first = s;
                } else if (first != csNone && s != first && !aborted_) {
                    overwritten_ = true;
                }
                std::this_thread::yield();
            }
        });
    }
    // The user's abort after `after`.
    void abortAfter(std::chrono::milliseconds after) {
        threads_.emplace_back([this, after] {
            std::this_thread::sleep_for(after);
            aborted_ = true;
            e_.AbortRun();
        });
    }

    // Waits until `done` holds (true) or a generous deadline passes (false).
    bool waitFor(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + 20s;
        while (!done()) {
            if (Clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    void keepRacing(std::chrono::milliseconds t) { std::this_thread::sleep_for(t); }
    void stop() {
        stop_ = true;
        for (auto& t : threads_) {
            t.join();
        }
        threads_.clear();
        e_.RunEnd();
    }

    TAuftrag& engine() { return e_; }
    bool overwritten() const { return overwritten_; }
    bool aborted() const { return aborted_; }

private:
    TAuftrag e_;
    TComXprocess port_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> aborted_{false};
    std::atomic<bool> overwritten_{false};
};

// Label, then for ever: a tick step and back to the label. Only the bound ends it.
const std::vector<TStep> kTickLoop = {{soJump, 2001},  {soEnd, -1},   {soFail, -1},
                                      {soLabel, 2001}, {soTick1, -1}, {soJump, 2001}};
// The same with a timed wait of the timer thread in place of the tick.
const std::vector<TStep> kWaitLoop = {{soJump, 2001},  {soEnd, -1},      {soFail, -1},
                                      {soLabel, 2001}, {soTimedWait, 1}, {soJump, 2001}};

TEST(RecordLockTest, BoundFailureStandsAgainstTheWindowsTicks) {
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        Race race;
        race.start(kTickLoop, kFirstPause + std::chrono::milliseconds(i % 20));
        race.ticker();
        race.ticker();
        race.watcher();
        TAuftrag& e = race.engine();
        ASSERT_TRUE(race.waitFor([&] { return e.Rec().State == csError; }))
            << "the failure was lost: state " << +e.Rec().State << ", step " << e.Rec().StepIndex;
        race.keepRacing(5ms);
        EXPECT_EQ(e.Rec().State.load(), csError);
        EXPECT_EQ(e.Rec().Result.load(), kResultJobBound);
        race.stop();
        EXPECT_FALSE(race.overwritten());
    }
}

TEST(RecordLockTest, BoundFailureStandsAgainstTheTimedWait) {
    // The bound falls into every phase of the timer's wait of 250 ms.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Race race;
        race.start(kWaitLoop, kFirstPause + std::chrono::milliseconds(50 * i));
        race.watcher();
        TAuftrag& e = race.engine();
        ASSERT_TRUE(race.waitFor([&] { return e.Rec().State == csError; }))
            << "the failure was lost: state " << +e.Rec().State;
        race.keepRacing(300ms); // past the timer's next count
        EXPECT_EQ(e.Rec().State.load(), csError);
        EXPECT_EQ(e.Rec().Result.load(), kResultJobBound);
        race.stop();
        EXPECT_FALSE(race.overwritten());
    }
}

// The abort comes before, during or after the failure: what the abort leaves stands.
TEST(RecordLockTest, AbortStandsAgainstFailureAndTicks) {
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        Race race;
        race.start(kTickLoop, kFirstPause + 10ms);
        race.ticker();
        race.ticker();
        race.abortAfter(kFirstPause + std::chrono::milliseconds(i % 20));
        TAuftrag& e = race.engine();
        ASSERT_TRUE(race.waitFor([&] { return race.aborted() && e.Rec().Aborted == 1; }));
        race.keepRacing(5ms);
        EXPECT_EQ(e.Rec().State.load(), csSuspend);
        EXPECT_EQ(e.Rec().Result.load(), -1);
        EXPECT_EQ(e.Rec().Aborted.load(), 1);
        race.stop();
        EXPECT_EQ(e.Rec().State.load(), csSuspend);
        EXPECT_EQ(e.Rec().Result.load(), -1);
    }
}

// A list that ends by itself after some ticks, with the bound near its end: it ends either
// ready (result 0) or failed by the bound, and stays so.
TEST(RecordLockTest, CompletionAndFailureEachStand) {
    std::vector<TStep> list = {{soJump, 2001}, {soEnd, -1}, {soFail, -1}, {soLabel, 2001}};
    for (int k = 0; k < 40; ++k) {
        list.push_back({soTick1, -1});
    }
    list.push_back({soEnd, 0});
    int ready = 0;
    int failed = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        Race race;
        race.start(list, kFirstPause + std::chrono::milliseconds(i % 10));
        race.ticker();
        race.watcher();
        TAuftrag& e = race.engine();
        ASSERT_TRUE(race.waitFor([&] { return isFinal(e.Rec().State); }));
        race.keepRacing(5ms);
        const eComStatus end = e.Rec().State;
        if (end == csReady) {
            ++ready;
            EXPECT_EQ(e.Rec().Result.load(), 0);
        } else {
            ++failed;
            EXPECT_EQ(end, csError);
            EXPECT_EQ(e.Rec().Result.load(), kResultJobBound);
        }
        race.stop();
        EXPECT_EQ(e.Rec().State.load(), end);
        EXPECT_FALSE(race.overwritten());
    }
    EXPECT_EQ(ready + failed, 20);
}

// The rules of the window's hand-off, one state at a time.
TEST(RecordLockTest, TickPassesOnlyATickStep) {
    struct Case {
        eComStatus before;
        bool passes;
    } cases[] = {
        {csBusy, true},     {csResume, false},   {csError, false},   {csReady, false},
        {csSuspend, false}, {csSynchron, false}, {csWaiting, false},
    };
    TAuftrag e;
    for (const Case& c : cases) {
        e.Reset();
        e.Rec().State = c.before;
        e.Rec().StepIndex = 4;
        EXPECT_EQ(e.TickPassed(), c.passes) << +c.before;
        EXPECT_EQ(e.Rec().State.load(), c.passes ? csResume : c.before) << +c.before;
        EXPECT_EQ(e.Rec().StepIndex.load(), c.passes ? 5 : 4) << +c.before;
    }
}

} // namespace
} // namespace kvr4
