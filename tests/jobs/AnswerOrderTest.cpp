// Which block answers a telegram, when the adapter's own block wins the start conflict and the
// job thread comes late to look at it: the order is the one on the line, not the one in which
// the job thread happens to see the block and the acceptance of its telegram.

#include "jobs/Auftrag.h"
#include "jobs/AuftragMonitor.h"
#include "jobs/Telegrams.h"
#include "language/Win32msg.h"
#include "params/Data.h"

#include "LinePartner.h"
#include "testkit/MessageRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace kvr4 {
namespace {

using namespace std::chrono_literals;
using test::Body;
using test::Bytes;
using test::LinePartner;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t STX = 0x02, DLE = 0x10, NAK = 0x15;

// The identification and nothing else: label, settings (when the job applies its own), line,
// telegram, end.
void appendIdentSteps(TAuftrag& e, bool settings) {
    e.AppendStep(soJump, 2001);
    e.AppendStep(soEnd, -1);
    e.AppendStep(soFail, -1);
    e.AppendStep(soLabel, 2001);
    if (settings) {
        e.AppendStep(soSettingsTs);
    }
    e.AppendStep(soLine38400);
    e.AppendStep(soTsIdent);
    e.AppendStep(soJumpIfFailed, 2);
    e.AppendStep(soEnd, -1);
}

Bytes identTelegram() {
    std::array<std::uint8_t, kTsTelegramMax> buf{};
    const ParamSetRecord empty{};
    const std::size_t n = BuildTsTelegram(soTsIdent, empty, buf);
    return Bytes(buf.begin(), buf.begin() + static_cast<long>(n));
}

// The adapter's answer to the identification: its command with bit 7, its name.
Bytes identAnswer(const Bytes& request) {
    Bytes a = request;
    a[1] |= 0x80;
    std::memset(&a[5], 0, 7);
    std::memcpy(&a[5], "TS/MPI", 6);
    return a;
}

// The adapter's block when it sends of its own accord: a notice, no bit 7 in its command.
const Bytes kNotice = {0x03, 0x7F, 0x00, 0x00, 0x00};

struct OrderCase {
    const char* what;
    // The job applies its own serial settings, with which the port drops the adapter's block
    // that won the start conflict as it completes. Without them the engine sees the block
    // and must tell by itself that it came before the telegram was accepted.
    bool jobSettings;
    // The job thread looks at its first reception only after the adapter has tried to send
    // its answer, as it may on a loaded machine.
    bool lateJobThread;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.what;
}

class AnswerOrderTest : public ::testing::TestWithParam<OrderCase> {
protected:
    void TearDown() override {
        Auftrag().SetReceiveHook({});
        Auftrag().SetAnswerTimeout(5000ms);
    }

