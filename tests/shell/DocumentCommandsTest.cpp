// The document commands of the main window with scripted file choices and answers: New,
// Open, Save, Save As, Close, Import, Export and Quit, their captions and questions, the
// editor that opens by the set's mode, and text that reaches the file as Latin-1.

#include "jobs/SimProcess.h"
#include "language/TextLookup.h"
#include "params/ParamFile.h"
#include "shell/Appmain.h"
#include "shell/FileDialogs.h"
#include "shell/ScriptedDialogs.h"
#include "shell/ShellFixture.h"
#include "shell/ShortenPath.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace kvr4 {
namespace {

using test::ScriptedDialogs;
using test::ShellFixture;
namespace fs = std::filesystem;

class Documents : public ShellFixture {
protected:
    std::unique_ptr<TAppForm> Show(int mode) {
        Start("[Application]\nLanguage=E\nAdapter=" + std::to_string(mode) + "\n" +
              PortsSection(1));
        auto w = std::make_unique<TAppForm>();
        w->show();
        return w;
    }
    std::string File(const char* name) const { return root_ + "/" + name; }
    std::string Caption(const std::string& suffix) const {
        return LanguageStr("AppForm") + (suffix.empty() ? "" : " - " + suffix);
    }
    static std::string Title(TAppForm& w) { return w.windowTitle().toStdString(); }
    static QLineEdit* Field(TAppForm& w, const char* name) {
        return w.Editor() != nullptr ? w.Editor()->findChild<QLineEdit*>(name) : nullptr;
    }
    std::string Bytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    ScriptedDialogs dialogs_;
};

TEST_F(Documents, NewThenSaveAsksForANameAndTheCaptionFollowsTheFile) {
    auto w = Show(2);
    w->aNewExecute();
    EXPECT_EQ(Title(*w), Caption(LanguageStr("NewParam")));
    ASSERT_NE(w->Editor(), nullptr);
    EXPECT_EQ(w->Editor()->Mode(), AdapterMode::Ts);

    const std::string file = File("new.skf");
    dialogs_.answers = {file};
    w->aSaveExecute(); // no file yet: Save is Save As
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].Title, LanguageStr("WriteCNF"));
    EXPECT_EQ(dialogs_.asked[0].DefaultSuffix, "skf");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(w->Document().CurrentFileName, file);
    EXPECT_EQ(Title(*w), Caption(ShortenPath(file)));

    w->aCloseExecute();
    EXPECT_EQ(Title(*w), Caption(""));
    EXPECT_EQ(w->Editor(), nullptr);
    for (const char* off : {"aSave", "aSaveAs", "aClose"}) {
        EXPECT_FALSE(w->Action(off)->isEnabled()) << off;
    }
}

TEST_F(Documents, OpenTakesTheFilesModeAndOpensItsEditor) {
    ParamSetRecord set{};
    SetTsDefaults(set);
    ASSERT_EQ(StoreParamFile(File("ts.skf"), AdapterMode::Ts, set), 0);
    auto w = Show(1);
    dialogs_.answers = {File("ts.skf")};
    w->aOpenExecute();
    EXPECT_EQ(dialogs_.asked[0].Title, LanguageStr("ReadCNF"));
    EXPECT_EQ(w->CurrentAdapterMode(), AdapterMode::Ts);
    EXPECT_FALSE(w->findChild<QComboBox*>("AdapterSelect")->isEnabled());
    ASSERT_NE(w->Editor(), nullptr);
    EXPECT_EQ(w->Editor()->Mode(), AdapterMode::Ts);
    EXPECT_EQ(Title(*w), Caption(ShortenPath(File("ts.skf"))));
}

