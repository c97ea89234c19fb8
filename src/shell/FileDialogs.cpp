/*
 * Qt's own file dialogs sit behind IFileDialogs through a global pointer that SetFileDialogs can
 * swap and FileDialogs returns. StartFolder picks the first usable folder from a fixed order of
 * candidates. RememberFolder stores the chosen file's folder under "LastFolder" in the
 * "Application" section, where StartFolder reads it back.
 */
#include "shell/FileDialogs.h"

#include "language/Settings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <vector>

namespace kvr4 {

namespace {

class TQtFileDialogs final : public IFileDialogs {
public:
    std::optional<std::string> OpenFile(QWidget* parent, const TFileDialogRequest& r) override {
        return run(parent, r, QFileDialog::AcceptOpen);
    }
    std::optional<std::string> SaveFile(QWidget* parent, const TFileDialogRequest& r) override {
        return run(parent, r, QFileDialog::AcceptSave);
    }

private:
    // Each call builds its own modal dialog and returns the first selected path.
    static std::optional<std::string> run(QWidget* parent, const TFileDialogRequest& r,
                                          QFileDialog::AcceptMode mode) {
        QFileDialog dialog(parent, QString::fromStdString(r.Title),
                           QString::fromStdString(r.Directory));
        dialog.setAcceptMode(mode);
        // Any name is taken, also for opening: a name that does not exist is answered by the
        // program's own "NotExist" in the user's language, not by the dialog's.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(QString::fromStdString(r.Filter));
        dialog.setDefaultSuffix(QString::fromStdString(r.DefaultSuffix));
        // The overwrite question is left to the caller.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        // Cancelling or an empty selection both give nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().first().toStdString();
    }
};

TQtFileDialogs g_qtDialogs;
// The pointer starts at the Qt dialogs.
IFileDialogs* g_dialogs = &g_qtDialogs;

} // namespace

namespace {

constexpr const char* kSection = "Application";
constexpr const char* kLastFolder = "LastFolder";

// A folder counts as usable when it is a directory that the process may write into and enter; an
// empty string never qualifies.
bool usableFolder(const std::string& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0 &&
           QFileInfo(QString::fromStdString(folder)).isDir();
}

} // namespace

// For example, "/home/u/sets/a.skf" makes "/home/u/sets" the first candidate; if it is not
// writable, the remembered folder comes next, then documents, then home. An empty string is
// returned when none of them qualifies.
std::string StartFolder(const std::string& currentFile) {
    std::vector<std::string> candidates;
    if (!currentFile.empty()) {
        candidates.push_back(
            QFileInfo(QString::fromStdString(currentFile)).absolutePath().toStdString());
    }
    // An unset key gives an empty candidate, which usableFolder passes over.
    candidates.push_back(ReadINIString(AppINIname(), kSection, kLastFolder));
    candidates.push_back(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
    candidates.push_back(QDir::homePath().toStdString());
    for (const std::string& folder : candidates) {
        if (usableFolder(folder)) {
            return folder;
        }
    }
    return {};
}

void RememberFolder(const std::string& chosenPath) {
    const std::string folder =
        QFileInfo(QString::fromStdString(chosenPath)).absolutePath().toStdString();
    // The setting is written only when the folder differs from the stored one.
    if (!folder.empty() && folder != ReadINIString(AppINIname(), kSection, kLastFolder)) {
        WriteINIString(AppINIname(), kSection, kLastFolder, folder);
    }
}

IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) {
    // The Qt default is reported as nullptr, so passing the returned value back restores it,
    // because a nullptr argument selects the default.
    IFileDialogs* previous = g_dialogs == &g_qtDialogs ? nullptr : g_dialogs;
    g_dialogs = dialogs != nullptr ? dialogs : &g_qtDialogs;
    return previous;
}

IFileDialogs& FileDialogs() {
    return *g_dialogs;
}

} // namespace kvr4
