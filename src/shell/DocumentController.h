#pragma once
// The document commands of the main window: New, Open, Save, Save As, Close, Import and
// Export, the question before unsaved changes are lost (Close, Quit), and the set kept for
// the next start when the session ends the program. The open document is CurrentDocument().
// The window keeps the widgets; the commands reach them through IDocumentView, the user
// through the message seam (Win32msg) and the file dialog seam (FileDialogs), so the
// commands run without a window behind them.

#include "params/Data.h"

#include <QObject>

#include <optional>
#include <string>

class QWidget;

namespace kvr4 {

// What the document commands need of the window that shows the set.
class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    // The mode chosen in the mode list; 0 when none.
    virtual std::optional<AdapterMode> CurrentAdapterMode() const = 0;
    // The window caption: the program's name, " - " and the suffix when there is one.
    virtual void SetCaptionSuffix(const std::string& suffix) = 0;
    // Enables the commands by the document state and the mode.
    virtual void UpdateCommandStates() = 0;
    // The mode list can be changed only while no set is open.
    virtual void EnableModeChoice(bool on) = 0;
    // Opens the editor of the mode on the open set, with that mode chosen and the mode list
    // locked; it marks the set as saved (TDocumentController::MarkSaved) once its fields
    // show the set.
    virtual void OpenEditor(AdapterMode mode) = 0;
    // Closes the editor window (if any); the window takes back the room it needed.
    virtual void CloseEditorWindow() = 0;
    // The status bar's note of the last write's outcome goes with the set.
    virtual void ForgetWriteOutcome() = 0;
    // The open editor: whether there is one, the check of all its fields (true without an
    // editor), storing its fields into the record, and typed text that was never checked.
    virtual bool HasEditor() const = 0;
    virtual bool ValidateEditor() = 0;
    virtual void StoreEditor() = 0;
    virtual bool EditorHasPendingInput() = 0;
    // The parent of the file dialogs.
    virtual QWidget* DialogParent() = 0;
};

class TDocumentController : public QObject {
    Q_OBJECT
public:
    explicit TDocumentController(IDocumentView& view, QObject* parent = nullptr);

    static ParamDocument& Document() { return CurrentDocument(); }

    void New();
    void Open();
    void Save();
    void SaveAs();
    void Close();
    void Import();
    void Export();

    // The record as it stands now is the saved one (after opening, saving, writing).
    void MarkSaved();
    // An open set whose record or typed text differs from what was last opened or saved.
    bool HasUnsavedChanges();
    // Nothing is lost without the user saying so: true when the set may go (no changes,
    // saved on Yes, dropped on No), false when it stays open (Abort, or the save did not
    // happen).
    bool ConfirmDiscard();

    // The session ends the program: a set with unsaved changes is kept for the next start.
    // While a job runs the editor is not stored into (the job sends the record): the record
    // is compared as it is.
    void KeepForNextStart(bool jobRunning);
    // At start-up: a set kept by an ended run is offered; taken, it opens as changed and
    // without a file. Either way it is dropped.
    void OfferRecovery();

private:
    IDocumentView& View_;
    // The record as last opened or saved, to tell whether quitting would lose changes.
    ParamSetRecord Saved_{};
};

} // namespace kvr4