TEST_F(Documents, OpenOfAFileOfNeitherModeOpensNoEditor) {
    ParamSetRecord set{};
    SetRkDefaults(set);
    set.Header.AdapterMode = 3;
    ASSERT_EQ(StoreParamFile(File("odd.skf"), std::nullopt, set), 0);
    auto w = Show(1);
    dialogs_.answers = {File("odd.skf")};
    w->aOpenExecute();
    EXPECT_TRUE(w->Document().DocumentOpen);
    EXPECT_EQ(w->Editor(), nullptr);
    EXPECT_TRUE(w->findChild<QComboBox*>("AdapterSelect")->isEnabled());
    EXPECT_EQ(Title(*w), Caption(ShortenPath(File("odd.skf"))));
}

TEST_F(Documents, OpenOfAMissingOrBrokenFileChangesNothing) {
    std::ofstream(File("broken.skf")) << "not a parameter file";
    auto w = Show(1);
    dialogs_.answers = {File("missing.skf"), File("broken.skf"), ""};
    w->aOpenExecute();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "NotExist");
    w->aOpenExecute();
    EXPECT_EQ(messages_.shown.size(), 2u); // the parameter file's own report
    w->aOpenExecute();                     // cancelled
    EXPECT_EQ(messages_.shown.size(), 2u);
    EXPECT_FALSE(w->Document().DocumentOpen);
    EXPECT_EQ(Title(*w), Caption(""));
}

TEST_F(Documents, SaveAsOntoAnExistingFileAnsweredNoLeavesItUntouched) {
    std::ofstream(File("keep.skf")) << "precious";
    auto w = Show(1);
    w->aNewExecute();
    dialogs_.answers = {File("keep.skf")};
    messages_.answer = dlgNo;
    w->aSaveAsExecute();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "FileExist");
    EXPECT_EQ(messages_.shown[0].order, dlgYesNo);
    EXPECT_EQ(Bytes(File("keep.skf")), "precious");
    EXPECT_TRUE(w->Document().CurrentFileName.empty());
    EXPECT_EQ(Title(*w), Caption(LanguageStr("NewParam")));
}

// Umlauts typed into the editor reach the file as Latin-1 bytes and come back unchanged,
// in the editor and through the command line.
TEST_F(Documents, TypedUmlautsAreStoredAsLatin1) {
    auto w = Show(2);
    w->aNewExecute();
    QLineEdit* name = Field(*w, "sName2");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromUtf8("Müllerin"));
    dialogs_.answers = {File("latin1.skf")};
    w->aSaveAsExecute();
    EXPECT_NE(Bytes(File("latin1.skf")).find("M\xFCllerin"), std::string::npos);
    w->aCloseExecute();

    dialogs_.answers = {File("latin1.skf")};
    w->aOpenExecute();
    EXPECT_EQ(Field(*w, "sName2")->text(), QString::fromUtf8("Müllerin"));
    const test::RunResult show =
        test::RunProgram({std::string(KVR4_BIN_DIR) + "/kvr4", "show", File("latin1.skf")}, 10000);
    EXPECT_EQ(show.status, 0);
    EXPECT_NE(show.out.find("Müllerin"), std::string::npos) << show.out;
}

TEST_F(Documents, ImportedSetIsSavedAndOpensAgainTheSame) {
    const std::string tap = "[TS Adapter Parametration]\r\nVersion=V5.0\r\n[Modem Parameter]\r\n"
                            "Init    =AT&FIMPORT\r\n";
    std::ofstream(File("in.tap"), std::ios::binary) << tap;
    auto w = Show(2);
    dialogs_.answers = {File("in.tap")};
    w->aImportExecute();
    EXPECT_EQ(dialogs_.asked[0].Title, LanguageStr("ReadTAP"));
    ASSERT_TRUE(w->Document().DocumentOpen);
    EXPECT_EQ(Field(*w, "sInit")->text(), "AT&FIMPORT");
    EXPECT_EQ(Title(*w), Caption("")); // an import leaves the caption
    dialogs_.answers = {File("imported.skf")};
    w->aSaveExecute(); // no file yet: asks for one
    const ParamSetRecord saved = w->Document().Record;
    w->aCloseExecute();
    dialogs_.answers = {File("imported.skf")};
    w->aOpenExecute();
    EXPECT_EQ(std::memcmp(&saved.Ts, &w->Document().Record.Ts, sizeof saved.Ts), 0);
    EXPECT_EQ(Field(*w, "sInit")->text(), "AT&FIMPORT");
}

