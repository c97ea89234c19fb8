// The document commands without a window: the decision whether a set may go (Close, Quit)
// for every state of the set and every answer, and what the end by the session keeps for
// the next start. A view of the test's own stands for the window and its editor.

#include "shell/DocumentController.h"
#include "params/ParamFile.h"
#include "shell/Recovery.h"
#include "shell/ScriptedDialogs.h"
#include "shell/ShellFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace kvr4 {
namespace {

using test::ScriptedDialogs;
using test::ShellFixture;

// The window as the document commands see it. Its "editor" holds fields of its own, which
// reach the record only when stored, as the real editor's controls do.
class FakeView : public IDocumentView {
public:
    std::optional<AdapterMode> CurrentAdapterMode() const override { return mode; }
    void SetCaptionSuffix(const std::string& suffix) override { caption = suffix; }
    void UpdateCommandStates() override {}
    void EnableModeChoice(bool on) override { modeChoice = on; }
    void OpenEditor(AdapterMode m) override {
        editor = true;
        editorMode = m;
        mode = m;
        modeChoice = false;
        fields = CurrentDocument().Record;
        controller->MarkSaved();
    }
    void CloseEditorWindow() override { editor = false; }
    void ForgetWriteOutcome() override {}
    bool HasEditor() const override { return editor; }
    bool ValidateEditor() override {
        if (!editor || !valid) {
            return !editor;
        }
        if (typed >= 0) { // the check takes the typed text into its field
            fields.Rk.AdrMPI = static_cast<std::uint16_t>(typed);
            typed = -1;
        }
        return true;
    }
    void StoreEditor() override {
        if (editor) {
            ++stores;
            CurrentDocument().Record = fields;
        }
    }
    bool EditorHasPendingInput() override { return editor && typed >= 0; }
    QWidget* DialogParent() override { return nullptr; }

    TDocumentController* controller = nullptr;
    std::optional<AdapterMode> mode = AdapterMode::Rk512;
    bool editor = false;
    std::optional<AdapterMode> editorMode;
    bool valid = true; // whether the editor's fields pass their check
    int typed = -1;    // a value typed into the field AdrMPI and not yet checked
    bool modeChoice = true;
    std::string caption;
    ParamSetRecord fields{};
    int stores = 0;
};

class DocumentControllerTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Start();
        Fresh();
    }
    // No set open, a new window and its document commands.
    void Fresh() {
        CurrentDocument() = ParamDocument{};
        documents_.reset();
        view_ = std::make_unique<FakeView>();
        documents_ = std::make_unique<TDocumentController>(*view_);
        view_->controller = documents_.get();
        messages_.shown.clear();
    }
    std::string File(const char* name) const { return root_ + "/" + name; }
    std::string Bytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // An RK512 set in a file of its own, opened through Open.
    void OpenSetFile(const std::string& path) {
        ParamSetRecord set{};
        SetRkDefaults(set);
        ASSERT_EQ(StoreParamFile(path, AdapterMode::Rk512, set), 0);
        dialogs_.answers = {path};
        documents_->Open();
        ASSERT_TRUE(view_->editor);
    }

    std::unique_ptr<FakeView> view_;
    std::unique_ptr<TDocumentController> documents_;
    ScriptedDialogs dialogs_;
};