    test::MessageRecorder recorder;
};

// The adapter answers the program's STX with its own, sends its notice, takes the program's
// telegram after it and answers it. The notice is no answer: the job goes on to the answer.
TEST_P(AnswerOrderTest, AdapterBlockThatWonTheStartConflictIsNoAnswer) {
    const OrderCase& c = GetParam();
    LinePartner line;
    const Bytes ident = identTelegram();
    ASSERT_GE(ident.size(), 12u);

    // Set once the adapter's first try to send its answer has had its reply.
    std::atomic<bool> answerTried{false};
    std::atomic<int> evaluations{0};
    std::atomic<bool> heldUntilTried{false};
    Auftrag().SetAnswerTimeout(20s);
    Auftrag().SetReceiveHook([&](TComXprocess&) {
        if (evaluations++ != 0 || !c.lateJobThread) {
            return;
        }
        const auto deadline = Clock::now() + 20s;
        while (!answerTried && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        heldUntilTried = answerTried.load();
    });

    // The adapter's side, step by step; the first step that goes wrong ends it.
    std::atomic<bool> answered{false};
    std::string partnerFault;
    std::thread adapter([&] {
        auto fail = [&](const char* step, const ::testing::AssertionResult& r) {
            partnerFault = std::string(step) + ": " + r.message();
            answerTried = true;
        };
        // The program's STX meets the adapter's: the program yields.
        if (auto r = line.Expect({STX}, 10000ms); !r) {
            return fail("the telegram's STX", r);
        }
        line.Send({STX});
        std::this_thread::sleep_for(20ms); // the adapter's acknowledgement delay
        line.Send({STX});
        if (auto r = line.Expect({DLE}, 5000ms); !r) {
            return fail("DLE to the repeated STX", r);
        }
        line.Send(Body(kNotice));
        if (auto r = line.Expect({DLE}, 5000ms); !r) {
            return fail("the notice accepted", r);
        }
        // Then the program's telegram goes out and is accepted.
        if (auto r = line.Expect({STX}, 5000ms); !r) {
            return fail("the telegram's STX again", r);
        }
        line.Send({DLE});
        if (auto r = line.Expect(Body(ident), 5000ms); !r) {
            return fail("the telegram", r);
        }
        line.Send({DLE});
        // The answer at once. Where the port keeps the notice for the engine, the program
        // refuses the answer with NAK while the notice lies unread; the adapter then tries
        // again after a pause. Where the port drops the notice, the first try must do.
        for (int attempt = 0; attempt < 50; ++attempt) {
            line.Send({STX});
            const Bytes got = line.Read(1, 5000ms);
            answerTried = true;
            if (got == Bytes{DLE}) {
                // Its acceptance is not waited for: the job ends on the answer and may close
                // the line (discarding what it still holds) before this side reads it.
                line.Send(Body(identAnswer(ident)));
                answered = true;
                return;
            }
            if (got != Bytes{NAK} || c.jobSettings) {
                return fail("the answer's STX", ::testing::AssertionFailure()
                                                    << "got " << test::ToHex(got));
            }
            std::this_thread::sleep_for(100ms);
        }
        partnerFault = "the answer was refused 50 times";
    });

    TAuftrag& e = Auftrag();
    e.Reset();
    appendIdentSteps(e, c.jobSettings);
    AuftragTarget target;
    target.DevicePath = line.SlavePath();
    const auto start = Clock::now();
    {
        TAuftragMonitor monitor(e, target, AdapterMode::Ts);
        if (!c.jobSettings) {
            // The DiruRurozev settings, but the port hands every block to the engine.
            TComXprocess& port = monitor.Port();
            port.SetProtocol(fc3964R);
            port.SetPriority(prLow);
            port.SetTimeOutQuitt(550);
            port.SetTimeOutReaction(0);
            port.SetDropConflictBlocks(false);
        }
        TLoopWindow window([&] { return Clock::now() - start > 60s; }, {});
        window.RunModal(monitor);
    }
    adapter.join();

    EXPECT_EQ(partnerFault, "");
    EXPECT_TRUE(answered);
    EXPECT_EQ(e.Rec().State.load(), csReady) << "result " << e.Rec().Result.load();
    EXPECT_EQ(e.Rec().Success.load(), 1);
    EXPECT_EQ(e.Rec().Result.load(), -1);
    EXPECT_TRUE(recorder.shown.empty());
    // The engine sees the notice only when the port keeps it.
    EXPECT_EQ(evaluations.load(), c.jobSettings ? 1 : 2);
    if (c.lateJobThread) {
        EXPECT_TRUE(heldUntilTried) << "the job thread was not late after all";
    }
}

INSTANTIATE_TEST_SUITE_P(Order, AnswerOrderTest,
                         ::testing::Values(OrderCase{"engine sees the block, in time", false,
                                                     false},
                                           OrderCase{"engine sees the block, late", false, true},
                                           OrderCase{"port drops the block, late", true, true}),
                         [](const ::testing::TestParamInfo<OrderCase>& i) {
                             std::string name = i.param.jobSettings ? "PortDrops" : "EngineSees";
                             return name + (i.param.lateJobThread ? "Late" : "InTime");
                         });

} // namespace
} // namespace kvr4
