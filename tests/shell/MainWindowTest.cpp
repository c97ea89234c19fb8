// The main window as a user meets it: the port and mode choices and what they store, the
// command states, captions, the start-up option LOAD, the language menu and the file type.

#include "language/TextLookup.h"
#include "language/gui/LanguageMenu.h"
#include "params/ParamFile.h"
#include "shell/Appmain.h"
#include "shell/ShellFixture.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

namespace kvr4 {
namespace {

using test::ShellFixture;
namespace fs = std::filesystem;

// One call the substituted job runner received: the adapter mode, whether it was a write and the
// port name it was given. The tests compare `jobs_` entries against the mode, direction and port
// they expect.
struct JobCall {
    AdapterMode mode;
    bool write;
    std::string port;
};

class MainWindow : public ShellFixture {
protected:
    // Shows the window with a job runner that records its calls and answers `jobResult`.
    std::unique_ptr<TAppForm> Show(TCommandLine cmd = {}) {
        auto w = std::make_unique<TAppForm>(std::move(cmd));
        // The runner is installed before `show()` so that a job started after the window appears,
        // such as the delayed LOAD write, reaches the recorder. It ignores the set and the parent
        // widget and reads `jobResult_` at each call, so a test can flip the outcome between two
        // triggers.
        w->SetJobRunner([this](AdapterMode mode, bool write, ParamSetRecord&,
                               const std::string& port, QWidget*) {
            jobs_.push_back({mode, write, port});
            return jobResult_;
        });
        w->show();
        return w;
    }
    // Widgets are found by object name, and the tests dereference the result without checking it.
    QComboBox* ports(TAppForm& w) { return w.findChild<QComboBox*>("ComSelect"); }
    QComboBox* modes(TAppForm& w) { return w.findChild<QComboBox*>("AdapterSelect"); }
    // `setCurrentIndex` alone does not emit `activated`, which Qt raises only for user
    // interaction. Emitting it by hand runs the window's own handler, the one that stores the
    // `Adapter` key. The mode is matched through the item data, 1 or 2, not through the index.
    void chooseMode(TAppForm& w, int mode) {
        QComboBox* c = modes(w);
        c->setCurrentIndex(c->findData(mode));
        emit c->activated(c->currentIndex());
    }
    std::string title(TAppForm& w) { return w.windowTitle().toStdString(); }

