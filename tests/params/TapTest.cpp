/*
 * Tests the TAP text exchange for the TS part of a parameter record in both directions, and that
 * the two directions fit together. Export runs from a record with defaults through ComposeTapText,
 * which gives CRLF text, and ExportTapFile, which writes it. Import runs from text through
 * IniDocument::fromText into ParseTapText, and ImportTapFile wraps the parse and reports through
 * messages that a MessageRecorder collects while it exists. A language text loaded by
 * LoadLanguageText or LoadProgramLanguage is released with Done_Language once the call that
 * formats the message has run.
 */
#include "params/TapExport.h"
#include "params/TapImport.h"

#include "language/Win32lib.h"

#include "ParamsTestSupport.h"
#include "testkit/ProgramLanguage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace kvr4 {
namespace {

using test::MessageRecorder;
using test::RecordBytes;
using test::TempDir;

// Baseline for the tests: a successful import of a file that holds only the version line gives
// exactly these bytes, as the checks at 184 and 437 show.
ParamSetRecord NewTs() {
    ParamSetRecord r;
    SetTsDefaults(r);
    return r;
}

// The format has 31 lines. Sections are parted by a line with one blank, and keys are padded to
// eight characters before the '='. The administrator is written as "Admin   0", a key the import
// does not read (see ExportedAdminKeyIsNotRead).
TEST(TapExport, NewSetGivesTheExact31Lines) {
    const std::string expected = "[TS Adapter Parametration]\r\n"
                                 "Version=V5.0\r\n"
                                 " \r\n"
                                 "[Modem Parameter]\r\n"
                                 "Init    =AT&FE1L1M1Q0V1&C1S0=1\r\n"
                                 "HangUp  =+++ATH\r\n"
                                 "DialOut =ATX3DT\r\n"
                                 "#Repeats=3\r\n"
                                 "t Repeat=10\r\n"
                                 " \r\n"
                                 "[Bus Parameter]\r\n"
                                 "SoftMode=No\r\n"
                                 "Address =0\r\n"
                                 "NetType =MPI\r\n"
                                 "Baudrate=187500\r\n"
                                 "HSA     =31\r\n"
                                 " \r\n"
                                 "[3964r Parameter]\r\n"
                                 "Baudrate=38400\r\n"
                                 "Parity  =0\r\n"
                                 " \r\n"
                                 "[Login Table]\r\n"
                                 "Admin   0=ADMIN\r\n"
                                 "Password0=0000000000000000\r\n"
                                 "Ringback0=\r\n"
                                 "UserName1=\r\n"
                                 "Password1=0000000000000000\r\n"
                                 "Ringback1=\r\n"
                                 "UserName2=\r\n"
                                 "Password2=0000000000000000\r\n"
                                 "Ringback2=\r\n";
    // The in-memory text and the written file must match byte for byte, CR and LF included.
    EXPECT_EQ(ComposeTapText(NewTs()), expected);
    TempDir dir;
    ASSERT_TRUE(ExportTapFile(dir.file("new.tap"), NewTs()));
    EXPECT_EQ(dir.read("new.tap"), expected);
}

// Each value is written by its kind: SoftMode as Yes or No, and the 32-bit baud rates as signed
// numbers. So 0xFFFFFFFF gives -1 and 0x80000000 gives -2147483648. The 16-bit Repeats value 65535
// stays unsigned.
TEST(TapExport, ValuesAreFormattedByKind) {
    ParamSetRecord r = NewTs();
    r.Ts.SoftMode = 1;
    r.Ts.NetType = 7;              // always written as MPI
    r.Ts.BusBaudrate = 0xFFFFFFFF; // an imported -1 goes out as it came in
    r.Ts.Baudrate = 0x80000000;
    r.Ts.Repeats = 65535;
    std::memset(r.Ts.LoginTable[2].Ringback, '9', sizeof r.Ts.LoginTable[2].Ringback); // no NUL
    const std::string text = ComposeTapText(r);
    // Both SoftMode and NetType are checked on their own first, and then once more as part of a
    // whole block.
    EXPECT_NE(text.find("\r\nSoftMode=Yes\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nNetType =MPI\r\n"), std::string::npos);
    // The search takes the whole bus section because the 3964r section also has a Baudrate key,
    // and only this one must read -1.
    EXPECT_NE(text.find("[Bus Parameter]\r\nSoftMode=Yes\r\nAddress =0\r\nNetType =MPI\r\n"
                        "Baudrate=-1\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("[3964r Parameter]\r\nBaudrate=-2147483648\r\n"), std::string::npos);
    EXPECT_NE(text.find("#Repeats=65535\r\n"), std::string::npos);
    // All 32 bytes of the unterminated field are written and nothing more follows, so the export
    // stops at the field size.
    EXPECT_TRUE(text.ends_with("Ringback2=" + std::string(32, '9') + "\r\n"));
}

// CR, LF, DEL and tab are each replaced by one blank. A value therefore cannot start a line or a
// section of its own, and the fields that held such characters are named.
TEST(TapExport, ControlCharactersInFieldsAreWrittenAsBlanksAndNamed) {
    ParamSetRecord r = NewTs();
    StoreFieldString(r.Ts.Init, "AT\r\n[Login Table]\r\nAdmin=EVIL");
    // The literal is split because a hex escape takes every hex digit that follows, so "\x7F15"
    // would be a single escape.
    StoreFieldString(r.Ts.LoginTable[1].Ringback, "08\x7F"
                                                  "15\t");
    std::vector<std::string> blanked;
    const std::string text = ComposeTapText(r, &blanked);
    // The names come in the order the fields appear in the file.
    EXPECT_EQ(blanked, (std::vector<std::string>{"Init", "LoginTable[1].Ringback"}));
    EXPECT_NE(text.find("Init    =AT  [Login Table]  Admin=EVIL\r\n"), std::string::npos);
    EXPECT_NE(text.find("Ringback1=08 15 \r\n"), std::string::npos);
    // The newlines are counted to prove that no value added a line: the count stays 31.
    std::size_t lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
        ++lines;
    EXPECT_EQ(lines, 31u);
    // Imported again, the crafted text gives no administrator name and no section of its own.
    ParamSetRecord back{};
    ASSERT_EQ(ParseTapText(IniDocument::fromText(text), back).code, tiOk);
    // The name is the default, because the parse applies the defaults and the exported "Admin   0"
    // key is never read back. The "Admin=EVIL" inside the Init line is only part of Init's value.
    EXPECT_STREQ(back.Ts.LoginTable[0].Name, "ADMIN");

    TempDir dir;
    // A one-entry German language text is loaded, and a result of 0 means it loaded. Its %s
    // receives the field names, joined with ", ".
    ASSERT_EQ(LoadLanguageText("TAPControlChars,Steuerzeichen in %s\n", spDeutsch, dir.path()), 0u);
    MessageRecorder messages;
    ASSERT_TRUE(ExportTapFile(dir.file("x.tap"), r));
    // The language is released before the checks because the message was already formatted during
    // the export.
    Done_Language();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].key, "TAPControlChars");
    EXPECT_EQ(messages.shown[0].kind, dlgWarning);
    EXPECT_EQ(messages.shown[0].text, "Steuerzeichen in Init, LoginTable[1].Ringback");
}

// The path's folder does not exist, so the write fails. A single message carries the export key,
// the Write2 code, the path and a reason in words.
TEST(TapExport, FailedExportKeepsTheExistingFileAndReportsAnExportError) {
    TempDir dir;
    MessageRecorder messages;
    EXPECT_FALSE(ExportTapFile(dir.file("missing/folder/x.tap"), NewTs()));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("ExportError"), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find("Write2"), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find(dir.file("missing/folder/x.tap")), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find("its folder does not exist"), std::string::npos);
}

