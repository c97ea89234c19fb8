/*
 * Tests IniDocument's parsing, editing and file round trips, plus ListFiles. The value cases build
 * a document with fromText and look up a section and key, with a cap on the value's length. The
 * set cases edit one key and compare the whole resulting text, so any change to comments, padding
 * or line endings shows up. The file cases run in a fresh temporary folder and cover saving and
 * loading, keeping permissions, refusing paths that are not regular files, and filtering by
 * extension.
 */
#include "platform/IniFile.h"
#include "platform/FileSystem.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {
namespace {

// One lookup case: the source text, the section and key to ask for, and the length cap. An
// expected value of std::nullopt means the key must not be found, while "" means it is found with
// an empty value. The name becomes the test's name through the lambda at the end of the
// instantiation.
struct ValueCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    std::size_t maxLen;
    std::optional<std::string> expected;
};

class IniValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(IniValue, ReadsLikeAProfileFile) {
    const ValueCase& c = GetParam();
    IniDocument doc = IniDocument::fromText(c.text);
    EXPECT_EQ(doc.value(c.section, c.key, c.maxLen), c.expected);
}

// 200 characters, longer than the cap of 127, so the cut_to_127 case shows the value being cut
// rather than kept whole.
const std::string kLong(200, 'x');

// In first_section_counts only the first [A] block is searched: the later [A] holding k=2 is not
// merged into it, so the lookup finds nothing. In key_before_any_section, a key above every header
// belongs to no section.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniValue,
    ::testing::Values(
        ValueCase{"plain", "[A]\nk=v\n", "A", "k", 127, "v"},
        ValueCase{"names_without_case", "[Modem Parameter]\nINIT=x\n", "modem parameter", "init",
                  127, "x"},
        ValueCase{"blanks_around_key_and_value", "[A]\n  Init    =   AT Z  \t\n", "A", "Init", 127,
                  "AT Z"},
        ValueCase{"blanks_in_section_header", "[ A ]\nk=1\n", "A", "k", 127, "1"},
        ValueCase{"first_key_counts", "[A]\nk=1\nk=2\n", "A", "k", 127, "1"},
        ValueCase{"first_section_counts", "[A]\nx=0\n[B]\nk=b\n[A]\nk=2\n", "A", "k", 127,
                  std::nullopt},
        ValueCase{"key_in_other_section", "[A]\nk=1\n[B]\nj=2\n", "B", "k", 127, std::nullopt},
        ValueCase{"missing_section", "[A]\nk=1\n", "C", "k", 127, std::nullopt},
        ValueCase{"key_before_any_section", "k=1\n[A]\n", "A", "k", 127, std::nullopt},
        ValueCase{"comment_line", "[A]\n;k=1\nk=2\n", "A", "k", 127, "2"},
        ValueCase{"line_without_equals_ignored", "[A]\nk\nk=3\n", "A", "k", 127, "3"},
        ValueCase{"empty_value", "[A]\nk=\n", "A", "k", 127, ""},
        ValueCase{"equals_in_value", "[A]\nk=a=b\n", "A", "k", 127, "a=b"},
        ValueCase{"crlf", "[A]\r\nk=v\r\n", "A", "k", 127, "v"},
        ValueCase{"no_final_newline", "[A]\nk=v", "A", "k", 127, "v"},
        ValueCase{"cut_to_127", "[A]\nk=" + kLong + "\n", "A", "k", 127, std::string(127, 'x')},
        ValueCase{"cut_to_3", "[A]\nk=abcdef\n", "A", "k", 3, "abc"},
        ValueCase{"unclosed_section_header_is_no_section", "[A\nk=1\n", "A", "k", 127,
                  std::nullopt}),
    [](const auto& p) { return std::string(p.param.name); });

// Before and after texts are compared byte for byte through text(), so every untouched line must
// come back unchanged.
struct SetCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class IniSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(IniSet, ChangesOnlyTheKey) {
    const SetCase& c = GetParam();
    IniDocument doc = IniDocument::fromText(c.before);
    doc.set(c.section, c.key, c.value);
    EXPECT_EQ(doc.text(), c.after);
}

