// The shipped language files: they load without error, and every key the program looks
// up has a text in each of them.

#include "language/TextLookup.h"
#include "language/Win32lib.h"

#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;

const std::string kLangDir = std::string(KVR4_SOURCE_DIR) + "/resources/lang";

// Keys put together at run time or named by window definitions rather than by a literal
// passed to a lookup. Extend this list when code builds a new key.
std::vector<std::string> RuntimeKeys() {
    std::vector<std::string> keys = {
        // main window: caption, captions of the set, mode list ("Adapter_" + mode)
        "AppForm", "AppReadParam", "NewParam", "Adapter_1", "Adapter_2",
        // menu items by name, actions by caption, tool buttons by name
        "mDatei", "mNew", "mOpen", "mSave", "mSaveAs", "mClose", "mImport", "mExport", "mQuitt",
        "mAdapter", "mRead", "mWrite", "mHelp", "mHelpBook", "mAbout", "aNew", "aOpen", "aSave",
        "aSaveAs", "aClose", "aImport", "aExport", "aQuitt", "aRead", "aWrite", "aHelp", "aAbout",
        "tbNew", "tbOpen", "tbSave", "tbRx", "tbTx", "Sprache", "MenuLanguage",
        // file dialogs and file type
        "ReadCNF", "WriteCNF", "FilterCNF", "ReadTAP", "WriteTAP", "FilterTAP", "SKF-Datei",
        // parameter file errors: head key, then "Read"/"Write" + code, then the end text
        "ReadError", "WriteError", "ExportError", "ErrorEnd", "FileExist", "NotExist",
        "NotRegistered", "TAPoldVersion", "TAPunknown", "NotInteger",
        // about window
        "AboutForm", "aboutMemory", "aboutUser", "aboutComputer", "aboutScreen", "aboutMainFont",
        "aboutComCtl",
        // RK512 editor
        "RKparamForm", "TabAdr", "TabTime", "rkAdrMPI", "rkAdrDest", "rkAdrMax", "rkChar", "rkEnd",
        "rkReady", "rkQuitt", "rkAnswer", "rkConect", "rkSave", "rkSend", "OutOfRange",
        "EqualAdres",
        // DiruRurozev editor and password prompt
        "TSparamForm", "tsNetz", "tsNetz01", "tsNetz02", "tsAdrMPI", "tsMaster", "tsAdrMax",
        "tsNetzTyp", "tsBusSpeed", "tsModem", "tsModem01", "tsModem02", "tsInit", "tsHangup",
        "tsWahl", "tsMFV", "tsIWV", "tsDial", "tsFree", "tsRepeat", "tsRetry", "tsSerial",
        "tsSerial01", "tsBaudrate", "tsData", "tsParity", "tsStopBit", "tsParityNone",
        "tsParityOdd", "tsParityEven", "tsSchutz", "tsSchutz01", "tsSchutz02", "tsName1", "tsName2",
        "tsPass1", "tsPass2", "tsRing1", "tsRing2", "tsSave", "tsSend", "tsAskPassForm",
        "tsPassAgain", "tsAskPassWrong",
        // job window and its messages
        "AuftragForm", "asGesamt", "asActuell", "Abort", "bnReady", "bnErrorS", "bnErrorE",
        "PortMissing", "PortBusy", "PortBusyBy", "PortNoPermission", "PortNotSerial",
        "PortSettings", "PortOtherError", "PortMissingHint", "PortBusyHint", "PortNoPermissionHint",
        "PortNotSerialHint", "PortSettingsHint",
        // message window
        "mgOk", "mgClose", "mgAbort", "mgYes", "mgNo", "mhStop", "mhInfo", "mhWarning",
        "mhQuestion"};
    // "bnInfo" + status text number
    for (int n : {1002, 2001, 2002, 2100, 2102, 2103, 2104, 2105, 2106, 2107, 2108, 2109}) {
        keys.push_back("bnInfo" + std::to_string(n));
    }
    // "bnError" + result code below 100, "bnErrorD" + code - 1000 for serial failures
    for (int c : {11, 12, 13, 21, 22, 23, 24, 25, 26, 27, 41, 99}) {
        keys.push_back("bnError" + std::to_string(c));
    }
    for (int c = 11; c <= 19; ++c) {
        keys.push_back("bnErrorD" + std::to_string(c));
    }
    for (int c = 31; c <= 42; ++c) {
        keys.push_back("bnErrorD" + std::to_string(c));
    }
    return keys;
}

// String literals passed whole (not as the start of a built key) to a lookup or a message
// function anywhere in src/ and apps/.
// The literal of a call "name ( "key" )" or "name ( "key" ," starting at pos, if any.
std::optional<std::string> LiteralArgument(const std::string& s, std::size_t pos) {
    auto skipBlanks = [&](std::size_t i) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])) != 0) {
            ++i;
        }
        return i;
    };
    std::size_t i = skipBlanks(pos);
    if (i >= s.size() || s[i] != '(') {
        return std::nullopt;
    }
    i = skipBlanks(i + 1);
    if (i >= s.size() || s[i] != '"') {
        return std::nullopt;
    }
    const std::size_t close = s.find_first_of("\"\\\n", i + 1);
    if (close == std::string::npos || s[close] != '"' || close == i + 1) {
        return std::nullopt;
    }
    const std::size_t after = skipBlanks(close + 1);
    if (after >= s.size() || (s[after] != ',' && s[after] != ')')) {
        return std::nullopt; // a built key such as "bnInfo" + number
    }
    return s.substr(i + 1, close - i - 1);
}

