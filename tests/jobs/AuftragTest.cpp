/*
 * Tests of the job engine reached through Auftrag(): the step lists built by AppendTsSteps and
 * AppendRkSteps are compared with fixed tables, the step list's capacity is checked, and whole
 * jobs run against a scripted adapter on a pseudo-terminal. JobTest::run hands a job a TLoopWindow
 * whose predicate turns true once a time limit has passed, and measures how long the job took.
 * Every job leaves its outcome in Auftrag().Rec() (Result, State, Aborted), and each message shown
 * lands in recorder.shown, which the tests count and search. The answer time-out lives in
 * Auftrag() across tests, so the fixture sets it in SetUp and restores 5000 ms in TearDown.
 */
#include "jobs/Auftrag.h"
#include "testkit/Deadlines.h"

#include "jobs/AuftragMonitor.h"
#include "jobs/StepLists.h"
#include "jobs/Telegrams.h"
#include "language/Win32lib.h"
#include "language/Win32msg.h"
#include "params/Data.h"
#include "platform/SerialDevice.h"

#include "PtyPartner.h"
#include "testkit/MessageRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace kvr4 {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::PtyPartner;
using Clock = std::chrono::steady_clock;

using Recorder = test::MessageRecorder;

// One step as read back from the record, so whole step lists can be compared with EXPECT_EQ and
// printed when they differ.
struct Step {
    int op, arg;
};

// Copies only the first StepCount entries of StepOp and StepArg; whatever lies beyond the count is
// not part of the list.
std::vector<Step> steps(TAuftrag& e) {
    std::vector<Step> v;
    for (int i = 0; i < e.Rec().StepCount; ++i) {
        v.push_back({e.Rec().StepOp[static_cast<std::size_t>(i)],
                     e.Rec().StepArg[static_cast<std::size_t>(i)]});
    }
    return v;
}

// Needed by EXPECT_EQ on std::vector<Step>, which compares element by element.
bool operator==(const Step& a, const Step& b) {
    return a.op == b.op && a.arg == b.arg;
}
// gtest prints a differing step as "op,arg" instead of raw bytes.
void PrintTo(const Step& s, std::ostream* os) {
    *os << s.op << "," << s.arg;
}

TEST(AuftragTest, StepLists) {
    // The expected read list as raw opcode and argument numbers; the write list is derived from it
    // below.
    const std::vector<Step> tsRead = {
        {9, 2001},  {3, -1},    {4, -1},    {7, 2001}, {14, 2001}, {17, -1},   {15, -1},
        {14, 2100}, {21, -1},   {6, 2},     {11, 100}, {14, 2102}, {22, -1},   {6, 2},
        {11, 100},  {14, 2104}, {23, -1},   {6, 2},    {11, 100},  {14, 2106}, {24, -1},
        {6, 2},     {11, 100},  {14, 2108}, {25, -1},  {6, 2},     {3, -1}};
    // The write list differs from the read list in two ways: arguments of op 14 from 2102 upward
    // move up by one, and ops 22 to 25 become 26 to 29. For example {14, 2102} becomes {14, 2103}
    // and {22, -1} becomes {26, -1}, while {14, 2100} and {21, -1} stay as they are.
    std::vector<Step> tsWrite = tsRead;
    for (auto& s : tsWrite) {
        if (s.op == 14 && s.arg >= 2102) {
            ++s.arg;
        }
        if (s.op >= 22 && s.op <= 25) {
            s.op += 4;
        }
    }
    const std::vector<Step> rkRead = {{9, 2001}, {3, -1},  {4, -1}, {7, 2001}, {14, 2001}, {16, -1},
                                      {18, -1},  {19, -1}, {8, -1}, {3, -2},   {4, 11},    {4, 12}};
    const std::vector<Step> rkWrite = {{9, 2001},  {3, -1},  {4, -1},  {7, 2001},
                                       {14, 2002}, {16, -1}, {18, -1}, {20, -1},
                                       {8, -1},    {3, 0},   {4, 13}};
    TAuftrag e;
    // Reset before each append, otherwise the lists would pile up behind each other.
    e.Reset();
    AppendTsSteps(e, false);
    EXPECT_EQ(steps(e), tsRead);
    e.Reset();
    AppendTsSteps(e, true);
    EXPECT_EQ(steps(e), tsWrite);
    e.Reset();
    AppendRkSteps(e, false);
    EXPECT_EQ(steps(e), rkRead);
    e.Reset();
    AppendRkSteps(e, true);
    EXPECT_EQ(steps(e), rkWrite);
}

