#include "language/Win32lib.h"

#include "language/Settings.h"
#include "language/TextTable.h"
#include "platform/FileSystem.h"

#include <cstdlib>
#include <utility>

#ifndef KVR4_DATA_DIR
#define KVR4_DATA_DIR "/usr/local/share/kvr4par"
#endif

namespace kvr4 {

std::string AppPath;
std::string AppRoot;
std::string AppName;
std::string AppCode;
std::string AppIncCode;
TAppSprache AppSprache = spNone;
std::vector<TAppLTF> AppLTF;

std::size_t AppSpracheCount() {
    return AppLTF.size();
}

// The text table of the current language; TextLookup.cpp searches it.
TextTable& LanguageTextTable() {
    static TextTable table;
    return table;
}

namespace {

TWin32init g_mode = wiLanguageNone;
bool g_initialised = false;
std::vector<std::string> g_dataDirs;

std::string folderOf(const std::string& file) {
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

// Installs a load's outcome as the program's text table and language.
std::uint32_t install(LanguageLoadResult result) {
    LanguageTextTable() = std::move(result.Table);
    if (result.Declared) {
        AppSprache = *result.Declared;
    }
    return result.Error;
}

// The load of a language file of this program in the given language.
LanguageLoadOptions loadOptions(TAppSprache language, std::string includeDir) {
    LanguageLoadOptions options;
    options.Language = language;
    options.Current = AppSprache;
    options.IncludeCode = AppIncCode;
    options.IncludeDir = std::move(includeDir);
    return options;
}

std::uint32_t loadBuiltIns() {
    return install(BuiltInLanguageTable());
}

void setContext(const Win32libOptions& options) {
    const TProgramContext context = ProgramContext(options);
    AppPath = context.Path;
    AppRoot = ParentFolder(AppPath);
    AppName = context.Name;
    if (options.dataDirs) {
        g_dataDirs = *options.dataDirs;
    } else {
        g_dataDirs = {KVR4_DATA_DIR, AppRoot + "share/kvr4par"};
    }
}

// Registers the language files of one folder whose headers fit this program: at most the
// first 16 files of the scan are examined.
void examineLanguageFiles(const std::string& folder) {
    std::vector<std::string> files = ListFiles(folder, ".LTF");
    if (files.size() > kMaxLanguageFiles) {
        files.resize(kMaxLanguageFiles);
    }
    for (const std::string& file : files) {
        auto content = ReadFileBytes(file, kMaxLanguageFileSize);
        if (!content || AppLTF.size() >= kMaxLanguageFiles) {
            continue;
        }
        const LanguageFileHeader h = ReadLanguageFileHeader(*content);
        if (h.Tag == "!LTF" && h.Code == AppCode && h.Sprache != spNone && !h.MenuText.empty()) {
            AppLTF.push_back({file, h.MenuText, h.Sprache});
        }
    }
}

// Fills AppLTF from the program folder, or else from the first data folder that holds
// language files for this program.
void scanLanguageFiles() {
    Done_Language();
    examineLanguageFiles(AppPath);
    for (std::size_t i = 0; AppLTF.empty() && i < g_dataDirs.size(); ++i) {
        examineLanguageFiles(g_dataDirs[i]);
    }
}

const TAppLTF* entryFor(TAppSprache language) {
    for (const TAppLTF& e : AppLTF) {
        if (e.Sprache == language) {
            return &e;
        }
    }
    return nullptr;
}

TAppSprache languageOfSettings() {
    const std::string value = GetINI("Application", "Language");
    LanguageFields f(value);
    return LanguageFromName(f.next());
}

} // namespace

TProgramContext ProgramContext(const Win32libOptions& options) {
    std::string programDir = options.programDir;
    std::string name = options.appName;
    const std::string exe = ProgramFilePath();
    if (programDir.empty()) {
        programDir = exe.empty() ? std::string("./") : folderOf(exe);
    }
    if (name.empty()) {
        std::size_t slash = exe.rfind('/');
        name = slash == std::string::npos ? exe : exe.substr(slash + 1);
        name = name.substr(0, name.find('.'));
    }
    return {WithTrailingSlash(programDir), name};
}

std::uint32_t InitWin32lib(const std::string& appCode, const std::string& incCode, TWin32init mode,
                           const Win32libOptions& options) {
    setContext(options);
    AppCode = appCode;
    AppIncCode = incCode;
    std::uint32_t result = 0;
    if (!Open_INI("")) {
        result = w32NoSettingsFile;
    } else if (mode == wiLanguageResource || mode == wiLanguageSeeINI) {
        result = Init_Language(spNone);
    }
    if (result == w32NoSettingsFile || result == w32NoLanguageFile) {
        Close_Language();
        Open_Language(spNone, true);
    }
    g_mode = mode;
    g_initialised = true;
    return result;
}

TAppSprache LanguageOfLocale(std::string_view locale) {
    if (locale.empty()) {
        return spNone;
    }
    if (locale.size() >= 2 && locale[0] == 'd' && locale[1] == 'e' &&
        (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@')) {
        return spDeutsch;
    }
    return spEnglish;
}

TAppSprache LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && *value != '\0') {
            return LanguageOfLocale(value);
        }
    }
    return spNone;
}

