/*
 * Checks the language loader through the fixture's loadGerman, which writes a settings file and a
 * German language file into a private program folder and calls InitWin32lib. Each test then checks
 * the packed return code, or what LanguageStr, GetLanguageKey and GetLanguageText give back. Two
 * parameterised suites cover the codes for malformed input and the texts stored for well-formed
 * entries, while single tests cover include depth, include blow-up, include paths and key order.
 * The last two tests drive TextTable directly to check its byte layout, its growth and its lookup.
 * Each test gets a fresh folder, and the fixture's TearDown unloads language and library so no
 * table outlives its test.
 */
#include "language/TextLookup.h"
#include "language/TextTable.h"
#include "language/Win32lib.h"

#include "LanguageFixture.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace kvr4 {
namespace {

using test::Header;
using test::LanguageFixture;

class Loader : public LanguageFixture {};

// The include file header of a German include.
const std::string kInc = "!LTC,KVR4par210,Deutsch\n";

// Concatenates part n times; an n of zero or less gives the empty string.
std::string repeat(const std::string& part, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += part;
    }
    return s;
}

// lines(11, "k1,v") gives eleven "k1,v\n" lines, used below to push a later line onto a known line
// number.
std::string lines(int n, const std::string& line) {
    return repeat(line + "\n", n);
}

// One malformed input and the code it must give. Because name also becomes the gtest case name
// through the lambda at the end of the instantiation, it may hold only letters, digits and
// underscores.
struct ErrorCase {
    const char* name;
    std::string body;                                      // after the header line
    // An entry whose name ends in '/' is made as a folder, not a file (see the loop in the test
    // body).
    std::vector<std::pair<std::string, std::string>> incs; // include files beside the program
    std::uint32_t expected;
};

class LoaderErrors : public LanguageFixture, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LoaderErrors, GiveTheirPackedCode) {
    const ErrorCase& c = GetParam();
    for (const auto& [name, bytes] : c.incs) {
        // A folder named like an include file lets the loader find the name but fail to read it,
        // which gives the cannot-open code in include_cannot_open.
        if (name.back() == '/') {
            ::mkdir((programDir() + "/" + name).c_str(), 0700);
        } else {
            write(name, bytes);
        }
    }
    EXPECT_EQ(loadGerman(c.body), c.expected) << std::hex << "0x" << loadGerman(c.body);
    // The built-in entries are there whatever went wrong, so the error can be shown.
    EXPECT_EQ(LanguageStr("w32_8003", true).substr(0, 19), "**  Fatal error  **");
}

// Line numbers count the header line of a language file (line 1), not that of an include.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderErrors,
    ::testing::Values(
        ErrorCase{"wrong_command", "aa,1\n!XYZ\n", {}, 0x00038003},
        ErrorCase{"wrong_command_lone_bang", "!\n", {}, 0x00028003},
        ErrorCase{"lower_case_command", "!inc,x\n", {}, 0x00028003},
        ErrorCase{"wrong_command_in_include_line_12",
                  "!INC,sub\n",
                  {{"sub.LTC", kInc + lines(11, "k1,v") + "!BAD\nk2,v\n"}},
                  0x000C8103},
        ErrorCase{"wrong_command_last_line_of_include_without_newline",
                  "!INC,sub\nzz,after\n",
                  {{"sub.LTC", kInc + lines(11, "k1,v") + "!BAD"}},
                  0x000C8103},
        ErrorCase{"continuation_without_key", "\"text\"\n", {}, 0x00028004},
        ErrorCase{"continuation_after_comment_still_pending", "aa,x\n;c\n\"more\"\n", {}, 0},
        ErrorCase{"unknown_label", "aa,@nolabel@ text\n", {}, 0x00028006},
        ErrorCase{"unknown_label_in_label", "@a,@b@\n", {}, 0x00028006},
        ErrorCase{"include_name_empty", "!INC,\n", {}, 0x00028008},
        ErrorCase{"include_missing", "!INC,nothere\n", {}, 0x00028008},
        ErrorCase{"include_cannot_open", "!INC,folder\n", {{"folder.LTC/", ""}}, 0x00028009},
        ErrorCase{
            "include_wrong_code", "!INC,sub\n", {{"sub.LTC", "!LTC,Other,Deutsch\n"}}, 0x00008110},
        ErrorCase{"include_wrong_language",
                  "!INC,sub\n",
                  {{"sub.LTC", "!LTC,KVR4par210,E\n"}},
                  0x00008110},
        ErrorCase{
            "include_wrong_tag", "!INC,sub\n", {{"sub.LTC", "!LTF,KVR4par210,D\n"}}, 0x00008110},
        ErrorCase{"include_empty_file", "!INC,sub\n", {{"sub.LTC", ""}}, 0x00008110},
        ErrorCase{"include_first_line_empty_is_skipped",
                  "!INC,sub\naa,x\n",
                  {{"sub.LTC", "\n!BAD\n"}},
                  0},
        ErrorCase{"include_header_only", "!INC,sub\naa,x\n", {{"sub.LTC", kInc}}, 0},
        ErrorCase{"key_one_character", "a,text\n", {}, 0x00028011},
        ErrorCase{"key_empty", ",text\n", {}, 0x00028011},
        ErrorCase{"key_without_comma", "abc\n", {}, 0x00028012},
        ErrorCase{"key_with_blank_text", "abc,   \n", {}, 0x00028012},
        ErrorCase{"label_without_text", "@lab,\n", {}, 0x00028012},
        ErrorCase{"label_empty_name_is_no_error", "@,x\n@@,y\n", {}, 0},
        ErrorCase{"first_error_stops_the_load", "a,x\n!BAD\n", {}, 0x00028011},
        ErrorCase{"eof_ends_the_file", "aa,x\n!EOF\n!BAD\n", {}, 0},
        ErrorCase{"eof_ends_the_include_only",
                  "!INC,sub\n!BAD\n",
                  {{"sub.LTC", kInc + "!EOF\n!ALSOBAD\n"}},
                  0x00038003},
        ErrorCase{"tab_fnt_accepted", "!TAB,4\n!FNT,Arial\n", {}, 0},
        ErrorCase{"very_long_comment_line", ";" + std::string(200000, 'c') + "\naa,x\n", {}, 0},
        ErrorCase{
            "very_long_text_refused", "aa," + std::string(70000, 't') + "\n", {}, w32NoMemory},
        ErrorCase{"nul_and_control_bytes", std::string("aa,x\0y\x01\n\x7f\xff,z\n", 13), {}, 0},
        ErrorCase{"text_too_long_by_labels",
                  "@a,\"" + std::string(4000, 'x') + "\"\nbb," + repeat("@a@", 40) + "\n",
                  {},
                  w32NoMemory}),
    [](const auto& p) { return std::string(p.param.name); });