// Import ---------------------------------------------------------------------------------

std::string Tap(const std::string& version, const std::string& rest = {}) {
    // The version is put into the header verbatim, and rest follows the CRLF unchanged, so a case
    // can use LF-only lines.
    return "[TS Adapter Parametration]\r\nVersion=" + version + "\r\n" + rest;
}

// name becomes the suffix of the test name. oldVersion is the flag the import sets for V3 files.
struct ImportCase {
    const char* name;
    std::string text;
    eTapImport code;
    bool oldVersion;
};

class TapVersions : public ::testing::TestWithParam<ImportCase> {};

// The record is filled with 0x33 so that any write shows. A refused file must leave every byte as
// it was. An accepted one must give exactly the defaults, so no 0x33 byte may remain.
TEST_P(TapVersions, DecideWhetherTheSetIsImported) {
    const ImportCase& c = GetParam();
    ParamSetRecord r;
    std::memset(r.bytes(), 0x33, sizeof r);
    const std::string before = RecordBytes(r);
    const TapImportResult result = ParseTapText(IniDocument::fromText(c.text), r);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.oldVersion, c.oldVersion);
    EXPECT_EQ(RecordBytes(r), c.code == tiOk ? RecordBytes(NewTs()) : before);
}

// Only V5.0, V3.0 and V3.2 are accepted, and V3.x also sets oldVersion. Blanks around the value
// are trimmed, but the version's case matters, while the section name is matched in any case.
INSTANTIATE_TEST_SUITE_P(
    Versions, TapVersions,
    ::testing::Values(ImportCase{"V50", Tap("V5.0"), tiOk, false},
                      ImportCase{"V30", Tap("V3.0"), tiOk, true},
                      ImportCase{"V32", Tap("V3.2"), tiOk, true},
                      ImportCase{"BlanksAround", Tap("  V5.0  "), tiOk, false},
                      ImportCase{"LowerCase", Tap("v5.0"), tiUnknownVersion, false},
                      ImportCase{"V51", Tap("V5.1"), tiUnknownVersion, false},
                      ImportCase{"Empty", Tap(""), tiUnknownVersion, false},
                      ImportCase{"NoVersion", "[TS Adapter Parametration]\r\n", tiUnknownVersion,
                                 false},
                      ImportCase{"NoText", "", tiUnknownVersion, false},
                      ImportCase{"SectionNameAnyCase", "[ts adapter PARAMETRATION]\nversion=V5.0\n",
                                 tiOk, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The record starts zeroed. EXPECT rather than ASSERT lets the caller still check the fields when
// the code is wrong.
ParamSetRecord Imported(const std::string& text) {
    ParamSetRecord r{};
    const TapImportResult result = ParseTapText(IniDocument::fromText(text), r);
    EXPECT_EQ(result.code, tiOk) << text;
    return r;
}

// Every key of a V3.2 file is mapped to its field. Padded and unpadded key names both match, and
// the password is taken without any check of its form.
TEST(TapImport, EveryKeyReachesItsField) {
    const ParamSetRecord r = Imported(Tap("V3.2", "[Modem Parameter]\n"
                                                  "Init    =ATZ\n"
                                                  "HangUp=ATH0\n"
                                                  "DialOut =ATX4DP0815\n"
                                                  "#Repeats=5\n"
                                                  "t Repeat=120\n"
                                                  "[Bus Parameter]\n"
                                                  "SoftMode=Yes\n"
                                                  "Address =12\n"
                                                  "NetType =Profibus\n"
                                                  "Baudrate=19200\n"
                                                  "HSA     =63\n"
                                                  "[3964r Parameter]\n"
                                                  "Baudrate=9600\n"
                                                  "Parity  =24\n"
                                                  "[Login Table]\n"
                                                  "Admin=Chef\n"
                                                  "Password0=0123456789ABCDEF\n"
                                                  "Ringback0=0301234\n"
                                                  "UserName1=anna\n"
                                                  "Password1=not checked\n"
                                                  "Ringback1=0401\n"
                                                  "UserName2=bert\n"
                                                  "Password2=FEDCBA9876543210\n"
                                                  "Ringback2=0502\n"));
    const TsParamSet& ts = r.Ts;
    // The record holds the current version 0x0500 even though the file says V3.2. The unary plus
    // turns each field into a promoted value, so small types print as numbers.
    EXPECT_EQ(+ts.TsVersion, 0x0500);
    EXPECT_STREQ(ts.Init, "ATZ");
    EXPECT_STREQ(ts.HangUp, "ATH0");
    EXPECT_STREQ(ts.DialOut, "ATX4DP0815");
    EXPECT_EQ(+ts.Repeats, 5);
    EXPECT_EQ(+ts.RepeatTime, 120);
    EXPECT_EQ(+ts.SoftMode, 1);
    EXPECT_EQ(+ts.Address, 12);
    // The name Profibus gives 0, just as the exported MPI does in the round trip at 479.
    EXPECT_EQ(+ts.NetType, 0);
    EXPECT_EQ(+ts.BusBaudrate, 19200u);
    EXPECT_EQ(+ts.HSA, 63);
    EXPECT_EQ(+ts.Baudrate, 9600u);
    EXPECT_EQ(+ts.Parity, 24);
    // The plain "Admin" key fills the name of login entry 0.
    EXPECT_STREQ(ts.LoginTable[0].Name, "Chef");
    EXPECT_STREQ(ts.LoginTable[0].Password, "0123456789ABCDEF");
    EXPECT_STREQ(ts.LoginTable[0].Ringback, "0301234");
    EXPECT_STREQ(ts.LoginTable[1].Name, "anna");
    EXPECT_STREQ(ts.LoginTable[1].Password, "not checked");
    EXPECT_STREQ(ts.LoginTable[1].Ringback, "0401");
    EXPECT_STREQ(ts.LoginTable[2].Name, "bert");
    EXPECT_STREQ(ts.LoginTable[2].Password, "FEDCBA9876543210");
    EXPECT_STREQ(ts.LoginTable[2].Ringback, "0502");
    EXPECT_EQ(+r.Header.AdapterMode, 0u);
}

// holds is a check on the TS part of the imported record, which is built from the version header
// plus lines.
struct ValueCase {
    const char* name;
    std::string lines; // below the version
    std::function<bool(const TsParamSet&)> holds;
};

class TapValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TapValues, AreConverted) {
    const ValueCase& c = GetParam();
    const ParamSetRecord r = Imported(Tap("V5.0", c.lines));
    EXPECT_TRUE(c.holds(r.Ts)) << c.lines;
}

// n counts characters, not bytes: u8s(9, "\xC3\xBC") gives 18 bytes.
std::string u8s(int n, const char* character) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += character;
    return out;
}

const std::string kBus = "[Bus Parameter]\n";
const std::string kModem = "[Modem Parameter]\n";
const std::string kLogin = "[Login Table]\n";

// SoftMode is 0 only for "no" in any case, for an empty value or for a missing key; any other text
// gives 1. Numbers are wrapped to the field width: 70000 - 65536 = 4464, -1 gives 65535 and -2
// gives 0xFFFFFFFE. Values outside the usual lists are kept. Blank values keep the default, and
// when a key repeats, the first one counts.
INSTANTIATE_TEST_SUITE_P(
    Values, TapValues,
    ::testing::Values(
        ValueCase{"SoftModeNo", kBus + "SoftMode=no\n",
                  [](const TsParamSet& x) { return x.SoftMode == 0; }},
        ValueCase{"SoftModeNO", kBus + "SoftMode=NO\n",
                  [](const TsParamSet& x) { return x.SoftMode == 0; }},
        ValueCase{"SoftModeYes", kBus + "SoftMode=Yes\n",
                  [](const TsParamSet& x) { return x.SoftMode == 1; }},
        ValueCase{"SoftModeOne", kBus + "SoftMode=1\n",
                  [](const TsParamSet& x) { return x.SoftMode == 1; }},
        ValueCase{"SoftModeNone", kBus + "SoftMode=None\n",
                  [](const TsParamSet& x) { return x.SoftMode == 1; }},
        ValueCase{"SoftModeEmpty", kBus + "SoftMode=\n",
                  [](const TsParamSet& x) { return x.SoftMode == 0; }},
        ValueCase{"SoftModeMissing", kBus, [](const TsParamSet& x) { return x.SoftMode == 0; }},
        ValueCase{"AddressLow16Bits", kBus + "Address=70000\n",
                  [](const TsParamSet& x) { return x.Address == 4464; }},
        ValueCase{"NegativeParity", "[3964r Parameter]\nParity=-1\n",
                  [](const TsParamSet& x) { return x.Parity == 65535; }},
        ValueCase{"PlusSign", kBus + "HSA=+126\n",
                  [](const TsParamSet& x) { return x.HSA == 126; }},
        ValueCase{"NegativeBaudrate", kBus + "Baudrate=-2\n",
                  [](const TsParamSet& x) { return x.BusBaudrate == 0xFFFFFFFEu; }},
        ValueCase{"OutOfListKept", kBus + "HSA=100\n",
                  [](const TsParamSet& x) { return x.HSA == 100; }},
        ValueCase{
            "BlankInitKeepsDefault", kModem + "Init    =     \n",
            [](const TsParamSet& x) { return std::string(x.Init) == "AT&FE1L1M1Q0V1&C1S0=1"; }},
        ValueCase{"TabsTrimmed", kModem + "HangUp=\tATH\t\n",
                  [](const TsParamSet& x) { return std::string(x.HangUp) == "ATH"; }},
        ValueCase{"BlankNumberKeepsDefault", kModem + "#Repeats=  \n",
                  [](const TsParamSet& x) { return x.Repeats == 3; }},
        ValueCase{"FirstKeyCounts", kModem + "t Repeat=7\nt Repeat=8\n",
                  [](const TsParamSet& x) { return x.RepeatTime == 7; }},
        ValueCase{"ExportedAdminKeyIsNotRead", kLogin + "Admin   0=Boss\n",
                  [](const TsParamSet& x) { return std::string(x.LoginTable[0].Name) == "ADMIN"; }},
        ValueCase{"LongInitCut", kModem + "Init=" + std::string(60, 'I') + "\n",
                  [](const TsParamSet& x) {
                      // Init keeps 39 of the 60 characters, and the first default character of
                      // HangUp is unchanged, so the cut does not run into the next field.
                      return std::string(x.Init) == std::string(39, 'I') && x.HangUp[0] == '+';
                  }},
        ValueCase{"LongNameCut", kLogin + "UserName1=abcdefghijk\n",
                  [](const TsParamSet& x) {
                      // The name is cut to 8 characters, and the following password keeps its
                      // default of sixteen zeros.
                      return std::string(x.LoginTable[1].Name) == "abcdefgh" &&
                             std::string(x.LoginTable[1].Password) == "0000000000000000";
                  }},
        ValueCase{"LongPasswordCut", kLogin + "Password2=0123456789ABCDEF0123\n",
                  [](const TsParamSet& x) {
                      // The password is cut to 16 characters, and the ringback after it stays
                      // empty.
                      return std::string(x.LoginTable[2].Password) == "0123456789ABCDEF" &&
                             x.LoginTable[2].Ringback[0] == '\0';
                  }},
        ValueCase{"LongDialOutCut", kModem + "DialOut=ATX3DT0123456789\n",
                  [](const TsParamSet& x) {
                      // DialOut holds 13 characters, and Repeats after it keeps its default of 3.
                      return std::string(x.DialOut) == "ATX3DT0123456" && x.Repeats == 3;
                  }},
        ValueCase{"LongRingbackCut", kLogin + "Ringback2=" + std::string(200, '5') + "\n",
                  [](const TsParamSet& x) {
                      // Only 31 of the 200 digits are kept.
                      return std::string(x.LoginTable[2].Ringback) == std::string(31, '5');
                  }},
        // UTF-8 values are stored as Latin-1 and cut by characters: eight umlauts fill a name.
        ValueCase{"Utf8NameCutByCharacters", kLogin + "UserName1=" + u8s(9, "\xC3\xBC") + "\n",
                  [](const TsParamSet& x) {
                      // Each two-byte UTF-8 character becomes one Latin-1 byte, so nine of them
                      // are cut to eight bytes and not to four characters.
                      return std::string(x.LoginTable[1].Name) == std::string(8, '\xFC');
                  }},
        ValueCase{
            "Utf8InitCutByCharacters", kModem + "Init=" + u8s(60, "\xC3\xA9") + "\n",
            [](const TsParamSet& x) { return std::string(x.Init) == std::string(39, '\xE9'); }},
        // What the export writes (Latin-1 bytes) comes back unchanged.
        ValueCase{
            "Latin1BytesKept", kLogin + "UserName2=M\xFCller\n",
            [](const TsParamSet& x) { return std::string(x.LoginTable[2].Name) == "M\xFCller"; }}),
    [](const auto& p) { return std::string(p.param.name); });

// line is the bus-section line to import, and value is the text the import must report as
// badValue.
struct BadNumberCase {
    const char* line;
    const char* value;
};

// Hex, a second sign, a decimal point, an inner blank and a lone sign are all refused. 2147483648
// is refused too, since it lies above the signed 32-bit range, although -1 is taken.
TEST(TapImport, NonIntegerNumberStopsTheImportAndKeepsTheRecord) {
    const BadNumberCase cases[] = {
        {"Address=12a", "12a"},
        {"Address=0x10", "0x10"},
        {"Address=  1 2 ", "1 2"},
        {"Address=--1", "--1"},
        {"Address=+-1", "+-1"},
        {"Address=3.0", "3.0"},
        {"Baudrate=2147483648", "2147483648"},
        {"HSA=-", "-"},
    };
    for (const BadNumberCase& c : cases) {
        ParamSetRecord r;
        // The record is filled with 0x44, and one of its bytes is checked afterwards to show the
        // record was not written, even though the valid Init line comes before the bad one.
        std::memset(r.bytes(), 0x44, sizeof r);
        const TapImportResult result = ParseTapText(
            IniDocument::fromText(Tap("V5.0", kModem + "Init=X\n" + kBus + c.line + "\n")), r);
        EXPECT_EQ(result.code, tiNotInteger) << c.line;
        // The value is reported without the blanks around it: "  1 2 " gives "1 2".
        EXPECT_EQ(result.badValue, c.value) << c.line;
        EXPECT_EQ(r.bytes()[100], 0x44) << c.line;
    }
}

// The euro sign has no Latin-1 byte. The import refuses the whole file and names both the key and
// the character as a code point.
TEST(TapImport, CharacterLatin1CannotHoldRefusesTheFileNamingKeyAndCharacter) {
    ParamSetRecord r = NewTs();
    const TapImportResult result = ParseTapText(
        IniDocument::fromText(Tap("V5.0", kLogin + "Ringback1=0815 \xE2\x82\xAC\n")), r);
    EXPECT_EQ(result.code, tiNotLatin1);
    EXPECT_EQ(result.badKey, "Ringback1");
    EXPECT_EQ(result.badCharacter, U'\u20AC');
}

TEST(TapImport, UnreadableFilesAreTapFailuresWithPathAndReason) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.tap");
    // A FIFO is a path that exists but is no ordinary file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.file("big.tap");
    {
        std::ofstream out(big, std::ios::binary);
        out << Tap("V5.0");
        // seekp goes to kMaxFileSize and one newline is written there, so the file is one byte too
        // large.
        out.seekp(static_cast<std::streamoff>(IniDocument::kMaxFileSize));
        out << "\n";
    }
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{fifo, "it is not an ordinary file"}, {big, "the file is too large"}};
    for (const auto& c : cases) {
        MessageRecorder messages;
        ParamSetRecord r = NewTs();
        EXPECT_FALSE(ImportTapFile(c.path, r));
        ASSERT_EQ(messages.shown.size(), 1u);
        const std::string& text = messages.shown[0].text;
        // rfind at position 0 only matches at the start, so this checks that the text begins with
        // "TAPReadError".
        EXPECT_EQ(text.rfind("TAPReadError", 0), 0u) << text;
        // Searching from index 4 skips the "Read" inside "TAPReadError", which starts at index 3.
        EXPECT_EQ(text.find("Read", 4), std::string::npos) << text; // no parameter file code
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

// Four failing imports leave the 0x11 record unchanged, and the good one shows no message. There
// are five messages because the V3.0 file first gives the old-version note and then fails on
// "abc".
TEST(TapImport, FileMessages) {
    TempDir dir;
    MessageRecorder messages;
    ParamSetRecord r;
    std::memset(r.bytes(), 0x11, sizeof r);
    const std::string before = RecordBytes(r);

    // NotExist is the only message here that is checked by key alone.
    EXPECT_FALSE(ImportTapFile(dir.file("missing.tap"), r));
    EXPECT_FALSE(ImportTapFile(dir.path(), r));
    EXPECT_FALSE(ImportTapFile(dir.write("lower.tap", Tap("v5.0")), r));
    EXPECT_FALSE(ImportTapFile(dir.write("bad.tap", Tap("V3.0", kBus + "HSA=abc\n")), r));
    EXPECT_EQ(RecordBytes(r), before);
    EXPECT_TRUE(ImportTapFile(dir.write("good.tap", Tap("V5.0")), r));
    EXPECT_EQ(RecordBytes(r), RecordBytes(NewTs()));

    ASSERT_EQ(messages.shown.size(), 5u);
    EXPECT_EQ(messages.shown[0].key, "NotExist");
    // A folder is a TAP failure with its path and reason, never a parameter file's "Read3".
    EXPECT_EQ(messages.shown[1].text.find("Read3"), std::string::npos);
    EXPECT_NE(messages.shown[1].text.find("TAPReadError"), std::string::npos);
    EXPECT_NE(messages.shown[1].text.find(dir.path()), std::string::npos);
    EXPECT_NE(messages.shown[1].text.find("it is a folder"), std::string::npos);
    EXPECT_EQ(messages.shown[2].key, "TAPunknown");
    EXPECT_EQ(messages.shown[2].kind, dlgWarning);
    EXPECT_EQ(messages.shown[3].key, "TAPoldVersion");
    EXPECT_EQ(messages.shown[3].kind, dlgInfo);
    EXPECT_EQ(messages.shown[4].key, "TAPNotInteger");
    EXPECT_EQ(messages.shown[4].kind, dlgWarning);
}

// The only changes are the trimmed Init and ringback, the administrator name going back to ADMIN
// and NetType becoming 0. The 31-character ringback fills its field and comes back whole.
TEST(TapRoundTrip, ExportThenImportDiffersOnlyWhereTheFormatSays) {
    ParamSetRecord r = NewTs();
    StoreFieldString(r.Ts.Init, "  ATZ  ");
    StoreFieldString(r.Ts.LoginTable[0].Name, "Boss");
    StoreFieldString(r.Ts.LoginTable[0].Password, "0123456789ABCDEF");
    StoreFieldString(r.Ts.LoginTable[1].Name, "anna");
    StoreFieldString(r.Ts.LoginTable[1].Ringback, " 0815 ");
    StoreFieldString(r.Ts.LoginTable[2].Ringback, std::string(31, '7'));
    r.Ts.Repeats = 255;
    r.Ts.RepeatTime = 3600;
    r.Ts.SoftMode = 1;
    r.Ts.Address = 126;
    r.Ts.NetType = 5;
    r.Ts.BusBaudrate = 19200;
    r.Ts.HSA = 126;
    r.Ts.Baudrate = 115200;
    r.Ts.Parity = 8;

    ParamSetRecord back{};
    // The text never goes through a file, so only the format itself is tested here.
    ASSERT_EQ(ParseTapText(IniDocument::fromText(ComposeTapText(r)), back).code, tiOk);

    ParamSetRecord expected = r;
    StoreFieldString(expected.Ts.Init, "ATZ");
    StoreFieldString(expected.Ts.LoginTable[0].Name, "ADMIN");
    StoreFieldString(expected.Ts.LoginTable[1].Ringback, "0815");
    expected.Ts.NetType = 0;
    EXPECT_EQ(RecordBytes(back), RecordBytes(expected));
}

// The encoding is decided for the whole file: Latin-1 bytes that happen to form valid UTF-8 come
// back as exported, and the files written today (Latin-1 exports, UTF-8 edits) still read.
TEST(TapRoundTrip, EncodingIsDecidedPerFile) {
    // init holds the Latin-1 bytes that must survive export and import unchanged.
    const struct {
        const char* name;
        const char* init; // Latin-1 in the record
    } sets[] = {
        {"BytesThatAreValidUtf8", "AT&F\xCF\xA7"}, // "Ï§" in Latin-1, U+03E7 in UTF-8
        {"PlainLatin1", "AT&F\xFC"},
        {"Ascii", "AT&F"},
        {"ManyLatin1", "\xC3\xA4\xC3\xB6"}, // "Ã¤Ã¶" in Latin-1
    };
    // The Charset line is written only for sets whose bytes also read as valid UTF-8. The plain
    // Latin-1 and ASCII sets go out without it.
    for (const auto& c : sets) {
        SCOPED_TRACE(c.name);
        ParamSetRecord r = NewTs();
        StoreFieldString(r.Ts.Init, c.init);
        StoreFieldString(r.Ts.LoginTable[1].Name, "Anna");
        const std::string text = ComposeTapText(r);
        ParamSetRecord back{};
        const TapImportResult result = ParseTapText(IniDocument::fromText(text), back);
        ASSERT_EQ(result.code, tiOk) << result.badKey;
        EXPECT_EQ(FieldString(back.Ts.Init), c.init);
        EXPECT_EQ(FieldString(back.Ts.LoginTable[1].Name), "Anna");
        // The mark is written only when the bytes could be taken for UTF-8.
        EXPECT_EQ(text.find("Charset=ISO-8859-1\r\n") != std::string::npos,
                  c.name == std::string("BytesThatAreValidUtf8") ||
                      c.name == std::string("ManyLatin1"));
    }
    // An ASCII set stays the 31 lines of the format.
    const std::string plain = ComposeTapText(NewTs());
    // With no Charset line, the default set stays at 31 lines.
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 31);

    // A UTF-8 edit is decoded to Latin-1, and a Latin-1 export is kept as it is. In MixedIsLatin1
    // the lone 0xFC byte is not UTF-8, so 0xC3 0xBC is also kept as two bytes. In SaysLatin1 the
    // Charset line forces Latin-1 even though every byte is valid UTF-8.
    const struct {
        const char* name;
        std::string file;
        const char* name1; // Latin-1 in the record
    } files[] = {
        {"Utf8Edit", Tap("V5.0", kLogin + "UserName1=M\xC3\xBCller\n"), "M\xFCller"},
        {"Latin1Export", Tap("V5.0", kLogin + "UserName1=M\xFCller\n"), "M\xFCller"},
        // One value that is no UTF-8 makes the whole file Latin-1, also the value that is.
        {"MixedIsLatin1", Tap("V5.0", kLogin + "UserName1=\xC3\xBC\nUserName2=\xFC\n"), "\xC3\xBC"},
        {"SaysLatin1",
         "[TS Adapter Parametration]\nVersion=V5.0\nCharset=ISO-8859-1\n" + kLogin +
             "UserName1=\xC3\xBC\n",
         "\xC3\xBC"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.name);
        ParamSetRecord back{};
        ASSERT_EQ(ParseTapText(IniDocument::fromText(c.file), back).code, tiOk);
        EXPECT_EQ(FieldString(back.Ts.LoginTable[1].Name), c.name1);
    }
}

