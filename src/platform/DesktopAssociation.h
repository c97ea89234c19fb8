#pragma once
// The parameter file type as a freedesktop file association in the user's data folder:
// a shared-mime-info package for the extension, a desktop entry that opens such a file
// with the program and an option, and the icons of both. Rewritten at every start, so that
// the association follows the program wherever it was moved.

#include <string>

namespace kvr4 {

struct TFileTypeRegistration {
    std::string DataHome;    // $XDG_DATA_HOME, by default ~/.local/share
    std::string Extension;   // "SKF": globs *.skf and *.SKF
    std::string MimeType;    // "application/x-kvr4par-skf"
    std::string Description; // the file type's description in the user's language
    std::string DesktopId;   // "kvr4par" (file kvr4par.desktop)
    std::string AppName;     // the entry's Name
    std::string Program;     // full path of the program
    std::string Option;      // "LOAD": the command becomes  program %f /LOAD
    std::string AppIconSvg;  // icon contents (SVG), written when not empty
    std::string TypeIconSvg;
};

struct TFileTypeResult {
    bool Ok = false;          // every file is in place with the wanted contents
    bool MimeChanged = false; // the MIME package changed: its database needs an update
    bool DesktopChanged = false;
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty when neither.
std::string UserDataHome();

// The desktop entry's Exec value: the program (quoted when it holds a blank or a character
// that the desktop entry rules reserve), the file placeholder %f and " /" + option.
std::string DesktopExecLine(const std::string& program, const std::string& option);

// Writes what is missing or differs. A file that cannot be written makes the result fail.
TFileTypeResult RegisterFileType(const TFileTypeRegistration& r);

} // namespace kvr4
