#pragma once
// The language text file format: its languages, the loader's result codes and the parser
// that turns a language file (with the include files it names) into a text table.
//
// The parser reads files but writes no process-wide state: what the program context
// (Win32lib) takes from a load (the table, the language an "!LTF" line declared) comes
// back in the result, and the context installs it.
//
// Loader results are packed 32-bit codes: error number 0x80nn in bits 0..7 and bit 15,
// include level in bits 8..11, line number of that level in bits 16..31; 0 is success.
// Example: a wrong command in line 12 of an include file at level 1 gives 0x000C8103.

#include "language/TextTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr4 {

enum TAppSprache : std::uint8_t {
    spNone = 0,
    spDeutsch = 1,
    spEnglish = 2,
    spFrench = 3,
    spItalian = 4,
    spSpain = 5,
    spUSA = 6
};

// Loader error numbers (before packing).
enum : std::uint32_t {
    w32NoSettingsFile = 0x8001, // no level and line
    w32NoLanguageFile = 0x8002, // no level and line
    w32WrongCommand = 0x8003,
    w32NoPendingKey = 0x8004, // continuation line without a key line before it
    w32NoMemory = 0x8005,     // no level and line
    w32UnknownLabel = 0x8006,
    w32TooManyIncludes = 0x8007,
    w32IncludeMissing = 0x8008,
    w32IncludeCannotOpen = 0x8009,
    w32IncludeBadHeader = 0x8010,
    w32KeyTooShort = 0x8011,
    w32NoText = 0x8012,
};

constexpr std::uint32_t PackWin32libError(std::uint32_t number, std::uint32_t level,
                                          std::uint32_t line) {
    return (number & 0x80FFu) | ((level & 0x0Fu) << 8) | ((line & 0xFFFFu) << 16);
}
constexpr std::uint32_t Win32libErrorNumber(std::uint32_t code) {
    return code & 0xF0FFu;
}
constexpr std::uint32_t Win32libErrorLevel(std::uint32_t code) {
    return (code >> 8) & 0x0Fu;
}
constexpr std::uint32_t Win32libErrorLine(std::uint32_t code) {
    return code >> 16;
}

// Maps a language name by its first character after trimming and upper-casing.
TAppSprache LanguageFromName(std::string_view name);
// The letter of a language ("D", "E", "F", "I", "S"); empty for spNone and spUSA.
std::string LanguageLetter(TAppSprache language);

// A language file, its includes and a label's text are read whole; files beyond this size
// are no language files and are refused.
inline constexpr std::size_t kMaxLanguageFileSize = 16u << 20;

// The first line of a language file read as its four header fields ("!LTF", the
// application code, the language name mapped to a language, the menu text), as the scan
// for language files examines them. A byte order mark before the line is skipped.
struct LanguageFileHeader {
    std::string Tag;
    std::string Code;
    TAppSprache Sprache = spNone;
    std::string MenuText;
};
LanguageFileHeader ReadLanguageFileHeader(std::string_view content);

// What one load needs to know besides the file's bytes.
struct LanguageLoadOptions {
    // The language being loaded: the one an "!LTF" line declares.
    TAppSprache Language = spNone;
    // The language in force when the load starts; an include file's header must name it
    // (until an "!LTF" line has made Language the one in force).
    TAppSprache Current = spNone;
    // The code an include file's header must carry.
    std::string IncludeCode;
    // The folder of the language file, with a trailing "/": include names are looked for
    // here, and "../name" (or "..\name") in its parent folder.
    std::string IncludeDir;
};

// The outcome of one load: the text table (the file's entries up to the first error, then
// the built-in entries), the packed result code and the language an "!LTF" line declared.
struct LanguageLoadResult {
    TextTable Table;
    std::uint32_t Error = 0;
    // Set when an "!LTF" line was handled, also on a load that failed later: the language
    // the loaded text table is of.
    std::optional<TAppSprache> Declared;
};

// Parses the content of a language file as level 0 (a byte order mark is skipped; the
// header line is handled as the "!LTF" command it is). Content beyond
// kMaxLanguageFileSize is refused with w32NoMemory and the built-in entries alone.
LanguageLoadResult ParseLanguageFile(std::string content, const LanguageLoadOptions& options);
// Reads and parses the language file at `path`; a file that cannot be read gives
// w32NoLanguageFile and the built-in entries alone.
LanguageLoadResult LoadLanguageFile(const std::string& path, const LanguageLoadOptions& options);
// A table of the built-in entries alone (the error texts and button captions the program
// carries itself).
LanguageLoadResult BuiltInLanguageTable();

// Comma-separated fields as the field reader takes them (leading blanks and tabs skipped,
// at most 255 characters), without touching the process-wide field reader.
class LanguageFields {
public:
    explicit LanguageFields(std::string_view text) : text_(text) {}
    std::string next();

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// "/a/b/" -> "/a/"; "/" stays "/".
std::string ParentFolder(std::string path);

} // namespace kvr4
