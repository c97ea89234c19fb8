// The desktop side of the adapter jobs against the adapter simulator: the progress window
// while a job runs, aborting it, the outcome messages, a port that cannot be opened, and
// the line traffic window with the log of the last job.

#include "jobs/gui/DesktopJob.h"
#include "jobs/gui/AuftragForm.h"
#include "jobs/gui/LineTrafficForm.h"
#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "params/Data.h"
#include "params/RecordDiff.h"
#include "platform/History.h"
#include "testkit/Deadlines.h"

#include "SimProcess.h"
#include "testkit/GuiApplication.h"
#include "testkit/MessageRecorder.h"
#include "testkit/ProgramLanguage.h"
#include "testkit/Pty.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace kvr4 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs desktop adapter jobs in-process against a simulator process. RunAdapterJob and
// RunDesktopJob show the progress window, run its modal loop, and report outcomes through
// messages. Because that loop blocks the test, FormWatcher samples the window from a 10 ms timer
// and can act on it, and Recorder notes whether the window was still visible when a message
// arrived. The fixture loads German texts, shortens the answer timeout, and maps COM2 and COM3 to
// devices through an INI file, so jobs name a port as the program would. checkSamples and
// infoTexts compare what was seen with the loaded language, and LineTrafficTest covers the window
// that shows and saves the last job's line log.
QString text(const char* key) {
    return QString::fromStdString(LanguageStr(key));
}

// What the progress window showed at one moment.
struct Sample {
    // main is the job's overall bar and act the telegram bar (ActProgress). The remaining fields
    // hold the title, the status label, both bar labels and the Abort text.
    int mainValue, mainMax, actValue, actMax;
    QString title, info, gesamt, actuell, abort;
};

// Looks at the progress window every 10 ms while a job runs (the job's window runs a
// modal loop of its own, so the test acts from a timer), and aborts a job that hangs.
class FormWatcher {
public:
    // Called with the visible window at every look; a job still running after 30 s is
    // aborted, so that a hang fails the test instead of blocking it.
    std::function<void(TAuftragForm&)> act;

    // The timer starts in the constructor, so a watcher must exist before the job runs. It fires
    // inside whatever event loop is running, here the job window's.
    FormWatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
        start_ = Clock::now();
    }

    // Holds one entry per visible progress window per tick.
    std::vector<Sample> samples;
    bool hung = false;

private:
    void look() {
        // Every visible progress window is sampled on each tick; hidden windows and windows of
        // other types are skipped.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TAuftragForm*>(w);
            if (form == nullptr || !form->isVisible()) {
                continue;
            }
            auto* main = form->findChild<QProgressBar*>("MainProgress");
            auto* telegrams = form->findChild<QProgressBar*>("ActProgress");
            samples.push_back({main->value(), main->maximum(), telegrams->value(),
                               telegrams->maximum(), form->windowTitle(),
                               form->findChild<QLabel*>("asInfo")->text(),
                               form->findChild<QLabel*>("asGesamt")->text(),
                               form->findChild<QLabel*>("asActuell")->text(),
                               form->findChild<QPushButton*>("Abort")->text()});
            // Once 30 s have passed, Abort is clicked on every tick and act is no longer called.
            if (Clock::now() - start_ > 30s) {
                hung = true;
                form->findChild<QPushButton*>("Abort")->click();
            } else if (act) {
                act(*form);
            }
        }
    }
    QTimer timer_;
    Clock::time_point start_;
};

// Records whether the progress window was still visible when a message came.
class Recorder : public test::MessageRecorder {
public:
    TMSGanswer present(const MessageRequest& request) override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Visibility is checked before handing the message to the base class, which records it
            // in shown.
            if (qobject_cast<TAuftragForm*>(w) != nullptr && w->isVisible()) {
                formVisibleAtMessage = true;
            }
        }
        return test::MessageRecorder::present(request);
    }
    bool formVisibleAtMessage = false;
};

