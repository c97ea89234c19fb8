// The four jobs end to end: the job engine and the serial layer against the adapter
// simulator on a pseudo-terminal, with the simulator's faults.

#include "jobs/Auftrag.h"
#include "jobs/AuftragMonitor.h"
#include "language/Settings.h"
#include "language/Win32msg.h"
#include "params/Data.h"
#include "params/ParamFile.h"
#include "serial/ProcedureClock.h"
#include "testkit/Deadlines.h"

#include "SimProcess.h"
#include "testkit/MessageRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvr4 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using JobFn = bool (*)(ParamSetRecord&, const AuftragTarget&, IAuftragWindow&);

using Recorder = test::MessageRecorder;

class TempFile {
public:
    TempFile() {
        char name[] = "/tmp/kvr4-jobs-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            path = name;
            unlink(name); // the simulator creates it on its first write
        }
    }
    ~TempFile() {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    std::string path;
};

class SimJobTest : public ::testing::Test {
protected:
    static constexpr std::chrono::milliseconds kAnswerTimeout{1500};
    void SetUp() override { Auftrag().SetAnswerTimeout(kAnswerTimeout); }
    void TearDown() override { Auftrag().SetAnswerTimeout(5000ms); }

    // Runs one job; abortAfter > 0 aborts it after that time, as a user would.
    bool run(JobFn job, const test::SimProcess& sim, ParamSetRecord& record,
             Clock::duration abortAfter = {}, AuftragTarget target = {}) {
        target.DevicePath = sim.Path();
        recorder.shown.clear();
        auto start = Clock::now();
        // A job that hangs is aborted after 30 s: the test then fails instead of hanging.
        const Clock::duration limit = abortAfter.count() > 0 ? abortAfter : Clock::duration(30s);
        TLoopWindow window([&] { return Clock::now() - start > limit; }, {});
        bool ok = job(record, target, window);
        elapsed = Clock::now() - start;
        return ok;
    }
    int result() const { return Auftrag().Rec().Result; }

    Recorder recorder;
    Clock::duration elapsed{};
};

ParamSetRecord tsSet() {
    ParamSetRecord r{};
    SetTsDefaults(r);
    std::strcpy(r.Ts.Init, "ATZ&C1");
    std::strcpy(r.Ts.HangUp, "+++ATH0+");
    std::strcpy(r.Ts.DialOut, "ATX4DP0815");
    r.Ts.Repeats = 7;
    r.Ts.RepeatTime = 3600;
    r.Ts.SoftMode = 1;
    r.Ts.Address = 3;
    r.Ts.BusBaudrate = 19200;
    r.Ts.HSA = 126;
    r.Ts.Baudrate = 9600;
    r.Ts.Parity = 24;
    std::strcpy(r.Ts.LoginTable[1].Name, "SERVICE");
    std::memcpy(r.Ts.LoginTable[1].Password, "0123456789ABCDEF", 16);
    std::strcpy(r.Ts.LoginTable[2].Ringback, "004912345678");
    std::memcpy(r.Ts.LoginTable[2].Password, "abcdef0123456789", 16);
    return r;
}

TEST_F(SimJobTest, DiruRurozevWriteThenReadGivesBackEveryField) {
    TempFile state;
    test::SimProcess sim({"--mode", "ts", "--state", state.path});
    ASSERT_TRUE(sim.Ok());
    ParamSetRecord written = tsSet();
    ParamSetRecord record = written;
    ASSERT_TRUE(run(TsWrite, sim, record)) << result();
    EXPECT_TRUE(recorder.shown.empty());

    ParamSetRecord back{};
    back.Ts.TsVersion = kTsVersion;
    ASSERT_TRUE(run(TsRead, sim, back)) << result();
    EXPECT_TRUE(recorder.shown.empty());
    EXPECT_STREQ(back.Ts.Init, "ATZ&C1");
    EXPECT_STREQ(back.Ts.HangUp, "+++ATH0+");
    EXPECT_STREQ(back.Ts.DialOut, "ATX4DP0815");
    EXPECT_EQ(+back.Ts.Repeats, 7);
    EXPECT_EQ(+back.Ts.RepeatTime, 3600);
    EXPECT_EQ(+back.Ts.SoftMode, 1);
    EXPECT_EQ(+back.Ts.Address, 3);
    EXPECT_EQ(+back.Ts.BusBaudrate, 19200u);
    EXPECT_EQ(+back.Ts.HSA, 126);
    EXPECT_EQ(+back.Ts.Baudrate, 9600u);
    EXPECT_EQ(+back.Ts.Parity, 24);
    EXPECT_STREQ(back.Ts.LoginTable[0].Name, "ADMIN");
    EXPECT_STREQ(back.Ts.LoginTable[1].Name, "SERVICE");
    EXPECT_STREQ(back.Ts.LoginTable[1].Password, "0123456789ABCDEF");
    EXPECT_STREQ(back.Ts.LoginTable[2].Ringback, "004912345678");
    // Lower-case digits are no hex digits to the packing: they travel as 0.
    EXPECT_STREQ(back.Ts.LoginTable[2].Password, "0000000123456789");

    // What the adapter keeps survives it: a new simulator on the same state file.
    sim.Stop();
    test::SimProcess again({"--mode", "ts", "--state", state.path});
    ASSERT_TRUE(again.Ok());
    ParamSetRecord third{};
    ASSERT_TRUE(run(TsRead, again, third)) << result();
    EXPECT_STREQ(third.Ts.HangUp, "+++ATH0+");
    EXPECT_EQ(+third.Ts.Baudrate, 9600u);
}

