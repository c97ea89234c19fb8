/*
 * Locates, reads and writes the INI settings file along two paths. The language path keeps the
 * file name and its existence in g_iniName and g_iniExists, which Open_INI sets and Close_INI
 * clears. Until Open_INI has found the file, GetINI returns empty values and SetINI refuses to
 * write. Both functions load the file anew on every call. The shell path takes an explicit file
 * name, reads numbers and flags from the first comma-separated field, and may create the folder
 * and the file when it writes.
 */
#include "language/Settings.h"

#include "language/FieldReader.h"
#include "language/Win32lib.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kvr4 {

namespace {

// GetINI reads through a 1024-byte buffer: 1023 characters and the terminating zero.
constexpr std::size_t kGetIniMax = 1023;
// The shell reads through a 128-byte buffer.
constexpr std::size_t kShellMax = 127;

std::string g_iniName;
bool g_iniExists = false;

// Bytes are compared as unsigned, so only codes 0 to 32 (blanks, tabs, line ends) are stripped,
// while bytes of 128 and up, as in UTF-8, stay.
std::string_view trimControl(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) {
        s.remove_suffix(1);
    }
    return s;
}

// Returns everything before the first comma; with no comma, npos takes the whole value.
std::string firstField(std::string_view value) {
    std::size_t comma = value.find(',');
    return std::string(value.substr(0, comma));
}

} // namespace

