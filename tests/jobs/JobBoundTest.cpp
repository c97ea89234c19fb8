// A job's overall bound comes from the serial settings its steps apply (the tables of
// Timing3964.h), not from numbers of its own: a telegram adds the worst case of the mode's
// procedure, a settings step raises the times to its table's, and a port set up slower
// than the tables keeps its own times.

#include "jobs/JobBound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace kvr4 {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

std::vector<TStep> listOf(void (*append)(TAuftrag&, bool), bool write) {
    TAuftrag e;
    e.Reset();
    append(e, write);
    std::vector<TStep> steps;
    for (int i = 0; i < e.Rec().StepCount; ++i) {
        steps.push_back({e.Rec().StepOp[static_cast<std::size_t>(i)].load(),
                         e.Rec().StepArg[static_cast<std::size_t>(i)].load()});
    }
    return steps;
}

// The worst case of one telegram over a table: every start attempt waits two
// acknowledgement delays and a character delay, every transmission and every repeated
// answer block an acknowledgement and a character delay, and the answer its wait.
milliseconds worstTelegram(const T3964Timing& t, milliseconds answer) {
    const milliseconds q{t.TimeOutQuitt};
    const milliseconds c{t.TimeOutChar};
    return t.RetryStart * (2 * q + c) + 2 * t.RetryError * (q + c) +
           std::max(milliseconds{t.TimeOutReaction}, answer);
}

TEST(JobBoundTest, TelegramBoundOverTheTables) {
    for (const T3964Timing* t : {&kPortDefaultTiming, &kTsTiming, &kRk512Timing}) {
        for (milliseconds answer : {0ms, 800ms, 5000ms, 60000ms}) {
            EXPECT_EQ(TelegramBound(*t, answer), worstTelegram(*t, answer))
                << t->TimeOutQuitt << " " << answer.count();
        }
    }
}

// Each telegram step of a list adds the worst case of the mode's table; the rest of the
// list does not depend on the table.
TEST(JobBoundTest, EachTelegramAddsTheWorstCaseOfItsMode) {
    struct Case {
        const char* what;
        void (*append)(TAuftrag&, bool);
        bool write;
        std::uint8_t telegram; // a further telegram step of the mode
        const T3964Timing& table;
        milliseconds answer;
    } cases[] = {
        {"DiruRurozev read", AppendTsSteps, false, soTsReadModem, kTsTiming, 800ms},
        {"DiruRurozev write", AppendTsSteps, true, static_cast<std::uint8_t>(soTsWriteModem + 2),
         kTsTiming, 5000ms},
        {"RK512 read", AppendRkSteps, false, soRkFetch, kRk512Timing, 100ms},
        {"RK512 write, answer time-out beyond the reaction time", AppendRkSteps, true, soRkSend,
         kRk512Timing, 9000ms},
    };
    for (const Case& c : cases) {
        std::vector<TStep> steps = listOf(c.append, c.write);
        const milliseconds before = JobBoundOf(steps, nullptr, c.answer, 0ms);
        steps.push_back({c.telegram, -1});
        const milliseconds after = JobBoundOf(steps, nullptr, c.answer, 0ms);
        EXPECT_EQ(after - before, worstTelegram(c.table, c.answer)) << c.what;
        // The margin is added once.
        EXPECT_EQ(JobBoundOf(steps, nullptr, c.answer, 1234ms) - after, 1234ms) << c.what;
    }
}

// Without a settings step the port's own numbers count; a settings step raises each of them
// to its table's, and where a port is slower than the table its own stay.
TEST(JobBoundTest, SettingsStepsAndThePortsOwnTimes) {
    const std::vector<TStep> bare = {{soRkFetch, -1}};
    const std::vector<TStep> withRk = {{soSettingsRk, -1}, {soRkFetch, -1}};
    const milliseconds answer = 100ms;
    const milliseconds base = JobBoundOf({}, nullptr, answer, 0ms);
    EXPECT_EQ(JobBoundOf(bare, nullptr, answer, 0ms) - base,
              worstTelegram(kPortDefaultTiming, answer));
    EXPECT_EQ(JobBoundOf(withRk, nullptr, answer, 0ms) - base, worstTelegram(kRk512Timing, answer));

    TComXprocess port;
    port.SetConfigPause(0ms);
    EXPECT_EQ(port.Timing().TimeOutQuitt, kPortDefaultTiming.TimeOutQuitt);
    T3964Timing slow = kRk512Timing;
    slow.TimeOutQuitt = static_cast<std::uint16_t>(kRk512Timing.TimeOutQuitt + 700);
    slow.RetryStart = static_cast<std::uint16_t>(kRk512Timing.RetryStart + 2);
    port.SetTiming(slow);
    const milliseconds portBase = JobBoundOf({}, &port, answer, 0ms);
    EXPECT_EQ(portBase, base - kOpenPauses * kConfigPause) << "the port's own pauses count";
    EXPECT_EQ(JobBoundOf(withRk, &port, answer, 0ms) - portBase, worstTelegram(slow, answer));
}

} // namespace
} // namespace kvr4
