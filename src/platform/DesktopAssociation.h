#pragma once
// The parameter file type as a freedesktop file association.
//
// An installed program is served by the entry, MIME package and icons that its package put
// into $XDG_DATA_DIRS; it writes nothing into the user's data folder. A program that is not
// installed (started from its build or unpacked folder) registers itself in the user's data
// folder under an id of its own, so that it never shadows the packaged entry, with the
// packaged entry's contents, its own path in Exec and TryExec, rewritten at every start so
// that the association follows the program wherever it was moved. A per-user registration
// whose program no longer exists, or one for a program that an installed entry serves, is
// removed by the next start of any of the programs; so is the registration that earlier
// versions wrote under the packaged entry's id. No default application is ever written.

#include <string>
#include <vector>

namespace kvr4 {

struct TFileTypeRegistration {
    std::string DataHome;              // $XDG_DATA_HOME, by default ~/.local/share
    std::vector<std::string> DataDirs; // $XDG_DATA_DIRS, by default /usr/local/share, /usr/share
    std::string InstalledId;           // "kvr4par": the packaged entry kvr4par.desktop
    std::string UserId;                // "kvr4par-user": the per-user registration's id
    std::string MimeType;              // "application/x-kvr4par-skf"
    std::string Program;               // full path of this program
    std::string Option;                // "LOAD": the command becomes  program %f /LOAD
    // The packaged desktop entry; its Exec line is replaced by this program's command.
    std::string EntryTemplate;
    // The packaged shared-mime-info package, written when no installed one defines the type.
    std::string MimePackage;
    std::string AppIconSvg; // icon contents (SVG), written when not empty
    std::string TypeIconSvg;
};

struct TFileTypeResult {
    bool Ok = false;          // the association is in place (installed, or written)
    bool Installed = false;   // an installed entry serves this program: nothing written
    bool MimeChanged = false; // a MIME package was written or removed: its database needs an update
    bool DesktopChanged = false; // a desktop entry was written or removed
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty when neither.
std::string UserDataHome();

// The absolute folders of $XDG_DATA_DIRS, by default /usr/local/share and /usr/share.
std::vector<std::string> SystemDataDirs();

// The desktop entry's Exec value: the program (quoted when it holds a blank or a character
// that the desktop entry rules reserve), the file placeholder %f and " /" + option.
std::string DesktopExecLine(const std::string& program, const std::string& option);

// The program of an Exec value (its first word, unquoted); empty for a malformed value.
std::string DesktopExecProgram(const std::string& exec);

// Registers, skips or cleans up as described above. A file that cannot be written or removed
// makes the result fail.
TFileTypeResult RegisterFileType(const TFileTypeRegistration& r);

} // namespace kvr4