// The folders of installed programs hold no settings, even where root could write there:
// a settings file in /usr/bin would outlive the package that put the program there.
static bool SystemProgramFolder(const std::string& path) {
    // An rfind from position 0 is a prefix test. Callers pass the path with a trailing slash, so
    // /usr itself matches /usr/.
    for (const char* prefix : {"/usr/", "/bin/", "/sbin/", "/opt/", "/snap/"}) {
        if (path.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::string SettingsFilePath(const std::string& appPath, const std::string& appName) {
    const std::string file = appName + ".INI";
    // A program run from its build or unpacked folder keeps its settings there when a
    // settings file was put beside it; a program merely copied to a writable folder (such as
    // ~/.local/bin) keeps them with the user's other settings.
    if (!appPath.empty() && !SystemProgramFolder(WithTrailingSlash(appPath)) &&
        PathExists(WithTrailingSlash(appPath) + file)) {
        return WithTrailingSlash(appPath) + file;
    }
    std::string base;
    // XDG_CONFIG_HOME counts only when it is absolute. Example: HOME=/home/u, no XDG value and
    // appName KVR4par give /home/u/.config/KVR4par/KVR4par.INI. With neither variable usable, /tmp
    // is the base.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else {
        base = "/tmp";
    }
    return WithTrailingSlash(base) + "KVR4par/" + file;
}

FileFailure SettingsFileFailure(const std::string& path) {
    if (!PathExists(path)) {
        return {};
    }
    // A missing file is no failure. An existing one must be a regular file and readable within
    // IniDocument::kMaxFileSize bytes; a read that fails without giving a reason is reported as
    // frOther.
    if (FileFailure failure = RegularFileFailure(path)) {
        return failure;
    }
    FileFailure failure;
    if (!ReadFileBytes(path, IniDocument::kMaxFileSize, &failure)) {
        return failure ? failure : FileFailure{eFileReason::frOther, 0};
    }
    return {};
}

bool Open_INI(const std::string& name) {
    g_iniName = name.empty() ? SettingsFilePath(AppPath, AppName) : name;
    // Existence is checked only here, so a file created later stays unusable to GetINI and SetINI
    // until Open_INI runs again.
    g_iniExists = FileExists(g_iniName);
    return g_iniExists;
}

void Close_INI() {
    g_iniName.clear();
    g_iniExists = false;
}

const std::string& AppINIname() {
    return g_iniName;
}
bool AppINIexists() {
    return g_iniExists;
}

std::string GetINI(std::string_view section, std::string_view key) {
    std::string value;
    if (g_iniExists) {
        // Each call loads the file anew, so changes written since are seen; a missing key gives an
        // empty value.
        if (auto doc = IniDocument::load(g_iniName)) {
            value = std::string(trimControl(doc->value(section, key, kGetIniMax).value_or("")));
        }
    }
    // The field reader is pointed even at an empty value, so it always follows the latest GetINI.
    SetNextPtr(value);
    return value;
}

bool SetINI(std::string_view section, std::string_view key, std::string_view value) {
    if (!g_iniExists) {
        return false;
    }
    // Reloading before each write keeps the other keys as they now stand on disk. The result is
    // whether the save succeeded.
    auto doc = IniDocument::load(g_iniName);
    if (!doc) { // removed or unreadable since it was located: do not recreate it
        return false;
    }
    doc->set(section, key, trimControl(value));
    return doc->save(g_iniName);
}

bool SetINI(std::string_view section, std::string_view key, const char* value) {
    return SetINI(section, key, std::string_view(value == nullptr ? "" : value));
}
bool SetINI(std::string_view section, std::string_view key, const std::string& value) {
    return SetINI(section, key, std::string_view(value));
}
bool SetINI(std::string_view section, std::string_view key, std::uint8_t value) {
    return SetINI(section, key, std::to_string(value));
}
bool SetINI(std::string_view section, std::string_view key, std::uint16_t value) {
    return SetINI(section, key, std::to_string(value));
}
bool SetINI(std::string_view section, std::string_view key, std::uint32_t value) {
    return SetINI(section, key, std::to_string(value));
}
bool SetINI(std::string_view section, std::string_view key, std::int32_t value) {
    return SetINI(section, key, std::to_string(value));
}
bool SetINI(std::string_view section, std::string_view key, double value) {
    // %.15g keeps every digit a double holds reliably and never writes a locale's comma.
    char buf[64];
    // Example: 0.1 is written as 0.1 and 1e20 as 1e+20. Any comma a locale puts in is turned into
    // a point below.
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    for (char& c : s) {
        if (c == ',') {
            c = '.';
        }
    }
    return SetINI(section, key, s);
}
bool SetINI(std::string_view section, std::string_view key, bool value) {
    // TRUE and FALSE begin with T and F, so ReadINIFlag reads them back as true and false.
    return SetINI(section, key, std::string_view(value ? "TRUE" : "FALSE"));
}
bool SetINI(std::string_view section, std::string_view key, std::string_view format,
            const MsgArgs& args) {
    return SetINI(section, key, FormatMessageText(format, args));
}

std::string ReadINIString(const std::string& file, std::string_view section, std::string_view key) {
    auto doc = IniDocument::load(file);
    if (!doc) {
        return {};
    }
    return doc->value(section, key, kShellMax).value_or("");
}

long ReadININumber(const std::string& file, std::string_view section, std::string_view key) {
    // Example: " -42,7" gives the field " -42" and so -42, while "abc" gives 0.
    std::string field = firstField(ReadINIString(file, section, key));
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    long v = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        int d = field[i] - '0';
        // The test keeps v*10+d within the range of long. A saturated value stops reading further
        // digits, and a minus sign then yields the negated maximum.
        if (v > (std::numeric_limits<long>::max() - d) / 10) { // saturate, never overflow
            v = std::numeric_limits<long>::max();
            break;
        }
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

bool ReadINIFlag(const std::string& file, std::string_view section, std::string_view key) {
    std::string field = firstField(ReadINIString(file, section, key));
    std::size_t i = field.find_first_not_of(" \t");
    if (i == std::string::npos) {
        return false;
    }
    char c = field[i];
    // Example: "  yes,1" is true, and an empty or all-blank field is false.
    return c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == 'J' || c == 'j';
}

bool WriteINIString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value) {
    std::size_t slash = file.rfind('/');
    // The condition slash > 0 skips folder creation for a file directly in / or a bare name. A
    // folder that cannot be made stops the write.
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(file.substr(0, slash))) {
        return false;
    }
    std::optional<IniDocument> loaded = IniDocument::load(file);
    if (!loaded && PathExists(file)) { // there but unreadable: never overwrite it blind
        return false;
    }
    // Only a file that is not there starts from an empty document; set then adds the section and
    // the key.
    IniDocument doc = loaded ? std::move(*loaded) : IniDocument::fromText({});
    doc.set(section, key, value);
    return doc.save(file);
}

} // namespace kvr4
