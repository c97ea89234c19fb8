/*
 * Keeps what one run leaves for the next in a per-user state folder: a parameter set with the name
 * of the file it came from, and a mark for an adapter write that is under way. KeepRecoverySet
 * writes the set first and then its notes file. FindRecoverySet loads the set back and reads the
 * notes, and DropRecoverySet deletes both. BeginWriteMark and EndWriteMark go around a write, and
 * TakeWriteMark reports a mark left behind and deletes it. Each path is built again from
 * StateFolder on every call.
 */
#include "shell/Recovery.h"

#include "language/Settings.h"
#include "params/ParamFile.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

#include <cstdio>
#include <cstdlib>

namespace kvr4 {

namespace {

constexpr const char* kSection = "Recovery";

std::string recoverySetPath() {
    return StateFolder() + "recovery.skf";
}
// Beside the set: which file it came from, and the mark of a write.
std::string notesPath() {
    return StateFolder() + "recovery.ini";
}
std::string writeMarkPath() {
    return StateFolder() + "write-in-progress.ini";
}

// Paths are longer than the 127 characters of the shell's settings reads.
std::string readPath(const std::string& file, const char* section, const char* key) {
    const auto doc = IniDocument::load(file);
    // The value may be up to 4096 characters long. A notes file that is missing or cannot be read
    // gives an empty string, the same as a missing key.
    return doc ? doc->value(section, key, 4096).value_or("") : std::string();
}

} // namespace

std::string StateFolder() {
    std::string base;
    // Only an absolute XDG_STATE_HOME counts; a relative one falls through to HOME.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.local/state";
    } else {
        // Used when neither variable is usable, so a path is still returned.
        base = "/tmp";
    }
    return WithTrailingSlash(base) + "KVR4par/";
}

bool KeepRecoverySet(const ParamSetRecord& record, std::optional<AdapterMode> adapterMode,
                     const std::string& origin) {
    if (!MakeDirectories(StateFolder())) {
        return false;
    }
    // StoreParamFile is given a copy, so the caller's record is passed on unchanged.
    ParamSetRecord copy = record;
    if (StoreParamFile(recoverySetPath(), adapterMode, copy) != 0) {
        return false;
    }
    // The set is written before its notes: when this write fails, the result is false even though
    // the set file already exists.
    return WriteINIString(notesPath(), kSection, "Origin", origin);
}

std::optional<TRecoveredSet> FindRecoverySet() {
    if (!FileExists(recoverySetPath())) {
        return std::nullopt;
    }
    TRecoveredSet set;
    // A set that does not load counts as none, but its file stays in place until DropRecoverySet.
    if (LoadParamFile(recoverySetPath(), set.Record) != 0) {
        return std::nullopt;
    }
    set.Origin = readPath(notesPath(), kSection, "Origin");
    return set;
}

void DropRecoverySet() {
    std::remove(recoverySetPath().c_str());
    std::remove(notesPath().c_str());
}

void BeginWriteMark(const std::string& port, const std::string& origin) {
    // When the folder cannot be made, no mark is written and the caller is not told.
    if (MakeDirectories(StateFolder())) {
        WriteINIString(writeMarkPath(), "Write", "Port", port);
        WriteINIString(writeMarkPath(), "Write", "Origin", origin);
    }
}

void EndWriteMark() {
    std::remove(writeMarkPath().c_str());
}

std::optional<TWriteMark> TakeWriteMark() {
    if (!PathExists(writeMarkPath())) {
        return std::nullopt;
    }
    TWriteMark mark{readPath(writeMarkPath(), "Write", "Port"),
                    readPath(writeMarkPath(), "Write", "Origin")};
    // The mark is removed as soon as it is read, so a cut-short write is reported at one start
    // only.
    std::remove(writeMarkPath().c_str());
    return mark;
}

} // namespace kvr4