TEST_F(SimJobTest, Rk512WriteThenRead) {
    TempFile state;
    {
        // An adapter that holds marker words of its own.
        ParamSetRecord held{};
        SetRkDefaults(held);
        held.Rk.RkMarker[0] = 0x1234;
        held.Rk.RkMarker[1] = 0x5678;
        ASSERT_EQ(StoreParamFile(state.path, AdapterMode::Rk512, held), 0);
    }
    test::SimProcess sim({"--mode", "rk512", "--state", state.path});
    ASSERT_TRUE(sim.Ok());
    ParamSetRecord record{};
    ASSERT_TRUE(run(RkRead, sim, record)) << result();
    EXPECT_EQ(result(), -2);
    EXPECT_TRUE(recorder.shown.empty());
    EXPECT_EQ(+record.Rk.RkMarker[0], 0x1234);
    EXPECT_EQ(+record.Rk.RkMarker[1], 0x5678);
    EXPECT_EQ(+record.Rk.AdrMPI, 5);
    EXPECT_EQ(+record.Rk.TimeConect, 1000);

    record.Rk.AdrMPI = 9;
    record.Rk.AdrCPU = 4;
    record.Rk.AdrMax = 126;
    record.Rk.TimeEnd = 15000;
    ASSERT_TRUE(run(RkWrite, sim, record)) << result();
    EXPECT_EQ(result(), 0);
    ASSERT_EQ(recorder.shown.size(), 1u) << "a write ends with its completion message";
    EXPECT_EQ(recorder.shown[0].key, "bnReady");

    ParamSetRecord back{};
    ASSERT_TRUE(run(RkRead, sim, back)) << result();
    EXPECT_EQ(+back.Rk.AdrMPI, 9);
    EXPECT_EQ(+back.Rk.AdrCPU, 4);
    EXPECT_EQ(+back.Rk.AdrMax, 126);
    EXPECT_EQ(+back.Rk.TimeEnd, 15000);
    // The markers went out as 55 AA AA 55, whatever the record held, and the adapter keeps
    // what it got.
    EXPECT_EQ(+back.Rk.RkMarker[0], 0x55AA);
    EXPECT_EQ(+back.Rk.RkMarker[1], 0xAA55);
}

struct FaultCase {
    const char* fault;
    int result; // 0: the job succeeds (the fault is overcome by retries)
};

// The fault table runs with the port's 3964R procedure on a clock five times as fast as the
// wall clock and the simulator's times divided alike: the character delay of 220 ms becomes
// 44 ms, the acknowledgement delay 550 ms (RK512 2000 ms) 110 ms (400 ms), the RK512
// reaction time 5000 ms 1000 ms, the answer time-out 1500 ms 300 ms. Bytes, retries and
// result codes stay those of the shipped times. The cases given kRealTime keep the shipped
// times on the wall clock, so that the real numbers are exercised too.
constexpr int kFast = 5;
constexpr int kRealTime = 1;

