#pragma once
// The user's words for why a file could not be read or written, and the lines that name the
// file and that reason below a file error message. Used by the parameter file, the TAP
// import and export, the command line and the desktop program's file commands alike.

#include "platform/FileError.h"

#include <string>

namespace kvr4 {

// The reason in the current language ("keine Berechtigung", "the disk is full"); empty for
// frNone. frOther names the system's error number.
std::string FileReasonText(const FileFailure& failure);

// The lines added below a file error message: "\n\nFile: PATH" and, when there is a reason,
// "\nCause: REASON", in the current language. Empty when the path is empty.
std::string FileErrorDetail(const std::string& path, const FileFailure& failure);

} // namespace kvr4
