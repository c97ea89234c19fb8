#pragma once
// TAP text import: a DiruRurozev set from the DiruRurozev defaults and the values of a TAP file
// of version "V5.0", "V3.0" or "V3.2" (the older ones only bring a notice).
//
// Values are read as from a profile file: names without regard to case, blanks around keys
// and values ignored, the first occurrence counts, at most 127 characters of a value. An empty
// value keeps the default; a string longer than its field is cut at the field; a number is a
// signed decimal integer, of which 16-bit fields keep the low 16 bits.
//
// The encoding is decided once for the whole file. A file that says "Charset=ISO-8859-1" (or
// "UTF-8") in its first section is read so; the export says so whenever its Latin-1 bytes would
// also pass for UTF-8. A file that says nothing (older exports, files edited by hand) is read
// as UTF-8 when its whole text is valid UTF-8 with a character beyond ASCII (a file edited in
// a UTF-8 editor), otherwise byte for byte as Latin-1. UTF-8 values are converted,
// so that limits count characters and a cut never splits a character; a character Latin-1
// cannot hold refuses the file.
//
// Nothing is changed without a word: the result names every value that was cut to its field
// and a hang-up string with characters the adapter cannot keep (the set is imported; the
// editor refuses to save or send it until the string is changed).

#include "params/Data.h"
#include "platform/FileError.h"
#include "platform/IniFile.h"

#include <string>
#include <vector>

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
    std::string badKey;      // the key of that value, or of a character Latin-1 cannot hold
    char32_t badCharacter = 0;
    std::vector<std::string> cutKeys; // string values longer than their field, cut to it
    // The first character of "HangUp" that the adapter cannot keep (0: none).
    char32_t hangUpCharacter = 0;
};

// What the first section says of the encoding; the export writes it when it is needed.
inline constexpr const char* kTapCharsetKey = "Charset";
inline constexpr const char* kTapLatin1 = "ISO-8859-1";
inline constexpr const char* kTapUtf8 = "UTF-8";

// Builds the set from the text into `record`. Nothing is shown; `record` is written only when
// the result is tiOk.
TapImportResult ParseTapText(const IniDocument& text, ParamSetRecord& record);

// The import of a file with its messages: "NotExist", the notice "TAPoldVersion",
// "TAPunknown", "TAPNotInteger" with the value, the key and the file, "TAPNotLatin1", the
// notices "TAPCut" (values cut to their fields) and "TAPHangUpChar" after a successful import, or
// "TAPReadError" with the path and the reason (a folder, a FIFO, a file larger than
// IniDocument::kMaxFileSize). A TAP file's failure is never reported as one of the parameter file.
// True when `record` now holds the imported set; on false it is unchanged.
bool ImportTapFile(const std::string& path, ParamSetRecord& record);

} // namespace kvr4
