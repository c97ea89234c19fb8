// The desktop program against the adapter simulator, as a user meets it: a set that the editors
// refuse never reaches the adapter (a file opened with /LOAD writes nothing and says why, and
// the program stays up), and a new password followed by one click on Send writes the set.

#include "jobs/SimProcess.h"
#include "params/ParamFile.h"
#include "shell/Appmain.h"
#include "shell/ShellFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace kvr4 {
namespace {

using test::ShellFixture;
using test::SimProcess;

class DesktopAgainstSim : public ShellFixture {
protected:
    std::string Settings(const SimProcess& sim, int mode) {
        return "[Application]\nLanguage=E\nAdapter=" + std::to_string(mode) +
               "\n[Ports]\nCOM1=" + sim.Path() + "\nCOM2=" + root_ + "/none\nCOM3=" + root_ +
               "/none\nCOM4=" + root_ + "/none\n";
    }
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(DesktopAgainstSim, ARefusedLoadLeavesTheAdaptersSetUntouched) {
    const struct {
        const char* name;
        AdapterMode mode;
        void (*spoil)(ParamSetRecord&);
        const char* key;
    } cases[] = {
        {"EqualAddresses", AdapterMode::Rk512,
         [](ParamSetRecord& r) { r.Rk.AdrMPI = r.Rk.AdrCPU = 4; }, "EqualAdres"},
        {"AddressesAboveTheHighest", AdapterMode::Rk512,
         [](ParamSetRecord& r) { r.Rk.AdrMax = 63, r.Rk.AdrMPI = 70, r.Rk.AdrCPU = 80; },
         "OutOfRange"},
        {"DialRepeatTimeZero", AdapterMode::Ts, [](ParamSetRecord& r) { r.Ts.RepeatTime = 0; },
         "OutOfRange"},
        {"HangUpTheAdapterCannotKeep", AdapterMode::Ts,
         [](ParamSetRecord& r) { StoreFieldString(r.Ts.HangUp, "ATH0\xFC"); }, "HangUpChar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.shown.clear();
        ParamSetRecord held{};
        if (c.mode == AdapterMode::Ts)
            SetTsDefaults(held);
        else
            SetRkDefaults(held);
        const std::string state = root_ + "/adapter.skf";
        ASSERT_EQ(StoreParamFile(state, c.mode, held), 0);
        const std::string before = Bytes(state);
        SimProcess sim({"--mode", c.mode == AdapterMode::Ts ? "ts" : "rk512", "--state", state});
        ASSERT_TRUE(sim.Ok());
        Start(Settings(sim, static_cast<int>(c.mode)));

        ParamSetRecord spoilt = held;
        c.spoil(spoilt);
        const std::string file = root_ + "/load.skf";
        ASSERT_EQ(StoreParamFile(file, c.mode, spoilt), 0);
        TAppForm w(ScanCommandLine({file, "/LOAD"}));
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.StartupDone(); }, 20000));
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.shown[0].key, c.key);
        EXPECT_TRUE(w.isVisible()); // the program stays up, the set open for correcting
        EXPECT_TRUE(w.Document().DocumentOpen);
        EXPECT_EQ(sim.Stop(), 0);
        EXPECT_EQ(Bytes(state), before);
        Done_Language();
        Close_INI();
    }
}

// A new password for user 1 and one click on Send, with the prompt a real modal window that a
// timer answers while the mouse button is released: the simulator holds the scrambled password.
TEST_F(DesktopAgainstSim, APasswordAndOneClickOnSendWrite) {
    const std::string state = root_ + "/adapter.skf";
    ParamSetRecord held{};
    SetTsDefaults(held);
    ASSERT_EQ(StoreParamFile(state, AdapterMode::Ts, held), 0);
    SimProcess sim({"--mode", "ts", "--state", state});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim, 2));
    TAppForm w;
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.aNewExecute();
    ASSERT_NE(w.Editor(), nullptr);
    w.Editor()->findChild<QTabWidget*>("Page")->setCurrentWidget(
        w.Editor()->findChild<QWidget*>("tsSchutz"));
    auto* pass = w.Editor()->findChild<QLineEdit*>("sPass2");
    pass->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([pass] { return pass->hasFocus(); }, 5000));
    QTest::keyClicks(pass, "Secret1");
    auto* send = w.Editor()->findChild<QPushButton*>("tsSend");

    bool released = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (prompt == nullptr || prompt->objectName() != "AskPassForm") {
            return;
        }
        if (!released) {
            released = true;
            QTest::mouseRelease(send, Qt::LeftButton);
        }
        auto* second = prompt->findChild<QLineEdit*>("Second");
        QTest::keyClicks(second, "Secret1");
        QTest::keyClick(second, Qt::Key_Return);
    });
    answer.start();
    QTest::mousePress(send, Qt::LeftButton);
    if (!released) {
        released = true;
        QTest::mouseRelease(send, Qt::LeftButton);
    }
    // The simulator's state file tells when the write has arrived.
    ParamSetRecord written{};
    const auto passwordArrived = [&] {
        return LoadParamFile(state, written) == 0 &&
               FieldString(written.Ts.LoginTable[1].Password) != "0000000000000000";
    };
    EXPECT_TRUE(QTest::qWaitFor(passwordArrived, 30000));
    answer.stop();
    // No warning on the way, and the note that the write went through.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages_.shown.empty(); }, 30000));
    ASSERT_EQ(messages_.shown.size(), 1u) << messages_.shown[0].text;
    EXPECT_EQ(messages_.shown[0].key, "bnReady");
    ASSERT_EQ(sim.Stop(), 0);
    ASSERT_EQ(LoadParamFile(state, written), 0);
    EXPECT_EQ(FieldString(written.Ts.LoginTable[1].Password),
              FieldString(w.Document().Record.Ts.LoginTable[1].Password));
    EXPECT_NE(FieldString(written.Ts.LoginTable[1].Password), "0000000000000000");
    messages_.answer = dlgNo;
}

} // namespace
} // namespace kvr4