TEST(AuftragTest, StepListHoldsAtMost128Entries) {
    TAuftrag e;
    e.Reset();
    // Fills the list exactly to kMaxSteps; each of these appends must succeed.
    for (int i = 0; i < kMaxSteps; ++i) {
        ASSERT_TRUE(e.AppendStep(soNop, i));
    }
    // Cleared so the check below shows that a refused append does not mark the steps as changed.
    e.Rec().StepsChanged = 0;
    // The append past capacity is refused and leaves the count and the last stored argument
    // (kMaxSteps - 1) untouched.
    EXPECT_FALSE(e.AppendStep(soEnd, 77));
    EXPECT_EQ(e.Rec().StepCount.load(), kMaxSteps);
    EXPECT_EQ(e.Rec().StepsChanged.load(), 0);
    EXPECT_EQ(e.Rec().StepArg[kMaxSteps - 1].load(), kMaxSteps - 1);
    // Reset empties the list and returns the state to csSuspend with no status text (-1).
    e.Reset();
    EXPECT_EQ(e.Rec().StepCount.load(), 0);
    EXPECT_EQ(e.Rec().State.load(), csSuspend);
    EXPECT_EQ(e.Rec().StatusText.load(), -1);
}

// --- jobs against a scripted adapter on a pseudo-terminal ---

Bytes tsAnswer(const Bytes& request, const char* ident = "TS/MPI") {
    // The answer is the request with bit 7 set in its command byte. An ident answer has its 7
    // bytes from offset 5 cleared and the name written there. A write, which has an odd command,
    // is cut down to its 5-byte header with byte 3 set to zero.
    Bytes a = request;
    a[1] |= 0x80;
    if (request[1] == tcIdent) {
        std::memset(&a[5], 0, 7);
        std::memcpy(&a[5], ident, std::strlen(ident));
    } else if (request[1] % 2 == 1) { // a write is acknowledged with its header
        a.resize(5);
        a[3] = 0;
    }
    return a;
}

class JobTest : public ::testing::Test {
protected:
    // A short answer time-out, so the fault cases that wait for an answer still end within
    // test::kPromptly.
    void SetUp() override { Auftrag().SetAnswerTimeout(800ms); }
    void TearDown() override { Auftrag().SetAnswerTimeout(5000ms); }

    // Runs one job with the loop window; abortAfter > 0 aborts it after that time.
    bool run(bool (*job)(ParamSetRecord&, const AuftragTarget&, IAuftragWindow&),
             const std::string& device, Clock::duration abortAfter = {}) {
        AuftragTarget target;
        target.DevicePath = device;
        auto start = Clock::now();
        // Without an abort of its own a job that hangs is aborted after 30 s: the test then
        // fails on its result instead of hanging.
        Clock::duration limit = abortAfter.count() > 0 ? abortAfter : Clock::duration(30s);
        // The window's predicate turns true once the limit has passed, which aborts the job.
        TLoopWindow window([&] { return Clock::now() - start > limit; }, {});
        bool ok = job(record, target, window);
        elapsed = Clock::now() - start;
        return ok;
    }

    ParamSetRecord record{};
    Clock::duration elapsed{};
    Recorder recorder;
};

