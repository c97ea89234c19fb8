#pragma once
// The program context of the language files: the program's folder, name and codes, the
// table of language files found, and the text table of the current language, which the
// loader fills through the language-file parser (LanguageFile.h).

#include "language/LanguageFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr4 {

enum TWin32init : std::uint8_t {
    wiLanguageNone = 0,     // no language file is loaded
    wiLanguageResource = 1, // the language of the settings file
    wiLanguageSeeINI = 2    // as 1, and a language switch is written back
};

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
