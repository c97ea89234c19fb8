/*
 * Tests the conversion between Latin-1 bytes and UTF-8. Every byte value must survive a round trip
 * through Latin1ToUtf8 and Utf8ToLatin1. Utf8ToLatin1 must refuse three kinds of input: a
 * character above U+00FF, a control character when controls are not allowed, and malformed UTF-8.
 * For each refusal it reports the kind, the offending character and its byte offset.
 * DescribeCharacter formats a character for messages.
 */
#include "params/Latin1.h"

#include <gtest/gtest.h>

namespace kvr4 {
namespace {

TEST(Latin1, EveryByteGoesToUtf8AndBack) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = Latin1ToUtf8(all);
    EXPECT_TRUE(IsValidUtf8(utf8));
    // Bytes 0x00 to 0x7F stay one byte each and 0x80 to 0xFF become two bytes each, so the 256
    // input bytes give 128 + 2 × 128 = 384 bytes.
    EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
    // Controls must be allowed here because the input holds bytes such as 0x0A, 0x7F and 0x9B,
    // which the refusal cases below show are refused otherwise.
    const Latin1Conversion back = Utf8ToLatin1(utf8, true);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.text, all);
    EXPECT_EQ(Latin1ToUtf8("Jos\xE9 M\xFCller"), "Jos\xC3\xA9 M\xC3\xBCller");
}

TEST(Latin1, GermanTextIsOneBytePerCharacter) {
    const Latin1Conversion c = Utf8ToLatin1("M\xC3\xBCllerin \xC3\x84\xC3\x96\xC3\x9C\xC3\x9F");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.text, "M\xFCllerin \xC4\xD6\xDC\xDF");
}

struct Refused {
    const char* name;
    std::string utf8;
    bool allowControls;
    eLatin1Refusal refusal;
    char32_t character;
    std::size_t position;
};

class Latin1Refusals : public ::testing::TestWithParam<Refused> {};

TEST_P(Latin1Refusals, NameTheCharacterAndWhereItIs) {
    const Refused& c = GetParam();
    const Latin1Conversion r = Utf8ToLatin1(c.utf8, c.allowControls);
    EXPECT_EQ(r.refusal, c.refusal);
    EXPECT_EQ(r.character, c.character);
    // The position is a byte offset into the UTF-8 input, not a character count: in "5 €" the euro
    // sign starts at byte 2.
    EXPECT_EQ(r.position, c.position);
    // A refused conversion gives no partial text.
    EXPECT_TRUE(r.text.empty());
    // Guards the table itself: any case that expects lrInvalidUtf8 must hold input that
    // IsValidUtf8 also rejects.
    EXPECT_FALSE(IsValidUtf8(c.utf8) && c.refusal == eLatin1Refusal::lrInvalidUtf8);
}

// For malformed UTF-8 the reported character is the first byte of the bad sequence, not a decoded
// code point. For example, 0xC3 at offset 2 for a sequence cut off after "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, Latin1Refusals,
    ::testing::Values(
        Refused{"Euro", "5 \xE2\x82\xAC", false, eLatin1Refusal::lrNotLatin1, U'\u20AC', 2},
        Refused{"Emoji", "\xF0\x9F\x98\x80", true, eLatin1Refusal::lrNotLatin1, 0x1F600, 0},
        Refused{"LineFeed", "a\nb", false, eLatin1Refusal::lrControl, U'\n', 1},
        Refused{"Del", "\x7F", false, eLatin1Refusal::lrControl, 0x7F, 0},
        Refused{"C1", "\xC2\x9B", false, eLatin1Refusal::lrControl, 0x9B, 0},
        Refused{"Latin1Byte", "M\xFCller", false, eLatin1Refusal::lrInvalidUtf8, 0xFC, 1},
        Refused{"Cut", "ab\xC3", true, eLatin1Refusal::lrInvalidUtf8, 0xC3, 2},
        Refused{"Overlong", "\xC0\xAF", true, eLatin1Refusal::lrInvalidUtf8, 0xC0, 0},
        Refused{"Surrogate", "\xED\xA0\x80", true, eLatin1Refusal::lrInvalidUtf8, 0xED, 0},
        Refused{"AboveUnicode", "\xF4\x90\x80\x80", true, eLatin1Refusal::lrInvalidUtf8, 0xF4, 0},
        Refused{"LoneContinuation", "\x80", true, eLatin1Refusal::lrInvalidUtf8, 0x80, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Latin1, ControlsPassWhenAllowed) {
    const Latin1Conversion c = Utf8ToLatin1("a\tb\x7F", true);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.text, "a\tb\x7F");
}

TEST(Latin1, CharactersAreDescribedForMessages) {
    EXPECT_EQ(DescribeCharacter(U'\u20AC'), "'\xE2\x82\xAC' (U+20AC)");
    EXPECT_EQ(DescribeCharacter(U'\xFC'), "'\xC3\xBC' (U+00FC)");
    // Control characters such as line feed and 0x85 are given only as their U+ code, with no
    // quoted glyph.
    EXPECT_EQ(DescribeCharacter(U'\n'), "U+000A");
    EXPECT_EQ(DescribeCharacter(0x85), "U+0085");
}

} // namespace
} // namespace kvr4