    // Calls pile up across triggers within one test, so tests clear the list or index it by call
    // order.
    std::vector<JobCall> jobs_;
    bool jobResult_ = true;
};

TEST_F(MainWindow, ListsTheOpenablePortsAndStoresTheDefaults) {
    Start("[Application]\nLanguage=E\n" + PortsSection(2));
    auto w = Show();
    QComboBox* c = ports(*w);
    ASSERT_EQ(c->count(), 2);
    EXPECT_EQ(c->itemText(0), "COM1");
    EXPECT_EQ(c->itemText(1), "COM2");
    EXPECT_EQ(w->SelectedPort(), "COM1");
    // With no stored values, showing the window writes the defaults: port 1, even parity, mode 1.
    EXPECT_EQ(Read("Application", "Communication"), "Com1:19200,8,e,1");
    EXPECT_EQ(Read("Application", "Adapter"), "1");
    // Each port's hint names its device.
    EXPECT_TRUE(c->itemData(1, Qt::ToolTipRole).toString().contains(ptys_[1]->path.c_str()));
    EXPECT_EQ(modes(*w)->itemText(0).toStdString(), LanguageStr("Adapter_1"));
    EXPECT_EQ(modes(*w)->itemText(1).toStdString(), LanguageStr("Adapter_2"));
}

TEST_F(MainWindow, SelectsTheStoredPortAndModeWhateverTheirCase) {
    // Port and mode are matched without regard to case, so `com2` selects `COM2`. The stored
    // string is left exactly as it was written.
    Start("[Application]\nLanguage=E\nCommunication=com2:9600,8,n,1\nAdapter=2\n" +
          PortsSection(3));
    auto w = Show();
    EXPECT_EQ(w->SelectedPort(), "COM2");
    EXPECT_EQ(w->CurrentAdapterMode(), AdapterMode::Ts);
    EXPECT_EQ(Read("Application", "Communication"), "com2:9600,8,n,1"); // not rewritten
}

TEST_F(MainWindow, AnUnknownStoredModeLeavesRk512SelectedAndStored) {
    // Mode 7 matches no item, so Rk512 is shown. The unknown value stays in the settings rather
    // than being overwritten.
    Start("[Application]\nLanguage=E\nAdapter=7\n" + PortsSection(1));
    auto w = Show();
    EXPECT_EQ(w->CurrentAdapterMode(), AdapterMode::Rk512);
    EXPECT_EQ(Read("Application", "Adapter"), "7");
}

TEST_F(MainWindow, PortAndModeChangesWriteTheirKeys) {
    Start("[Application]\nLanguage=E\n" + PortsSection(2));
    auto w = Show();
    // Changing the mode writes only `Adapter`; `Communication` is rewritten only when a port is
    // activated. Parity follows the mode at that moment: mode 2 gives `n`, mode 1 gives `e`. The
    // trace is COM2 in mode 2 writing `...,n,1`, then re-activating COM2 after switching to mode 1
    // writing `...,e,1`.
    chooseMode(*w, 2);
    EXPECT_EQ(Read("Application", "Adapter"), "2");
    EXPECT_EQ(Read("Application", "Communication"), "Com1:19200,8,e,1"); // the mode leaves it
    EXPECT_TRUE(w->Action("aImport")->isEnabled());

    ports(*w)->setCurrentIndex(1);
    emit ports(*w)->activated(1);
    EXPECT_EQ(Read("Application", "Communication"), "COM2:19200,8,n,1");
    chooseMode(*w, 1);
    emit ports(*w)->activated(1);
    EXPECT_EQ(Read("Application", "Communication"), "COM2:19200,8,e,1");
    EXPECT_FALSE(w->Action("aImport")->isEnabled());
}

TEST_F(MainWindow, EnablesTheCommandsByDocumentAndMode) {
    Start("[Application]\nLanguage=E\n" + PortsSection(1));
    auto w = Show();
    struct Row {
        bool open;
        int mode;
        // aNew aOpen aRead aSave aSaveAs aClose aWrite aImport aExport
        std::array<bool, 9> enabled;
    };
    // Closed document: New, Open and Read are on, and Import is on only in mode 2. Open document:
    // Save, Save As, Close and Write are on, and Export is on only in mode 2. The two sets never
    // overlap.
    const Row rows[] = {
        {false, 1, {1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {false, 2, {1, 1, 1, 0, 0, 0, 0, 1, 0}},
        {true, 1, {0, 0, 0, 1, 1, 1, 1, 0, 0}},
        {true, 2, {0, 0, 0, 1, 1, 1, 1, 0, 1}},
    };
    const char* names[] = {"aNew",   "aOpen",  "aRead",   "aSave",  "aSaveAs",
                           "aClose", "aWrite", "aImport", "aExport"};
    for (const Row& r : rows) {
        chooseMode(*w, r.mode);
        // `DocumentOpen` is set directly, bypassing any command. `UpdateCommandStates` therefore
        // has to be called by hand before the actions reflect it.
        w->Document().DocumentOpen = r.open;
        w->UpdateCommandStates();
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(w->Action(names[i])->isEnabled(), r.enabled[i])
                << names[i] << " open=" << r.open << " mode=" << r.mode;
        }
        for (const char* always : {"aQuitt", "aHelp", "aAbout"}) {
            EXPECT_TRUE(w->Action(always)->isEnabled()) << always;
        }
        ASSERT_NE(w->LanguageMenu, nullptr);
        // The language can be changed only while no set is open.
        EXPECT_EQ(w->LanguageMenu->isEnabled(), !r.open);
    }
}

TEST_F(MainWindow, ASuccessfulReadOpensTheSetAndAFailedOneChangesNothing) {
    Start("[Application]\nLanguage=E\nAdapter=2\n" + PortsSection(2));
    auto w = Show();
    const std::string base = LanguageStr("AppForm");

    // A failed read still counts as a job call. That is why the successful read that follows is
    // `jobs_[1]`.
    jobResult_ = false;
    w->Action("aRead")->trigger();
    ASSERT_EQ(jobs_.size(), 1u);
    EXPECT_FALSE(w->Document().DocumentOpen);
    EXPECT_EQ(title(*w), base);
    EXPECT_TRUE(modes(*w)->isEnabled());

    jobResult_ = true;
    w->Action("aRead")->trigger();
    ASSERT_EQ(jobs_.size(), 2u);
    // `Adapter=2` maps to `AdapterMode::Ts`, and a read passes `write == false` with the first
    // listed port.
    EXPECT_EQ(jobs_[1].mode, AdapterMode::Ts);
    EXPECT_FALSE(jobs_[1].write);
    EXPECT_EQ(jobs_[1].port, "COM1");
    EXPECT_TRUE(w->Document().DocumentOpen);
    EXPECT_EQ(title(*w), base + " - " + LanguageStr("AppReadParam"));
    // While a set is open the mode cannot be changed. Closing re-enables the choice and restores
    // the bare title.
    EXPECT_FALSE(modes(*w)->isEnabled());
    EXPECT_TRUE(w->Action("aSave")->isEnabled());
    EXPECT_TRUE(w->Action("aWrite")->isEnabled());
    for (const char* off : {"aNew", "aOpen", "aRead", "aImport"}) {
        EXPECT_FALSE(w->Action(off)->isEnabled()) << off;
    }
    w->Action("aClose")->trigger();
    EXPECT_EQ(title(*w), base);
    EXPECT_TRUE(modes(*w)->isEnabled());
    EXPECT_FALSE(w->Action("aSave")->isEnabled());
}

// A file given with LOAD is loaded about 250 ms after the window is shown and written in the
// file's own mode; "load" in lower case is no such option.
TEST_F(MainWindow, LoadAtStartUpWritesTheFileInItsMode) {
    // The stored mode is 1 but the file is written as Ts. The expectations show that the file's
    // mode wins and is then shown as the current mode.
    Start("[Application]\nLanguage=E\nAdapter=1\n" + PortsSection(1));
    ParamSetRecord set{};
    SetTsDefaults(set);
    const std::string file = root_ + "/set.skf";
    ASSERT_EQ(StoreParamFile(file, AdapterMode::Ts, set), 0);

    // Only the upper-case option counts as LOAD, with either `/` or `-` as the prefix. The
    // lower-case `/load` starts the program idle.
    for (const char* option : {"/load", "-LOAD", "/LOAD"}) {
        jobs_.clear();
        // The document is reset between iterations so that the set opened by one iteration's
        // window cannot satisfy the next one's expectations.
        CurrentDocument() = ParamDocument{};
        auto w = Show(ScanCommandLine({file, option}));
        // `StartupDone` turns true once the delayed start-up step has run, whether or not it
        // loaded anything. The wait therefore also ends in the `/load` case.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->StartupDone(); }, 5000)) << option;
        if (std::string(option) == "/load") {
            EXPECT_TRUE(jobs_.empty());
            EXPECT_FALSE(w->Document().DocumentOpen);
            continue;
        }
        ASSERT_EQ(jobs_.size(), 1u) << option;
        EXPECT_EQ(jobs_[0].mode, AdapterMode::Ts);
        EXPECT_TRUE(jobs_[0].write);
        EXPECT_EQ(w->CurrentAdapterMode(), AdapterMode::Ts);
        EXPECT_FALSE(modes(*w)->isEnabled());
        EXPECT_EQ(title(*w), LanguageStr("AppForm") + " - " + LanguageStr("AppReadParam"));
    }
}

TEST_F(MainWindow, AMissingLoadFileLeavesTheProgramIdle) {
    Start("[Application]\nLanguage=E\n" + PortsSection(1));
    // A missing file ends start-up without a job and without opening a document.
    auto w = Show(ScanCommandLine({root_ + "/missing.skf", "/LOAD"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->StartupDone(); }, 5000));
    EXPECT_TRUE(jobs_.empty());
    EXPECT_FALSE(w->Document().DocumentOpen);
}

TEST_F(MainWindow, TheLanguageMenuSwitchesStoresAndReplugs) {
    Start("[Application]\nLanguage=E\n" + PortsSection(1));
    auto w = Show();
    ASSERT_NE(w->LanguageMenu, nullptr);
    // `ItemLanguage0` is German and `ItemLanguage1` is English, matching the labels checked just
    // below.
    auto* german = w->findChild<QAction*>("ItemLanguage0");
    auto* english = w->findChild<QAction*>("ItemLanguage1");
    ASSERT_NE(german, nullptr);
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(german->text(), "&Deutsch");
    EXPECT_EQ(english->text(), "&English");
    // One exclusive choice: the language in use is the one checked item.
    ASSERT_NE(german->actionGroup(), nullptr);
    EXPECT_TRUE(german->actionGroup()->isExclusive());
    EXPECT_EQ(german->actionGroup(), english->actionGroup());
    EXPECT_FALSE(german->isChecked());
    EXPECT_TRUE(english->isChecked());
    auto* file = w->findChild<QMenu*>("mDatei");
    EXPECT_EQ(file->title(), "&File");

    // Choosing German stores `D`, relabels the menus at once and moves the check mark. The labels
    // keep their `&` access keys, and the tooltip of the mode box is translated again.
    german->trigger();
    EXPECT_EQ(Read("Application", "Language"), "D");
    EXPECT_EQ(file->title(), "&Datei");
    EXPECT_TRUE(german->isChecked());
    EXPECT_FALSE(english->isChecked());
    EXPECT_EQ(german->text(), "&Deutsch"); // a switch keeps the access keys
    EXPECT_EQ(modes(*w)->toolTip().toStdString(), LanguageStr("AdapterSelect"));
    english->trigger();
    EXPECT_EQ(Read("Application", "Language"), "E");
    EXPECT_EQ(file->title(), "&File");
}

TEST_F(MainWindow, HelpFollowsTheLanguageAndSaysWhyItCannotBeShown) {
    Start("[Application]\nLanguage=E\n" + PortsSection(1));
    auto w = Show();
    std::vector<std::string> opened;
    bool viewer = true;
    w->SetHelpOpener([&](const std::string& file) {
        opened.push_back(file);
        return viewer;
    });
    // With no help file at all, the opener is not reached; only the `NoHelp` message appears.
    w->Action("aHelp")->trigger(); // no help file at all
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "NoHelp");

    std::ofstream(programDir_ + "KVR4par_D.html") << "<p>Hilfe</p>";
    std::ofstream(programDir_ + "KVR4par_E.html") << "<p>Help</p>";
    // The help files are created after the window exists, so `UpdateHelpFile` must run before Help
    // finds them. The file opened then follows the current language: `_E` first, `_D` after the
    // switch.
    UpdateHelpFile();
    w->Action("aHelp")->trigger();
    w->findChild<QAction*>("ItemLanguage0")->trigger(); // German
    w->Action("aHelp")->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], programDir_ + "KVR4par_E.html");
    EXPECT_EQ(opened[1], programDir_ + "KVR4par_D.html");