class DesktopJobTest : public ::testing::Test {
protected:
    // One QApplication serves the whole suite and exists before any widget is made.
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
    void SetUp() override {
        // German texts are loaded, and text() and infoTexts() read from the same loaded language.
        ASSERT_EQ(test::LoadProgramLanguage(spDeutsch), 0u);
        // 1500 ms lets the fault cases fail by timeout within the test; TearDown puts back 5000
        // ms.
        Auftrag().SetAnswerTimeout(1500ms);
    }
    void TearDown() override {
        Auftrag().SetAnswerTimeout(5000ms);
        // Settings and language are closed after every test, so the next SetUp starts over.
        Close_INI();
        Done_Language();
    }
    // COM2 stands for the simulator's line, COM3 for `other`.
    void mapPorts(const std::string& com2, const std::string& com3 = "/nonexistent/ttyX") {
        const std::string ini =
            dir.write("KVR4par.INI", "[Ports]\nCOM2=" + com2 + "\nCOM3=" + com3 + "\n");
        ASSERT_TRUE(Open_INI(ini));
    }
    bool run(AdapterMode mode, bool write, ParamSetRecord& record,
             const std::string& port = "COM2") {
        // Whatever the previous job recorded is cleared, the job is run on the port, and its wall
        // time is kept in elapsed.
        recorder.shown.clear();
        recorder.formVisibleAtMessage = false;
        const auto start = Clock::now();
        const bool ok = RunAdapterJob(mode, write, record, port, nullptr);
        elapsed = Clock::now() - start;
        return ok;
    }

    test::TempDir dir;
    Recorder recorder;
    Clock::duration elapsed{};
};

// Every sample of the progress window: texts of the language, bars never full, status
// lines only those of the job.
void checkSamples(const std::vector<Sample>& samples, const std::set<QString>& infos) {
    // A window that was never seen fails at once.
    ASSERT_FALSE(samples.empty()) << "the progress window was never seen";
    std::set<QString> seen;
    bool mainMoved = false;
    for (const Sample& s : samples) {
        EXPECT_EQ(s.title, text("AuftragForm"));
        EXPECT_EQ(s.gesamt, text("asGesamt"));
        EXPECT_EQ(s.actuell, text("asActuell"));
        EXPECT_EQ(s.abort, text("Abort"));
        // The values must be strictly below the maximum: a visible bar is never full.
        EXPECT_LT(s.mainValue, s.mainMax);
        EXPECT_LT(s.actValue, s.actMax);
        mainMoved = mainMoved || s.mainValue > 0;
        // An empty status line is allowed; any other must be one of the expected texts.
        if (!s.info.isEmpty()) {
            EXPECT_TRUE(infos.count(s.info)) << s.info.toStdString();
            seen.insert(s.info);
        }
    }
    // The main bar must have moved at least once, and at least one status text must have appeared.
    EXPECT_TRUE(mainMoved);
    EXPECT_FALSE(seen.empty());
}

std::set<QString> infoTexts(std::initializer_list<int> numbers) {
    std::set<QString> out;
    for (int n : numbers) {
        // The key is bnInfo followed by the number, so 2100 gives bnInfo2100.
        out.insert(QString::fromStdString(LanguageStr("bnInfo" + std::to_string(n))));
    }
    return out;
}

TEST_F(DesktopJobTest, DiruRurozevWriteAndReadShowTheirProgress) {
    test::TempDir state;
    // --state gives the simulator a file for the set it holds, and --pace stretches the job over
    // several ticks of the watcher.
    test::SimProcess sim({"--mode", "ts", "--pace", "--state", state.file("ts.skf")});
    ASSERT_TRUE(sim.Ok());
    mapPorts(sim.Path());

    ParamSetRecord record{};
    SetTsDefaults(record);
    // Two fields are moved away from the defaults so the read below can find them again.
    std::strcpy(record.Ts.DialOut, "ATX4DP0815");
    record.Ts.Address = 5;
    {
        FormWatcher watch;
        ASSERT_TRUE(run(AdapterMode::Ts, true, record)) << Auftrag().Rec().Result;
        EXPECT_FALSE(watch.hung);
        // The write may show only these status texts.
        checkSamples(watch.samples, infoTexts({2001, 2100, 2103, 2105, 2107, 2109}));
        bool telegramsMoved = false;
        for (const Sample& s : watch.samples) {
            // The telegram bar must have had a maximum of 4 and moved during the write.
            telegramsMoved = telegramsMoved || (s.actMax == 4 && s.actValue > 0);
        }
        EXPECT_TRUE(telegramsMoved);
    }
    EXPECT_TRUE(recorder.shown.empty()) << "a DiruRurozev job ends without a message";

    ParamSetRecord back{};
    {
        FormWatcher watch;
        ASSERT_TRUE(run(AdapterMode::Ts, false, back)) << Auftrag().Rec().Result;
        // The read's status texts are 2102 to 2108, where the write showed 2103 to 2109.
        checkSamples(watch.samples, infoTexts({2001, 2100, 2102, 2104, 2106, 2108}));
    }
    EXPECT_TRUE(recorder.shown.empty());
    EXPECT_STREQ(back.Ts.DialOut, "ATX4DP0815");
    // The unary plus prints the field as a number if the check fails.
    EXPECT_EQ(+back.Ts.Address, 5);
}

