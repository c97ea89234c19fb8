// Read and Write of the main window against the adapter simulator, through the real job
// runner and progress window; a failing adapter; a file given with LOAD at start-up.

#include "jobs/SimProcess.h"
#include "language/TextLookup.h"
#include "params/ParamFile.h"
#include "shell/Appmain.h"
#include "shell/ShellFixture.h"

#include <QLineEdit>
#include <QTest>

namespace kvr4 {
namespace {

using test::ShellFixture;
using test::SimProcess;

class MainWindowJobs : public ShellFixture {
protected:
    // The simulator's state file holds a DiruRurozev set with a name of its own.
    std::string MakeAdapterState(const char* init) {
        ParamSetRecord set{};
        SetTsDefaults(set);
        StoreFieldString(set.Ts.Init, init);
        const std::string state = root_ + "/adapter.skf";
        EXPECT_EQ(StoreParamFile(state, AdapterMode::Ts, set), 0);
        return state;
    }
    std::string Settings(const SimProcess& sim, int mode) {
        return "[Application]\nLanguage=E\nAdapter=" + std::to_string(mode) +
               "\n[Ports]\nCOM1=" + sim.Path() + "\nCOM2=" + root_ + "/none\nCOM3=" + root_ +
               "/none\nCOM4=" + root_ + "/none\n";
    }
    static ParamSetRecord LoadSet(const std::string& file) {
        ParamSetRecord set{};
        EXPECT_EQ(LoadParamFile(file, set), 0);
        return set;
    }
};

TEST_F(MainWindowJobs, ReadsTheSetFromTheAdapterAndWritesItBack) {
    const std::string state = MakeAdapterState("AT&FREAD");
    SimProcess sim({"--mode", "ts", "--state", state});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim, 2));
    TAppForm w;
    w.show();

    w.aReadExecute(); // returns when the job has ended
    ASSERT_TRUE(w.Document().DocumentOpen);
    EXPECT_EQ(FieldString(w.Document().Record.Ts.Init), "AT&FREAD");
    EXPECT_TRUE(messages_.shown.empty()); // a DiruRurozev read ends without a message

    // Typed into the editor: Write stores the editor's fields before it sends them.
    auto* init = w.Editor()->findChild<QLineEdit*>("sInit");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->text(), "AT&FREAD");
    init->setText("AT&FWRITTEN");
    w.aWriteExecute();
    // The DiruRurozev job ends silently; the window says the write succeeded, once.
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "bnReady");
    EXPECT_EQ(FieldString(LoadSet(state).Ts.Init), "AT&FWRITTEN");
}

TEST_F(MainWindowJobs, AFailingAdapterShowsTheErrorAndOpensNothing) {
    SimProcess sim({"--mode", "ts", "--fault", "wrong-ident"});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim, 2));
    TAppForm w;
    w.show();
    w.aReadExecute();
    EXPECT_FALSE(w.Document().DocumentOpen);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].kind, dlgWarning);
    EXPECT_NE(messages_.shown[0].text.find(LanguageStr("bnError22")), std::string::npos);
    EXPECT_NE(messages_.shown[0].text.find("(22)"), std::string::npos);
    EXPECT_TRUE(w.Action("aRead")->isEnabled());
}

TEST_F(MainWindowJobs, AFileGivenWithLoadIsWrittenInItsOwnMode) {
    const std::string state = root_ + "/adapter.skf";
    SimProcess sim({"--mode", "rk512", "--state", state});
    ASSERT_TRUE(sim.Ok());
    Start(Settings(sim, 2)); // the stored mode is DiruRurozev, the file is RK512
    ParamSetRecord set{};
    SetRkDefaults(set);
    set.Rk.AdrMPI = 7;
    const std::string file = root_ + "/rk.skf";
    ASSERT_EQ(StoreParamFile(file, AdapterMode::Rk512, set), 0);

    TAppForm w(ScanCommandLine({file, "/LOAD"}));
    w.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.StartupDone(); }, 20000));
    EXPECT_EQ(w.CurrentAdapterMode(), AdapterMode::Rk512);
    ASSERT_EQ(messages_.shown.size(), 1u); // an RK512 write reports its success, once
    EXPECT_EQ(messages_.shown[0].key, "bnReady");
    EXPECT_EQ(LoadSet(state).Rk.AdrMPI, 7);
}

} // namespace
} // namespace kvr4
