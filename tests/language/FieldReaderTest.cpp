/*
 * Tests for the comma-separated field reader. SetNextPtr stores a line, and each Next call takes
 * the next field from it and converts it to a string, a number, a boolean or the type of a given
 * variable. The read position is shared state that lives between calls, so each test sets a fresh
 * line first and reads its fields in order. The number rules run as a parameterised suite that
 * passes one field through every converter.
 */
#include "language/FieldReader.h"

#include <gtest/gtest.h>

#include <string>

namespace kvr4 {
namespace {

TEST(FieldReader, StringsSkipLeadingBlanksKeepTrailingOnesAndStopAtCommas) {
    SetNextPtr(" \t!LTF, KVR4par210 ,,last");
    EXPECT_EQ(NextString(), "!LTF");
    // Blanks before a field are skipped, but a blank at the end of a field stays part of it.
    EXPECT_EQ(NextString(), "KVR4par210 ");
    EXPECT_EQ(NextString(), "");
    EXPECT_EQ(NextString(), "last");
    EXPECT_EQ(NextString(), ""); // past the end stays at the end
}

TEST(FieldReader, LongFieldIsCutAt255AndTheRestSkipped) {
    SetNextPtr(std::string(300, 'x') + ",next");
    // 300 characters come back as 255; the other 45 are dropped, so the following read starts at
    // "next".
    EXPECT_EQ(NextString(), std::string(255, 'x'));
    EXPECT_EQ(NextString(), "next");
}

TEST(FieldReader, SetNextPtrKeepsItsOwnCopy) {
    {
        std::string temp = "a,b";
        // The string is destroyed at the closing brace, yet both fields are still read after it.
        SetNextPtr(temp);
    }
    EXPECT_EQ(NextString(), "a");
    EXPECT_EQ(NextString(), "b");
}

// The result each reader must give for one field.
struct NumberCase {
    const char* field;
    std::int64_t integer; // NextInteger
    std::uint8_t byte;
    std::uint16_t word;
    std::uint32_t dword;
    double dbl;
};

class FieldNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FieldNumbers, ConvertTheLeadingRunOrGiveZero) {
    const NumberCase& c = GetParam();
    // The same field is written five times, once for each reader, and "after" is added to check
    // the reader's position at the end.
    SetNextPtr(std::string(c.field) + "," + c.field + "," + c.field + "," + c.field + "," +
               c.field + ",after");
    EXPECT_EQ(NextInteger(), c.integer);
    EXPECT_EQ(NextByte(), c.byte);
    EXPECT_EQ(NextWord(), c.word);
    EXPECT_EQ(NextDWord(), c.dword);
    EXPECT_DOUBLE_EQ(NextDouble(), c.dbl);
    EXPECT_EQ(NextString(), "after"); // every reader steps past its whole field
}

// Out-of-range values give 0 rather than wrapping. "300" is 0 as a byte but 300 as a word, "-3" is
// 0 for the unsigned readers, and "4294967295" is 0 for NextInteger but complete for NextDWord.
// Trailing letters are ignored ("12abc" gives 12), while "1-2" and "1.5" give 0 for the integer
// readers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldNumbers,
    ::testing::Values(NumberCase{"12", 12, 12, 12, 12, 12.0}, NumberCase{"  7 ", 7, 7, 7, 7, 7.0},
                      NumberCase{"+5", 5, 5, 5, 5, 5.0}, NumberCase{"-3", -3, 0, 0, 0, -3.0},
                      NumberCase{"12abc", 12, 12, 12, 12, 12.0}, NumberCase{"1.5", 0, 0, 0, 0, 1.5},
                      NumberCase{"300", 300, 0, 300, 300, 300.0},
                      NumberCase{"70000", 70000, 0, 0, 70000, 70000.0},
                      NumberCase{"4294967295", 0, 0, 0, 4294967295u, 4294967295.0},
                      NumberCase{"", 0, 0, 0, 0, 0.0}, NumberCase{"abc", 0, 0, 0, 0, 0.0},
                      NumberCase{"1-2", 0, 0, 0, 0, 0.0}, NumberCase{"-", 0, 0, 0, 0, 0.0}));

TEST(FieldReader, BooleanByFirstCharacter) {
    // The first five fields start with J, T, y, t and Y (after a blank) and read as true. "Nein",
    // "FALSE", the empty field, "1" and "x" read as false.
    SetNextPtr("Ja,TRUE,yes,t, Y,Nein,FALSE,,1,x");
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(NextBoolean()) << i;
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(NextBoolean()) << i;
    }
}

TEST(FieldReader, NextValueAndNextValuesFillByType) {
    SetNextPtr("200,60000,100000,-7,0.25,text,J,1,2,3,4,5,6");
    std::uint8_t b = 0;
    std::uint16_t w = 0;
    std::uint32_t d = 0;
    std::int32_t i = 0;
    double f = 0;
    std::string s;
    bool flag = false;
    // NextValue chooses its reader from the type of its argument.
    NextValue(b);
    NextValue(w);
    NextValue(d);
    NextValue(i);
    NextValue(f);
    NextValue(s);
    NextValue(flag);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(w, 60000);
    EXPECT_EQ(d, 100000u);
    EXPECT_EQ(i, -7);
    EXPECT_DOUBLE_EQ(f, 0.25);
    EXPECT_EQ(s, "text");
    EXPECT_TRUE(flag);
    std::int32_t a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0;
    // NextValues fills its arguments from left to right, and two calls continue along the same
    // line.
    NextValues(a1, a2);
    NextValues(a3, a4, a5, a6);
    EXPECT_EQ((std::vector<int>{a1, a2, a3, a4, a5, a6}), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

} // namespace
} // namespace kvr4
