// The language-file parser on its own: bytes (and include files) in, a text table, a result
// code and the declared language out, with the program's context left alone.

#include "language/LanguageFile.h"
#include "language/Win32lib.h"

#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace kvr4 {
namespace {

// Main file header: tag, include code, language, menu text.
const std::string kHeader = "!LTF,KVR4par210,Deutsch,Deutsch\n";
// Include file header: tag, code and language, with no menu text.
const std::string kInc = "!LTC,KVR4par210,Deutsch\n";

// Options for loading German while no language is in force yet. The include folder doesn't exist
// unless the test passes its own.
LanguageLoadOptions German(const std::string& includeDir = "/nonexistent/") {
    LanguageLoadOptions o;
    o.Language = spDeutsch;
    o.Current = spNone;
    o.IncludeCode = "KVR4par210";
    o.IncludeDir = includeDir;
    return o;
}

// Gives nullopt for a missing key, so an expectation can demand that a key is absent.
std::optional<std::string> Text(const LanguageLoadResult& r, std::string_view key) {
    if (auto t = r.Table.find(key)) {
        return std::string(*t);
    }
    return std::nullopt;
}

struct ParseCase {
    const char* name;
    std::string content;
    // The result code of the parse; 0 on success.
    std::uint32_t error;
    // nullopt when the file declares no language, as in a file without a header.
    std::optional<TAppSprache> declared;
    // Keys and the text each must have; nullopt: the key must not be found.
    std::vector<std::pair<std::string, std::optional<std::string>>> entries;
};

class ParseLanguageFileCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseLanguageFileCases, GiveTheTableTheCodeAndTheLanguage) {
    const ParseCase& c = GetParam();
    const LanguageLoadResult r = ParseLanguageFile(c.content, German());
    // Codes are printed in hex to match the way the cases write them.
    EXPECT_EQ(r.Error, c.error) << std::hex << "0x" << r.Error;
    EXPECT_EQ(r.Declared, c.declared);
    for (const auto& [key, text] : c.entries) {
        EXPECT_EQ(Text(r, key), text) << key;
    }
    // Whatever the file held, the built-in entries close the table, so errors can be shown.
    ASSERT_GT(r.Table.count(), 0u);
    EXPECT_EQ(r.Table.key(r.Table.count() - 1), "#!LastKey");
}

// 4000 bytes; five copies of it make a label of about 20000 bytes.
const std::string kBig4000(4000, 'x');

