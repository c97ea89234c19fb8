/*
 * Tests InitWin32lib and the language start-up around it, using LanguageFixture helpers that write
 * a settings file and language files into a program folder and then call init. The tests check
 * four areas. First, the application context variables. Second, the choice of a .LTF file by the
 * settings entry "Language" against each file's header (application code, language name, menu
 * text). Third, the language menu table and Change_Language with its optional write-back. Fourth,
 * the data-folder search with "!INC" includes, the command-line start order, and the mapping from
 * locale strings to a language.
 */
#include "language/Win32lib.h"
#include "language/Settings.h"
#include "language/TextLookup.h"

#include "LanguageFixture.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace kvr4 {
namespace {

using test::Header;

class Win32lib : public test::LanguageFixture {};

TEST_F(Win32lib, ContextComesFromTheProgramFolder) {
    settings("D");
    write("de.LTF", Header() + "aNew,Neu\n");
    ASSERT_EQ(init(), 0u);
    // AppPath and AppRoot both end with "/". The INI name is built from the program folder plus
    // AppName plus ".INI".
    EXPECT_EQ(AppPath, programDir() + "/");
    EXPECT_EQ(AppRoot, root_.path() + "/");
    EXPECT_EQ(AppName, "KVR4par");
    EXPECT_EQ(AppCode, "KVR4par210");
    EXPECT_EQ(AppSprache, spDeutsch);
    EXPECT_EQ(AppINIname(), programDir() + "/KVR4par.INI");
    EXPECT_TRUE(Win32libInitialised());
    EXPECT_EQ(LanguageStr("aNew"), "Neu");
    // DoneWin32lib clears the initialised state, and afterwards AppINIname returns an empty
    // string.
    DoneWin32lib();
    EXPECT_FALSE(Win32libInitialised());
    EXPECT_EQ(AppINIname(), "");
}

// When the options give no appName, AppName comes from the running program with its folder and
// extension removed, so it contains neither "/" nor ".".
TEST_F(Win32lib, ProgramNameWithoutOverrideIsTheRunningProgram) {
    Win32libOptions o;
    o.programDir = programDir();
    o.dataDirs = std::vector<std::string>{};
    InitWin32lib("KVR4par210", "KVR4par210", wiLanguageNone, o);
    EXPECT_FALSE(AppName.empty());
    EXPECT_EQ(AppName.find('.'), std::string::npos);
    EXPECT_EQ(AppName.find('/'), std::string::npos);
}

// Without a settings file, init returns w32NoSettingsFile and the German file is not loaded. The
// built-in texts such as "mgOk" are still available.
TEST_F(Win32lib, NoSettingsFileGives8001WithBuiltInsLoaded) {
    write("de.LTF", Header() + "aNew,Neu\n");
    EXPECT_EQ(init(), w32NoSettingsFile);
    EXPECT_EQ(LanguageStr("aNew"), "aNew");
    EXPECT_EQ(LanguageStr("mgOk"), "Ok");
}

struct StartCase {
    const char* name;
    const char* settings; // nullptr: no "Language" key
    std::vector<std::pair<std::string, std::string>> files;
    std::uint32_t expected;
    const char* greeting; // text of key "hello", or the key itself
};

class Win32libStart : public test::LanguageFixture,
                      public ::testing::WithParamInterface<StartCase> {};

TEST_P(Win32libStart, ChoosesTheLanguageFile) {
    const StartCase& c = GetParam();
    // A null settings value writes the [Application] section with no "Language" key at all.
    write("KVR4par.INI", c.settings != nullptr
                             ? std::string("[Application]\nLanguage=") + c.settings + "\n"
                             : std::string("[Application]\n"));
    for (const auto& [name, bytes] : c.files) {
        write(name, bytes);
    }
    // The cases show which files are rejected: a different or differently cased application code,
    // an empty menu text, or an unknown language name. A UTF-8 BOM and CRLF line ends are
    // accepted. When several files offer the same language, the first in name order wins, and a
    // lower-case ".ltf" extension is also found.
    EXPECT_EQ(init(), c.expected);
    EXPECT_EQ(LanguageStr("hello"), c.greeting);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Win32libStart,
    ::testing::Values(
        StartCase{"german", "D", {{"a.LTF", Header() + "hello,Hallo\n"}}, 0, "Hallo"},
        StartCase{"full_name_and_more_fields",
                  "English,x",
                  {{"a.LTF", Header() + "hello,Hallo\n"},
                   {"b.LTF", Header("English", "English") + "hello,Hello\n"}},
                  0,
                  "Hello"},
        StartCase{"no_language_key",
                  nullptr,
                  {{"a.LTF", Header() + "hello,Hallo\n"}},
                  w32NoLanguageFile,
                  "hello"},
        StartCase{"language_not_offered",
                  "F",
                  {{"a.LTF", Header() + "hello,Hallo\n"}},
                  w32NoLanguageFile,
                  "hello"},
        StartCase{"other_application_code",
                  "D",
                  {{"a.LTF", "!LTF,Other210,Deutsch,Deutsch\nhello,Hallo\n"}},
                  w32NoLanguageFile,
                  "hello"},
        StartCase{"code_is_case_sensitive",
                  "D",
                  {{"a.LTF", "!LTF,kvr4par210,Deutsch,Deutsch\nhello,Hallo\n"}},
                  w32NoLanguageFile,
                  "hello"},
        StartCase{"empty_menu_text",
                  "D",
                  {{"a.LTF", "!LTF,KVR4par210,Deutsch,\nhello,Hallo\n"}},
                  w32NoLanguageFile,
                  "hello"},
        StartCase{"unknown_language_name",
                  "D",
                  {{"a.LTF", "!LTF,KVR4par210,Klingon,K\nhello,Hallo\n"}},
                  w32NoLanguageFile,
                  "hello"},
        StartCase{"crlf_header_and_bom",
                  "D",
                  {{"a.LTF", "\xEF\xBB\xBF!LTF,KVR4par210,Deutsch,Deutsch\r\nhello,Hallo\r\n"}},
                  0,
                  "Hallo"},
        StartCase{"same_language_first_in_name_order_wins",
                  "D",
                  {{"b.LTF", Header() + "hello,second\n"}, {"a.LTF", Header() + "hello,first\n"}},
                  0,
                  "first"},
        StartCase{"lower_case_extension_found",
                  "D",
                  {{"a.ltf", Header() + "hello,Hallo\n"}},
                  0,
                  "Hallo"}),
    [](const auto& p) { return std::string(p.param.name); });

// Seventeen files are written, but only the first sixteen in name order are read. The English file
// f16 is therefore never seen, so the setting "E" fails and the menu table stops at index 15.
TEST_F(Win32lib, OnlyTheFirstSixteenFilesAreExamined) {
    settings("E");
    for (int i = 0; i < 16; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.LTF", i);
        write(name, Header("Deutsch", "D" + std::to_string(i)) + "hello,x\n");
    }
    write("f16.LTF", Header("English", "English") + "hello,Hello\n");
    EXPECT_EQ(init(), w32NoLanguageFile);
    EXPECT_EQ(AppSpracheCount(), 16u);
    EXPECT_EQ(LanguageMenuStr(0), "D0");
    EXPECT_EQ(LanguageMenuStr(15), "D15");
    EXPECT_EQ(LanguageMenuStr(16), "");
}

TEST_F(Win32lib, LanguageMenuTableAccess) {
    settings("D");
    write("a.LTF", Header("Deutsch", "Deutsch") + "hello,Hallo\n");
    write("b.LTF", Header("English", "English") + "hello,Hello\n");
    write("c.LTF", Header("Italiano", "Italiano") + "hello,Ciao\n");
    ASSERT_EQ(init(), 0u);
    ASSERT_EQ(AppSpracheCount(), 3u);
    EXPECT_EQ(LanguageMenuStr(1), "English");
    EXPECT_EQ(LanguageMenuSprache(2), spItalian);
    EXPECT_EQ(LanguageMenuBitmap(2), 4);
    // An index outside 0..count-1 gives an empty string, spNone, or -1, depending on which table
    // is asked.
    EXPECT_EQ(LanguageMenuStr(-1), "");
    EXPECT_EQ(LanguageMenuSprache(3), spNone);
    EXPECT_EQ(LanguageMenuBitmap(3), -1);
}

// In wiLanguageResource mode, Change_Language switches the texts but leaves the settings file
// alone. In wiLanguageSeeINI mode it also stores the language letter, so the next init loads that
// language.
TEST_F(Win32lib, ChangeLanguageWritesTheLetterOnlyInSeeIniMode) {
    settings("D");
    write("a.LTF", Header() + "hello,Hallo\n");
    write("b.LTF", Header("English", "English") + "hello,Hello\n");
    ASSERT_EQ(init(wiLanguageResource), 0u);
    EXPECT_EQ(Change_Language(spEnglish), 0u);
    EXPECT_EQ(LanguageStr("hello"), "Hello");
    EXPECT_EQ(read("KVR4par.INI"), "[Application]\nLanguage=D\n");

    ASSERT_EQ(init(wiLanguageSeeINI), 0u);
    EXPECT_EQ(Change_Language("English"), 0u);
    EXPECT_EQ(read("KVR4par.INI"), "[Application]\nLanguage=E\n");
    // Next start loads English.
    ASSERT_EQ(init(), 0u);
    EXPECT_EQ(LanguageStr("hello"), "Hello");
    // A failed switch writes nothing and still leaves the built-in texts.
    EXPECT_EQ(Change_Language(spFrench), w32NoLanguageFile);
    EXPECT_EQ(read("KVR4par.INI"), "[Application]\nLanguage=E\n");
    EXPECT_EQ(LanguageStr("mgNo"), "No");
}

// The file is deleted after the start-up scan has listed it, so the later load fails. The file's
// texts are gone, but the built-in error text "w32_8002" can still be found.
TEST_F(Win32lib, FileRemovedBetweenScanAndLoad) {
    settings("D");
    const std::string de = write("a.LTF", Header() + "hello,Hallo\n");
    write("b.LTF", Header("English", "English") + "hello,Hello\n");
    ASSERT_EQ(init(), 0u);
    std::remove(de.c_str());
    EXPECT_EQ(Change_Language(spDeutsch), w32NoLanguageFile);
    EXPECT_EQ(LanguageStr("hello"), "hello");
    EXPECT_EQ(LanguageStr("w32_8002", true).empty(), false);
}

// Close_Language also drops the built-in texts, so even "mgOk" misses and the key count falls to
// zero.
TEST_F(Win32lib, CloseLanguageEmptiesTheTable) {
    settings("D");
    write("a.LTF", Header() + "hello,Hallo\n");
    ASSERT_EQ(init(), 0u);
    EXPECT_GT(GetLanguageKeyCount(), 0u);
    Close_Language();
    EXPECT_EQ(GetLanguageKeyCount(), 0u);
    EXPECT_EQ(LanguageStr("hello"), "hello");
    EXPECT_EQ(LanguageStr("mgOk", true), "");
}

// The only .LTF in the program folder belongs to another application, so the data folders are
// searched in the given order. The first one does not exist. In the second, KVR4par_D.LTF pulls in
// shared.LTC through "!INC,shared", and that .LTC header carries the code and the language letter.
TEST_F(Win32lib, DataFolderIsSearchedWhenTheProgramFolderHasNoLanguageFile) {
    settings("D");
    write("other.LTF", "!LTF,OtherProgram,Deutsch,Deutsch\nhello,fremd\n"); // not ours
    test::TempDir data;
    data.write("KVR4par_D.LTF", Header() + "!INC,shared\nhello,Hallo\n");
    data.write("shared.LTC", "!LTC,KVR4par210,D\nshared,aus Daten\n");
    Win32libOptions o;
    o.programDir = programDir();
    o.appName = "KVR4par";
    o.dataDirs = std::vector<std::string>{root_.file("nothing"), data.path()};
    ASSERT_EQ(InitWin32lib("KVR4par210", "KVR4par210", wiLanguageSeeINI, o), 0u);
    EXPECT_EQ(LanguageStr("hello"), "Hallo");
    EXPECT_EQ(LanguageStr("shared"), "aus Daten");
}

// InitLanguageForCommandLine never creates or rewrites the settings file. An unset or unknown
// "Language" falls back to German. With no language files at all it returns w32NoLanguageFile, but
// the built-in texts are still loaded.
TEST_F(Win32lib, CommandLineUsesSettingsLanguageElseGermanAndNeverFails) {
    write("a.LTF", Header() + "hello,Hallo\n");
    write("b.LTF", Header("English", "English") + "hello,Hello\n");
    Win32libOptions o;
    o.programDir = programDir();
    o.dataDirs = std::vector<std::string>{};
    CommandLineLanguage noLocale;
    noLocale.locale = spNone;
    EXPECT_EQ(InitLanguageForCommandLine(o, noLocale), 0u); // no settings, no locale: German
    EXPECT_EQ(AppName, "KVR4par");
    EXPECT_EQ(LanguageStr("hello"), "Hallo");
    EXPECT_FALSE(FileExists(programDir() + "/KVR4par.INI")); // and none is created

    settings("E");
    EXPECT_EQ(InitLanguageForCommandLine(o, noLocale), 0u);
    EXPECT_EQ(LanguageStr("hello"), "Hello");
    EXPECT_EQ(Change_Language(spDeutsch), 0u);
    EXPECT_EQ(read("KVR4par.INI"), "[Application]\nLanguage=E\n"); // never written back

    settings("F"); // not there: German
    EXPECT_EQ(InitLanguageForCommandLine(o, noLocale), 0u);
    EXPECT_EQ(LanguageStr("hello"), "Hallo");

    std::remove((programDir() + "/a.LTF").c_str());
    std::remove((programDir() + "/b.LTF").c_str());
    EXPECT_EQ(InitLanguageForCommandLine(o, noLocale), w32NoLanguageFile);
    EXPECT_EQ(LanguageStr("mgYes"), "Yes");
}

// The order: the command line's choice, the settings file's "Language", the locale, German.
TEST_F(Win32lib, CommandLineLanguageComesFromOptionThenSettingsThenLocale) {
    write("a.LTF", Header() + "hello,Hallo\n");
    write("b.LTF", Header("English", "English") + "hello,Hello\n");
    // other.ini sits in the root, outside the program folder, and names English. It is passed as
    // the explicitly chosen settings file.
    const std::string other = writeRoot("other.ini", "[Application]\nLanguage=English\n");
    Win32libOptions o;
    o.programDir = programDir();
    o.dataDirs = std::vector<std::string>{};
    struct Case {
        TAppSprache chosen;
        std::string settingsFile;
        const char* defaultSettings; // "Language" of the desktop's KVR4par.INI; nullptr: none
        TAppSprache locale;
        const char* expected;
    } cases[] = {
        {spEnglish, "", "D", spDeutsch, "Hello"},  {spDeutsch, other, nullptr, spEnglish, "Hallo"},
        {spNone, other, "D", spDeutsch, "Hello"}, // the named settings file, not the desktop's
        {spNone, "", "E", spDeutsch, "Hello"},     {spNone, "", nullptr, spEnglish, "Hello"},
        {spNone, "", nullptr, spDeutsch, "Hallo"}, {spNone, "", "F", spEnglish, "Hello"},
        {spFrench, "", nullptr, spNone, "Hallo"}, // no French file: on down the order
    };
    // The desktop settings file is deleted at the start of each case, so a null defaultSettings
    // really means that no file exists.
    for (const Case& c : cases) {
        std::remove((programDir() + "/KVR4par.INI").c_str());
        if (c.defaultSettings != nullptr)
            settings(c.defaultSettings);
        CommandLineLanguage choice;
        choice.chosen = c.chosen;
        choice.settingsFile = c.settingsFile;
        choice.locale = c.locale;
        // Example with the sixth-from-last row, {spNone, "", "F", spEnglish}: nothing is chosen,
        // the settings name French, for which there is no file, so the locale's English is used
        // and "Hello" is expected.
        EXPECT_EQ(InitLanguageForCommandLine(o, choice), 0u);
        EXPECT_EQ(LanguageStr("hello"), c.expected)
            << c.chosen << " " << c.settingsFile << " " << c.locale;
        // The desktop's settings: beside the program when a file is there, else the user's.
        const std::string desktop = c.defaultSettings != nullptr
                                        ? programDir() + "/KVR4par.INI"
                                        : configDir() + "/KVR4par/KVR4par.INI";
        // With no settings file named, AppINIname points beside the program only when a file
        // exists there, and otherwise to configDir()/KVR4par/KVR4par.INI.
        EXPECT_EQ(AppINIname(), c.settingsFile.empty() ? desktop : c.settingsFile);
    }
}

// The first argument that is neither null nor empty decides, even when a later one says German, as
// "C" followed by "de_DE" shows. Only a language part that is exactly "de" gives German, so
// "dexter" gives English. When all arguments are unset or empty, the result is spNone.
TEST(LocaleLanguage, GermanForDeEnglishOtherwiseFirstSetVariableWins) {
    EXPECT_EQ(LanguageFromLocale("de_DE.UTF-8", "en_US", "en_US"), spDeutsch);
    EXPECT_EQ(LanguageFromLocale("", "de_AT", "en_US"), spDeutsch);
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, "de"), spDeutsch);
    EXPECT_EQ(LanguageFromLocale("C", "de_DE", "de_DE"), spEnglish);
    EXPECT_EQ(LanguageFromLocale(nullptr, "en_GB.UTF-8", "de_DE"), spEnglish);
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, "POSIX"), spEnglish);
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, "dexter"), spEnglish); // not a "de" locale
    EXPECT_EQ(LanguageFromLocale(nullptr, "", ""), spNone);
    // A modifier after "@" does not hide the "de" language part.
    EXPECT_EQ(LanguageOfLocale("de@euro"), spDeutsch);
}

} // namespace
} // namespace kvr4
