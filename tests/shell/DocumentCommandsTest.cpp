// The document commands of the main window with scripted file choices and answers: New,
// Open, Save, Save As, Close, Import, Export and Quit, their captions and questions, the
// editor that opens by the set's mode, and text that reaches the file as Latin-1.

#include "jobs/SimProcess.h"
#include "language/TextLookup.h"
#include "params/ParamFile.h"
#include "shell/Appmain.h"
#include "shell/FileDialogs.h"
#include "shell/ShellFixture.h"
#include "shell/ShortenPath.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>

#include <deque>

namespace kvr4 {
namespace {

using test::ShellFixture;
namespace fs = std::filesystem;

// Answers the open and save dialogs from a list; an empty entry is a cancelled dialog.
class ScriptedDialogs : public IFileDialogs {
public:
    ScriptedDialogs() : previous_(SetFileDialogs(this)) {}
    ~ScriptedDialogs() override { SetFileDialogs(previous_); }
    std::optional<std::string> OpenFile(QWidget*, const TFileDialogRequest& r) override {
        return next(r);
    }
    std::optional<std::string> SaveFile(QWidget*, const TFileDialogRequest& r) override {
        return next(r);
    }
    std::deque<std::string> answers;
    std::vector<TFileDialogRequest> asked;

private:
    std::optional<std::string> next(const TFileDialogRequest& r) {
        asked.push_back(r);
        if (answers.empty() || answers.front().empty()) {
            if (!answers.empty()) {
                answers.pop_front();
            }
            return std::nullopt;
        }
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    IFileDialogs* previous_;
};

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
    EXPECT_EQ(w->Editor()->Mode(), 2);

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
    ASSERT_EQ(StoreParamFile(File("ts.skf"), amTS, set), 0);
    auto w = Show(1);
    dialogs_.answers = {File("ts.skf")};
    w->aOpenExecute();
    EXPECT_EQ(dialogs_.asked[0].Title, LanguageStr("ReadCNF"));
    EXPECT_EQ(w->CurrentAdapterMode(), 2);
    EXPECT_FALSE(w->findChild<QComboBox*>("AdapterSelect")->isEnabled());
    ASSERT_NE(w->Editor(), nullptr);
    EXPECT_EQ(w->Editor()->Mode(), 2);
    EXPECT_EQ(Title(*w), Caption(ShortenPath(File("ts.skf"))));
}

TEST_F(Documents, OpenOfAFileOfNeitherModeOpensNoEditor) {
    ParamSetRecord set{};
    SetRkDefaults(set);
    ASSERT_EQ(StoreParamFile(File("odd.skf"), 3, set), 0);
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

} // namespace
} // namespace kvr4
