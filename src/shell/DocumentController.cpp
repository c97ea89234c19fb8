/*
 * Every command works on the one CurrentDocument through Document(). It reaches the window only
 * through IDocumentView, and the user through Question, Warning and FileDialogs. Unsaved changes
 * are found by comparing the record byte for byte with Saved_, a copy that MarkSaved takes after
 * the editor's fields are stored into the record. Save and SaveAs validate and store the editor
 * before writing, and they call MarkSaved only after a successful write. Import and an accepted
 * recovery zero Saved_ after OpenEditor, so that the set counts as changed.
 */
#include "shell/DocumentController.h"

#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "params/ParamFile.h"
#include "params/TapExport.h"
#include "params/TapImport.h"
#include "platform/FileSystem.h"
#include "shell/FileDialogs.h"
#include "shell/Recovery.h"
#include "shell/ShortenPath.h"

#include <cstring>

namespace kvr4 {

TDocumentController::TDocumentController(IDocumentView& view, QObject* parent)
    : QObject(parent), View_(view) {
    setObjectName("DocumentController");
}

// ------------------------------------------------------------------ unsaved changes

void TDocumentController::MarkSaved() {
    // The editor is stored first, so Saved_ holds what the fields show and not an older record.
    View_.StoreEditor();
    Saved_ = Document().Record;
}

bool TDocumentController::HasUnsavedChanges() {
    // With no open set or no editor there is nothing to lose.
    if (!Document().DocumentOpen || !View_.HasEditor()) {
        return false;
    }
    // Typed text that was never checked counts as a change too: closing would lose it.
    if (View_.EditorHasPendingInput()) {
        return true;
    }
    View_.StoreEditor();
    // The whole record is compared byte by byte; any differing byte counts as a change.
    return std::memcmp(&Saved_, &Document().Record, sizeof Saved_) != 0;
}

// Nothing is lost without the user saying so: a set with changes that were neither saved
// nor written is kept unless the user answers to drop it.
bool TDocumentController::ConfirmDiscard() {
    if (!HasUnsavedChanges()) {
        return true;
    }
    // Yes saves, No drops the set, and Abort or any other answer keeps it open.
    switch (Question("SaveChanges", dlgYesNoAbort)) {
    case dlgYes:
        Save();
        // Save can stop early (cancelled dialog, failed validation, failed write); checking again
        // tells whether the changes really reached a file.
        return !HasUnsavedChanges();
    case dlgNo:
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------ document commands

void TDocumentController::New() {
    // The mode is read before the view changes.
    const std::optional<AdapterMode> mode = View_.CurrentAdapterMode();
    View_.SetCaptionSuffix(LanguageStr("NewParam"));
    Document().DocumentOpen = true;
    Document().CurrentFileName.clear();
    View_.UpdateCommandStates();
    View_.EnableModeChoice(false);
    // With no mode chosen, the document is marked open but no editor opens and the record is not
    // reset.
    if (mode == AdapterMode::Rk512) {
        SetRkDefaults(Document().Record);
        View_.OpenEditor(AdapterMode::Rk512);
    } else if (mode == AdapterMode::Ts) {
        SetTsDefaults(Document().Record);
        View_.OpenEditor(AdapterMode::Ts);
    }
}

void TDocumentController::Open() {
    // An open dialog starts without the current file, in the remembered or a default folder.
    TFileDialogRequest r{LanguageStr("ReadCNF"), LanguageStr("FilterCNF"), StartFolder(), "skf"};
    const std::optional<std::string> path = FileDialogs().OpenFile(View_.DialogParent(), r);
    if (!path) {
        return;
    }
    // The folder is remembered even when the file turns out to be missing or unreadable.
    RememberFolder(*path);
    if (!FileExists(*path)) {
        Warning("NotExist", MsgArgs{*path});
        return;
    }
    // On a failed read this method leaves the open state, file name and caption as they were.
    if (!ReadParamFile(*path, Document().Record)) {
        return;
    }
    Document().DocumentOpen = true;
    Document().CurrentFileName = *path;
    View_.UpdateCommandStates();
    View_.SetCaptionSuffix(ShortenPath(*path));
    // A header mode that is not recognised leaves the set open without an editor.
    if (const auto mode = AdapterModeOfHeader(Document().Record.Header.AdapterMode)) {
        View_.OpenEditor(*mode); // which marks the set as saved
    }
}

void TDocumentController::Save() {
    const std::optional<AdapterMode> mode = View_.CurrentAdapterMode();
    // Without a file name the command becomes SaveAs, which runs even when no mode is chosen.
    if (Document().CurrentFileName.empty()) {
        SaveAs();
        return;
    }
    if (!mode) {
        return;
    }
    // If a field fails its check, nothing is written.
    if (!View_.ValidateEditor()) {
        return;
    }
    View_.StoreEditor();
    // A failed write skips MarkSaved, so the set still counts as changed.
    if (WriteParamFile(Document().CurrentFileName, *mode, Document().Record)) {
        MarkSaved();
    }
}

void TDocumentController::SaveAs() {
    const std::optional<AdapterMode> mode = View_.CurrentAdapterMode();
    // Without a mode there is no editor to check or store, and WriteParamFile gets an empty mode.
    if (mode) {
        if (!View_.ValidateEditor()) {
            return;
        }
        View_.StoreEditor();
    }
    TFileDialogRequest r{LanguageStr("WriteCNF"), LanguageStr("FilterCNF"),
                         StartFolder(Document().CurrentFileName), "skf"};
    const std::optional<std::string> path = FileDialogs().SaveFile(View_.DialogParent(), r);
    if (!path) {
        return;
    }
    RememberFolder(*path);
    // The overwrite question is asked here because the dialog itself confirms nothing.
    if (PathExists(*path) && Question("FileExist", MsgArgs{*path}, dlgYesNo) != dlgYes) {
        return;
    }
    // The file name and caption change only after a successful write, so a failed Save As keeps
    // the old name.
    if (WriteParamFile(*path, mode, Document().Record)) {
        Document().CurrentFileName = *path;
        View_.SetCaptionSuffix(ShortenPath(*path));
        MarkSaved();
    }
}

void TDocumentController::Close() {
    if (!ConfirmDiscard()) {
        return;
    }
    // Runs only after ConfirmDiscard agreed, so no changes can be lost from here on.
    View_.SetCaptionSuffix({});
    Document().DocumentOpen = false;
    Document().CurrentFileName.clear();
    View_.ForgetWriteOutcome();
    View_.UpdateCommandStates();
    View_.CloseEditorWindow();
    View_.EnableModeChoice(true);
}

void TDocumentController::Import() {
    TFileDialogRequest r{LanguageStr("ReadTAP"), LanguageStr("FilterTAP"), StartFolder(),
                         kTapExtension};
    const std::optional<std::string> path = FileDialogs().OpenFile(View_.DialogParent(), r);
    if (!path) {
        return;
    }
    RememberFolder(*path);
    // An import leaves CurrentFileName untouched.
    if (!ImportTapFile(*path, Document().Record)) {
        return;
    }
    Document().DocumentOpen = true;
    // OpenEditor marks the set as saved, so Saved_ must be zeroed after it; in the other order the
    // import would count as unchanged.
    View_.OpenEditor(AdapterMode::Ts);
    // An imported set has no file yet: it counts as changed until it is saved.
    std::memset(&Saved_, 0, sizeof Saved_);
}

void TDocumentController::Export() {
    // This check passes when there is no editor.
    if (!View_.ValidateEditor()) {
        return;
    }
    View_.StoreEditor();
    TFileDialogRequest r{LanguageStr("WriteTAP"), LanguageStr("FilterTAP"),
                         StartFolder(Document().CurrentFileName), kTapExtension};
    const std::optional<std::string> path = FileDialogs().SaveFile(View_.DialogParent(), r);
    if (!path) {
        return;
    }
    RememberFolder(*path);
    // A parameter file is never replaced by TAP text: refused before any question.
    if (IsParameterFile(*path)) {
        Warning("ExportNotParamFile", MsgArgs{*path});
        return;
    }
    // As in SaveAs, the overwrite question comes from here, after the parameter-file refusal.
    if (PathExists(*path) && Question("FileExist", MsgArgs{*path}, dlgYesNo) != dlgYes) {
        return;
    }
    // The result of the export is not checked here.
    ExportTapFile(*path, Document().Record);
}

// ------------------------------------------------------------------ recovery

void TDocumentController::KeepForNextStart(bool jobRunning) {
    // During a write the job sends the record: it is compared, not stored into.
    const bool changed = jobRunning
                             ? Document().DocumentOpen &&
                                   std::memcmp(&Saved_, &Document().Record, sizeof Saved_) != 0
                             : HasUnsavedChanges();
    // Only a changed set is kept; an unchanged one leaves nothing for the next start.
    if (changed) {
        // The mode may be empty; it is passed on as it is.
        KeepRecoverySet(Document().Record, View_.CurrentAdapterMode(), Document().CurrentFileName);
    }
}

void TDocumentController::OfferRecovery() {
    const std::optional<TRecoveredSet> kept = FindRecoverySet();
    if (!kept) {
        return;
    }
    // A kept set whose header mode is not recognised is never offered, but it is still dropped
    // below.
    const std::optional<AdapterMode> mode = AdapterModeOfHeader(kept->Record.Header.AdapterMode);
    // Without an origin file, a fixed text names the set in the question.
    const std::string origin = kept->Origin.empty() ? LanguageStr("RecoveryNoFile") : kept->Origin;
    if (mode && Question("RecoveryOffer", MsgArgs{origin}, dlgYesNo) == dlgYes) {
        Document().Record = kept->Record;
        Document().DocumentOpen = true;
        // Saved under a name the user chooses: the file it came from may have changed since.
        Document().CurrentFileName.clear();
        View_.UpdateCommandStates();
        View_.SetCaptionSuffix(LanguageStr("RecoveredParam"));
        View_.EnableModeChoice(false);
        View_.OpenEditor(*mode);
        // It counts as changed until it is saved.
        std::memset(&Saved_, 0, sizeof Saved_);
    }
    // The kept set is dropped in every case (taken, refused or not offered), so it is offered at
    // most once.
    DropRecoverySet();
}

} // namespace kvr4