TEST_F(Documents, ARefusedImportOpensNothing) {
    std::ofstream(File("old.tap"), std::ios::binary)
        << "[TS Adapter Parametration]\r\nVersion=V9\r\n";
    auto w = Show(2);
    dialogs_.answers = {File("old.tap")};
    w->aImportExecute();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "TAPunknown");
    EXPECT_FALSE(w->Document().DocumentOpen);
    EXPECT_EQ(w->Editor(), nullptr);
}

TEST_F(Documents, ExportAsksBeforeReplacingAFile) {
    auto w = Show(2);
    w->aNewExecute();
    std::ofstream(File("out.tap")) << "old";
    dialogs_.answers = {File("out.tap"), File("out.tap")};
    messages_.answer = dlgNo;
    w->aExportExecute();
    EXPECT_EQ(Bytes(File("out.tap")), "old");
    messages_.answer = dlgYes;
    w->aExportExecute();
    EXPECT_EQ(Bytes(File("out.tap")).rfind("[TS Adapter Parametration]\r\n", 0), 0u);
}

// Nothing is lost without the user saying so: closing or quitting with changes asks; Abort
// keeps the set open, No drops the changes, Yes saves them first.
TEST_F(Documents, UnsavedChangesAreNeverDroppedWithoutAnAnswer) {
    auto w = Show(2);
    w->aNewExecute();
    w->aCloseExecute(); // a new set untouched: nothing to lose, no question
    EXPECT_TRUE(messages_.shown.empty());

    w->aNewExecute();
    Field(*w, "sInit")->setText("AT&FCHANGED");
    messages_.answer = dlgAbort;
    EXPECT_FALSE(w->close());
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "SaveChanges");
    EXPECT_TRUE(w->Document().DocumentOpen);

    messages_.answer = dlgYes;
    dialogs_.answers = {File("kept.skf")};
    w->aCloseExecute();
    EXPECT_FALSE(w->Document().DocumentOpen);
    ParamSetRecord kept{};
    ASSERT_EQ(LoadParamFile(File("kept.skf"), kept), 0);
    EXPECT_EQ(FieldString(kept.Ts.Init), "AT&FCHANGED");

    dialogs_.answers = {File("kept.skf")};
    w->aOpenExecute();
    Field(*w, "sInit")->setText("AT&FDROPPED");
    messages_.answer = dlgNo;
    EXPECT_TRUE(w->close());
    ASSERT_EQ(LoadParamFile(File("kept.skf"), kept), 0);
    EXPECT_EQ(FieldString(kept.Ts.Init), "AT&FCHANGED");
}

// New, edited in the editor and sent with the editor's Send button; Read gives it back.
TEST_F(Documents, ANewSetSentToTheAdapterComesBackByRead) {
    test::SimProcess sim({"--mode", "rk512"});
    ASSERT_TRUE(sim.Ok());
    Start("[Application]\nLanguage=E\nAdapter=1\n[Ports]\nCOM1=" + sim.Path() + "\n");
    TAppForm w;
    w.show();
    w.aNewExecute();
    ASSERT_NE(w.Editor(), nullptr);
    auto* mpi = w.Editor()->findChild<QLineEdit*>("AdrMPI");
    ASSERT_NE(mpi, nullptr);
    mpi->setText("9");
    auto* send = w.Editor()->findChild<QPushButton*>("rkSend");
    ASSERT_NE(send, nullptr);
    send->click();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "bnReady");
    messages_.answer = dlgNo; // the set was sent, not saved: drop it
    w.aCloseExecute();
    w.aReadExecute();
    ASSERT_TRUE(w.Document().DocumentOpen);
    EXPECT_EQ(w.Document().Record.Rk.AdrMPI, 9);
    EXPECT_EQ(w.Editor()->findChild<QLineEdit*>("AdrMPI")->text(), "9");
}

