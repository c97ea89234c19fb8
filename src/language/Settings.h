#pragma once
// The application settings file (KVR4par.INI): INI-style, section "Application".
//
// Two ways in. The language subsystem's access (Open_INI .. SetINI) never creates the
// file: writing to a settings file that did not exist when it was located is refused.
// The shell's own access (ReadINIString .. WriteINIString) reads short values and creates
// the file and the section when it writes, which is how a first start gets its file.

#include "language/Win32msg.h"
#include "platform/FileError.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kvr4 {

// Where the settings file of a program lives: beside the program (appPath + appName +
// ".INI") only when one is there already, as in a build or an unpacked folder prepared for
// it, and the folder is not one of the system's program folders; otherwise
// $XDG_CONFIG_HOME/KVR4par/ (by default ~/.config/KVR4par/) + appName + ".INI".
std::string SettingsFilePath(const std::string& appPath, const std::string& appName);

// Why an existing settings file cannot be used: a folder or a special file in its place, no
// permission to read it, or a size no settings file has. frNone when it can be used or is
// not there yet (a first start creates it).
FileFailure SettingsFileFailure(const std::string& path);

// The settings file becomes the name, or with an empty name SettingsFilePath(AppPath,
// AppName). Returns (and remembers) whether the file exists.
bool Open_INI(const std::string& name);
// Forgets the name and the existence flag.
void Close_INI();
// The current settings file name and whether it existed when Open_INI located it.
const std::string& AppINIname();
bool AppINIexists();

// The value of the key, at most 1023 characters, without leading and trailing characters
// up to code 32; empty when the key is missing or the file did not exist. The field reader
// (NextString, NextBoolean, ...) is pointed at the value.
std::string GetINI(std::string_view section, std::string_view key);

// Writes the value, trimmed the same way; false without writing when the settings file
// did not exist when it was located, or when it cannot be written.
bool SetINI(std::string_view section, std::string_view key, std::string_view value);
bool SetINI(std::string_view section, std::string_view key, const char* value);
bool SetINI(std::string_view section, std::string_view key, const std::string& value);
bool SetINI(std::string_view section, std::string_view key, std::uint8_t value);
bool SetINI(std::string_view section, std::string_view key, std::uint16_t value);
bool SetINI(std::string_view section, std::string_view key, std::uint32_t value);
bool SetINI(std::string_view section, std::string_view key, std::int32_t value);
bool SetINI(std::string_view section, std::string_view key, double value);
bool SetINI(std::string_view section, std::string_view key, bool value);
// A printf-like format with its arguments (the rules of FormatMessageText).
bool SetINI(std::string_view section, std::string_view key, std::string_view format,
            const MsgArgs& args);

// The shell's access, on an explicit file (the instance check runs before Open_INI).
// A value of at most 127 characters; empty when the file or the key is missing.
std::string ReadINIString(const std::string& file, std::string_view section, std::string_view key);
// The first comma-separated field read like a C decimal conversion: leading blanks, a
// sign, the leading digits; no digits give 0.
long ReadININumber(const std::string& file, std::string_view section, std::string_view key);
// True when the first comma-separated field, after leading blanks, begins with T, Y or J
// in either case.
bool ReadINIFlag(const std::string& file, std::string_view section, std::string_view key);
// Writes the value as it stands; creates the folder, the file and the section when they
// are missing. False when the file cannot be written.
bool WriteINIString(const std::string& file, std::string_view section, std::string_view key,
                    std::string_view value);

} // namespace kvr4
