/*
 * Checks the new-set defaults and the fixed-width text helpers of the parameter record byte for
 * byte, against images built by the test support.
 */
#include "params/Data.h"

#include "ParamsTestSupport.h"

#include <gtest/gtest.h>

namespace kvr4 {
namespace {

using test::Image;
using test::NewTsSetImage;
using test::RecordBytes;

TEST(NewSet, Rk512IsZeroExceptItsDefaultWords) {
    ParamSetRecord r;
    std::memset(r.bytes(), 0xA5, sizeof r); // leftovers of an earlier set must go
    SetRkDefaults(r);
    // By the field table, these nine words are AdrMPI 5, AdrCPU 2 and AdrMax 15, then the six
    // times from TimeChar 220 to TimeConect 1000. The header and markers stay zero.
    const Image expected = Image()
                               .u16(36, 5)
                               .u16(38, 2)
                               .u16(40, 15)
                               .u16(42, 220)
                               .u16(44, 3000)
                               .u16(46, 550)
                               .u16(48, 550)
                               .u16(50, 1000)
                               .u16(52, 1000);
    EXPECT_EQ(RecordBytes(r), expected.bytes());
}

TEST(NewSet, DiruRurozevHasTheDefaultModemBusLineAndLoginValues) {
    ParamSetRecord r;
    std::memset(r.bytes(), 0xA5, sizeof r);
    SetTsDefaults(r);
    const Image expected = NewTsSetImage();
    EXPECT_EQ(RecordBytes(r), expected.bytes());
}

TEST(FieldStrings, StopAtTheFieldEndWhenTheTerminatorIsMissing) {
    char field[9];
    std::memset(field, 'X', sizeof field);
    // Nine X with no terminator come back as nine characters, because reading stops at the array's
    // end.
    EXPECT_EQ(FieldString(field), std::string(9, 'X'));
    field[3] = '\0';
    EXPECT_EQ(FieldString(field), "XXX");
}

TEST(FieldStrings, StoringClearsTheFieldAndCutsToWidthMinusOne) {
    char field[6];
    std::memset(field, 'X', sizeof field);
    EXPECT_TRUE(StoreFieldString(field, "ab"));
    EXPECT_EQ(std::string(field, sizeof field), std::string("ab\0\0\0\0", 6));
    // A cut store returns false and keeps width minus one characters plus a terminator.
    EXPECT_FALSE(StoreFieldString(field, "abcdefgh"));
    EXPECT_EQ(std::string(field, sizeof field), std::string("abcde\0", 6));
}

TEST(FieldStrings, SevenDigitDialNumberFillsDialOutWithoutTouchingRepeats) {
    ParamSetRecord r;
    SetTsDefaults(r);
    // DialOut is 14 bytes at offset 86, so 13 characters fit. The 14-character string is cut and
    // refused, its terminator stays at byte 99, and Repeats at offset 100 keeps its default of 3.
    EXPECT_TRUE(StoreFieldString(r.Ts.DialOut, "ATX3DT1234567"));
    EXPECT_FALSE(StoreFieldString(r.Ts.DialOut, "ATX3DT12345678"));
    EXPECT_EQ(FieldString(r.Ts.DialOut), "ATX3DT1234567");
    EXPECT_EQ(r.bytes()[99], 0);
    EXPECT_EQ(+r.Ts.Repeats, 3);
}

} // namespace
} // namespace kvr4