TEST_F(DesktopJobTest, Rk512WriteEndsWithItsNoteAndReadGivesTheSetBack) {
    test::TempDir state;
    // Paced, and answering late: the job spans several ticks of the window.
    test::SimProcess sim(
        {"--mode", "rk512", "--pace", "--answer-delay", "400", "--state", state.file("rk.skf")});
    ASSERT_TRUE(sim.Ok());
    mapPorts(sim.Path());

    ParamSetRecord record{};
    SetRkDefaults(record);
    record.Rk.AdrMPI = 9;
    record.Rk.AdrCPU = 4;
    {
        FormWatcher watch;
        ASSERT_TRUE(run(AdapterMode::Rk512, true, record)) << Auftrag().Rec().Result;
        // An RK512 write shows just one status text, 2002.
        checkSamples(watch.samples, infoTexts({2002}));
    }
    // The write ends with exactly one message, bnReady.
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].key, "bnReady");
    EXPECT_FALSE(recorder.formVisibleAtMessage) << "the window hides before the message";

    ParamSetRecord back{};
    ASSERT_TRUE(run(AdapterMode::Rk512, false, back)) << Auftrag().Rec().Result;
    // A read ends without any message.
    EXPECT_TRUE(recorder.shown.empty());
    EXPECT_EQ(+back.Rk.AdrMPI, 9);
    EXPECT_EQ(+back.Rk.AdrCPU, 4);
}

TEST_F(DesktopJobTest, AFailedJobShowsItsErrorTextAfterTheWindowHid) {
    struct Case {
        const char* mode;
        const char* fault;
        AdapterMode adapterMode;
        bool write;
        const char* key;
        const char* code;
    } cases[] = {
        {"ts", "wrong-ident", AdapterMode::Ts, false, "bnError22", "(22)"},
        {"rk512", "rk-error", AdapterMode::Rk512, true, "bnError13", "(13)"},
        {"ts", "silence", AdapterMode::Ts, true, "bnErrorD33", "(d33)"},
    };
    // Each case gives the simulator fault, whether the job writes, and the error key and code its
    // message must carry.
    for (const Case& c : cases) {
        test::SimProcess sim({"--mode", c.mode, "--fault", c.fault});
        ASSERT_TRUE(sim.Ok()) << c.fault;
        mapPorts(sim.Path());
        ParamSetRecord record{};
        if (c.adapterMode == AdapterMode::Ts) {
            SetTsDefaults(record);
        } else {
            SetRkDefaults(record);
        }
        FormWatcher watch;
        EXPECT_FALSE(run(c.adapterMode, c.write, record)) << c.fault;
        EXPECT_FALSE(watch.hung) << c.fault;
        // Exactly one warning must appear. It starts with the bnErrorS text and contains both the
        // case's error text and its code.
        ASSERT_EQ(recorder.shown.size(), 1u) << c.fault;
        const std::string& message = recorder.shown[0].text;
        EXPECT_EQ(recorder.shown[0].kind, dlgWarning) << c.fault;
        EXPECT_NE(message.find(LanguageStr(c.key)), std::string::npos) << message;
        EXPECT_NE(message.find(c.code), std::string::npos) << message;
        EXPECT_EQ(message.rfind(LanguageStr("bnErrorS"), 0), 0u) << message;
        EXPECT_FALSE(recorder.formVisibleAtMessage) << c.fault;
    }
}

