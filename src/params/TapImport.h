#pragma once
// TAP text import: a DiruRurozev set from the DiruRurozev defaults and the values of a TAP file
// of version "V5.0", "V3.0" or "V3.2" (the older ones only bring a notice).
//
// Values are read as from a profile file: names without regard to case, blanks around keys
// and values ignored, the first occurrence counts, at most 127 characters of a value. An empty
// value keeps the default; a string longer than its field is cut at the field; a number is a
// signed decimal integer, of which 16-bit fields keep the low 16 bits.
//
// The export writes the record's Latin-1 bytes. A value that is valid UTF-8 beyond ASCII (a file
// edited in a UTF-8 editor) is taken as UTF-8 and converted, so that limits count characters
// and a cut never splits a character; a character Latin-1 cannot hold refuses the file. Any
// other value is taken byte for byte as Latin-1.

#include "params/Data.h"
#include "platform/FileError.h"
#include "platform/IniFile.h"

#include <string>

namespace kvr4 {

enum eTapImport : int {
    tiOk = 0,
    tiNotExist,       // "NotExist"
    tiCannotRead,     // "TAPReadError" with the path and the reason
    tiUnknownVersion, // "TAPunknown"
    tiNotInteger,     // "NotInteger" with the value
    tiNotLatin1,      // "TAPNotLatin1" with the key and the character
};

struct TapImportResult {
    eTapImport code = tiOk;
    bool oldVersion = false; // "V3.0" or "V3.2": the notice "TAPoldVersion" belongs before
    std::string badValue;    // the value that is no integer
    std::string badKey;      // the key whose value holds a character Latin-1 cannot hold
    char32_t badCharacter = 0;
};

// Builds the set from the text into `record`. Nothing is shown; `record` is written only when
// the result is tiOk.
TapImportResult ParseTapText(const IniDocument& text, ParamSetRecord& record);

// The import of a file with its messages: "NotExist", the notice "TAPoldVersion",
// "TAPunknown", "NotInteger" with the value, "TAPNotLatin1", or "TAPReadError" with the path and
// the reason (a folder, a FIFO, a file larger than IniDocument::kMaxFileSize). A TAP file's
// failure is never reported as one of the parameter file. True when `record` now holds the
// imported set; on false it is unchanged.
bool ImportTapFile(const std::string& path, ParamSetRecord& record);

} // namespace kvr4