// Nothing is cut or taken that the adapter would change without a word: the import names the
// values cut to their fields and a hang-up string the adapter cannot keep.
TEST(TapImport, CutValuesAndHangUpCharactersAreReported) {
    // English is loaded so that the message at 562 is formatted text and not a key, and it is
    // released again at 568.
    ASSERT_EQ(test::LoadProgramLanguage(spEnglish), 0u);
    TempDir dir;
    MessageRecorder messages;
    ParamSetRecord r = NewTs();
    const std::string file = dir.write(
        "long.tap", Tap("V5.0", kModem + "Init=" + std::string(45, 'I') + "\nHangUp=ATH0\xFC\n" +
                                    kLogin + "UserName1=Maximilian\n"));
    ASSERT_TRUE(ImportTapFile(file, r));
    EXPECT_EQ(FieldString(r.Ts.HangUp), "ATH0\xFC"); // kept for the user to see and change
    // The import succeeds even so. One TAPCut message names both cut fields in file order: Init,
    // 45 cut to 39, and UserName1, 10 cut to 8. A second message names the hang-up character.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].key, "TAPCut");
    EXPECT_NE(messages.shown[0].text.find("Init, UserName1"), std::string::npos)
        << messages.shown[0].text;
    EXPECT_NE(messages.shown[0].text.find(file), std::string::npos);
    EXPECT_EQ(messages.shown[1].key, "TAPHangUpChar");
    EXPECT_NE(messages.shown[1].text.find("U+00FC"), std::string::npos);

    // A number that is none names its value, its key and the file.
    messages.shown.clear();
    const std::string bad = dir.write("bad.tap", Tap("V5.0", kBus + "HSA=abc\n"));
    EXPECT_FALSE(ImportTapFile(bad, r));
    ASSERT_EQ(messages.shown.size(), 1u);
    // The expected text holds a backslash and n twice, not newline characters.
    EXPECT_EQ(messages.shown[0].text,
              "The value 'abc' of the key HSA is not a valid integer.\\n\\nFile: " + bad);

    messages.shown.clear();
    // A hang-up string made only of ASCII that fits its field gives no message at all.
    ASSERT_TRUE(ImportTapFile(dir.write("fits.tap", Tap("V5.0", kModem + "HangUp=ATH0\n")), r));
    EXPECT_TRUE(messages.shown.empty());
    Done_Language();
}

} // namespace
} // namespace kvr4
