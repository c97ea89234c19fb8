#pragma once
// Why a file operation failed, as one small vocabulary that messages can be built from in the
// user's language (the system's own error texts are English only). The texts themselves live
// with the messages (params/FileMessages.h).

#include <cstdint>
#include <string>

namespace kvr4 {

enum class eFileReason : std::uint8_t {
    frNone = 0,
    frNoPermission,  // EACCES, EPERM
    frReadOnly,      // EROFS: the file system is mounted read-only
    frIsFolder,      // EISDIR, or a folder where a file was expected
    frNotExist,      // ENOENT for the file itself
    frFolderMissing, // the folder the file should be created in does not exist (or is no folder)
    frDiskFull,      // ENOSPC, EDQUOT
    frTooLarge,      // EFBIG, or larger than the program accepts for this kind of file
    frNotRegular,    // a FIFO, a device or a socket where a file was expected
    frOther,         // any other system error; the number is kept beside the reason
};

struct FileFailure {
    eFileReason reason = eFileReason::frNone;
    int errorNumber = 0; // the errno behind the reason, 0 when none was involved

    explicit operator bool() const { return reason != eFileReason::frNone; }
};

// The reason for an errno value met while opening, reading or writing a file.
eFileReason FileReasonFromErrno(int errorNumber);
FileFailure FileFailureFromErrno(int errorNumber);

// The reason an existing path cannot be read as a regular file: frNotExist, frIsFolder,
// frNotRegular, or frNone for a regular file.
FileFailure RegularFileFailure(const std::string& path);

// Whether a file could be created (or replaced) under `path` right now: the target is no
// folder or special file, and a file can actually be created in its folder (tried with a
// temporary file that is removed again, so that read-only mounts and missing rights are seen
// also by root). frNone when it can.
FileFailure CheckWritableTarget(const std::string& path);

} // namespace kvr4
