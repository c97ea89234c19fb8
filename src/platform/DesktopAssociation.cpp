#include "platform/DesktopAssociation.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <cctype>
#include <cstdlib>

namespace kvr4 {

namespace {

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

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

TFileTypeResult RegisterFileType(const TFileTypeRegistration& r) {
    TFileTypeResult result;
    if (r.DataHome.empty() || r.Extension.empty() || r.MimeType.empty() || r.DesktopId.empty()) {
        return result;
    }
    const std::string typeIcon = iconName(r.MimeType);
    bool ok = true;

    const std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        xmlEscape(r.MimeType) +
        "\">\n"
        "    <comment>" +
        xmlEscape(r.Description) +
        "</comment>\n"
        "    <icon name=\"" +
        xmlEscape(typeIcon) +
        "\"/>\n"
        "    <glob pattern=\"*." +
        xmlEscape(lower(r.Extension)) +
        "\"/>\n"
        "    <glob pattern=\"*." +
        xmlEscape(upper(r.Extension)) +
        "\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    ok = writeIfChanged(r.DataHome + "/mime/packages/" + r.DesktopId + ".xml", mime,
                        result.MimeChanged) &&
         ok;

    const std::string desktop = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=" +
                                entryValue(r.AppName) +
                                "\n"
                                "Comment=" +
                                entryValue(r.Description) +
                                "\n"
                                "Exec=" +
                                DesktopExecLine(r.Program, r.Option) +
                                "\n"
                                "Icon=" +
                                entryValue(r.DesktopId) +
                                "\n"
                                "MimeType=" +
                                entryValue(r.MimeType) +
                                ";\n"
                                "Terminal=false\n"
                                "Categories=Utility;Electronics;\n";
    ok = writeIfChanged(r.DataHome + "/applications/" + r.DesktopId + ".desktop", desktop,
                        result.DesktopChanged) &&
         ok;

    bool iconChanged = false;
    if (!r.AppIconSvg.empty()) {
        ok = writeIfChanged(r.DataHome + "/icons/hicolor/scalable/apps/" + r.DesktopId + ".svg",
                            r.AppIconSvg, iconChanged) &&
             ok;
    }
    if (!r.TypeIconSvg.empty()) {
        ok = writeIfChanged(r.DataHome + "/icons/hicolor/scalable/mimetypes/" + typeIcon + ".svg",
                            r.TypeIconSvg, iconChanged) &&
             ok;
    }
    result.Ok = ok;
    return result;
}

} // namespace kvr4
