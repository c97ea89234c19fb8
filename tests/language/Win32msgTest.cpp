/*
 * Tests the message layer without showing any window. SetUp loads a small German text table, and
 * the fixture's MessageRecorder collects the kind, key, final text and button order of each
 * message. One test drives Info, Warning and Question end to end. A parameter table checks
 * FormatMessageText placeholder by placeholder, and a last test maps loader status codes to
 * built-in warnings. TearDown closes the language, so each test starts from the same loaded table.
 */
#include "language/Win32msg.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "testkit/MessageRecorder.h"

#include <gtest/gtest.h>

namespace kvr4 {
namespace {

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        // Question returns whatever answer the recorder holds, so a test that needs another answer
        // sets it before asking.
        recorder_.answer = dlgYes;
        AppName = "KVR4par";
        // The table is passed as text and is not read from disk. The call must return 0, or every
        // test of the fixture stops here. The %% in Plain exercises the path where no arguments
        // are given.
        ASSERT_EQ(LoadLanguageText("!LTF,KVR4par210,Deutsch,Deutsch\n"
                                   "NotExist,Die Datei %s existiert nicht\n"
                                   "Count,%d von %u (%x)\n"
                                   "Plain,100%% sicher\n"
                                   "Real,%.1f V\n",
                                   spDeutsch, "/nonexistent"),
                  0u);
    }
    void TearDown() override { Close_Language(); }
    test::MessageRecorder recorder_;
};

TEST_F(Messages, KindsKeysTextsAndAnswers) {
    // With arguments the looked-up text is formatted, so the %s of NotExist takes a.skf.
    Info("NotExist", {std::string("a.skf")});
    Warning("Plain");
    recorder_.answer = dlgNo;
    // Question hands back the recorder's answer, here dlgNo, and the recorder keeps the button
    // order it was given.
    EXPECT_EQ(Question("Plain", dlgNoYesAbort), dlgNo);
    ASSERT_EQ(recorder_.shown.size(), 3u);
    EXPECT_EQ(recorder_.shown[0].kind, dlgInfo);
    EXPECT_EQ(recorder_.shown[0].key, "NotExist");
    EXPECT_EQ(recorder_.shown[0].text, "Die Datei a.skf existiert nicht");
    EXPECT_EQ(recorder_.shown[1].kind, dlgWarning);
    EXPECT_EQ(recorder_.shown[1].text, "100%% sicher"); // no arguments: not formatted
    EXPECT_EQ(recorder_.shown[2].kind, dlgQuestion);
    EXPECT_EQ(recorder_.shown[2].order, dlgNoYesAbort);
}

// One row of the format table. The name becomes the gtest case name, so it must be unique and hold
// only letters, digits and underscores.
struct FormatCase {
    const char* name;
    const char* format;
    MsgArgs args;
    std::string expected;
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, MatchPlaceholdersToArguments) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatMessageText(c.format, c.args), c.expected);
}

// Any mismatch between placeholders and arguments yields this whole error text instead of a partly
// formatted result.
const std::string kErr(kFormatErrorText);

