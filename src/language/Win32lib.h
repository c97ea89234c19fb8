#pragma once
// Language text files: the application context, the language file table and the loader
// that builds the text table of the current language.
//
// Loader results are packed 32-bit codes: error number 0x80nn in bits 0..7 and bit 15,
// include level in bits 8..11, line number of that level in bits 16..31; 0 is success.
// Example: a wrong command in line 12 of an include file at level 1 gives 0x000C8103.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

enum TWin32init : std::uint8_t {
    wiLanguageNone = 0,     // no language file is loaded
    wiLanguageResource = 1, // the language of the settings file
    wiLanguageSeeINI = 2    // as 1, and a language switch is written back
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

// One language file found by the scan.
struct TAppLTF {
    std::string FileName; // full path
    std::string MenuText; // fourth header field
    TAppSprache Sprache = spNone;
};

inline constexpr std::size_t kMaxLanguageFiles = 16;

// Application context, set by InitWin32lib.
extern std::string AppPath;         // folder of the program, with a trailing "/"
extern std::string AppRoot;         // parent folder of AppPath, with a trailing "/"
extern std::string AppName;         // program file name without extension
extern std::string AppCode;         // code a language file header must carry
extern std::string AppIncCode;      // code an include file header must carry
extern TAppSprache AppSprache;      // language of the loaded text table
extern std::vector<TAppLTF> AppLTF; // the usable language files, in scan order
std::size_t AppSpracheCount();

// Overrides for tests and the command line; empty fields take the running program's values.
struct Win32libOptions {
    std::string programDir; // stands in for the folder of /proc/self/exe
    std::string appName;    // stands in for the program file's name
    // Folders searched for language files when the program folder has none; by default
    // the installed data folder (<prefix>/share/kvr4par and ../share/kvr4par beside the
    // program).
    std::optional<std::vector<std::string>> dataDirs;
};

// Maps a language name by its first character after trimming and upper-casing.
TAppSprache LanguageFromName(std::string_view name);
// The letter of a language ("D", "E", "F", "I", "S"); empty for spNone and spUSA.
std::string LanguageLetter(TAppSprache language);

// The program's folder (with a trailing "/") and name as InitWin32lib takes them: from the
// options, else from the running program's file.
struct TProgramContext {
    std::string Path;
    std::string Name;
};
TProgramContext ProgramContext(const Win32libOptions& options = {});

std::uint32_t InitWin32lib(const std::string& appCode, const std::string& incCode, TWin32init mode,
                           const Win32libOptions& options = {});
void DoneWin32lib();
bool Win32libInitialised();
TWin32init Win32libMode();

// The language a locale name stands for: German for "de" and "de_*", English for any other
// name, spNone for an empty one.
TAppSprache LanguageOfLocale(std::string_view locale);
// The language of the user's locale: the first non-empty one of LC_ALL, LC_MESSAGES and LANG
// (the order in which the C library looks at them), mapped by LanguageOfLocale; spNone when
// none of them is set.
TAppSprache LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);
TAppSprache LocaleLanguage(); // of this process's environment

// How the command-line program chooses its language.
struct CommandLineLanguage {
    TAppSprache chosen = spNone; // given on the command line; spNone when not given
    std::string settingsFile;    // the settings file to use; empty: the desktop program's
    // The language of the locale; unset: LocaleLanguage() of the environment.
    std::optional<TAppSprache> locale;
};

// For the command-line program: the settings file (the desktop program's KVR4par.INI unless
// another is named) and the desktop program's language files. The language is the first of
// these for which a language file is there: the one chosen on the command line, the
// "Language" of the settings file, the locale's, German, the first one found; the built-in
// entries when none loads. Never fails: returns the loader's result for information. Whether
// the settings file exists is left to AppINIexists().
std::uint32_t InitLanguageForCommandLine(const Win32libOptions& options = {},
                                         const CommandLineLanguage& choice = {});

std::uint32_t Init_Language(TAppSprache language);
std::uint32_t Init_Language(std::string_view languageName);
std::uint32_t Open_Language(TAppSprache language, bool resourceOnly);
void Close_Language();
void Done_Language();

// Close_Language and Open_Language; after a successful load in mode wiLanguageSeeINI the
// language's letter is written to "Application"/"Language" of the settings file.
std::uint32_t Change_Language(TAppSprache language);
std::uint32_t Change_Language(std::string_view languageName);

std::string LanguageMenuStr(int index);     // empty outside the table
TAppSprache LanguageMenuSprache(int index); // spNone outside the table
int LanguageMenuBitmap(int index);          // -1 outside the table

std::size_t GetLanguageKeyCount();
std::string GetLanguageKey(std::size_t index);  // empty outside the table
std::string GetLanguageText(std::size_t index); // empty outside the table

// Loads language text from memory as level-0 file content (no header scan). For the
// fuzz harness and loader tests: includes are looked for in includeDir (with ../ meaning
// its parent).
std::uint32_t LoadLanguageText(std::string_view content, TAppSprache language,
                               const std::string& includeDir);

} // namespace kvr4

namespace kvr4 {
// The folders searched for language files (and the help) when the program folder has none.
const std::vector<std::string>& LanguageDataDirs();
} // namespace kvr4