// The language file includes inc0, and each incN includes inc(N+1), so the include in inc8 is the
// ninth nested one and is the one refused.
TEST_F(Loader, IncludeChainDeeperThanNineLevelsIsRefused) {
    // inc0 includes inc1 ... ; the include command in inc8 (level 9) is refused. (An include
    // on the last line of a file follows once that file is closed, so it adds no level.)
    for (int i = 0; i < 10; ++i) {
        // "end,x" after the include keeps it off the last line, so each include really nests
        // instead of following once the file is closed. inc9 is written as well, so the refusal
        // comes from the depth and not from a missing file.
        write("inc" + std::to_string(i) + ".LTC", kInc + "k" + std::to_string(i) + ",v\n!INC,inc" +
                                                      std::to_string(i + 1) + "\nend,x\n");
    }
    EXPECT_EQ(loadGerman("!INC,inc0\n"), 0x00028907u);
    // k8 comes from the deepest file read, from the line before its refused include, so entries
    // read before the error stay in the table.
    EXPECT_EQ(LanguageStr("k8"), "v");
}

TEST_F(Loader, IncludeLoopsEndWithAnErrorInsteadOfRunningForever) {
    // Nine files each including the next 50 times would be read 50^8 times.
    for (int i = 0; i < 9; ++i) {
        // fan0 to fan7 each hold 50 includes of the next file; only fan8 holds a key.
        write("fan" + std::to_string(i) + ".LTC",
              kInc + (i < 8 ? lines(50, "!INC,fan" + std::to_string(i + 1)) : "kf,v\n"));
    }
    // Compared through Win32libErrorNumber rather than as a whole packed code. kf being found
    // shows the first chain reached the bottom before the count ran out.
    std::uint32_t code = loadGerman(lines(50, "!INC,fan0"));
    EXPECT_EQ(Win32libErrorNumber(code), w32TooManyIncludes);
    EXPECT_EQ(LanguageStr("kf"), "v");
}

// Covers three spellings of an include name without the .LTC ending: quoted with blanks around it,
// relative with a backslash, and relative with a slash. Since the program sits in <tmp>/bin, ".."
// leads to the root where writeRoot puts the files.
TEST_F(Loader, IncludesFromProgramFolderAndFromRootWithEitherSeparator) {
    write("here.LTC", kInc + "kHere,from bin\n");
    writeRoot("up1.LTC", kInc + "kUp1,from root\n");
    writeRoot("up2.LTC", kInc + "kUp2,also root\n");
    // kAfter checks that reading goes on in the language file after the includes have been closed.
    ASSERT_EQ(loadGerman("!INC, \"here\" \n!INC,..\\up1\n!INC,../up2\nkAfter,back\n"), 0u);
    EXPECT_EQ(LanguageStr("kHere"), "from bin");
    EXPECT_EQ(LanguageStr("kUp1"), "from root");
    EXPECT_EQ(LanguageStr("kUp2"), "also root");
    EXPECT_EQ(LanguageStr("kAfter"), "back");
}

