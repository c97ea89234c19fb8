/*
 * Tests how language texts are looked up. SetUp loads a small German table from a string, and
 * TearDown closes it again. Each parameter case then checks two things for one key: LanguageStr,
 * which returns the raw stored text, and ConvertStr, which turns the escapes into tabs and line
 * breaks. The cases cover empty keys, misses with and without silent mode, case-sensitive
 * matching, "!DI" direct text, the 255/256 key-length boundary, and which escapes are converted
 * and which are kept.
 */
#include "language/TextLookup.h"
#include "language/Win32lib.h"

#include <gtest/gtest.h>

namespace kvr4 {
namespace {

class TextLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // The C++ literals double every backslash, so the table itself holds single-backslash
        // escapes such as \t, \n, \p and a trailing lone backslash.
        ASSERT_EQ(LoadLanguageText("!LTF,KVR4par210,Deutsch,Deutsch\n"
                                   "aNew,Neu\n"
                                   "kTab,eins\\tzwei\n"
                                   "kBreaks,a\\nb\\pc\n"
                                   "kOther,a\\xb\\\\\n"
                                   "kEnd,ende\\\n"
                                   "kPct,100 %s\n",
                                   spDeutsch, "/nonexistent"),
                  0u);
    }
    void TearDown() override { Close_Language(); }
};

struct LookupCase {
    const char* name;
    std::string key;
    bool silent;
    std::string language;
    std::string convert;
};

class Lookups : public TextLookup, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(Lookups, FollowTheRulesInOrder) {
    const LookupCase& c = GetParam();
    // The "missing" cases show the lookup rule: a miss returns the key itself, unless silent is
    // set, in which case it returns an empty string.
    EXPECT_EQ(LanguageStr(c.key, c.silent), c.language);
    EXPECT_EQ(ConvertStr(c.key, c.silent), c.convert);
    // Every conversion keeps the length: the two-character "\t" becomes two spaces ("eins\tzwei"
    // gives "eins  zwei"), and "\n" and "\p" each become "\r\n".
    EXPECT_EQ(ConvertStr(c.key, c.silent).size(), LanguageStr(c.key, c.silent).size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lookups,
    ::testing::Values(
        LookupCase{"empty_key", "", false, "", ""},
        LookupCase{"empty_key_silent", "", true, "", ""},
        LookupCase{"found", "aNew", false, "Neu", "Neu"},
        LookupCase{"found_silent", "aNew", true, "Neu", "Neu"},
        LookupCase{"missing", "aMissing", false, "aMissing", "aMissing"},
        LookupCase{"missing_silent", "aMissing", true, "", ""},
        LookupCase{"case_sensitive", "anew", false, "anew", "anew"},
        LookupCase{"direct_text", "!DIplain \\t text", false, "plain \\t text", "plain    text"},
        LookupCase{"direct_text_empty", "!DI", false, "", ""},
        LookupCase{"direct_text_silent", "!DIx", true, "x", "x"},
        LookupCase{"key_of_255_looked_up", std::string(255, 'k'), true, "", ""},
        LookupCase{"key_of_256_returned", std::string(256, 'k'), true, std::string(256, 'k'),
                   std::string(256, 'k')},
        LookupCase{"key_of_256_beats_direct_text", "!DI" + std::string(253, 'k'), false,
                   "!DI" + std::string(253, 'k'), "!DI" + std::string(253, 'k')},
        LookupCase{"tab_escape", "kTab", false, "eins\\tzwei", "eins  zwei"},
        LookupCase{"line_escapes", "kBreaks", false, "a\\nb\\pc", "a\r\nb\r\nc"},
        LookupCase{"other_escapes_kept", "kOther", false, "a\\xb\\\\", "a\\xb\\\\"},
        LookupCase{"trailing_backslash_kept", "kEnd", false, "ende\\", "ende\\"},
        LookupCase{"percent_untouched", "kPct", false, "100 %s", "100 %s"}),
    [](const auto& p) { return std::string(p.param.name); });

// Once the table is closed, a lookup misses exactly like an unknown key: non-silent returns the
// key, silent returns "".
TEST_F(TextLookup, NoTableMeansEveryLookupMisses) {
    Close_Language();
    EXPECT_EQ(LanguageStr("aNew"), "aNew");
    EXPECT_EQ(ConvertStr("aNew", true), "");
}

} // namespace
} // namespace kvr4
