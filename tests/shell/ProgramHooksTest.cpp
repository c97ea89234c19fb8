// The main window's side of the program's hooks: a second start's file handed over, the end
// by SIGTERM with a set that has unsaved changes or a write under way, and what the next start
// says and offers about it.

#include "language/TextLookup.h"
#include "params/ParamFile.h"
#include "shell/Appmain.h"
#include "shell/Recovery.h"
#include "shell/ShellFixture.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace kvr4 {
namespace {

using test::ShellFixture;

struct JobCall {
    AdapterMode mode = AdapterMode::Rk512;
    bool write = false;
    ParamSetRecord record{};
};

class ProgramHooks : public ShellFixture {
protected:
    // RK512 on COM1, a pseudo-terminal of the test's own.
    std::string Settings() { return "[Application]\nLanguage=E\nAdapter=1\n" + PortsSection(1); }
    // A window started like the program's, with a job runner that only records.
    // Each run of the program starts with no set, as a new process does.
    std::unique_ptr<TAppForm> StartWindow(TCommandLine commandLine = {}) {
        CurrentDocument() = ParamDocument{};
        auto w = std::make_unique<TAppForm>(std::move(commandLine));
        w->SetJobRunner([this](AdapterMode mode, bool write, ParamSetRecord& record,
                               const std::string&, QWidget*) {
            jobs_.push_back({mode, write, record});
            return onJob_ ? onJob_() : true;
        });
        w->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->StartupDone(); }, 20000));
        return w;
    }
    std::string SetFile(const char* name, std::uint8_t adrMpi) {
        ParamSetRecord set{};
        SetRkDefaults(set);
        set.Rk.AdrMax = 63; // so that the bus address passes the check before the write
        set.Rk.AdrMPI = adrMpi;
        const std::string path = root_ + "/" + name;
        EXPECT_EQ(StoreParamFile(path, AdapterMode::Rk512, set), 0);
        return path;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const MessageRequest& m : messages_.shown) {
            keys.push_back(m.key);
        }
        return keys;
    }

    std::vector<JobCall> jobs_;
    std::function<bool()> onJob_;
};