TEST_F(JobTest, DiruRurozevWriteThenRead) {
    // The adapter keeps what is written and answers reads from it.
    std::map<int, Bytes> stored;
    // Writes (odd commands other than tcIdent) are stored under the command one lower, and reads
    // return the stored block with bit 7 set. For example, a write with command 5 is stored under
    // 4, and a later read 4 gets it back with command 0x84. A read with nothing stored gets its
    // own request back.
    PtyPartner adapter([&](const Bytes& req) -> std::optional<Bytes> {
        if (req.size() < 5 || req[0] != 3) {
            return std::nullopt;
        }
        int cmd = req[1];
        if (cmd != tcIdent && cmd % 2 == 1) {
            stored[cmd - 1] = req;
        } else if (cmd != tcIdent) {
            Bytes a = stored.count(cmd) ? stored[cmd] : req;
            a[1] = static_cast<std::uint8_t>(cmd | 0x80);
            return a;
        }
        return tsAnswer(req);
    });
    SetTsDefaults(record);
    // Copies 8 bytes, so the terminating NUL of the 7-character string is included.
    std::memcpy(record.Ts.HangUp, "+++ATH0", 8);
    record.Ts.Baudrate = 115200;
    std::memcpy(record.Ts.LoginTable[1].Password, "89ABCDEF01234567", 16);
    ParamSetRecord written = record;
    ASSERT_TRUE(run(TsWrite, adapter.SlavePath()));
    EXPECT_TRUE(recorder.shown.empty());
    // The write job sends five blocks; the check below reads byte 73 of the second one.
    ASSERT_EQ(adapter.Received().size(), 5u);
    // 0xAB is '+' (0x2B) with 0x80 added.
    EXPECT_EQ(adapter.Received()[1][73], 0xAB) << "'+' goes out with bit 7";

    // Cleared so every value checked afterwards must have come from the read job.
    std::memset(&record, 0, sizeof record);
    ASSERT_TRUE(run(TsRead, adapter.SlavePath()));
    EXPECT_STREQ(record.Ts.HangUp, "+++ATH0");
    EXPECT_EQ(+record.Ts.Baudrate, 115200u);
    EXPECT_STREQ(record.Ts.Init, written.Ts.Init);
    EXPECT_EQ(
        std::memcmp(&record.Ts.LoginTable, &written.Ts.LoginTable, sizeof record.Ts.LoginTable), 0);
    EXPECT_EQ(Auftrag().Rec().Result.load(), -1);
}

TEST_F(JobTest, DiruRurozevAnswerFaults) {
    struct Case {
        const char* what;
        std::function<std::optional<Bytes>(const Bytes&)> script;
        // The result code the job must report for this fault.
        int result;
    } cases[] = {
        {"another adapter", [](const Bytes& r) { return tsAnswer(r, "TS/MPX"); }, 22},
        {"answer without bit 7",
         [](const Bytes& r) {
             Bytes a = tsAnswer(r);
             a[1] &= 0x7F;
             return a;
         },
         23},
        {"answer to another command",
         [](const Bytes& r) {
             Bytes a = tsAnswer(r);
             a[1] = r[1] == tcIdent ? 0x82 : 0x80;
             return a;
         },
         21},
        {"unknown command",
         [](const Bytes&) {
             // The same answer whatever the request, with a command the job does not know.
             return Bytes{3, 0x8C, 0, 0, 0};
         },
         24},
        {"accepted, never answered", [](const Bytes&) { return std::optional<Bytes>(); },
         kResultAnswerTimeout},
    };
    for (const auto& c : cases) {
        // A fresh adapter for each case, so no script outlives its case.
        PtyPartner adapter(c.script);
        recorder.shown.clear();
        EXPECT_FALSE(run(TsRead, adapter.SlavePath())) << c.what;
        EXPECT_EQ(Auftrag().Rec().Result.load(), c.result) << c.what;
        EXPECT_EQ(Auftrag().Rec().State.load(), csError) << c.what;
        // Each fault shows exactly one message and ends promptly, instead of waiting out the 800
        // ms time-out again.
        EXPECT_EQ(recorder.shown.size(), 1u) << c.what;
        EXPECT_LT(elapsed, test::kPromptly) << c.what;
        EXPECT_FALSE(Auftrag().Running());
    }
}

