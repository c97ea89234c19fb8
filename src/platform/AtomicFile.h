#pragma once
// Replacing a file so that a crash or a failed write never leaves a half-written target: the
// bytes go to a temporary file in the target's folder, are flushed to disk, and the temporary
// file is then renamed over the target (rename within one file system is atomic).

#include "platform/FileError.h"

#include <string>
#include <string_view>

namespace kvr4 {

// Result codes, shared with the parameter file and the TAP export.
enum eWriteCode : int {
    wcOk = 0,
    wcShortWrite = 1,   // fewer bytes written than requested
    wcCannotCreate = 2, // the file cannot be created (or put in place)
    wcWriteFailed = 3,  // an error while writing or flushing
    wcCloseFailed = 4,  // an error while closing
};

// Writes `bytes` to `path`, replacing any file of that name only once the new contents are on
// disk. With `backupPath` non-empty the previous file (if any) is kept under that name; an
// older file of that name is removed also when there is no previous file, so that a ".bak"
// never belongs to another generation than the file it stands beside. On failure the target
// is untouched and no temporary file remains; `failure`, when given, receives the reason. A
// symbolic link as target is followed: the file it points to is replaced. A replaced file
// keeps its permissions.
int ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                          const std::string& backupPath = {}, FileFailure* failure = nullptr);

} // namespace kvr4