// ------------------------------------------------------------------ checks before writing

class Checks : public Documents {
protected:
    // The main window, shown and active, with a job runner that counts the writes.
    std::unique_ptr<TAppForm> ShowCounting(int mode, const std::string& extra = {}) {
        Start("[Application]\nLanguage=E\nAdapter=" + std::to_string(mode) + "\n" + extra +
              PortsSection(1));
        auto w = std::make_unique<TAppForm>();
        w->SetJobRunner(
            [this](AdapterMode, bool write, ParamSetRecord&, const std::string&, QWidget*) {
                writes_ += write ? 1 : 0;
                return true;
            });
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    int writes_ = 0;
};

// Every way of saving, exporting or writing checks the whole set: a dial-repeat time of 0 from a
// file stops each of them with the range warning, its page in front and the field focused.
TEST_F(Checks, EveryCommandChecksTheWholeSet) {
    ParamSetRecord set{};
    SetTsDefaults(set);
    set.Ts.RepeatTime = 0;
    ASSERT_EQ(StoreParamFile(File("bad.skf"), AdapterMode::Ts, set), 0);
    const std::string before = Bytes(File("bad.skf"));
    auto w = ShowCounting(2);
    dialogs_.answers = {File("bad.skf")};
    w->aOpenExecute();
    ASSERT_NE(w->Editor(), nullptr);
    const struct {
        const char* name;
        std::function<void()> run;
    } commands[] = {
        {"menu Save", [&] { w->findChild<QAction*>("mSave")->trigger(); }},
        {"tool bar Save",
         [&] { QTest::mouseClick(w->findChild<QWidget*>("tbSave"), Qt::LeftButton); }},
        {"Save As", [&] { w->findChild<QAction*>("mSaveAs")->trigger(); }},
        {"Export", [&] { w->findChild<QAction*>("mExport")->trigger(); }},
        {"menu Write", [&] { w->findChild<QAction*>("mWrite")->trigger(); }},
        {"tool bar Write",
         [&] { QTest::mouseClick(w->findChild<QWidget*>("tbTx"), Qt::LeftButton); }},
        {"editor Send",
         [&] {
             QTest::mouseClick(w->Editor()->findChild<QPushButton*>("tsSend"), Qt::LeftButton);
         }},
        {"editor Save",
         [&] {
             QTest::mouseClick(w->Editor()->findChild<QPushButton*>("tsSave"), Qt::LeftButton);
         }},
    };
    auto* page = w->Editor()->findChild<QTabWidget*>("Page");
    auto* retry = w->Editor()->findChild<QLineEdit*>("Retry");
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        page->setCurrentIndex(0);
        messages_.shown.clear();
        dialogs_.asked.clear();
        c.run();
        ASSERT_EQ(messages_.shown.size(), 1u);
        EXPECT_EQ(messages_.shown[0].key, "OutOfRange");
        EXPECT_TRUE(dialogs_.asked.empty());
        EXPECT_EQ(writes_, 0);
        EXPECT_EQ(Bytes(File("bad.skf")), before);
        EXPECT_EQ(page->currentWidget()->objectName(), "tsModem");
        EXPECT_TRUE(QTest::qWaitFor([retry] { return retry->hasFocus(); }, 5000));
    }
}