TEST_F(JobTest, PortThatCannotBeOpenedFailsAtOnce) {
    // Without texts the message still names the port and the reason.
    EXPECT_FALSE(run(RkRead, "/nonexistent/kvr4-test-tty"));
    EXPECT_EQ(Auftrag().Rec().Result.load(), kResultPortOpen);
    EXPECT_EQ(Auftrag().PortError(), PortFailure::Missing);
    EXPECT_LT(elapsed, test::kPromptly);
    ASSERT_EQ(recorder.shown.size(), 1u);
    // With no texts loaded, the message is built from the key names, with the port path and the
    // reason key in between.
    EXPECT_EQ(recorder.shown[0].key,
              "bnErrorS(41)  Internal error\r\n\r\n/nonexistent/kvr4-test-tty: PortMissing\r\n"
              "PortMissingHint");

    // After German texts are loaded, the same failure is shown with the port and the reason filled
    // into the bnError41 text.
    ASSERT_EQ(LoadLanguageText("bnErrorS,\"Fehler: \"\n"
                               "bnError41,Port %s geht nicht: %s.\n"
                               "PortMissing,fehlt\n"
                               "PortNotSerial,keine serielle Leitung\n",
                               spDeutsch, "."),
              0u);
    recorder.shown.clear();
    EXPECT_FALSE(run(TsRead, "/nonexistent/kvr4-test-tty"));
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].key,
              "Fehler: Port /nonexistent/kvr4-test-tty geht nicht: fehlt. (41)  PortMissingHint");

    // A regular file is no serial device.
    char path[] = "/tmp/kvr4-notatty-XXXXXX";
    // A regular file that exists, so opening succeeds and only the serial check fails.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    recorder.shown.clear();
    EXPECT_FALSE(run(TsWrite, path));
    EXPECT_EQ(Auftrag().Rec().Result.load(), kResultPortOpen);
    EXPECT_EQ(Auftrag().PortError(), PortFailure::NotSerial);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_NE(recorder.shown[0].key.find("keine serielle Leitung"), std::string::npos);
    unlink(path);
    // Drops the loaded texts so the later cases and tests start without them.
    Done_Language();

    // A settings string the port refuses (no port 9) fails the same way, at once.
    AuftragTarget target;
    // Only a port name is given, no device path, so the port settings string is what gets refused.
    target.PortName = "Com9";
    TLoopWindow window;
    recorder.shown.clear();
    auto start = Clock::now();
    EXPECT_FALSE(RkWrite(record, target, window));
    EXPECT_LT(Clock::now() - start, test::kPromptly);
    EXPECT_EQ(Auftrag().Rec().Result.load(), kResultPortOpen);
    EXPECT_EQ(Auftrag().PortError(), PortFailure::Settings);
    ASSERT_EQ(recorder.shown.size(), 1u);
    // The port as the main window lists it.
    EXPECT_NE(recorder.shown[0].key.find("COM9"), std::string::npos) << recorder.shown[0].key;
    EXPECT_EQ(recorder.shown[0].key.find("Com9"), std::string::npos) << recorder.shown[0].key;
    EXPECT_FALSE(Auftrag().Running());
}