TEST_F(DesktopJobTest, AbortButtonAndEscapeEndAJobAtOnceWithoutAMessage) {
    Auftrag().SetAnswerTimeout(60s); // the adapter never answers: only the abort ends it
    for (const bool escape : {false, true}) {
        test::SimProcess sim({"--mode", "ts", "--fault", "no-answer"});
        ASSERT_TRUE(sim.Ok());
        mapPorts(sim.Path());
        // The abort waits until the window shows bnInfo2100, so it lands while the job is under
        // way.
        const QString waiting = text("bnInfo2100");
        bool pressed = false;
        FormWatcher watch;
        // pressed makes the click or key press happen only once.
        watch.act = [&](TAuftragForm& form) {
            if (pressed || form.findChild<QLabel*>("asInfo")->text() != waiting) {
                return;
            }
            pressed = true;
            if (escape) {
                // Escape goes to the focused child if there is one, otherwise to the window
                // itself.
                QWidget* focus = form.focusWidget() != nullptr ? form.focusWidget() : &form;
                QTest::keyClick(focus, Qt::Key_Escape);
            } else {
                QTest::mouseClick(form.findChild<QPushButton*>("Abort"), Qt::LeftButton);
            }
        };
        ParamSetRecord record{};
        EXPECT_FALSE(run(AdapterMode::Ts, false, record));
        EXPECT_TRUE(pressed) << "escape " << escape;
        EXPECT_FALSE(watch.hung) << "escape " << escape;
        EXPECT_TRUE(recorder.shown.empty()) << "escape " << escape;
        // Aborted is set, the job no longer runs, and no message follows.
        EXPECT_EQ(+Auftrag().Rec().Aborted, 1) << "escape " << escape;
        EXPECT_FALSE(Auftrag().Running());
        // This is well under the 60 s timeout, so the abort ended the job and not the timeout.
        EXPECT_LT(elapsed, 10s);
    }
}

TEST_F(DesktopJobTest, APortThatCannotBeOpenedIsReportedAtOnce) {
    // A pseudo-terminal locked by another program: busy.
    test::Pty pty;
    ASSERT_TRUE(pty.ok());
    const int locked = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(locked, 0);
    // An exclusive, non-blocking flock on a second descriptor leaves the pty locked while the job
    // tries to open it.
    ASSERT_EQ(flock(locked, LOCK_EX | LOCK_NB), 0);
    const std::string plainFile = dir.write("not-a-tty", "x");

    // Something on the line first, so that a stale log would show.
    {
        test::SimProcess sim({"--mode", "rk512"});
        ASSERT_TRUE(sim.Ok());
        mapPorts(sim.Path());
        ParamSetRecord record{};
        // A successful read fills LastJobLog, so the loop can show that a failed open clears it.
        ASSERT_TRUE(run(AdapterMode::Rk512, false, record));
        ASSERT_FALSE(LastJobLog().empty());
    }
    // The loop maps a missing path, a plain file and the locked terminal to COM3 in turn, with
    // COM2 on a missing path.
    for (const std::string& device : {std::string("/nonexistent/ttyX"), plainFile, pty.path}) {
        mapPorts("/nonexistent/unused", device);
        ParamSetRecord record{};
        FormWatcher watch;
        EXPECT_FALSE(run(AdapterMode::Rk512, false, record, "COM3")) << device;
        EXPECT_FALSE(watch.hung) << device;
        // kPromptly bounds how long the failure may take.
        EXPECT_LT(elapsed, test::kPromptly) << device << ": the window must not wait for Abort";
        ASSERT_EQ(recorder.shown.size(), 1u) << device;
        // The single message must name the device that could not be opened.
        EXPECT_NE(recorder.shown[0].text.find(device), std::string::npos) << recorder.shown[0].text;
        EXPECT_FALSE(recorder.formVisibleAtMessage) << device;
        EXPECT_TRUE(LastJobLog().empty()) << device << ": the log is the last job's";
    }
    ::close(locked);
}