TEST_F(ProgramHooks, AHandedOverFileIsWrittenWhenNoSetIsOpenAndRefusedWhenOneIs) {
    Start(Settings());
    auto w = StartWindow();
    ASSERT_TRUE(jobs_.empty());

    // Without LOAD, or without a file: the window only comes to the front.
    w->HandOver(ScanCommandLine({SetFile("a.skf", 11)}));
    w->HandOver(ScanCommandLine({"/LOAD"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(jobs_.empty());
    EXPECT_FALSE(w->Document().DocumentOpen);

    // No set open: as /LOAD at start-up, the file is loaded and written in its mode.
    w->HandOver(ScanCommandLine({SetFile("b.skf", 12), "/LOAD"}));
    ASSERT_EQ(jobs_.size(), 1u);
    EXPECT_TRUE(jobs_[0].write);
    EXPECT_EQ(jobs_[0].mode, AdapterMode::Rk512);
    EXPECT_EQ(+jobs_[0].record.Rk.AdrMPI, 12);
    EXPECT_TRUE(w->Document().DocumentOpen);

    // A set is open now: the next file is not written, and the message says why.
    messages_.shown.clear();
    const std::string third = SetFile("c.skf", 13);
    w->HandOver(ScanCommandLine({third, "/LOAD"}));
    EXPECT_EQ(jobs_.size(), 1u);
    ASSERT_EQ(Keys(), std::vector<std::string>{"HandOverSetOpen"});
    EXPECT_NE(messages_.shown[0].text.find(third), std::string::npos);
    EXPECT_EQ(+w->Document().Record.Rk.AdrMPI, 12);
}

TEST_F(ProgramHooks, AFileHandedOverDuringStartUpWaitsForIt) {
    Start(Settings());
    TAppForm w;
    w.SetJobRunner(
        [this](AdapterMode mode, bool write, ParamSetRecord& record, const std::string&, QWidget*) {
            jobs_.push_back({mode, write, record});
            return true;
        });
    w.HandOver(ScanCommandLine({SetFile("early.skf", 21), "/LOAD"})); // before it is shown
    EXPECT_TRUE(jobs_.empty());
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(jobs_.size() == 1u, 20000);
    EXPECT_EQ(+jobs_[0].record.Rk.AdrMPI, 21);
}

TEST_F(ProgramHooks, UnsavedChangesAreKeptAtSigtermAndOfferedAtTheNextStart) {
    Start(Settings());
    {
        auto w = StartWindow();
        w->aNewExecute();
        ASSERT_NE(w->Editor(), nullptr);
        auto* adr = w->Editor()->findChild<QLineEdit*>("AdrMPI");
        ASSERT_NE(adr, nullptr);
        adr->setText("9");
        w->EndBySignal(); // no question
        EXPECT_TRUE(messages_.shown.empty());
    }
    ASSERT_TRUE(FindRecoverySet().has_value());

    // Refused: nothing opens, and it is not offered again.
    messages_.answer = dlgNo;
    {
        auto w = StartWindow();
        EXPECT_EQ(Keys(), std::vector<std::string>{"RecoveryOffer"});
        EXPECT_FALSE(w->Document().DocumentOpen);
    }
    EXPECT_FALSE(FindRecoverySet().has_value());
}

TEST_F(ProgramHooks, AKeptSetOpensAsChangedAndWithoutAFile) {
    Start(Settings());
    const std::string origin = SetFile("origin.skf", 30);
    {
        auto w = StartWindow();
        w->aNewExecute(); // a new set counts as changed only once edited
        w->EndBySignal();
    }
    EXPECT_FALSE(FindRecoverySet().has_value());
    {
        ParamSetRecord set{};
        SetRkDefaults(set);
        set.Rk.AdrMPI = 31;
        ASSERT_TRUE(KeepRecoverySet(set, AdapterMode::Rk512, origin));
    }
    messages_.answer = dlgYes;
    auto w = StartWindow();
    ASSERT_EQ(Keys(), std::vector<std::string>{"RecoveryOffer"});
    EXPECT_NE(messages_.shown[0].text.find(origin), std::string::npos);
    ASSERT_TRUE(w->Document().DocumentOpen);
    EXPECT_EQ(+w->Document().Record.Rk.AdrMPI, 31);
    EXPECT_EQ(w->Document().CurrentFileName, "");
    EXPECT_FALSE(FindRecoverySet().has_value());
    // Closing it asks, as for any set with changes.
    messages_.shown.clear();
    messages_.answer = dlgAbort;
    w->aCloseExecute();
    EXPECT_EQ(Keys(), std::vector<std::string>{"SaveChanges"});
    EXPECT_TRUE(w->Document().DocumentOpen);
}

TEST_F(ProgramHooks, AWriteCutShortBySigtermIsSaidAtTheNextStart) {
    Start(Settings());
    {
        auto w = StartWindow();
        TAppForm* window = w.get();
        // The session ends while the job runs: the job then ends as aborted.
        onJob_ = [window] {
            window->EndBySignal();
            return false;
        };
        w->HandOver(ScanCommandLine({SetFile("cut.skf", 40), "/LOAD"}));
        ASSERT_EQ(jobs_.size(), 1u);
        EXPECT_TRUE(messages_.shown.empty());
    }
    {
        auto w = StartWindow();
        ASSERT_EQ(Keys(), std::vector<std::string>{"WriteCutShort"});
        EXPECT_NE(messages_.shown[0].text.find("COM1"), std::string::npos);
    }
    // Said once; and a write that ends, well or badly, leaves no mark.
    messages_.shown.clear();
    onJob_ = [] { return false; };
    {
        auto w = StartWindow();
        EXPECT_TRUE(messages_.shown.empty());
        w->HandOver(ScanCommandLine({SetFile("fails.skf", 41), "/LOAD"}));
        EXPECT_EQ(jobs_.size(), 2u);
    }
    auto w = StartWindow();
    EXPECT_TRUE(messages_.shown.empty());
}

} // namespace
} // namespace kvr4