TEST_F(JobTest, AbortEndsPromptlyAndClosesThePort) {
    // An adapter that takes every block and never answers: only the abort ends the wait
    // before the answer time-out.
    Auftrag().SetAnswerTimeout(60s);
    PtyPartner adapter([](const Bytes&) { return std::optional<Bytes>(); });
    // The window aborts after 600 ms, long before the 60 s answer time-out.
    EXPECT_FALSE(run(TsRead, adapter.SlavePath(), 600ms));
    EXPECT_LT(elapsed, test::kPromptly);
    EXPECT_EQ(Auftrag().Rec().Aborted.load(), 1);
    // An aborted job reports no error code (-1) and shows no message.
    EXPECT_EQ(Auftrag().Rec().Result.load(), -1);
    EXPECT_FALSE(Auftrag().Running());
    EXPECT_TRUE(recorder.shown.empty());
    // The port is free again.
    int fd = open(adapter.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // An exclusive lock succeeds only if the job released its own hold on the line.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    close(fd);
}

TEST_F(JobTest, LineClosedInTheMiddleOfAJob) {
    // Far beyond the bound: a job that missed the hang-up would wait for this time-out.
    Auftrag().SetAnswerTimeout(60s);
    // The script needs the adapter that is built from it, so it reaches it through this pointer,
    // which is set before the job starts.
    std::atomic<PtyPartner*> self{nullptr};
    PtyPartner adapter([&](const Bytes& r) -> std::optional<Bytes> {
        if (r[1] == tcReadModem) {
            // The line is hung up while the job waits for the answer to tcReadModem.
            self.load()->Hangup();
            return std::nullopt;
        }
        return tsAnswer(r);
    });
    self = &adapter;
    EXPECT_FALSE(run(TsRead, adapter.SlavePath()));
    EXPECT_EQ(Auftrag().Rec().State.load(), csError);
    // The lost line is reported as the receive error plus 1000.
    EXPECT_EQ(Auftrag().Rec().Result.load(), kErrRxLineLost + 1000);
    EXPECT_LT(elapsed, test::kPromptly);
    EXPECT_FALSE(Auftrag().Running());
}

// A step list that loops for ever (label, pause, back to the label) is stopped once it has
// run longer than all its waits allow: 100 ms first pause, 7 opening pauses of 20 ms, one
// pause of 50 ms, and the margin.
TEST_F(JobTest, AJobThatNeverEndsIsStoppedAtItsBound) {
    PtyPartner adapter([](const Bytes&) { return std::optional<Bytes>(); });
    TAuftrag& e = Auftrag();
    e.Reset();
    // Jump to the label, pause 50 ms, jump back: the loop never reaches its end step.
    for (auto [op, arg] : {std::pair{soJump, 2001},
                           {soEnd, -1},
                           {soFail, -1},
                           {soLabel, 2001},
                           {soSleep, 50},
                           {soJump, 2001}}) {
        ASSERT_TRUE(e.AppendStep(op, arg));
    }
    e.SetJobBoundMargin(200ms);
    AuftragTarget target;
    target.DevicePath = adapter.SlavePath();
    const auto start = Clock::now();
    {
        TAuftragMonitor monitor(e, target, AdapterMode::Ts);
        TLoopWindow window([&] { return Clock::now() - start > 30s; }, {});
        window.RunModal(monitor);
    }
    elapsed = Clock::now() - start;
    // Restores the margin this test lowered, because the engine is shared with the other tests.
    e.SetJobBoundMargin(1000ms);
    EXPECT_EQ(e.Rec().Result.load(), kResultJobBound);
    EXPECT_EQ(e.Rec().State.load(), csError);
    EXPECT_EQ(recorder.shown.size(), 1u);
    // The bound is 100 + 7 × 20 + 50 + 200 ms of margin = 490 ms, so the job cannot have been
    // stopped earlier.
    EXPECT_GE(elapsed, 490ms);
    EXPECT_LT(elapsed, test::kPromptly);
}

// A device that refuses to be opened for want of permission.
class NoPermissionDevice final : public ISerialDevice {
public:
    // Open fails with EACCES; every other call reports EBADF, or -EBADF for reads and writes, and
    // clears its out values.
    int Open(const std::string&) override { return EACCES; }
    void Close() override {}
    bool IsOpen() const override { return false; }
    int Configure(const LineSettings&) override { return EBADF; }
    long Read(std::uint8_t*, std::size_t) override { return -EBADF; }
    long Write(const std::uint8_t*, std::size_t, std::chrono::milliseconds) override {
        return -EBADF;
    }
    LineWait WaitForInput(std::chrono::milliseconds) override { return LineWait::Failed; }
    void Interrupt() override {}
    int InputWaiting(int& count) override { return count = 0, EBADF; }
    int OutputWaiting(int& count) override { return count = 0, EBADF; }
    int Purge(bool, bool) override { return EBADF; }
    int SetRTS(bool) override { return EBADF; }
    int SetDTR(bool) override { return EBADF; }
    int ModemStatus(std::uint32_t& bits) override { return bits = 0, EBADF; }
    int SetBreak(bool) override { return EBADF; }
};

std::string fileText(const std::string& name) {
    // Reads the whole message file from the source tree in binary, so line ends arrive as stored.
    std::ifstream in(std::string(KVR4_SOURCE_DIR) + "/resources/lang/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The messages of the engine's own codes in both languages: each has its text, and the
// port that cannot be opened says which port, why and what to do; the cable is named only
// where it may be the cause.
TEST_F(JobTest, EngineCodesHaveTheirTextsInBothLanguages) {
    PtyPartner held([](const Bytes&) { return std::optional<Bytes>(); });
    // Holds the pseudo-terminal open so that the busy case finds it in use by this process's pid.
    TComXprocess holder; // keeps the line busy for the second case
    holder.SetDevicePath(held.SlavePath());
    ASSERT_EQ(holder.OpenComPort("Com1:19200,8,n,1"), 0);
    ASSERT_TRUE(holder.IsOpen());

    struct Language {
        const char* file;
        TAppSprache id;
        const char* cable;
    };
    // Set so the message files load; the code is the one they carry.
    AppIncCode = "KVR4par210"; // the code the message files carry
    for (const Language& lang : {Language{"KVR4par_D.LTF", spDeutsch, "Kabel"},
                                 Language{"KVR4par_E.LTF", spEnglish, "cable"}}) {
        SCOPED_TRACE(lang.file);
        ASSERT_EQ(LoadLanguageText(fileText(lang.file), lang.id,
                                   std::string(KVR4_SOURCE_DIR) + "/resources/lang"),
                  0u);
        for (int code :
             {kResultAnswerTimeout, kResultTxRefused, kResultJobBound, kResultBadStepList}) {
            const std::string m = AuftragErrorMessage(code, Auftrag());
            EXPECT_EQ(m.find("Internal error"), std::string::npos) << code;
            EXPECT_NE(m.find("(" + std::to_string(code) + ")"), std::string::npos) << m;
        }
        struct PortCase {
            const char* what;
            std::string device;
            bool noPermission;
            std::string says; // what the reason must name
            bool cable;
        };
        const PortCase cases[] = {
            {"missing", "/nonexistent/kvr4-test-tty", false, "[Ports]", true},
            {"busy", held.SlavePath(), false, "(pid " + std::to_string(getpid()) + ")", false},
            {"no permission", "/dev/kvr4-test-denied", true, "dialout", false},
        };
        for (const PortCase& c : cases) {
            SCOPED_TRACE(c.what);
            recorder.shown.clear();
            // The no-permission case gets a port whose device factory returns NoPermissionDevice,
            // so Open fails with EACCES.
            auto port = c.noPermission ? std::make_unique<TComXprocess>([] {
                return std::unique_ptr<ISerialDevice>(new NoPermissionDevice);
            })
                                       : std::make_unique<TComXprocess>();
            port->SetDevicePath(c.device);
            // RunStart must fail with kResultPortOpen; RunEnd follows before the message is built
            // from what the failed start left in Auftrag().
            EXPECT_EQ(Auftrag().RunStart(*port, "Com1:19200,8,n,1"), kResultPortOpen);
            Auftrag().RunEnd();
            const std::string m = AuftragErrorMessage(kResultPortOpen, Auftrag());
            EXPECT_EQ(m.find("Internal error"), std::string::npos) << m;
            EXPECT_NE(m.find(c.device), std::string::npos) << m;
            EXPECT_NE(m.find(c.says), std::string::npos) << m;
            // The cable is named only for the missing port.
            EXPECT_EQ(m.find(lang.cable) != std::string::npos, c.cable) << m;
        }
        Done_Language();
    }
}

} // namespace
} // namespace kvr4