    // Not shown: with xdg-open on PATH no program shows web pages; without it, xdg-open
    // (xdg-utils) is what is missing, whether or not a browser is installed.
    viewer = false;
    // `PATH` is restored before any `ASSERT`. A failing assertion returns from the test, and
    // restoring first keeps a broken `PATH` from reaching later tests.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const std::string bin = root_ + "/path";
    fs::create_directories(bin);
    std::ofstream(bin + "/firefox") << "#!/bin/sh\n";
    fs::permissions(bin + "/firefox", fs::perms::owner_all);
    ::setenv("PATH", bin.c_str(), 1);
    w->Action("aHelp")->trigger();
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 3\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    w->Action("aHelp")->trigger();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(messages_.shown.size(), 3u);
    EXPECT_EQ(messages_.shown[1].key, "NoHelpOpener");
    EXPECT_NE(messages_.shown[1].text.find("xdg-utils"), std::string::npos);
    EXPECT_EQ(messages_.shown[2].key, "NoHelpViewer");
}

TEST_F(MainWindow, RegistersTheFileTypeOnceWithoutAWarning) {
    Start("[Application]\nLanguage=E\n" + PortsSection(1));
    auto w = Show();
    // A successful first registration stores `Startup=TRUE`, writes the desktop entry and MIME
    // package under the data folder, and shows nothing.
    EXPECT_EQ(Read("Application", "Startup"), "TRUE");
    EXPECT_TRUE(fs::exists(root_ + "/data/applications/kvr4par-user.desktop"));
    EXPECT_TRUE(fs::exists(root_ + "/data/mime/packages/kvr4par-user.xml"));
    EXPECT_TRUE(messages_.shown.empty());
}