struct EntryCase {
    const char* name;
    std::string body;
    std::string key;
    std::string text;
};

class LoaderEntries : public LanguageFixture, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(LoaderEntries, StoreTheText) {
    const EntryCase& c = GetParam();
    // ASSERT, because a failed load would make the lookup below meaningless.
    ASSERT_EQ(loadGerman(c.body), 0u);
    EXPECT_EQ(LanguageStr(c.key), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderEntries,
    ::testing::Values(
        EntryCase{"blank_after_comma", "aNew,  Neu\n", "aNew", "Neu"},
        EntryCase{"no_blank_after_comma", "aNew,Neu\n", "aNew", "Neu"},
        EntryCase{"key_padded", "  aNew   ,Neu \t \n", "aNew", "Neu"},
        EntryCase{"quotes_keep_blanks", "kq,\"  two  \"\n", "kq", "  two  "},
        EntryCase{"two_quotes_empty_text", "kq,\"\"\n", "kq", ""},
        EntryCase{"single_quote_empty_text", "kq,\"\n", "kq", ""},
        EntryCase{"comma_in_text", "mNew,&Neu,Neues Dokument\n", "mNew", "&Neu,Neues Dokument"},
        EntryCase{"crlf", "aa,x\r\nbb,y\r\n", "bb", "y"},
        EntryCase{"no_final_newline", "aa,x\nbb,last", "bb", "last"},
        EntryCase{"hash_key_is_ordinary", "#k,v\n", "#k", "v"},
        EntryCase{"first_definition_wins", "dup,one\ndup,two\n", "dup", "one"},
        EntryCase{"file_shadows_builtin", "mgOk,Jawohl\n", "mgOk", "Jawohl"},
        EntryCase{"builtin_after_file", "aa,x\n", "mgYes", "Yes"},
        EntryCase{"builtin_label_expanded", "aa,x\n", "w32_8002",
                  "**  Fatal error  **\\n\\nNo language file *.LTF found !\\n"},
        EntryCase{"file_label_shadows_builtin_label", "@w32_error,Fehler: \naa,x\n", "w32_8005",
                  "Fehler:Not enough memory to load language modul !\\n"},
        EntryCase{"continuation_joined_with_one_blank", "kc,first\n\"second\"\n", "kc",
                  "first second"},
        EntryCase{"continuation_after_escape_no_blank", "kc,first\\n\n\"second\"\n", "kc",
                  "first\\nsecond"},
        EntryCase{"continuation_after_blank_no_blank", "kc,\"first \"\n\"second\"\n", "kc",
                  "first second"},
        EntryCase{"continuation_after_one_char", "kc,a\n\"b\"\n", "kc", "a b"},
        EntryCase{"continuation_over_comment_and_blank_line", "kc,a\n;x\n\n\"b\"\n", "kc", "a b"},
        EntryCase{"label_substituted", "@L,Datei\nkl,@L@ laden\n", "kl", "Datei laden"},
        EntryCase{"label_at_end_without_closing", "@L,Datei\nkl,Neue @L\n", "kl", "Neue Datei"},
        EntryCase{"label_with_at_signs_stripped", "@L@,\"x \"\nkl,@L@@L@\n", "kl", "x x "},
        EntryCase{"label_from_label", "@A,eins\n@B,@A@ zwei\nkl,@B@ drei\n", "kl",
                  "eins zwei drei"},
        EntryCase{"label_in_continuation", "@L,X\nkl,a\n\"@L@\"\n", "kl", "a X"},
        EntryCase{"double_at_removed", "kl,a@@b\n", "kl", "ab"},
        EntryCase{"lone_at_end_removed", "kl,ab@\n", "kl", "ab"},
        EntryCase{"label_names_case_sensitive_but_text_first", "@L,one\n@L,two\nkl,@L@\n", "kl",
                  "one"},
        EntryCase{"key_cut_to_128", std::string(200, 'K') + ",long\n", std::string(128, 'K'),
                  "long"},
        EntryCase{"key_field_over_255_cut_to_128", std::string(300, 'K') + ",longer\n",
                  std::string(128, 'K'), "longer"},
        EntryCase{"nul_byte_kept_in_text", std::string("kn,a\0b\n", 8), "kn",
                  std::string("a\0b", 3)}),
    [](const auto& p) { return std::string(p.param.name); });

// LanguageStr without the second argument gives back the asked key when it is not found ("anew"),
// while with true it gives the empty string.
TEST_F(Loader, KeysAreCaseSensitiveAndTheLastKeyEndsTheSearch) {
    ASSERT_EQ(loadGerman("aNew,Neu\nxx,#!LastKey\nhidden,never\n"), 0u);
    EXPECT_EQ(LanguageStr("aNew"), "Neu");
    EXPECT_EQ(LanguageStr("anew"), "anew");
    EXPECT_EQ(LanguageStr("hidden", true), "");
    // Built-ins are appended behind the file's records, so the #!LastKey entry at index 1 hides
    // them from the search just as it hides "hidden".
    EXPECT_EQ(LanguageStr("mgOk", true), ""); // built-ins lie behind the early last key
    // The records are all there, in file order, with the built-ins behind them.
    ASSERT_GE(GetLanguageKeyCount(), 4u);
    EXPECT_EQ(GetLanguageKey(0), "aNew");
    EXPECT_EQ(GetLanguageText(0), "Neu");
    EXPECT_EQ(GetLanguageKey(2), "hidden");
    // Index 3 is the first built-in record, right after the file's three records.
    EXPECT_EQ(GetLanguageKey(3), "#!BeginRC");
    EXPECT_EQ(GetLanguageKey(GetLanguageKeyCount() - 1), "#!LastKey");
    // An index equal to the count is one past the end and gives the empty string.
    EXPECT_EQ(GetLanguageKey(GetLanguageKeyCount()), "");
}

TEST(TextTableLayout, RecordsArePackedByHand) {
    TextTable t;
    t.reset(64);
    ASSERT_TRUE(t.append("aNew", "Neu"));
    ASSERT_TRUE(t.append("#!LastKey", "#!LastKey"));
    const std::uint8_t* p = t.data();
    // 4 + 3 + 11 = 18 bytes; text at 4 + 10 = 14; key length, "aNe" as compare word.
    const std::vector<std::uint8_t> first(p, p + 18);
    // Trace: bytes 0–3 hold the record length 18 and bytes 4–7 the text offset 14. That offset is
    // 8 header bytes + 1 length byte + 4 key bytes + 1 NUL, and 14 + "Neu" + NUL = 18.
    EXPECT_EQ(first, (std::vector<std::uint8_t>{18, 0, 0, 0, 14, 0, 0, 0, 4, 'a', 'N', 'e', 'w', 0,
                                                'N', 'e', 'u', 0}));
    // The last record's length carries the end flag 0x7FF00000: 9 + 9 + 11 = 29.
    EXPECT_EQ((std::vector<std::uint8_t>(p + 18, p + 22)),
              (std::vector<std::uint8_t>{29, 0, 0xF0, 0x7F}));
    // 47 of the 64 bytes reserved by reset are used.
    EXPECT_EQ(t.used(), 18u + 29u);
    EXPECT_EQ(t.capacity(), 64u);
    // Growing: a record beyond the capacity adds 8192-byte steps.
    ASSERT_TRUE(t.append("big", std::string(100, 'x')));
    EXPECT_EQ(t.capacity(), 64u + 8192u);
    EXPECT_EQ(t.key(1), "#!LastKey");
    EXPECT_EQ(t.text(2), std::string(100, 'x'));
    EXPECT_EQ(t.key(0), "aNew"); // reading backwards after reading forwards
    EXPECT_EQ(t.text(1), "#!LastKey");
    EXPECT_EQ(t.key(3), "");
    // find stops at the #!LastKey record, so "big" is stored at index 2 but cannot be found.
    EXPECT_FALSE(t.find("big").has_value()); // behind the last key
    // Free space is 8256 − 161 = 8095 bytes and the record needs 4 + 9000 + 11 = 9015, so
    // appendIfFits refuses instead of growing as append does.
    EXPECT_FALSE(t.appendIfFits("huge", std::string(9000, 'y')));
}

// The compare word holds the key length with the first three characters, so "ab" and "abc" already
// differ in the length byte.
TEST(TextTableLayout, QuickCompareWordDoesNotConfuseShortKeys) {
    TextTable t;
    t.reset(256);
    ASSERT_TRUE(t.append("ab", "two"));
    ASSERT_TRUE(t.append("abc", "three"));
    ASSERT_TRUE(t.append("abd", "other"));
    ASSERT_TRUE(t.append("abcd", "four"));
    EXPECT_EQ(t.find("ab"), "two");
    EXPECT_EQ(t.find("abc"), "three");
    EXPECT_EQ(t.find("abcd"), "four");
    EXPECT_FALSE(t.find("a").has_value());
    // "abce" has the same length and the same first three characters as "abcd", so its compare
    // word matches and only the full key comparison rejects it.
    EXPECT_FALSE(t.find("abce").has_value());
}

} // namespace
} // namespace kvr4