// Close (and Quit) for every state of the set and every answer to "SaveChanges": the set goes
// only when nothing would be lost, or the user dropped it, or it was really saved.
TEST_F(DocumentControllerTest, ASetGoesOnlyWhenNothingIsLost) {
    enum class Edit { None, Field, Typed };
    const struct Case {
        const char* name;
        bool withFile; // the set came from a file (else it is new)
        Edit edit;     // a changed field, or text typed and not yet checked
        bool valid;    // the editor's check passes
        TMSGanswer answer;
        const char* dialog; // the Save As dialog's answer ("" cancels)
        bool asked;
        bool goes;
        bool fileChanged; // the file holds the change afterwards
    } cases[] = {
        {"unchanged set", true, Edit::None, true, dlgAbort, "", false, true, false},
        {"changed, Abort", true, Edit::Field, true, dlgAbort, "", true, false, false},
        {"changed, No", true, Edit::Field, true, dlgNo, "", true, true, false},
        {"changed, Yes", true, Edit::Field, true, dlgYes, "", true, true, true},
        {"changed, Yes, check fails", true, Edit::Field, false, dlgYes, "", true, false, false},
        {"typed, No", true, Edit::Typed, true, dlgNo, "", true, true, false},
        {"typed, Yes", true, Edit::Typed, true, dlgYes, "", true, true, true},
        {"typed, Yes, check fails", true, Edit::Typed, false, dlgYes, "", true, false, false},
        {"new and changed, Yes, name cancelled", false, Edit::Field, true, dlgYes, "", true, false,
         false},
        {"new and changed, Yes, named", false, Edit::Field, true, dlgYes, "named.skf", true, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        const std::string path = File(c.withFile ? "set.skf" : "named.skf");
        std::filesystem::remove(path);
        if (c.withFile) {
            OpenSetFile(path);
        } else {
            documents_->New();
            ASSERT_TRUE(view_->editor);
        }
        const std::string before = Bytes(path);
        if (c.edit == Edit::Field) {
            view_->fields.Rk.AdrMPI = 9; // the field's new value
        }
        if (c.edit == Edit::Typed) {
            view_->typed = 9;
        }
        view_->valid = c.valid;
        messages_.answer = c.answer;
        dialogs_.answers = {c.dialog[0] != '\0' ? File(c.dialog) : std::string()};

        documents_->Close();

        EXPECT_EQ(!messages_.shown.empty(), c.asked);
        if (!messages_.shown.empty()) {
            EXPECT_EQ(messages_.shown[0].key, "SaveChanges");
            EXPECT_EQ(messages_.shown[0].order, dlgYesNoAbort);
        }
        EXPECT_EQ(!CurrentDocument().DocumentOpen, c.goes);
        EXPECT_EQ(!view_->editor, c.goes);
        EXPECT_EQ(view_->modeChoice, c.goes);
        ParamSetRecord onDisk{};
        if (c.fileChanged) {
            ASSERT_EQ(LoadParamFile(path, onDisk), 0);
            EXPECT_EQ(+onDisk.Rk.AdrMPI, 9);
        } else {
            EXPECT_EQ(Bytes(path), before);
        }
        // A set that stays keeps its change, in the record or still in the editor.
        if (!c.goes && c.edit == Edit::Field) {
            view_->StoreEditor();
            EXPECT_EQ(+CurrentDocument().Record.Rk.AdrMPI, 9);
        }
        if (!c.goes && c.edit == Edit::Typed) {
            EXPECT_TRUE(view_->EditorHasPendingInput());
        }
    }
}

// The session ends the program: only a set with changes is kept. While a job runs, the editor
// is not stored into (the job is sending the record) and only the record itself counts.
TEST_F(DocumentControllerTest, TheEndBySignalKeepsOnlyChangedSets) {
    enum class Edit { None, Field, Typed, Record };
    const struct Case {
        const char* name;
        bool jobRunning;
        Edit edit;
        bool kept;
    } cases[] = {
        {"unchanged", false, Edit::None, false},
        {"changed field", false, Edit::Field, true},
        {"typed text", false, Edit::Typed, true},
        {"job running, unchanged", true, Edit::None, false},
        {"job running, changed field not yet stored", true, Edit::Field, false},
        {"job running, typed text", true, Edit::Typed, false},
        {"job running, record changed", true, Edit::Record, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropRecoverySet();
        Fresh();
        OpenSetFile(File("origin.skf"));
        if (c.edit == Edit::Field) {
            view_->fields.Rk.AdrMPI = 9;
        } else if (c.edit == Edit::Typed) {
            view_->typed = 9;
        } else if (c.edit == Edit::Record) {
            CurrentDocument().Record.Rk.AdrMPI = 9;
        }
        const int storesBefore = view_->stores;

        documents_->KeepForNextStart(c.jobRunning);

        const std::optional<TRecoveredSet> kept = FindRecoverySet();
        EXPECT_EQ(kept.has_value(), c.kept);
        if (kept) {
            EXPECT_EQ(kept->Origin, File("origin.skf"));
        }
        if (c.jobRunning) {
            EXPECT_EQ(view_->stores, storesBefore);
        }
    }
    EXPECT_TRUE(messages_.shown.empty()); // the session ends the program: no questions
}

// A kept set is offered once: taken, it opens as changed and without a file; refused, or of
// neither mode, it is dropped.
TEST_F(DocumentControllerTest, AKeptSetIsOfferedOnceAndOpensAsChanged) {
    const struct Case {
        const char* name;
        std::uint32_t mode; // the kept set's header word
        TMSGanswer answer;
        bool asked;
        bool opens;
    } cases[] = {
        {"taken", 1, dlgYes, true, true},
        {"refused", 1, dlgNo, true, false},
        {"neither mode", 3, dlgYes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        ParamSetRecord set{};
        SetRkDefaults(set);
        set.Rk.AdrMPI = 31;
        set.Header.AdapterMode = c.mode;
        ASSERT_TRUE(KeepRecoverySet(set, std::nullopt, File("origin.skf")));
        messages_.answer = c.answer;

        documents_->OfferRecovery();

        EXPECT_EQ(messages_.shown.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(CurrentDocument().DocumentOpen, c.opens);
        EXPECT_EQ(view_->editor, c.opens);
        EXPECT_FALSE(FindRecoverySet().has_value());
        if (c.opens) {
            EXPECT_EQ(+CurrentDocument().Record.Rk.AdrMPI, 31);
            EXPECT_TRUE(CurrentDocument().CurrentFileName.empty());
            EXPECT_FALSE(view_->modeChoice);
            EXPECT_TRUE(documents_->HasUnsavedChanges()); // changed until saved
        }
    }
}

} // namespace
} // namespace kvr4
