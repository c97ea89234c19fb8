#pragma once
// TAP text export of a DiruRurozev set: always version "V5.0", 31 lines ending in CR LF, keys
// padded to the width the adapter's tools expect, a single blank on each separator line.

#include "params/Data.h"
#include "platform/FileError.h"

#include <string>
#include <vector>

namespace kvr4 {

// The whole text of the export. String fields end at their terminator or at the field's end.
// A control character in a field (codes 0..31 and 127; a set loaded from a crafted file may
// hold them) is written as a blank, so that no field can break its line and add lines of its
// own; the names of such fields ("Init", "LoginTable[1].Name") go to `blankedFields`.
std::string ComposeTapText(const ParamSetRecord& record,
                           std::vector<std::string>* blankedFields = nullptr);

// Writes the text in place of any file of that name, which is kept as a backup first as a save
// keeps a parameter file (setting "Backup", BackupParamFile); the code of the write (eWriteCode
// of platform/AtomicFile.h), nothing shown. A failed write leaves an existing file untouched.
// When the text holds bytes beyond ASCII that would also pass for UTF-8, the first section
// says "Charset=ISO-8859-1", so that the import cannot take them for UTF-8.
int StoreTapFile(const std::string& path, const ParamSetRecord& record,
                 std::vector<std::string>* blankedFields = nullptr, FileFailure* failure = nullptr);

// The TAP file's own extension, which the save dialog appends to a name without one.
inline constexpr const char* kTapExtension = "tap";

// Whether `path` is an existing parameter file (its first bytes are the record's magic, or its
// name ends in ".skf" in any case), which an export must never replace with TAP text.
bool IsParameterFile(const std::string& path);

// StoreTapFile with a failure shown as an export error ("ExportError", "Write<code>", the
// path and the reason); a parameter file is never replaced ("ExportNotParamFile"); and a warning
// ("TAPControlChars") naming the fields whose control characters were written as blanks.
bool ExportTapFile(const std::string& path, const ParamSetRecord& record);

} // namespace kvr4