class SimFaultTest : public SimJobTest {
protected:
    void check(const char* mode, JobFn job, const FaultCase& c, Clock::duration limit,
               std::vector<std::string> extra = {}, int scale = kFast) {
        std::vector<std::string> args = {"--mode", mode, "--fault", c.fault};
        args.insert(args.end(), extra.begin(), extra.end());
        // A job's own answer time-out stays with the engine for later jobs: each case sets
        // its own.
        AuftragTarget target;
        target.AnswerTimeout = kAnswerTimeout / scale;
        if (scale > 1) {
            // The simulator's character and acknowledgement delays (its defaults 220 and
            // 550 ms) on the same scale as the port's.
            args.insert(args.end(), {"--char-time", std::to_string(220 / scale), "--ack-time",
                                     std::to_string(550 / scale)});
            target.Clock = std::make_shared<ScaledProcedureClock>(scale);
        }
        test::SimProcess sim(args);
        ASSERT_TRUE(sim.Ok()) << c.fault;
        ParamSetRecord record{};
        if (job == TsWrite) {
            SetTsDefaults(record);
        } else if (job == RkWrite) {
            SetRkDefaults(record);
        }
        bool ok = run(job, sim, record, {}, target);
        if (c.result == 0) {
            EXPECT_TRUE(ok) << c.fault << ": result " << result();
        } else {
            EXPECT_FALSE(ok) << c.fault;
            EXPECT_EQ(result(), c.result) << c.fault;
            EXPECT_EQ(recorder.shown.size(), 1u) << c.fault << ": one error message";
        }
        EXPECT_LT(elapsed, limit) << c.fault;
        EXPECT_FALSE(Auftrag().Running()) << c.fault;
    }
};

TEST_F(SimFaultTest, DiruRurozevLineFaults) {
    const FaultCase cases[] = {
        {"nak-stx", 1034},
        {"nak-stx:3", 0},
        {"nak-block", 1034},
        {"nak-block:1", 0},
        {"no-ack", 1036},
        {"no-ack:1", 0},
        {"silence", 1033},
        {"silence:2", 0},
        // The adapter's own block in a start conflict cannot answer the telegram that lost
        // the conflict (the adapter has not seen it yet): it is dropped, and the telegram
        // goes out after it.
        {"conflict:1", 0},
        // An adapter that wins every start conflict: six start attempts, then 34.
        {"conflict", 1034},
    };
    for (const auto& c : cases) {
        check("ts", TsRead, c, 8s);
    }
    // The shipped times: six STX 550 ms apart.
    check("ts", TsRead, {"silence", 1033}, 8s, {}, kRealTime);
}

TEST_F(SimFaultTest, DiruRurozevReceiveFaults) {
    const FaultCase cases[] = {{"bad-bcc", 1011}, {"bad-bcc:2", 0}};
    for (const auto& c : cases) {
        check("ts", TsRead, c, 8s);
    }
    // The receiver looks for a silent character delay time (220 ms) window by window, so
    // only a pause longer than two windows is sure to be seen.
    check("ts", TsRead, {"slow", 1012}, 8s, {"--slow-gap", "500"}, kRealTime);
    check("ts", TsRead, {"slow:1", 1012}, 8s, {"--slow-gap", "500"}, kRealTime);
    // An adapter that gives up repeating a refused block: the next block never starts.
    check("ts", TsRead, {"bad-bcc", 1013}, 8s, {"--attempts", "2"});
}

TEST_F(SimFaultTest, DiruRurozevAnswerFaults) {
    const FaultCase cases[] = {
        {"wrong-ident", 22},   {"other-cmd", 21}, {"other-cmd@1", 21},
        {"unknown-cmd@2", 24}, {"no-bit7", 23},   {"no-answer@3", kResultAnswerTimeout},
    };
    for (const auto& c : cases) {
        check("ts", TsRead, c, 8s);
    }
    check("ts", TsWrite, {"no-bit7@4", 23}, 8s);
}

TEST_F(SimFaultTest, Rk512Faults) {
    check("rk512", RkRead, {"rk-length", kResultFetchLength}, 5s);
    check("rk512", RkRead, {"rk-error", kResultFetchFailed}, 5s);
    check("rk512", RkWrite, {"rk-error", kResultSendIncomplete}, 5s);
    check("rk512", RkRead, {"nak-stx:2", 0}, 10s);
    // The adapter's own telegram in a start conflict is taken and dropped.
    check("rk512", RkRead, {"conflict:1", 0}, 10s);
    check("rk512", RkWrite, {"bad-bcc:1", 0}, 10s);
    check("rk512", RkRead, {"no-answer", 1037}, 10s);
    // The shipped reaction time of 5000 ms.
    check("rk512", RkRead, {"no-answer", 1037}, 10s, {}, kRealTime);
    // An adapter that wins every start conflict: six start attempts, then 34, whatever
    // telegrams of its own it sends in between.
    check("rk512", RkRead, {"conflict", 1034}, 10s);
}