// The password prompt is a real modal window here, answered by a timer, and the buttons are
// pressed and released with the mouse on the shown main window. The user lets go of the mouse
// button while the prompt is open (as anyone does): one click must still send, or save.
TEST_F(Checks, OneClickOnSendOrSaveAfterThePasswordPrompt) {
    for (const char* button : {"tsSend", "tsSave"}) {
        SCOPED_TRACE(button);
        messages_.shown.clear();
        auto w = ShowCounting(2);
        w->aNewExecute();
        ASSERT_NE(w->Editor(), nullptr);
        auto* page = w->Editor()->findChild<QTabWidget*>("Page");
        page->setCurrentWidget(w->Editor()->findChild<QWidget*>("tsSchutz"));
        auto* pass = w->Editor()->findChild<QLineEdit*>("sPass2");
        pass->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([pass] { return pass->hasFocus(); }, 5000));
        QTest::keyClicks(pass, "Secret1");
        auto* target = w->Editor()->findChild<QPushButton*>(button);
        dialogs_.answers = {File("one-click.skf")};

        bool released = false;
        int prompts = 0;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* prompt = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (prompt == nullptr || prompt->objectName() != "AskPassForm" ||
                !prompt->isVisible()) {
                return;
            }
            if (!released) { // the mouse button comes up while the prompt is open
                released = true;
                QTest::mouseRelease(target, Qt::LeftButton);
            }
            ++prompts;
            auto* second = prompt->findChild<QLineEdit*>("Second");
            QTest::keyClicks(second, "Secret1");
            QTest::keyClick(second, Qt::Key_Return);
        });
        answer.start();
        QTest::mousePress(target, Qt::LeftButton);
        if (!released) {
            released = true;
            QTest::mouseRelease(target, Qt::LeftButton);
        }
        if (button == std::string("tsSend")) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return writes_ == 1; }, 10000));
        } else {
            EXPECT_TRUE(
                QTest::qWaitFor([this] { return fs::exists(File("one-click.skf")); }, 10000));
        }
        answer.stop();
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(pass->text(), "********");
        // No warning on the way; a send ends with the note that the write succeeded.
        if (button == std::string("tsSend")) {
            ASSERT_EQ(messages_.shown.size(), 1u);
            EXPECT_EQ(messages_.shown[0].key, "bnReady");
        } else {
            EXPECT_TRUE(messages_.shown.empty()) << messages_.shown[0].key;
        }
        messages_.answer = dlgNo;
        w->aCloseExecute();
        writes_ = 0;
        Done_Language();
        Close_INI();
    }
}

// A menu opens by keyboard whatever a field holds; closing the set then asks before the typed
// text is lost.
TEST_F(Checks, MenusOpenByKeyboardOverAnInvalidField) {
    auto w = ShowCounting(1);
    w->aNewExecute();
    auto* mpi = w->Editor()->findChild<QLineEdit*>("AdrMPI");
    mpi->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([mpi] { return mpi->hasFocus(); }, 5000));
    mpi->selectAll();
    QTest::keyClicks(mpi, "99");
    QTest::keyClick(mpi, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    EXPECT_TRUE(messages_.shown.empty());
    if (QWidget* menu = QApplication::activePopupWidget()) {
        QTest::keyClick(menu, Qt::Key_Escape);
    }
    if (QWidget* bar = QApplication::focusWidget(); bar != nullptr && bar != mpi) {
        QTest::keyClick(bar, Qt::Key_Escape);
    }
    EXPECT_TRUE(QTest::qWaitFor([mpi] { return mpi->hasFocus(); }, 5000));
    EXPECT_EQ(mpi->text(), "99");
    messages_.answer = dlgAbort;
    w->findChild<QAction*>("mClose")->trigger();
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "SaveChanges");
    EXPECT_TRUE(w->Document().DocumentOpen);
}