// Results are capped at 4094 characters: %.5000f of 1.0 gives "1." and 4092 zeros, and a
// 5000-character %s keeps 4094. Widths of 400 and 600 stay below the cap and come out whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, Formats,
    ::testing::Values(
        FormatCase{"text", "<%s>", {std::string("x")}, "<x>"},
        FormatCase{"ints",
                   "%d/%u/%x/%05d",
                   {std::int64_t{-1}, std::int64_t{7}, std::int64_t{255}, std::int64_t{42}},
                   "-1/7/ff/00042"},
        FormatCase{"length_modifier_ignored", "%ld %lu", {std::int64_t{3}, std::int64_t{4}}, "3 4"},
        FormatCase{"double", "%.2f", {2.5}, "2.50"}, FormatCase{"percent", "100%%", {}, "100%"},
        FormatCase{"extra_argument_ignored", "%s", {std::string("a"), std::int64_t{1}}, "a"},
        FormatCase{"too_few_arguments", "%s %s", {std::string("a")}, kErr},
        FormatCase{"text_for_number", "%d", {std::string("a")}, kErr},
        FormatCase{"number_for_text", "%s", {std::int64_t{1}}, kErr},
        FormatCase{"double_for_int", "%d", {1.0}, kErr},
        FormatCase{"star_width", "%*d", {std::int64_t{1}}, kErr},
        FormatCase{"lone_percent_at_end", "50%", {}, kErr},
        FormatCase{"unknown_conversion", "%k", {std::int64_t{1}}, kErr},
        FormatCase{"huge_width_is_cut_not_overrun",
                   "%0400d",
                   {std::int64_t{1}},
                   std::string(399, '0') + "1"},
        FormatCase{"wide_field_kept_whole",
                   "%-600s|",
                   {std::string("x")},
                   "x" + std::string(599, ' ') + "|"},
        FormatCase{
            "huge_precision_cut_with_message", "%.5000f", {1.0}, "1." + std::string(4092, '0')},
        FormatCase{"cut_at_4094", "%s", {std::string(5000, 'a')}, std::string(4094, 'a')}),
    [](const auto& p) { return std::string(p.param.name); });

// A loader status code, the warning key expected for it, and the full built-in text.
struct LoaderErrorCase {
    std::uint32_t code;
    const char* key; // nullptr: nothing shown
    std::string text;
};

TEST_F(Messages, ShowWin32libErrorNamesKeyAndPlace) {
    // The built-in texts; the loaded file above does not override them.
    const std::string fatal = "**  Fatal error  **\\n\\n";
    // As these cases show, the low byte picks key w32_80xx, bits 8 to 11 give the first number of
    // the place and the high 16 bits give the second: 0x000C8103 shows < 1/12 >, and 0xFFFF8F12
    // shows < 15/65535 >. Texts keep backslash-n as two characters. The memory text carries no
    // place. Codes without the 0x8000 bit, or with low byte 0x00, 0x0A or 0x13, show nothing.
    const LoaderErrorCase cases[] = {
        {0x000C8103, "w32_8003", fatal + "Wrong command found in line < 1/12 > !\\n"},
        {0x00028003, "w32_8003", fatal + "Wrong command found in line < 0/2 > !\\n"},
        {0xFFFF8F12, "w32_8012",
         fatal + "No text found after searchkey, see in line < 15/65535 > !\\n"},
        {0x00008110, "w32_8010",
         fatal + "Include file has a wrong header, see in line < 1/0 > !\\n"},
        {0x8001, "w32_8001", fatal + "No KVR4par.INI file found !\\n"},
        {0x8002, "w32_8002", fatal + "No language file *.LTF found !\\n"},
        {0x8005, "w32_8005", fatal + "Not enough memory to load language modul !\\n"},
        {0x000C8105, "w32_8005", fatal + "Not enough memory to load language modul !\\n"},
        {0, nullptr, ""},
        {0x8000, nullptr, ""},
        {0x800A, nullptr, ""},
        {0x8013, nullptr, ""},
        {0x0013, nullptr, ""},
        {0x00010001, nullptr, ""},
    };
    for (const LoaderErrorCase& c : cases) {
        // Cleared each round so that the size check counts only this code's message.
        recorder_.shown.clear();
        Show_Win32lib_Error(c.code);
        if (c.key == nullptr) {
            // std::hex prints the failing code in hex within the failure message.
            EXPECT_TRUE(recorder_.shown.empty()) << std::hex << c.code;
            continue;
        }
        ASSERT_EQ(recorder_.shown.size(), 1u) << std::hex << c.code;
        EXPECT_EQ(recorder_.shown[0].kind, dlgWarning);
        EXPECT_EQ(recorder_.shown[0].key, c.key);
        EXPECT_EQ(recorder_.shown[0].text, c.text) << std::hex << c.code;
    }
}

} // namespace
} // namespace kvr4