// The parse stops at the first bad line, but keeps the entries before it and the built-ins: "!BAD"
// gives 0x00038003 with "aa" found and "bb" missing. A 70000-byte text line loses the whole file
// and gives w32NoMemory, while a 300000-byte comment line is harmless. "!EOF" ends reading, so the
// "!BAD" after it causes no error. Both Latin-1 bytes and NUL bytes inside a text come through
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseLanguageFileCases,
    ::testing::Values(
        ParseCase{"header_and_keys",
                  kHeader + "aNew,Neu\nmOpen,&Öffnen\n",
                  0,
                  spDeutsch,
                  {{"aNew", "Neu"}, {"mOpen", "&Öffnen"}, {"mgOk", "Ok"}}},
        ParseCase{"without_header_no_language", "aNew,Neu\n", 0, std::nullopt, {{"aNew", "Neu"}}},
        ParseCase{"byte_order_mark_before_header",
                  "\xEF\xBB\xBF" + kHeader + "aNew,Neu\n",
                  0,
                  spDeutsch,
                  {{"aNew", "Neu"}}},
        ParseCase{"crlf_line_ends",
                  "!LTF,KVR4par210,Deutsch,Deutsch\r\naa,x\r\nbb,\"y \"\r\n",
                  0,
                  spDeutsch,
                  {{"aa", "x"}, {"bb", "y "}}},
        ParseCase{"latin1_and_utf8_bytes_kept_as_they_are",
                  kHeader + "k1,Gr\xFC\xDF" + "e\nk2,Grüße\n",
                  0,
                  spDeutsch,
                  {{"k1", "Gr\xFC\xDF"
                          "e"},
                   {"k2", "Grüße"}}},
        ParseCase{"error_keeps_the_entries_before_it_and_the_language",
                  kHeader + "aa,x\n!BAD\nbb,y\n",
                  0x00038003,
                  spDeutsch,
                  {{"aa", "x"}, {"bb", std::nullopt}, {"mgOk", "Ok"}}},
        ParseCase{"one_character_key", kHeader + "a,x\n", 0x00028011, spDeutsch, {}},
        ParseCase{"key_without_text", kHeader + "abc\n", 0x00028012, spDeutsch, {}},
        ParseCase{"continuation_first", "\"more\"\n", 0x00018004, std::nullopt, {}},
        ParseCase{"overlong_text_line",
                  "aa," + std::string(70000, 't') + "\n",
                  w32NoMemory,
                  std::nullopt,
                  {{"aa", std::nullopt}, {"mgOk", "Ok"}}},
        ParseCase{"overlong_comment_line",
                  ";" + std::string(300000, 'c') + "\naa,x\n",
                  0,
                  std::nullopt,
                  {{"aa", "x"}}},
        // The label table keeps the size the load started with (file size + 8192 bytes): a
        // label grown beyond it by substitution is dropped, and a reference to it is unknown.
        ParseCase{"label_beyond_the_label_table_dropped",
                  "@a,\"" + kBig4000 + "\"\n@b,@a@@a@@a@@a@@a@\nkk,@b@\n",
                  0x00038006,
                  std::nullopt,
                  {{"kk", std::nullopt}}},
        ParseCase{"nul_bytes_inside_text",
                  std::string("kn,a\0b\n", 7),
                  0,
                  std::nullopt,
                  {{"kn", std::string("a\0b", 3)}}},
        ParseCase{"empty_file", "", 0, std::nullopt, {{"mgYes", "Yes"}}},
        ParseCase{
            "eof_ends_the_file", kHeader + "aa,x\n!EOF\n!BAD\n", 0, spDeutsch, {{"aa", "x"}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ParseLanguageFile, LeavesTheProgramContextAlone) {
    // Globals are set to values the parse must not change.
    AppSprache = spEnglish;
    // Empties the program's own table, so a count of 0 afterwards shows the parse didn't fill it.
    Close_Language();
    const LanguageLoadResult r = ParseLanguageFile(kHeader + "aNew,Neu\n", German());
    ASSERT_EQ(r.Error, 0u);
    EXPECT_EQ(r.Declared, spDeutsch);
    EXPECT_EQ(AppSprache, spEnglish);
    EXPECT_EQ(GetLanguageKeyCount(), 0u);
    // Restores the global so that later tests start with no language.
    AppSprache = spNone;
}

TEST(ParseLanguageFile, DeclaresTheLanguageBeingLoadedWhateverTheHeaderSays) {
    LanguageLoadOptions o = German();
    // The header says Deutsch, but the options ask for English, and Declared follows the options.
    o.Language = spEnglish;
    EXPECT_EQ(ParseLanguageFile(kHeader, o).Declared, spEnglish);
}

TEST(ParseLanguageFile, ContentBeyondTheLimitGivesTheBuiltInsAlone) {
    const LanguageLoadResult r =
        ParseLanguageFile("aa,x\n" + std::string(kMaxLanguageFileSize, ';'), German());
    EXPECT_EQ(r.Error, w32NoMemory);
    EXPECT_EQ(r.Declared, std::nullopt);
    EXPECT_EQ(Text(r, "aa"), std::nullopt);
    EXPECT_EQ(Text(r, "mgOk"), "Ok");
}

// An include file's header must name the language in force: the one the load started in
// until the "!LTF" line, the language being loaded after it.
TEST(ParseLanguageFile, IncludeHeadersNameTheLanguageInForce) {
    test::TempDir dir;
    dir.write("sub.LTC", kInc + "kSub,aus sub\n");
    // This include's code, "Other", differs from the code in kInc.
    dir.write("other.LTC", "!LTC,Other,Deutsch\nkOther,other code\n");
    const std::string folder = dir.path() + "/";
    struct Case {
        const char* name;
        std::string content;
        TAppSprache current;
        std::string includeCode;
        std::uint32_t error;
    };
    // Before the "!LTF" line the include must name the language in force (spDeutsch passes, spNone
    // and spEnglish fail). Its code must also match the IncludeCode option, not the main file's
    // code.
    const Case cases[] = {
        {"after_the_header", kHeader + "!INC,sub\n", spNone, "KVR4par210", 0},
        {"before_any_header", "!INC,sub\n", spNone, "KVR4par210", 0x00008110},
        {"before_the_header_in_force", "!INC,sub\n", spDeutsch, "KVR4par210", 0},
        {"another_language_in_force", "!INC,sub\n", spEnglish, "KVR4par210", 0x00008110},
        {"include_code_from_options", kHeader + "!INC,other\n", spNone, "Other", 0},
        {"include_code_other_than_file", kHeader + "!INC,sub\n", spNone, "Other", 0x00008110},
    };
    for (const Case& c : cases) {
        LanguageLoadOptions o = German(folder);
        o.Current = c.current;
        o.IncludeCode = c.includeCode;
        const LanguageLoadResult r = ParseLanguageFile(c.content, o);
        EXPECT_EQ(r.Error, c.error) << c.name << std::hex << " 0x" << r.Error;
        if (c.error == 0) {
            // Either include may have been read, depending on the case.
            EXPECT_TRUE(Text(r, "kSub") || Text(r, "kOther")) << c.name;
        }
    }
}

TEST(ParseLanguageFile, IncludesFromTheFolderAndItsParent) {
    test::TempDir dir;
    ASSERT_EQ(::mkdir((dir.path() + "/bin").c_str(), 0700), 0);
    dir.write("bin/here.LTC", kInc + "kHere,hier\n");
    dir.write("up.LTC", kInc + "kUp,oben\n");
    const LanguageLoadResult r = ParseLanguageFile(
        kHeader + "!INC,here\n!INC,..\\up\nkAfter,danach\n", German(dir.path() + "/bin/"));
    ASSERT_EQ(r.Error, 0u) << std::hex << r.Error;
    EXPECT_EQ(Text(r, "kHere"), "hier");
    EXPECT_EQ(Text(r, "kUp"), "oben");
    EXPECT_EQ(Text(r, "kAfter"), "danach");
}

TEST(LoadLanguageFile, ReadsTheFileOrGivesNoLanguageFile) {
    test::TempDir dir;
    const std::string path = dir.write("KVR4par_D.LTF", kHeader + "aNew,Neu\n");
    const LanguageLoadResult good = LoadLanguageFile(path, German(dir.path() + "/"));
    EXPECT_EQ(good.Error, 0u);
    EXPECT_EQ(good.Declared, spDeutsch);
    EXPECT_EQ(Text(good, "aNew"), "Neu");

    // A missing file and a path that is a directory both give w32NoLanguageFile, with the
    // built-ins still in place.
    for (const std::string& bad : {dir.path() + "/missing.LTF", dir.path()}) {
        const LanguageLoadResult r = LoadLanguageFile(bad, German(dir.path() + "/"));
        EXPECT_EQ(r.Error, w32NoLanguageFile) << bad;
        EXPECT_EQ(r.Declared, std::nullopt);
        EXPECT_EQ(Text(r, "mgOk"), "Ok");
    }
}

TEST(BuiltInLanguageTable, HoldsTheErrorTextsAndEndsWithTheLastKey) {
    const LanguageLoadResult r = BuiltInLanguageTable();
    EXPECT_EQ(r.Error, 0u);
    EXPECT_EQ(r.Declared, std::nullopt);
    EXPECT_EQ(r.Table.key(0), "#!BeginRC");
    EXPECT_EQ(Text(r, "w32_8002"), "**  Fatal error  **\\n\\nNo language file *.LTF found !\\n");
    EXPECT_EQ(r.Table.key(r.Table.count() - 1), "#!LastKey");
    // The built-in table alone fits in one growth step of the table.
    EXPECT_EQ(r.Table.capacity(), TextTable::kGrowStep);
}

TEST(ReadLanguageFileHeader, ReadsTheFourFields) {
    struct Case {
        const char* name;
        std::string content;
        LanguageFileHeader expected;
    };
    // Blanks before a field are skipped. The code keeps its trailing blank, but the menu text
    // loses it. "englisch" and "D" are recognised as languages, while an unknown name gives
    // spNone. Only the first line is read, and a field is cut at 255 characters as in the field
    // reader.
    const Case cases[] = {
        {"plain", kHeader + "aa,x\n", {"!LTF", "KVR4par210", spDeutsch, "Deutsch"}},
        {"byte_order_mark_and_crlf",
         "\xEF\xBB\xBF!LTF,KVR4par210,English,English\r\n",
         {"!LTF", "KVR4par210", spEnglish, "English"}},
        {"blanks_before_fields_skipped_after_kept",
         "  !LTF, KVR4par210 ,\tenglisch, Menu text \n",
         {"!LTF", "KVR4par210 ", spEnglish, "Menu text"}},
        {"unknown_language", "!LTF,KVR4par210,Klingon,K\n", {"!LTF", "KVR4par210", spNone, "K"}},
        {"too_few_fields", "!LTF,KVR4par210\n", {"!LTF", "KVR4par210", spNone, ""}},
        {"only_the_first_line", "\n!LTF,KVR4par210,D,D\n", {"", "", spNone, ""}},
        {"empty", "", {"", "", spNone, ""}},
        {"field_cut_at_255",
         "!LTF,c,D," + std::string(300, 'm') + "\n",
         {"!LTF", "c", spDeutsch, std::string(255, 'm')}},
    };
    for (const Case& c : cases) {
        const LanguageFileHeader h = ReadLanguageFileHeader(c.content);
        EXPECT_EQ(h.Tag, c.expected.Tag) << c.name;
        EXPECT_EQ(h.Code, c.expected.Code) << c.name;
        EXPECT_EQ(h.Sprache, c.expected.Sprache) << c.name;
        EXPECT_EQ(h.MenuText, c.expected.MenuText) << c.name;
    }
}

} // namespace
} // namespace kvr4
