#include "shell/FileDialogs.h"

#include <QFileDialog>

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
    static std::optional<std::string> run(QWidget* parent, const TFileDialogRequest& r,
                                          QFileDialog::AcceptMode mode) {
        QFileDialog dialog(parent, QString::fromStdString(r.Title),
                           QString::fromStdString(r.Directory));
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        dialog.setNameFilter(QString::fromStdString(r.Filter));
        dialog.setDefaultSuffix(QString::fromStdString(r.DefaultSuffix));
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return dialog.selectedFiles().first().toStdString();
    }
};

TQtFileDialogs g_qtDialogs;
IFileDialogs* g_dialogs = &g_qtDialogs;

} // namespace

IFileDialogs* SetFileDialogs(IFileDialogs* dialogs) {
    IFileDialogs* previous = g_dialogs == &g_qtDialogs ? nullptr : g_dialogs;
    g_dialogs = dialogs != nullptr ? dialogs : &g_qtDialogs;
    return previous;
}

IFileDialogs& FileDialogs() {
    return *g_dialogs;
}

} // namespace kvr4