TEST_F(MainWindow, AFailedRegistrationWarnsUntilOneSucceeded) {
    // A plain file where the data folder belongs makes creating its subfolders fail, so
    // registration fails.
    std::ofstream(root_ + "/data") << "a file where the data folder belongs";
    Start("[Application]\nLanguage=E\n" + PortsSection(1));
    {
        auto w = Show();
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.shown[0].key, "NotRegistered");
        // After a failure `Startup` stays empty, so the next start warns again. The braces destroy
        // this window before the second one is shown.
        EXPECT_EQ(Read("Application", "Startup"), "");
    }
    // "Startup" once true (here as the German yes): failures are silent.
    messages_.shown.clear();
    // Any true value, the German `ja` included, suppresses the warning, and the value is not
    // rewritten.
    WriteINIString(Ini(), "Application", "Startup", "ja");
    auto w = Show();
    EXPECT_TRUE(messages_.shown.empty());
    EXPECT_EQ(Read("Application", "Startup"), "ja");
}

TEST_F(MainWindow, WithoutAnyPortReadAndWriteAreOffAndTheWindowSaysWhy) {
    Start("[Application]\nLanguage=E\n" + PortsSection(0));
    auto w = Show();
    EXPECT_EQ(ports(*w)->count(), 0);
    EXPECT_EQ(ports(*w)->toolTip().toStdString(), LanguageStr("NoPorts"));
    auto* note = w->findChild<QLabel*>("AppStatusNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), LanguageStr("NoPorts"));
    // The note must name the menu path, so users can find where ports are configured.
    EXPECT_NE(LanguageStr("NoPorts").find("Adapter > Ports"), std::string::npos);
    EXPECT_FALSE(w->Action("aRead")->isEnabled());
    EXPECT_TRUE(w->Action("aPorts")->isEnabled());

    // A set open: Write stays off, and the editor's Send (which runs Write) says why
    // instead of naming an empty port.
    w->aNewExecute();
    ASSERT_TRUE(w->Document().DocumentOpen);
    EXPECT_FALSE(w->Action("aWrite")->isEnabled());
    w->aWriteExecute();
    EXPECT_TRUE(jobs_.empty());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "NoPorts");
    // The same for a file given with LOAD, which writes without the menu.
    w->aCloseExecute();
    // The read is also refused without a job, adding a second message.
    w->aReadExecute();
    EXPECT_TRUE(jobs_.empty());
    EXPECT_EQ(messages_.shown.size(), 2u);
}