std::set<std::string> KeysInSources() {
    const char* const functions[] = {"LanguageStr", "ConvertStr", "Info",    "Warning",
                                     "Question",    "TextOr",     "WarnText"};
    std::set<std::string> keys;
    for (const char* top : {"src", "apps"}) {
        const fs::path root = fs::path(KVR4_SOURCE_DIR) / top;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
                continue;
            }
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string s = text.str();
            for (const std::string name : functions) {
                for (std::size_t at = s.find(name); at != std::string::npos;
                     at = s.find(name, at + 1)) {
                    const bool wordStart =
                        at == 0 || (std::isalnum(static_cast<unsigned char>(s[at - 1])) == 0 &&
                                    s[at - 1] != '_');
                    if (!wordStart) {
                        continue;
                    }
                    if (auto key = LiteralArgument(s, at + name.size())) {
                        keys.insert(*key);
                    }
                }
            }
        }
    }
    return keys;
}

struct LoadedFile {
    std::uint32_t result = 0;
    std::map<std::string, std::string> entries; // the file's own entries, before the built-ins
};

LoadedFile Load(const std::string& file, TAppSprache language) {
    std::ifstream in(kLangDir + "/" + file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    LoadedFile out;
    out.result = LoadLanguageText(content, language, kLangDir);
    for (std::size_t i = 0; i < GetLanguageKeyCount(); ++i) {
        const std::string key = GetLanguageKey(i);
        if (key == "#!BeginRC") {
            break;
        }
        out.entries.emplace(key, GetLanguageText(i)); // first definition wins, as in lookups
    }
    Close_Language();
    return out;
}

class LanguageFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AppIncCode = "KVR4par210";
        german_ = Load("KVR4par_D.LTF", spDeutsch);
        english_ = Load("KVR4par_E.LTF", spEnglish);
    }
    static LoadedFile german_;
    static LoadedFile english_;
};
LoadedFile LanguageFiles::german_;
LoadedFile LanguageFiles::english_;

TEST_F(LanguageFiles, LoadWithoutError) {
    EXPECT_EQ(german_.result, 0u) << std::hex << german_.result;
    EXPECT_EQ(english_.result, 0u) << std::hex << english_.result;
}

TEST_F(LanguageFiles, DefineEveryKeyTheProgramLooksUp) {
    std::set<std::string> keys = KeysInSources();
    ASSERT_FALSE(keys.empty()); // the scan itself works
    for (const std::string& k : RuntimeKeys()) {
        keys.insert(k);
    }
    for (const std::string& key : keys) {
        if (key.rfind("w32_", 0) == 0) {
            continue; // built into the program, in English, for any file
        }
        EXPECT_TRUE(german_.entries.count(key)) << "German file lacks " << key;
        EXPECT_TRUE(english_.entries.count(key)) << "English file lacks " << key;
    }
}

// The placeholders of a text, in order: "%s", "%d", ...
std::string Placeholders(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%') {
            out += text.substr(i, 2);
            ++i;
        }
    }
    return out;
}

TEST_F(LanguageFiles, HoldTheSameKeysWithTheSamePlaceholders) {
    for (const auto& [key, text] : german_.entries) {
        if (key.rfind("w32_", 0) == 0) {
            continue; // German overrides of built-in texts; English uses the built-ins
        }
        auto e = english_.entries.find(key);
        if (e == english_.entries.end()) {
            ADD_FAILURE() << "English file lacks " << key;
            continue;
        }
        EXPECT_EQ(Placeholders(text), Placeholders(e->second)) << key;
    }
    for (const auto& [key, text] : english_.entries) {
        EXPECT_TRUE(german_.entries.count(key)) << "German file lacks " << key;
    }
}

TEST_F(LanguageFiles, StartUpFindsBothBesideTheProgram) {
    test::TempDir dir;
    for (const auto& entry : fs::directory_iterator(kLangDir)) {
        fs::copy_file(entry.path(), fs::path(dir.path()) / entry.path().filename());
    }
    dir.write("KVR4par.INI", "[Application]\nLanguage=D\n");
    Win32libOptions o;
    o.programDir = dir.path();
    o.appName = "KVR4par";
    o.dataDirs = std::vector<std::string>{};
    ASSERT_EQ(InitWin32lib("KVR4par210", "KVR4par210", wiLanguageSeeINI, o), 0u);
    ASSERT_EQ(AppSpracheCount(), 2u);
    EXPECT_EQ(LanguageMenuStr(0), "Deutsch");
    EXPECT_EQ(LanguageMenuStr(1), "English");
    EXPECT_EQ(LanguageStr("mgYes"), "&Ja");
    EXPECT_EQ(LanguageStr("NotInteger"), "'%s' ist kein gültiger Integerwert");
    EXPECT_EQ(Change_Language(spEnglish), 0u);
    EXPECT_EQ(LanguageStr("NotInteger"), "'%s' is not a valid integer value");
    Done_Language();
    DoneWin32lib();
}

} // namespace
} // namespace kvr4
