#include "platform/DesktopAssociation.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

namespace kvr4 {

namespace {

namespace fs = std::filesystem;

std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A desktop entry value holds no line break; a backslash is written doubled.
std::string entryValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n' || c == '\r') {
            out += ' ';
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// Writes the file when its contents differ. Returns false when it cannot be written.
bool writeIfChanged(const std::string& path, const std::string& contents, bool& changed) {
    const auto old = ReadFileBytes(path, 1 << 20);
    if (old && *old == contents) {
        return true;
    }
    const std::string dir = path.substr(0, path.rfind('/'));
    if (!MakeDirectories(dir)) {
        return false;
    }
    if (ReplaceFileAtomically(path, contents) != wcOk) {
        return false;
    }
    changed = true;
    return true;
}

std::string iconName(const std::string& mimeType) {
    std::string name = mimeType;
    for (char& c : name) {
        if (c == '/') {
            c = '-';
        }
    }
    return name;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The value of a key in the [Desktop Entry] group; nullopt when it is not there.
std::optional<std::string> entryKey(const std::string& entry, const std::string& key) {
    bool inGroup = false;
    for (const std::string& line : lines(entry)) {
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
        } else if (inGroup && line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

// A value as the desktop entry rules escape it (\\s, \\n, \\t, \\r, \\\\), read back.
std::string unescapeValue(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += s[i];
        }
    }
    return out;
}

std::optional<std::string> readSmall(const std::string& path) {
    return ReadFileBytes(path, 1 << 20);
}

// Two paths name the same file (a link to the program counts as the program).
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

// A program named without a folder is looked up in $PATH, as the desktop does.
std::string resolveProgram(const std::string& program) {
    if (program.empty() || program.find('/') != std::string::npos) {
        return program;
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const std::string candidate = dirs.substr(at, end - at) + "/" + program;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        at = end + 1;
    }
    return {};
}

bool executable(const std::string& path) {
    return !path.empty() && FileExists(path) && ::access(path.c_str(), X_OK) == 0;
}

// Removes a file if it is there; false only when it is there and stays.
bool removeFile(const std::string& path, bool& changed) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        return true;
    }
    if (!fs::remove(path, ec) || ec) {
        return false;
    }
    changed = true;
    return true;
}

// Removes a file only when it holds exactly the given contents (an icon of ours, never one
// that the user put there).
bool removeIfOurs(const std::string& path, const std::string& contents, bool& changed) {
    const auto old = readSmall(path);
    if (contents.empty() || !old || *old != contents) {
        return true;
    }
    return removeFile(path, changed);
}

// The registration that earlier versions wrote into the user's data folder under the
// packaged entry's id: it shadowed the packaged entry and outlived the package. It is known
// by the contents those versions wrote (their categories and their MIME type).
bool isEarlierUserEntry(const std::string& entry, const std::string& mimeType) {
    return entryKey(entry, "Categories") == "Utility;Electronics;" &&
           entryKey(entry, "MimeType") == mimeType + ";" && !entryKey(entry, "TryExec") &&
           !entryKey(entry, "Keywords");
}

bool isEarlierMimePackage(const std::string& package, const std::string& mimeType) {
    return package.find("<mime-type type=\"" + xmlEscape(mimeType) + "\">") != std::string::npos &&
           package.find("<magic") == std::string::npos;
}

// The per-user entry: the packaged contents with this program's command and TryExec, so
// that a desktop ignores the entry once the program is gone, and the icon of its own id.
std::string userEntry(const TFileTypeRegistration& r) {
    std::string out;
    bool inGroup = false;
    bool execDone = false;
    for (const std::string& line : lines(r.EntryTemplate)) {
        if (!line.empty() && line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
        }
        if (inGroup && line.rfind("Exec=", 0) == 0) {
            out += "Exec=" + DesktopExecLine(r.Program, r.Option) + "\n";
            out += "TryExec=" + entryValue(r.Program) + "\n";
            execDone = true;
        } else if (inGroup && line.rfind("TryExec=", 0) == 0) {
            continue;
        } else if (inGroup && line.rfind("Icon=", 0) == 0 && !r.AppIconSvg.empty()) {
            out += "Icon=" + entryValue(r.UserId) + "\n";
        } else {
            out += line + "\n";
        }
    }
    return execDone ? out : std::string();
}

} // namespace

std::string UserDataHome() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return data;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share";
    }
    return {};
}

std::string DesktopExecLine(const std::string& program, const std::string& option) {
    // Inside double quotes the rules reserve " ` $ and \ (each escaped by a backslash); a
    // path with a blank or one of the characters that end an argument must be quoted.
    const std::string reserved = " \t\"'\\><~|&;$*?#()`";
    bool quote = false;
    for (char c : program) {
        quote = quote || reserved.find(c) != std::string::npos;
    }
    std::string exec;
    if (quote) {
        exec = "\"";
        for (char c : program) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                exec += '\\';
            }
            exec += c;
        }
        exec += "\"";
    } else {
        exec = program;
    }
    exec += " %f";
    if (!option.empty()) {
        exec += " /" + option;
    }
    return entryValue(exec);
}