TEST_F(MainWindow, AWriteThatSucceedsSaysSoInBothModes) {
    Start("[Application]\nLanguage=D\n" + PortsSection(1));
    auto w = Show();
    auto* note = w->findChild<QLabel*>("AppStatusNote");
    ASSERT_NE(note, nullptr);
    // The status note starts empty and is set only by a successful write.
    EXPECT_TRUE(note->text().isEmpty());
    for (int mode : {1, 2}) {
        chooseMode(*w, mode);
        w->aNewExecute();
        messages_.shown.clear();
        jobResult_ = true;
        w->aWriteExecute();
        ASSERT_EQ(jobs_.size(), 1u);
        EXPECT_TRUE(jobs_[0].write);
        // The status bar says it in both modes; the RK512 job shows its note itself, the
        // silent DiruRurozev job gets the same note from the window.
        EXPECT_EQ(note->text().toStdString(), LanguageStr("bnReady")) << mode;
        // In mode 2 the window itself shows the info message once. In mode 1 the recording runner
        // shows nothing, and the window adds nothing either.
        if (mode == 2) {
            ASSERT_EQ(messages_.shown.size(), 1u);
            EXPECT_EQ(messages_.shown[0].key, "bnReady");
            EXPECT_EQ(messages_.shown[0].kind, dlgInfo);
        } else {
            EXPECT_TRUE(messages_.shown.empty());
        }
        // A failed write takes the note back and adds nothing.
        jobResult_ = false;
        w->aWriteExecute();
        EXPECT_TRUE(note->text().isEmpty()) << mode;
        // A failed write clears the note and adds no message, so the count stays at what the
        // successful write left.
        EXPECT_EQ(messages_.shown.size(), mode == 2 ? 1u : 0u);
        // Clearing the jobs and closing the set lets the next mode start from a fresh New with
        // `jobs_[0]` as its write.
        jobs_.clear();
        w->aCloseExecute();
        ASSERT_FALSE(w->Document().DocumentOpen);
    }
}

