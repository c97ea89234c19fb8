#pragma once
// TAP text import: a DiruRurozev set from the DiruRurozev defaults and the values of a TAP file
// of version "V5.0", "V3.0" or "V3.2" (the older ones only bring a notice).
//
// Values are read as from a profile file: names without regard to case, blanks around keys
// and values ignored, the first occurrence counts, at most 127 characters of a value. An empty
// value keeps the default; a string longer than its field is cut at the field; a number is a
// signed decimal integer, of which 16-bit fields keep the low 16 bits.

#include "params/Data.h"
#include "platform/IniFile.h"

#include <string>

namespace kvr4 {

enum eTapImport : int {
    tiOk = 0,
    tiNotExist,       // "NotExist"
    tiCannotRead,     // reported as a read error of the file
    tiUnknownVersion, // "TAPunknown"
    tiNotInteger,     // "NotInteger" with the value
};

struct TapImportResult {
    eTapImport code = tiOk;
    bool oldVersion = false; // "V3.0" or "V3.2": the notice "TAPoldVersion" belongs before
    std::string badValue;    // the value that is no integer
};

// Builds the set from the text into `record`. Nothing is shown; `record` is written only when
// the result is tiOk.
TapImportResult ParseTapText(const IniDocument& text, ParamSetRecord& record);

// The import of a file with its messages: "NotExist", the notice "TAPoldVersion",
// "TAPunknown", "NotInteger" with the value, or a read error. True when `record` now holds the
// imported set; on false it is unchanged.
bool ImportTapFile(const std::string& path, ParamSetRecord& record);

} // namespace kvr4