std::string DesktopExecProgram(const std::string& exec) {
    std::string program;
    if (!exec.empty() && exec.front() == '"') {
        for (std::size_t i = 1; i < exec.size(); ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) {
                program += exec[++i];
            } else if (exec[i] == '"') {
                return program;
            } else {
                program += exec[i];
            }
        }
        return {}; // no closing quote
    }
    return exec.substr(0, exec.find(' '));
}

std::vector<std::string> SystemDataDirs() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string dirs =
        value != nullptr && value[0] != '\0' ? value : "/usr/local/share/:/usr/share/";
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string dir = dirs.substr(at, end - at);
        while (dir.size() > 1 && dir.back() == '/') {
            dir.pop_back();
        }
        if (!dir.empty() && dir.front() == '/') {
            out.push_back(dir);
        }
        at = end + 1;
    }
    return out;
}

TFileTypeResult RegisterFileType(const TFileTypeRegistration& r) {
    TFileTypeResult result;
    if (r.DataHome.empty() || r.MimeType.empty() || r.InstalledId.empty() || r.UserId.empty() ||
        r.Program.empty()) {
        return result;
    }
    const std::string typeIcon = iconName(r.MimeType);
    const std::string apps = r.DataHome + "/applications/";
    const std::string packages = r.DataHome + "/mime/packages/";
    const std::string appIcon = r.DataHome + "/icons/hicolor/scalable/apps/";
    const std::string typeIconFile =
        r.DataHome + "/icons/hicolor/scalable/mimetypes/" + typeIcon + ".svg";
    bool ok = true;
    bool iconChanged = false;

    // What the packages installed: an entry for this program, a definition of the type.
    bool installedEntry = false;
    bool installedType = false;
    for (const std::string& dir : r.DataDirs) {
        if (dir == r.DataHome) {
            continue;
        }
        if (const auto entry = readSmall(dir + "/applications/" + r.InstalledId + ".desktop")) {
            const auto exec = entryKey(*entry, "Exec");
            installedEntry =
                installedEntry ||
                (exec &&
                 sameFile(resolveProgram(DesktopExecProgram(unescapeValue(*exec))), r.Program));
        }
        installedType =
            installedType || FileExists(dir + "/mime/packages/" + r.InstalledId + ".xml");
    }

    // Earlier versions' registration under the packaged id: it shadows the package.
    if (const auto entry = readSmall(apps + r.InstalledId + ".desktop");
        entry && isEarlierUserEntry(*entry, r.MimeType)) {
        ok = removeFile(apps + r.InstalledId + ".desktop", result.DesktopChanged) && ok;
        ok = removeIfOurs(appIcon + r.InstalledId + ".svg", r.AppIconSvg, iconChanged) && ok;
        ok = removeIfOurs(typeIconFile, r.TypeIconSvg, iconChanged) && ok;
    }
    if (const auto package = readSmall(packages + r.InstalledId + ".xml");
        package && isEarlierMimePackage(*package, r.MimeType)) {
        ok = removeFile(packages + r.InstalledId + ".xml", result.MimeChanged) && ok;
    }

    // The per-user registration goes when an installed entry serves this program, and when
    // the program it names is gone (whichever program runs).
    const std::string userEntryFile = apps + r.UserId + ".desktop";
    const auto existing = readSmall(userEntryFile);
    std::optional<std::string> tryExec;
    if (const auto value = existing ? entryKey(*existing, "TryExec") : std::nullopt) {
        tryExec = unescapeValue(*value);
    }
    const bool orphaned = existing && (!tryExec || !executable(*tryExec));
    const bool forThisProgram = tryExec && sameFile(*tryExec, r.Program);
    if (orphaned || (installedEntry && (forThisProgram || !existing))) {
        ok = removeFile(userEntryFile, result.DesktopChanged) && ok;
        ok = removeFile(packages + r.UserId + ".xml", result.MimeChanged) && ok;
        ok = removeIfOurs(appIcon + r.UserId + ".svg", r.AppIconSvg, iconChanged) && ok;
        ok = removeIfOurs(typeIconFile, r.TypeIconSvg, iconChanged) && ok;
    }
    if (installedEntry) {
        result.Installed = true;
        result.Ok = ok;
        return result;
    }

    // This program is not installed: its own registration, with the packaged contents.
    const std::string entry = userEntry(r);
    if (entry.empty()) {
        return result;
    }
    ok = writeIfChanged(userEntryFile, entry, result.DesktopChanged) && ok;
    if (installedType) {
        ok = removeFile(packages + r.UserId + ".xml", result.MimeChanged) && ok;
    } else if (!r.MimePackage.empty()) {
        ok = writeIfChanged(packages + r.UserId + ".xml", r.MimePackage, result.MimeChanged) && ok;
        if (!r.TypeIconSvg.empty()) {
            ok = writeIfChanged(typeIconFile, r.TypeIconSvg, iconChanged) && ok;
        }
    }
    if (!r.AppIconSvg.empty()) {
        ok = writeIfChanged(appIcon + r.UserId + ".svg", r.AppIconSvg, iconChanged) && ok;
    }
    result.Ok = ok;
    return result;
}

} // namespace kvr4