// A job aborted while the adapter still works on its last telegram: the adapter's late
// answer arrives when the next job has started, and must not be taken for an answer.
TEST_F(SimJobTest, RerunAfterAnAbortIsNotMisledByTheLateAnswer) {
    struct Case {
        const char* mode;
        JobFn job;
        Clock::duration abortAfter; // inside an exchange: the answer is still to come
    };
    const Case cases[] = {{"ts", TsWrite, 1500ms},
                          {"ts", TsRead, 900ms},
                          {"rk512", RkWrite, 400ms},
                          {"rk512", RkRead, 350ms}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) +
                     (c.job == TsWrite || c.job == RkWrite ? " write" : " read"));
        test::SimProcess sim({"--mode", c.mode, "--answer-delay", "700"});
        ASSERT_TRUE(sim.Ok());
        ParamSetRecord record{};
        if (c.job == TsWrite) {
            SetTsDefaults(record);
        } else if (c.job == RkWrite) {
            SetRkDefaults(record);
        }
        EXPECT_FALSE(run(c.job, sim, record, c.abortAfter));
        EXPECT_EQ(Auftrag().Rec().Aborted.load(), 1);
        EXPECT_TRUE(run(c.job, sim, record)) << "result " << result();
        for (const auto& m : recorder.shown) {
            EXPECT_EQ(m.key, "bnReady"); // an RK512 write reports its completion
        }
    }
}

// The answer time-out: from the job's target, else from the settings, else the engine's.
TEST_F(SimJobTest, AnswerTimeoutServesASlowAdapter) {
    test::SimProcess sim({"--mode", "ts", "--answer-delay", "600"});
    ASSERT_TRUE(sim.Ok());
    ParamSetRecord record{};
    AuftragTarget target;
    target.AnswerTimeout = 300ms;
    EXPECT_FALSE(run(TsRead, sim, record, {}, target));
    EXPECT_EQ(result(), kResultAnswerTimeout);

    char name[] = "/tmp/kvr4-settings-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string ini = "[Application]\nAnswerTimeout=2000\n";
    ASSERT_EQ(write(fd, ini.data(), ini.size()), static_cast<ssize_t>(ini.size()));
    close(fd);
    ASSERT_TRUE(Open_INI(name));
    Auftrag().SetAnswerTimeout(300ms);
    EXPECT_TRUE(run(TsRead, sim, record)) << "result " << result();
    EXPECT_EQ(Auftrag().AnswerTimeout(), 2000ms);
    Close_INI();
    unlink(name);
}

TEST_F(SimFaultTest, LineClosedInTheMiddleOfAJob) {
    // Far beyond the bound: a job that missed the hang-up would wait for this time-out.
    Auftrag().SetAnswerTimeout(60s);
    for (const char* mode : {"ts", "rk512"}) {
        // The second request of a DiruRurozev job; the only one of an RK512 read.
        test::SimProcess sim(
            {"--mode", mode, "--fault", std::string(mode) == "ts" ? "hangup@1" : "hangup"});
        ASSERT_TRUE(sim.Ok());
        ParamSetRecord record{};
        SetTsDefaults(record);
        JobFn job = std::string(mode) == "ts" ? TsWrite : RkRead;
        EXPECT_FALSE(run(job, sim, record)) << mode;
        EXPECT_EQ(Auftrag().Rec().State.load(), csError) << mode;
        EXPECT_EQ(result(), kErrRxLineLost + 1000) << mode;
        EXPECT_EQ(recorder.shown.size(), 1u) << mode;
        EXPECT_LT(elapsed, test::kPromptly) << mode << ": the lost line is noticed at once";
        EXPECT_FALSE(Auftrag().Running());
    }
}

TEST_F(SimJobTest, AbortStopsAJobPromptly) {
    // An adapter that takes the request and never answers keeps the job waiting for the answer
    // time-out of a minute: the abort ends it at once.
    test::SimProcess sim({"--mode", "ts", "--fault", "no-answer"});
    ASSERT_TRUE(sim.Ok());
    Auftrag().SetAnswerTimeout(60s);
    ParamSetRecord record{};
    AuftragTarget target;
    target.DevicePath = sim.Path();
    auto start = Clock::now();
    TLoopWindow window([&] { return Clock::now() - start > 700ms; }, {});
    EXPECT_FALSE(TsRead(record, target, window));
    EXPECT_LT(Clock::now() - start, test::kPromptly);
    EXPECT_EQ(Auftrag().Rec().Aborted.load(), 1);
    EXPECT_FALSE(Auftrag().Running());
    EXPECT_TRUE(recorder.shown.empty());
    // The line is free for the next job at once.
    test::SimProcess good({"--mode", "ts"});
    ASSERT_TRUE(good.Ok());
    EXPECT_TRUE(run(TsRead, good, record)) << result();
}

} // namespace
} // namespace kvr4
