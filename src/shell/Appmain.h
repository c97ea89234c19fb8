#pragma once
// The main window of the desktop program: menu, tool bar with the port and mode choices,
// status bar, and the client area that holds the one editor window. It owns the program-wide
// state (the current adapter mode, the chosen port, the open document) and every command.

#include "editors/ParamEditor.h"
#include "language/Langform.h"
#include "params/Data.h"
#include "platform/PortFailure.h"
#include "shell/AdapterCheck.h"
#include "shell/Startup.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QStyle;
class QTimer;

namespace Ui {
class TAppForm;
}

namespace kvr4 {

// What runs an adapter job for the main window; tests may put their own in its place.
using AdapterJobRunner = std::function<bool(int mode, bool write, ParamSetRecord& record,
                                            const std::string& port, QWidget* parent)>;

class TAppForm : public TLangForm, public IEditorHost {
    Q_OBJECT
public:
    explicit TAppForm(TCommandLine commandLine = {}, QWidget* parent = nullptr);
    ~TAppForm() override;

    // The current adapter mode: the object value of the selected mode item (0 when none).
    int CurrentAdapterMode() const;
    // The selected port name ("COM1"), empty when the list is empty.
    std::string SelectedPort() const;
    // Enables the commands by the document state and the mode.
    void UpdateCommandStates();

    ParamDocument& Document() { return CurrentDocument(); }
    TParamEditor* Editor() const { return Editor_; }
    QMdiArea* ClientArea() const;
    QAction* Action(const char* name) const;

    // Commands.
    void aNewExecute();
    void aOpenExecute();
    void aSaveExecute() override;
    void aSaveAsExecute();
    void aCloseExecute();
    void aImportExecute();
    void aExportExecute();
    void aQuittExecute();
    void aReadExecute();
    void aWriteExecute() override;
    void aHelpExecute();
    void aAboutExecute();
    void aPortsExecute();
    void aLineTrafficExecute();
    // Verify, compare, commissioning record and report (logic in AdapterCheck, ReportPrint).
    void aVerifyExecute(bool on);
    void aCompareExecute();
    void aHistoryExecute();
    void aPrintReportExecute();

    // Opens the editor of the record's mode (also selects that mode and disables the choice).
    void OpenEditor(int mode);

    // Seams for tests: the job runner and what opens a help file.
    void SetJobRunner(AdapterJobRunner runner) { JobRunner_ = OutcomeRunnerOf(std::move(runner)); }
    void SetOutcomeRunner(AdapterOutcomeRunner runner) { JobRunner_ = std::move(runner); }
    void SetHelpOpener(std::function<bool(const std::string&)> opener) {
        HelpOpener_ = std::move(opener);
    }
    // True once the start-up timer has done its work.
    bool StartupDone() const { return StartupDone_; }

    // Fills the port list again (after the ports were mapped anew).
    void BuildPortList();

    // A second start's command line: the window comes to the front; a file given with LOAD
    // is loaded and written as at start-up when no set is open, and refused with a message
    // when one is.
    void HandOver(const TCommandLine& commandLine);
    // The session ends the program (SIGTERM): no questions. A running job is aborted as by
    // Abort, a set with unsaved changes is kept for the next start, and the message loop ends.
    void EndBySignal();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void StartUpTimer();
    bool LoadFromCommandLine(const TCommandLine& commandLine);
    void TakeHandOver(const TCommandLine& commandLine);
    void OfferRecovery();
    void ComSelectChange(int index);
    void AdapterSelectChange(int index);
    void ShowHint(const QString& hint);
    void BuildModeList(int storedMode);
    void SetCaptionSuffix(const std::string& suffix);
    void CloseEditor(bool fromEditor);
    bool ValidateOpenEditor();
    void StoreOpenEditor();
    void MarkSaved();
    bool HasUnsavedChanges();
    bool ConfirmDiscard();
    bool RunJob(bool write);
    void ShowIdentity(const TAdapterIdentity& identity);
    std::string Settings() const;
    void ShowPortHints();
    std::string DevicePath(int port) const;
    std::string PortHint(const std::string& port) const;
    void ShowStatusNote();
    bool HavePort();
    QSize BaseSize() const;
    void FitToFont();

    std::unique_ptr<Ui::TAppForm> Ui_;
    TCommandLine CommandLine_;
    QComboBox* ComSelect_ = nullptr;
    QComboBox* AdapterSelect_ = nullptr;
    QTimer* StartUp_ = nullptr;
    QLabel* StatusNote_ = nullptr;
    QStyle* MenuStyle_ = nullptr;
    bool WriteDone_ = false;
    TParamEditor* Editor_ = nullptr;
    QPointer<QMdiSubWindow> EditorWindow_;
    bool ClosingEditor_ = false;
    bool Shown_ = false;
    bool StartupDone_ = false;
    bool JobRunning_ = false;
    bool Terminating_ = false;
    std::string CutShortPort_; // port of a write the last run left unfinished
    std::string StoredPort_;
    // Ports of the last probe that exist but cannot be used now ("COM2 = /dev/ttyUSB0").
    std::vector<std::pair<std::string, PortFailure>> Unusable_;
    // The record as last opened or saved, to tell whether quitting would lose changes.
    ParamSetRecord Saved_{};
    AdapterOutcomeRunner JobRunner_;
    QLabel* Identity_ = nullptr; // the adapter's identity after the last job
    TAdapterIdentity LastIdentity_;
    std::function<bool(const std::string&)> HelpOpener_;
};

} // namespace kvr4