TAppSprache LocaleLanguage() {
    return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                              std::getenv("LANG"));
}

std::uint32_t InitLanguageForCommandLine(const Win32libOptions& options,
                                         const CommandLineLanguage& choice) {
    Win32libOptions o = options;
    if (o.appName.empty()) {
        o.appName = "KVR4par";
    }
    setContext(o);
    AppCode = "KVR4par210";
    AppIncCode = "KVR4par210";
    const TAppSprache ofSettings = Open_INI(choice.settingsFile) ? languageOfSettings() : spNone;
    const TAppSprache ofLocale = choice.locale ? *choice.locale : LocaleLanguage();
    scanLanguageFiles();
    TAppSprache wanted = spNone;
    for (TAppSprache candidate : {choice.chosen, ofSettings, ofLocale, spDeutsch}) {
        if (candidate != spNone && entryFor(candidate) != nullptr) {
            wanted = candidate;
            break;
        }
    }
    if (wanted == spNone && !AppLTF.empty()) {
        wanted = AppLTF.front().Sprache;
    }
    Close_Language();
    std::uint32_t result = Open_Language(wanted, wanted == spNone);
    if (wanted == spNone && result == 0) {
        result = w32NoLanguageFile;
    }
    g_mode = wiLanguageResource; // the command line never writes the desktop's settings
    g_initialised = true;
    return result;
}

void DoneWin32lib() {
    Close_INI();
    g_initialised = false;
}

bool Win32libInitialised() {
    return g_initialised;
}
TWin32init Win32libMode() {
    return g_mode;
}

std::uint32_t Init_Language(TAppSprache language) {
    if (language == spNone) {
        language = languageOfSettings();
    }
    scanLanguageFiles();
    if (language != spNone) {
        Close_Language();
        return Open_Language(language, false);
    }
    return w32NoLanguageFile;
}

std::uint32_t Init_Language(std::string_view languageName) {
    return Init_Language(LanguageFromName(languageName));
}

std::uint32_t Open_Language(TAppSprache language, bool resourceOnly) {
    if (resourceOnly) {
        return loadBuiltIns();
    }
    const TAppLTF* entry = entryFor(language);
    if (entry == nullptr) {
        // No file for the language: the built-in entries still give the error texts.
        loadBuiltIns();
        return w32NoLanguageFile;
    }
    return install(
        LoadLanguageFile(entry->FileName, loadOptions(language, folderOf(entry->FileName))));
}

std::uint32_t LoadLanguageText(std::string_view content, TAppSprache language,
                               const std::string& includeDir) {
    return install(ParseLanguageFile(std::string(content),
                                     loadOptions(language, WithTrailingSlash(includeDir))));
}

void Close_Language() {
    LanguageTextTable().release();
}

void Done_Language() {
    Close_Language();
    AppLTF.clear();
}

std::uint32_t Change_Language(TAppSprache language) {
    Close_Language();
    std::uint32_t result = Open_Language(language, false);
    // A choice that cannot be kept (a settings file that is read-only, or gone) is said: the
    // next start would come up in the old language.
    if (result == 0 && g_mode == wiLanguageSeeINI &&
        !SetINI("Application", "Language", LanguageLetter(language))) {
        Warning("LanguageNotKept", MsgArgs{AppINIname()});
    }
    return result;
}

std::uint32_t Change_Language(std::string_view languageName) {
    return Change_Language(LanguageFromName(languageName));
}

std::string LanguageMenuStr(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= AppLTF.size()) {
        return {};
    }
    return AppLTF[static_cast<std::size_t>(index)].MenuText;
}

TAppSprache LanguageMenuSprache(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= AppLTF.size()) {
        return spNone;
    }
    return AppLTF[static_cast<std::size_t>(index)].Sprache;
}

int LanguageMenuBitmap(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= AppLTF.size()) {
        return -1;
    }
    return static_cast<int>(AppLTF[static_cast<std::size_t>(index)].Sprache);
}

std::size_t GetLanguageKeyCount() {
    return LanguageTextTable().count();
}
std::string GetLanguageKey(std::size_t index) {
    return LanguageTextTable().key(index);
}
std::string GetLanguageText(std::size_t index) {
    return LanguageTextTable().text(index);
}

} // namespace kvr4

namespace kvr4 {
const std::vector<std::string>& LanguageDataDirs() {
    return g_dataDirs;
}
} // namespace kvr4