TEST_F(Checks, ExportHasItsOwnExtensionAndNeverReplacesAParameterFile) {
    auto w = ShowCounting(2, "Backup=J\n");
    ParamSetRecord set{};
    SetTsDefaults(set);
    ASSERT_EQ(StoreParamFile(File("victim.skf"), AdapterMode::Ts, set), 0);
    const std::string victim = Bytes(File("victim.skf"));
    dialogs_.answers = {File("victim.skf")};
    w->aOpenExecute();
    messages_.answer = dlgYes;
    for (const char* target : {"victim.skf", "renamed.tap"}) {
        if (target == std::string("renamed.tap")) {
            fs::copy_file(File("victim.skf"), File("renamed.tap"));
        }
        dialogs_.asked.clear();
        messages_.shown.clear();
        dialogs_.answers = {File(target)};
        w->aExportExecute();
        ASSERT_EQ(dialogs_.asked.size(), 1u);
        EXPECT_EQ(dialogs_.asked[0].DefaultSuffix, "tap");
        ASSERT_EQ(messages_.shown.size(), 1u) << target;
        EXPECT_EQ(messages_.shown[0].key, "ExportNotParamFile") << target;
        EXPECT_EQ(Bytes(File(target)), victim) << target;
    }
    // An export replaced by another gets the backup that a save gives.
    std::ofstream(File("out.tap"), std::ios::binary) << "older export";
    dialogs_.answers = {File("out.tap")};
    w->aExportExecute();
    EXPECT_EQ(Bytes(File("out.tap")).rfind("[TS Adapter Parametration]\r\n", 0), 0u);
    EXPECT_EQ(Bytes(File("out.bak")), "older export");
}

// File dialogs start in the open file's folder, else the last folder used (kept in the
// settings), else the documents folder; never in the program's folder.
TEST_F(Checks, FileDialogsStartInAUsefulFolder) {
    const std::string home = root_ + "/home";
    fs::create_directories(home + "/Documents");
    fs::create_directories(root_ + "/sets");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    auto w = ShowCounting(2);
    dialogs_.answers = {""};
    w->aOpenExecute();
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].Directory, home + "/Documents");

    ParamSetRecord set{};
    SetTsDefaults(set);
    ASSERT_EQ(StoreParamFile(root_ + "/sets/a.skf", AdapterMode::Ts, set), 0);
    dialogs_.answers = {root_ + "/sets/a.skf", "", ""};
    w->aOpenExecute();
    w->aSaveAsExecute();
    w->aExportExecute();
    EXPECT_EQ(dialogs_.asked[2].Directory, root_ + "/sets");
    EXPECT_EQ(dialogs_.asked[3].Directory, root_ + "/sets");
    w->aCloseExecute();
    EXPECT_EQ(Read("Application", "LastFolder"), root_ + "/sets");
    dialogs_.answers = {""};
    w->aImportExecute();
    EXPECT_EQ(dialogs_.asked[4].Directory, root_ + "/sets");
    for (const auto& r : dialogs_.asked) {
        EXPECT_NE(r.Directory + "/", programDir_);
    }
}

// The program's own dialog takes a name that does not exist and answers it with "NotExist" in
// the program's language, not with the dialog's own English message.
TEST_F(Checks, AMissingFileIsAnsweredByTheProgramsOwnText) {
    SetFileDialogs(nullptr);
    auto w = ShowCounting(1);
    const std::string missing = root_ + "/missing.skf";
    bool typed = false;
    bool dialogsOwnMessage = false;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        // A message of the dialog itself ("File not found"): noted, and the dialog cancelled.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            dialogsOwnMessage = true;
            box->close();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QFileDialog*>(top); d != nullptr && d->isVisible()) {
                    QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
                }
            }
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QFileDialog*>(top);
            if (d != nullptr && d->isVisible() && !typed) {
                typed = true;
                // Typed into the name field, as a user does, and Enter.
                auto* name = d->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                name->setText(QString::fromStdString(missing));
                QTest::keyClick(name, Qt::Key_Return);
            }
        }
    });
    answer.start();
    w->aOpenExecute();
    answer.stop();
    SetFileDialogs(&dialogs_);
    EXPECT_FALSE(dialogsOwnMessage);
    ASSERT_EQ(messages_.shown.size(), 1u);
    EXPECT_EQ(messages_.shown[0].key, "NotExist");
    EXPECT_EQ(messages_.shown[0].text, "The file \"" + missing + "\" does not exist.");
}

} // namespace
} // namespace kvr4