// The keyboard as a desktop user expects it: Alt+A, Enter with a set open highlights the
// disabled Read and writes nothing; the usual shortcuts run New, Close and Quit.
TEST_F(MainWindow, TheKeyboardReachesTheCommandsWithoutWritingByAccident) {
    Start("[Application]\nLanguage=D\n" + PortsSection(1));
    auto w = Show();
    // Shortcuts and Alt menu keys go only to the active window, so the test waits until it is
    // active before typing.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    QTest::keyClick(w.get(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(w->Document().DocumentOpen);
    ASSERT_NE(w->Editor(), nullptr);
    auto* adapter = w->findChild<QMenu*>("mAdapter");
    ASSERT_NE(adapter, nullptr);
    QTest::keyClick(w->Editor(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(adapter->isVisible(), 5000);
    ASSERT_NE(adapter->activeAction(), nullptr);
    // Alt+A highlights the first item, Read, even though it is disabled. Return on it must not
    // start a job.
    EXPECT_EQ(adapter->activeAction()->objectName().toStdString(), "mRead");
    QTest::keyClick(adapter, Qt::Key_Return);
    // Return on the disabled item may close the menu or leave it open. The test waits for either
    // outcome and closes it by hand if it is still open.
    QTRY_VERIFY_WITH_TIMEOUT(!adapter->isVisible() || adapter->activeAction() != nullptr, 5000);
    QApplication::processEvents();
    EXPECT_TRUE(jobs_.empty());
    if (adapter->isVisible()) {
        QTest::keyClick(adapter, Qt::Key_Escape);
        QTest::keyClick(w->menuBar(), Qt::Key_Escape);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!adapter->isVisible(), 5000);

    // Down to Write and Enter is a choice: that writes.
    QTest::keyClick(w->Editor(), Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(adapter->isVisible(), 5000);
    // One Down step skips to Write. Return on an enabled item runs it, recording exactly one
    // write.
    QTest::keyClick(adapter, Qt::Key_Down);
    ASSERT_NE(adapter->activeAction(), nullptr);
    ASSERT_EQ(adapter->activeAction()->objectName().toStdString(), "mWrite");
    QTest::keyClick(adapter, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(jobs_.size(), std::size_t{1}, 5000);
    EXPECT_TRUE(jobs_[0].write);

    // Ctrl+W closes the set, and Ctrl+Q hides the window.
    QTest::keyClick(w.get(), Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Document().DocumentOpen, 5000);
    // The menu items show the keys.
    EXPECT_EQ(w->findChild<QAction*>("mSave")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(w->findChild<QAction*>("mOpen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 5000);
}

// The window keeps its design size in the usual font, grows with a larger one, grows for
// an editor that needs more room and returns to its size when the editor closes.
TEST_F(MainWindow, TheWindowFitsItsFontAndReturnsToItsSizeAfterTheEditor) {
    Start("[Application]\nLanguage=D\n" + PortsSection(1));
    const QFont usual = QApplication::font();
    QSize small;
    {
        auto w = Show();
        small = w->size();
        // The usual font yields at least the design width. Equal minimum and maximum sizes mean
        // the window has a fixed size.
        EXPECT_GE(small.width(), 632);
        EXPECT_EQ(w->minimumSize(), w->maximumSize()); // not resizable by the user
    }
    QFont large = usual;
    large.setPointSizeF(13);
    QApplication::setFont(large);
    // The application font is reset when the test ends, even if an `ASSERT` returns early, so
    // later tests keep the usual font.
    struct Restore {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{usual};
    auto w = Show();
    const QSize base = w->size();
    // The 13-point font must make the window larger in both directions, and the whole tool bar
    // must still fit.
    EXPECT_GT(base.width(), small.width());
    EXPECT_GT(base.height(), small.height());
    // Everything of the tool bar fits.
    EXPECT_LE(w->findChild<QToolBar*>("AppToolBar")->sizeHint().width(), base.width());

    chooseMode(*w, 2);
    w->aNewExecute();
    ASSERT_NE(w->Editor(), nullptr);
    QApplication::processEvents();
    const QSize withEditor = w->size();
    // Opening an editor may grow the window but never shrinks it. Its frame must lie wholly inside
    // the MDI viewport.
    EXPECT_TRUE(withEditor.width() >= base.width() && withEditor.height() >= base.height());
    // The editor shows whole in the client area.
    const QRect editor = w->ClientArea()->subWindowList().at(0)->frameGeometry();
    EXPECT_TRUE(w->ClientArea()->viewport()->rect().contains(editor))
        << editor.width() << "x" << editor.height();
    w->aCloseExecute();
    // Closing the editor returns the window exactly to its size before the editor opened.
    EXPECT_EQ(w->size(), base);
}

} // namespace
} // namespace kvr4