// Section and key match regardless of case, so "a"/"K" finds k in [A]. The replaced line keeps its
// own key spelling and padding, but the new value goes straight after '='. A new key goes after
// the section's last key, before any blank line. Line-break characters in the value become spaces,
// so "a\nb=c\r" is stored as "a b=c ".
INSTANTIATE_TEST_SUITE_P(
    Cases, IniSet,
    ::testing::Values(
        SetCase{"replace_keeps_comments_and_order", "; head\n[A]\n; note\nx=1\nk=old\n[B]\nk=b\n",
                "a", "K", "new", "; head\n[A]\n; note\nx=1\nk=new\n[B]\nk=b\n"},
        SetCase{"replace_keeps_padded_key_and_crlf", "[A]\r\nInit    = x\r\nz=1\r\n", "A", "init",
                "ATZ", "[A]\r\nInit    =ATZ\r\nz=1\r\n"},
        SetCase{"replace_first_of_two", "[A]\nk=1\nk=2\n", "A", "k", "9", "[A]\nk=9\nk=2\n"},
        SetCase{"add_key_at_end_of_section_before_blank_line", "[A]\nx=1\n\n[B]\ny=2\n", "A", "k",
                "v", "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
        SetCase{"add_key_to_last_section_without_newline", "[A]\nx=1", "A", "k", "v",
                "[A]\nx=1\nk=v\n"},
        SetCase{"add_key_uses_crlf_of_file", "[A]\r\nx=1\r\n", "A", "k", "v",
                "[A]\r\nx=1\r\nk=v\r\n"},
        SetCase{"add_section_at_end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        SetCase{"add_section_after_text_without_newline", "; c", "B", "k", "v", "; c\n[B]\nk=v\n"},
        SetCase{"empty_document", "", "Application", "Instance", "1",
                "[Application]\nInstance=1\n"},
        SetCase{"line_breaks_in_value_cannot_add_lines", "[A]\nk=1\n", "A", "k", "a\nb=c\r",
                "[A]\nk=a b=c \n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Each test gets its own temporary folder, and SetUp stops the test when it could not be made.
// dir_ is declared after tmp_, so it reads the path of a folder that already exists.
class IniFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.ok()); }
    test::TempDir tmp_{"kvr4-ini"};
    const std::string dir_ = tmp_.path();
};

// The second save comes after chmod 0640, so the final mode check shows that saving over an
// existing file keeps its permissions. The loaded text shows the added key j after k, using the
// file's CRLF endings.
TEST_F(IniFiles, SaveThenLoadKeepsBytesAndPermissions) {
    const std::string path = dir_ + "/x.INI";
    IniDocument doc = IniDocument::fromText("[A]\r\nk=1\r\n");
    doc.set("A", "j", "2");
    ASSERT_TRUE(doc.save(path));
    ::chmod(path.c_str(), 0640);
    doc.set("A", "k", "3");
    ASSERT_TRUE(doc.save(path));
    auto loaded = IniDocument::load(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->text(), "[A]\r\nk=3\r\nj=2\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(ListFiles(dir_, "").size(), 1u);
}

// Opening a FIFO for reading normally blocks until a writer appears, so this case would hang if
// load opened it that way.
TEST_F(IniFiles, LoadRefusesWhatIsNoReadableFile) {
    EXPECT_FALSE(IniDocument::load(dir_ + "/missing.INI").has_value());
    EXPECT_FALSE(IniDocument::load(dir_).has_value()); // a folder
    const std::string fifo = dir_ + "/fifo.INI";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(IniDocument::load(fifo).has_value()); // and does not wait for a writer
}

TEST_F(IniFiles, SaveIntoMissingFolderFails) {
    IniDocument doc = IniDocument::fromText("[A]\n");
    EXPECT_FALSE(doc.save(dir_ + "/no/such/folder/x.INI"));
}

// Each file is written by saving the text "x". A folder named d.LTF and a file named just "LTF"
// must both be left out. Results come back sorted, with a.ltf before b.LTF, and a missing folder
// gives an empty list rather than an error.
TEST_F(IniFiles, ListFilesMatchesExtensionWithoutCaseSortedRegularFilesOnly) {
    for (const char* n : {"b.LTF", "a.ltf", "c.LTC", "LTF"}) {
        IniDocument::fromText("x").save(dir_ + "/" + n);
    }
    ::mkdir((dir_ + "/d.LTF").c_str(), 0700);
    EXPECT_EQ(ListFiles(dir_, ".LTF"),
              (std::vector<std::string>{dir_ + "/a.ltf", dir_ + "/b.LTF"}));
    EXPECT_TRUE(ListFiles(dir_ + "/missing", ".LTF").empty());
}

} // namespace
} // namespace kvr4
