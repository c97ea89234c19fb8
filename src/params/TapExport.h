#pragma once
// TAP text export of a DiruRurozev set: always version "V5.0", 31 lines ending in CR LF, keys
// padded to the width the adapter's tools expect, a single blank on each separator line.

#include "params/Data.h"

#include <string>

namespace kvr4 {

// The whole text of the export. String fields end at their terminator or at the field's end.
std::string ComposeTapText(const ParamSetRecord& record);

// Writes the text in place of any file of that name; the code of the write (eWriteCode of
// platform/AtomicFile.h), nothing shown. A failed write leaves an existing file untouched.
int StoreTapFile(const std::string& path, const ParamSetRecord& record);

// StoreTapFile with a failure shown as an export error ("ExportError", "Write<code>").
bool ExportTapFile(const std::string& path, const ParamSetRecord& record);

} // namespace kvr4
