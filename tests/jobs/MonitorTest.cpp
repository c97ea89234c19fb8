/*
 * Tests TAuftragMonitor and AuftragErrorMessage against a small language table that each test
 * loads and unloads. The tests write the engine's record fields directly and call Tick(), which
 * copies captions, bar ranges, positions and info text into View(). A busy step is moved on and
 * set back to resume, and at the end the window hides before a message is shown. CountingWindow
 * stands in for the real window, so no modal loop runs.
 */
#include "jobs/AuftragMonitor.h"
#include "jobs/StepLists.h"

#include "language/Win32lib.h"
#include "language/Win32msg.h"
#include "testkit/MessageRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvr4 {
namespace {

using Recorder = test::MessageRecorder;

// RunModal does nothing, so the tests drive Tick() themselves; Hide only counts its calls.
class CountingWindow : public IAuftragWindow {
public:
    void RunModal(TAuftragMonitor&) override {}
    void Hide() override { ++hidden; }
    int hidden = 0;
};

// A small language with the job texts; "bnError24" is left out on purpose.
constexpr const char* kLanguage = "bnErrorS,\"Fehler: \"\n"
                                  "bnErrorE,\" Ende\"\n"
                                  "bnError22,Falscher Adapter\n"
                                  "bnErrorC50,Fuenfzig\n"
                                  "bnErrorD33,Keine Antwort\n"
                                  "bnError41,Port %s geht nicht: %s\n"
                                  "PortMissing,fehlt\n"
                                  "bnError25,Adapter schweigt\n"
                                  "bnInfo2100,Kennung\n"
                                  "AuftragForm,Auftrag\n";

class MonitorTest : public ::testing::Test {
protected:
    // Loading must report 0; TearDown drops the texts again, so each test starts from the same
    // table.
    void SetUp() override { ASSERT_EQ(LoadLanguageText(kLanguage, spDeutsch, "."), 0u); }
    void TearDown() override { Done_Language(); }
    TAuftrag engine;
};

// 22 uses bnError22, 150 appears as c50 and 1033 as d33 with their own keys, and
// kResultAnswerTimeout appears as 25; 24 and 1012 have no text, so an internal-error text takes
// its place.
TEST_F(MonitorTest, ErrorMessageFromTheResultCode) {
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {22, "Fehler: Falscher Adapter (22)   Ende"},
        {150, "Fehler: Fuenfzig (c50)   Ende"},
        {1033, "Fehler: Keine Antwort (d33)   Ende"},
        {24, "Fehler: (24)  Internal error\r\n\r\n Ende"},
        {1012, "Fehler: (d12)  Internal error\r\n\r\n Ende"},
        {kResultAnswerTimeout, "Fehler: Adapter schweigt (25)   Ende"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AuftragErrorMessage(c.code, engine), c.text) << c.code;
    }
}

TEST_F(MonitorTest, TickAdvancesBusyStepsAndBars) {
    CountingWindow window;
    TAuftragMonitor monitor(engine, AuftragTarget{}, AdapterMode::Ts, &window);
    engine.Reset();
    AppendTsSteps(engine, false);
    TAuftragRecord& r = engine.Rec();
    r.TelegramMax = 5;
    r.ProgressChanged = 1;
    r.State = csResume;

    EXPECT_FALSE(monitor.Tick());
    EXPECT_EQ(monitor.View().Caption, "Auftrag");
    // A TS read list gives a main maximum of 27, and the act maximum is TelegramMax.
    EXPECT_EQ(monitor.View().MainMax, 27);
    EXPECT_EQ(monitor.View().ActMax, 5);

    struct Case {
        int stepIndex, telegrams;
        int mainPos, actPos;
    } cases[] = {
        {12, 2, 12, 2}, {26, 4, 26, 4}, {27, 5, 26, 4}, // a position at the maximum is not shown
    };
    for (const auto& c : cases) {
        r.StepIndex = c.stepIndex;
        r.TelegramCount = c.telegrams;
        monitor.Tick();
        EXPECT_EQ(monitor.View().MainPos, c.mainPos) << c.stepIndex;
        EXPECT_EQ(monitor.View().ActPos, c.actPos) << c.telegrams;
    }

    // A busy record at step 7 is moved to step 8 and set back to resume by a single tick.
    r.StepIndex = 7;
    r.State = csBusy;
    monitor.Tick();
    EXPECT_EQ(r.StepIndex.load(), 8);
    EXPECT_EQ(r.State.load(), csResume);

    // Status text 2100 is looked up as bnInfo2100; -1 clears the info line.
    r.StatusText = 2100;
    r.StatusChanged = 1;
    monitor.Tick();
    EXPECT_EQ(monitor.View().Info, "Kennung");
    r.StatusText = -1;
    r.StatusChanged = 1;
    monitor.Tick();
    EXPECT_EQ(monitor.View().Info, "");
    EXPECT_FALSE(monitor.Finished());
    EXPECT_EQ(window.hidden, 0);
}

TEST_F(MonitorTest, EndOfTheJob) {
    struct Case {
        eComStatus state;
        int result;
        const char* key; // message shown, nullptr: none
    } cases[] = {
        {csReady, -1, nullptr},
        {csReady, -2, nullptr},
        {csReady, 0, "bnReady"},
        {csError, 22, "Fehler: Falscher Adapter (22)   Ende"},
        {csError, -1, "Fehler: (-1)  Internal error\r\n\r\n Ende"},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        CountingWindow window;
        TAuftragMonitor monitor(engine, AuftragTarget{}, AdapterMode::Rk512, &window);
        engine.Reset();
        engine.Rec().State = c.state;
        engine.Rec().Result = c.result;
        EXPECT_TRUE(monitor.Tick());
        EXPECT_TRUE(monitor.Finished());
        if (c.key == nullptr) {
            EXPECT_TRUE(recorder.shown.empty()) << c.result;
            EXPECT_EQ(window.hidden, 0);
        } else {
            ASSERT_EQ(recorder.shown.size(), 1u) << c.result;
            EXPECT_EQ(recorder.shown[0].key, c.key);
            EXPECT_EQ(recorder.shown[0].kind, c.state == csReady ? dlgInfo : dlgWarning);
            EXPECT_EQ(window.hidden, 1) << "the window hides before its message";
        }
    }
}

// Abort alone sets Result -1, Aborted 1 and State csSuspend; later ticks report the end and show
// nothing.
TEST_F(MonitorTest, AbortEndsWithoutMessage) {
    Recorder recorder;
    TAuftragMonitor monitor(engine, AuftragTarget{}, AdapterMode::Ts);
    engine.Reset();
    AppendTsSteps(engine, true);
    engine.Rec().State = csResume;
    monitor.Abort();
    EXPECT_TRUE(monitor.Finished());
    EXPECT_EQ(engine.Rec().Result.load(), -1);
    EXPECT_EQ(engine.Rec().Aborted.load(), 1);
    EXPECT_EQ(engine.Rec().State.load(), csSuspend);
    EXPECT_TRUE(monitor.Tick()) << "no tick after the end";
    EXPECT_TRUE(recorder.shown.empty());
}

} // namespace
} // namespace kvr4
