#pragma once
// File choices of the desktop program go through one seam, so that tests script them.

#include <optional>
#include <string>

class QWidget;

namespace kvr4 {

struct TFileDialogRequest {
    std::string Title;         // looked up already
    std::string Filter;        // "Parameter files (*.skf *.SKF);;All files (*)"
    std::string Directory;     // initial folder
    std::string DefaultSuffix; // appended to a typed name without extension ("skf")
};

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> OpenFile(QWidget* parent, const TFileDialogRequest& r) = 0;
    // Asks no overwrite question of its own: the caller asks "FileExist".
    virtual std::optional<std::string> SaveFile(QWidget* parent, const TFileDialogRequest& r) = 0;
};

// The folder a file dialog starts in: the folder of `currentFile` (the open set's file), else
// the last folder a dialog was used in (settings key "LastFolder"), else the user's documents
// folder, else the home folder. A folder that does not exist or cannot be written is passed
// over, so that an installed program never offers its own folder (/usr/bin) for a save.
std::string StartFolder(const std::string& currentFile = {});
// Keeps the folder of a chosen file as the last one used.
void RememberFolder(const std::string& chosenPath);

// The dialogs in use (Qt's own by default). Returns the previous one.
IFileDialogs* SetFileDialogs(IFileDialogs* dialogs);
IFileDialogs& FileDialogs();

} // namespace kvr4