// A verification shows its read-back steps, fails with its message when the adapter stores a
// field otherwise, and hands the differences to the window that shows them; a comparison reads
// into a set of its own. Both go into the commissioning record with the adapter's identity.
TEST_F(DesktopJobTest, VerifyAndCompareGiveTheirOutcomeAndGoIntoTheRecord) {
    test::TempDir state;
    // The caller's XDG_STATE_HOME is saved and put back at the end, because this process also runs
    // the other tests.
    const char* old = std::getenv("XDG_STATE_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_STATE_HOME", state.file("xdg").c_str(), 1);
    // With store-wrong, the adapter holds Repeats 10 after 9 is written.
    test::SimProcess sim({"--mode", "ts", "--pace", "--fault", "store-wrong"});
    ASSERT_TRUE(sim.Ok());
    mapPorts(sim.Path());

    ParamSetRecord record{};
    SetTsDefaults(record);
    record.Ts.Repeats = 9;
    // This copy checks that neither job changes the caller's record.
    const ParamSetRecord written = record;
    TJobOutcome outcome;
    {
        FormWatcher watch;
        recorder.shown.clear();
        outcome = RunDesktopJob(TDesktopJob::Verify, AdapterMode::Ts, record, "COM2",
                                "/sets/cabinet3.skf", nullptr);
        EXPECT_FALSE(watch.hung);
        const std::set<QString> all =
            infoTexts({2001, 2100, 2103, 2105, 2107, 2109, 2112, 2114, 2116, 2118, 2110});
        checkSamples(watch.samples, all);
        const std::set<QString> readBack = infoTexts({2112, 2114, 2116, 2118});
        EXPECT_TRUE(std::any_of(watch.samples.begin(), watch.samples.end(), [&](const Sample& s) {
            return readBack.count(s.info) > 0;
        })) << "the read-back steps are shown";
    }
    EXPECT_FALSE(outcome.Ok);
    // The outcome is kResultVerifyDiffers with one difference: Repeats, 9 in the set and 10 on the
    // adapter.
    EXPECT_EQ(outcome.Result, kResultVerifyDiffers);
    ASSERT_EQ(outcome.Differences.size(), 1u);
    EXPECT_EQ(outcome.Differences[0].Field, "Repeats");
    EXPECT_EQ(outcome.Differences[0].Left, "9");
    EXPECT_EQ(outcome.Differences[0].Right, "10");
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_NE(recorder.shown[0].text.find(LanguageStr("bnError28")), std::string::npos);
    EXPECT_FALSE(recorder.formVisibleAtMessage);
    // A byte comparison shows the verification left the record as it was written.
    EXPECT_EQ(std::memcmp(&record, &written, sizeof record), 0);
    EXPECT_EQ(LastJobIdentity().Type, "TS/MPI");
    EXPECT_EQ(LastJobIdentity().Name, "KVR4 simulator");

    recorder.shown.clear();
    // The compare reads into outcome.ReadBack, not into record.
    outcome = RunDesktopJob(TDesktopJob::Compare, AdapterMode::Ts, record, "COM2",
                            "/sets/cabinet3.skf", nullptr);
    // Ok is true even though a field differs, and no message is shown.
    EXPECT_TRUE(outcome.Ok) << outcome.Result;
    EXPECT_TRUE(recorder.shown.empty());
    EXPECT_EQ(std::memcmp(&record, &written, sizeof record), 0) << "the open set stays";
    EXPECT_EQ(+outcome.ReadBack.Ts.Repeats, 10);
    ASSERT_EQ(outcome.Differences.size(), 1u);
    EXPECT_EQ(outcome.Differences[0].Field, "Repeats");

    // Two entries are expected, verify then compare. Both carry the verify-differs result and the
    // hash of the written set.
    const THistoryRead read = ReadHistory(state.file("xdg/KVR4par/history.jsonl"));
    ASSERT_EQ(read.Entries.size(), 2u);
    for (const THistoryEntry& e : read.Entries) {
        // The desktop jobs record KVR4par as the program, where the command-line tests see kvr4.
        EXPECT_EQ(e.Program, "KVR4par");
        EXPECT_EQ(e.Port, "COM2");
        EXPECT_EQ(e.Device, sim.Path());
        EXPECT_EQ(e.Mode, "ts");
        EXPECT_EQ(e.File, "/sets/cabinet3.skf");
        EXPECT_EQ(e.Result, kResultVerifyDiffers);
        EXPECT_EQ(e.Identity.Type, "TS/MPI");
        EXPECT_EQ(e.Sha256, RecordSha256(written, AdapterMode::Ts));
    }
    EXPECT_EQ(read.Entries[0].Job, "verify");
    EXPECT_EQ(read.Entries[1].Job, "compare");
    if (old) {
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
}

// The line traffic window: the lines of the last job, saved as a text file.
class LineTrafficTest : public DesktopJobTest {
protected:
    void TearDown() override {
        // The save chooser is reset first, so no later test receives this test's answer.
        SetSaveFileChooser({});
        DesktopJobTest::TearDown();
    }
    void answerSave(const QString& file) {
        SetSaveFileChooser(
            [file](QWidget*, const QString& caption, const QString&, const QString&) {
                // The chooser returns the given file without a dialog and checks the caption it
                // was called with.
                EXPECT_EQ(caption, text("ltSaveCaption"));
                return file;
            });
    }
};

TEST_F(LineTrafficTest, ShowsAndSavesTheLogOfTheLastJob) {
    test::SimProcess sim({"--mode", "rk512"});
    ASSERT_TRUE(sim.Ok());
    mapPorts(sim.Path());
    ParamSetRecord record{};
    // An RK512 read leaves a log to show.
    ASSERT_TRUE(run(AdapterMode::Rk512, false, record));

    const std::vector<std::string> lines = LastJobLog();
    ASSERT_GE(lines.size(), 4u);
    // The format of a line log file: seconds with milliseconds, direction, hex bytes; the
    // job starts with this side's STX and the adapter's DLE.
    const QRegularExpression format(QStringLiteral("^ {0,3}\\d+\\.\\d{3} (TX|RX)( [0-9A-F]{2})+$"));
    for (const std::string& line : lines) {
        EXPECT_TRUE(format.match(QString::fromStdString(line)).hasMatch()) << line;
    }
    EXPECT_EQ(lines[0].substr(lines[0].size() - 5), "TX 02");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 5), "RX 10");

    TLineTrafficForm form;
    form.show();
    auto* view = form.findChild<QPlainTextEdit*>("ltText");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isReadOnly());
    // There is one text line per log line. A trailing newline would add an extra element, so the
    // view must end without one.
    QStringList shown = view->toPlainText().split('\n');
    ASSERT_EQ(shown.size(), static_cast<qsizetype>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(shown[static_cast<qsizetype>(i)].toStdString(), lines[i]);
    }
    EXPECT_TRUE(QFontInfo(view->font()).fixedPitch());
    EXPECT_EQ(form.windowTitle(), text("LineTrafficForm"));
    EXPECT_EQ(form.findChild<QPushButton*>("ltSave")->text(), text("ltSave"));
    EXPECT_EQ(form.findChild<QPushButton*>("ltClose")->text(), text("ltClose"));
    // The count label must contain the number of lines.
    EXPECT_TRUE(form.findChild<QLabel*>("ltCount")->text().contains(QString::number(lines.size())));

    // Saved: the lines as they stand, one per text line.
    const std::string saved = dir.file("line.txt");
    answerSave(QString::fromStdString(saved));
    // The click goes through the chooser set just above.
    QTest::mouseClick(form.findChild<QPushButton*>("ltSave"), Qt::LeftButton);
    std::string expected;
    for (const std::string& line : lines) {
        expected += line + "\n";
    }
    // Every line is followed by a newline, the last one included.
    EXPECT_EQ(dir.read("line.txt"), expected);
    EXPECT_TRUE(recorder.shown.empty());

    // Cancelled: nothing written.
    answerSave({});
    // SaveAsText returns false when the chooser returns no file.
    EXPECT_FALSE(form.SaveAsText());
    // A folder that does not exist: a warning, nothing written.
    answerSave(QString::fromStdString(dir.file("missing/line.txt")));
    EXPECT_FALSE(form.SaveAsText());
    // Only the missing folder produces a message; the cancel did not.
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].key, "ltSaveError");
    EXPECT_NE(recorder.shown[0].text.find("missing/line.txt"), std::string::npos);
    EXPECT_NE(recorder.shown[0].text.find(LanguageStr("FileReasonFolderMissing")),
              std::string::npos)
        << recorder.shown[0].text;

    // Close ends the window.
    QTest::mouseClick(form.findChild<QPushButton*>("ltClose"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(LineTrafficTest, AnEmptyLogSaysSoAndOffersNothingToSave) {
    // English is loaded for the literal texts below, and TearDown unloads it.
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    // With no lines and no truncation, the view shows the placeholder and Save is disabled.
    TLineTrafficForm form({}, false);
    auto* view = form.findChild<QPlainTextEdit*>("ltText");
    EXPECT_EQ(view->placeholderText(), "No adapter job has run yet.");
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_FALSE(form.findChild<QPushButton*>("ltSave")->isEnabled());
    EXPECT_EQ(form.windowTitle(), "Line traffic of the last job");

    // When the log is truncated, the ltTruncated text follows the shown lines as one more line.
    TLineTrafficForm cut({"   0.001 TX 02"}, true);
    EXPECT_EQ(cut.findChild<QPlainTextEdit*>("ltText")->toPlainText(),
              "   0.001 TX 02\n" + text("ltTruncated"));
}

} // namespace
} // namespace kvr4
