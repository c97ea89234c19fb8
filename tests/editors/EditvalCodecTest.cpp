// The numeric edit's codec without a widget: parsing, showing, range checks, steps and the
// tidying on leaving, for the kinds and formats the edit knows.

#include "editors/EditvalCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace kvr4 {
namespace {

// Builds a codec of the given kind and format with everything else left at the codec's defaults.
EditvalCodec Codec(TEditTypes type, TEditFormat format = etDec) {
    EditvalCodec c;
    c.setType(type);
    c.setFormat(format);
    return c;
}

TEST(EditvalCodec, ParsesIntegersOfEachKindAndFormat) {
    struct Case {
        TEditTypes type;
        TEditFormat format;
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Each expected value is the number read, or nullopt for a refusal. Examples: "0042" reads as
    // 42; " 12" is refused because of the blank; "0xFFFF" in a short is the 16-bit pattern read as
    // two's complement, so -1, while "0x10000" needs a 17th bit and is refused; hex with the h
    // suffix takes either letter case, and "h" alone has no digits; text in a string, float or
    // date kind never parses as an integer.
    const Case cases[] = {
        {etWord, etDec, "65535", 65535},
        {etWord, etDec, "0042", 42},
        {etWord, etDec, "65536", std::nullopt}, // beyond the kind
        {etWord, etDec, "", std::nullopt},
        {etWord, etDec, "-1", std::nullopt}, // no sign for an unsigned kind
        {etWord, etDec, "12a", std::nullopt},
        {etWord, etDec, " 12", std::nullopt},
        {etWord, etDec, "99999999999999999999999", std::nullopt}, // overflow stops early
        {etShort, etDec, "-32768", -32768},
        {etShort, etDec, "-32769", std::nullopt},
        {etShort, etDec, "32768", std::nullopt},
        {etShort, etDec, "--1", std::nullopt},
        {etShort, etDec, "-", std::nullopt},
        {etShort, etHexC, "0xFFFF", -1}, // the bit pattern, read as two's complement
        {etShort, etHexC, "0x8000", -32768},
        {etShort, etHexC, "0X7fff", 32767},
        {etShort, etHexC, "0x10000", std::nullopt},
        {etShort, etHexC, "0x", std::nullopt},
        {etWord, etHexC, "ffff", 0xFFFF}, // the prefix may be left out
        {etByte, etBin, "11111111", 255},
        {etByte, etBin, "100000000", std::nullopt},
        {etByte, etBin, "102", std::nullopt},
        {etByte, etHexH, "FFh", 255},
        {etByte, etHexH, "ffH", 255},
        {etByte, etHexH, "h", std::nullopt},
        {etDWord, etDec, "4294967295", 4294967295LL},
        {etDWord, etDec, "4294967296", std::nullopt},
        {etDWord, etHexC, "0xFFFFFFFF", 4294967295LL},
        {etInteger, etDec, "-2147483648", std::numeric_limits<std::int32_t>::min()},
        {etInteger, etDec, "2147483648", std::nullopt},
        {etInteger, etHexC, "0xFFFFFFFF", -1},
        {etString, etDec, "12", std::nullopt}, // no integer kind
        {etFloat, etFloatP, "1", std::nullopt},
        {etDate, etDDMMYYYY, "1", std::nullopt},
    };
    // The message names kind, format and text, so a failing case can be found among the others.
    for (const Case& c : cases) {
        EXPECT_EQ(Codec(c.type, c.format).ParseInteger(QString::fromUtf8(c.text)), c.value)
            << int(c.type) << "/" << int(c.format) << " \"" << c.text << "\"";
    }
}

TEST(EditvalCodec, ShowsIntegersInTheFormatAndAlignment) {
    struct Case {
        TEditTypes type;
        TEditFormat format;
        int align;
        std::int64_t value;
        const char* text;
    };
    // Alignment pads the digits with zeros to that width: -7 in four places becomes "-0007", the
    // sign staying in front; 0x1F becomes "0x001F" with the prefix before the padding, and 255
    // with the h suffix becomes "00FFh"; zero in binary with no alignment is the single digit "0".
    const Case cases[] = {
        {etWord, etDec, 0, 42, "42"},
        {etWord, etDec, 5, 42, "00042"},
        {etShort, etDec, 4, -7, "-0007"},
        {etShort, etHexC, 0, -1, "0xFFFF"},
        {etWord, etHexC, 4, 0x1F, "0x001F"},
        {etWord, etHexH, 4, 255, "00FFh"},
        {etByte, etBin, 8, 5, "00000101"},
        {etByte, etBin, 0, 0, "0"},
        {etInteger, etHexC, 0, -1, "0xFFFFFFFF"},
        {etDWord, etDec, 0, 4294967295LL, "4294967295"},
        {etInteger, etDec, 0, std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    for (const Case& c : cases) {
        EditvalCodec codec = Codec(c.type, c.format);
        codec.setLengthAlign(c.align);
        EXPECT_EQ(codec.FormatInteger(c.value).toStdString(), c.text) << c.value;
    }
}

// Every integer kind in all four formats, without and with a 12-digit alignment, at both ends of
// the kind and around zero, must parse back to the value it was shown from.
TEST(EditvalCodec, WhatIsShownReadsBackAsTheSameValue) {
    const TEditTypes kinds[] = {etByte, etWord, etShort, etDWord, etInteger};
    const TEditFormat formats[] = {etBin, etDec, etHexC, etHexH};
    for (const TEditTypes kind : kinds) {
        for (const TEditFormat format : formats) {
            for (const int align : {0, 12}) {
                EditvalCodec codec = Codec(kind, format);
                codec.setLengthAlign(align);
                for (const std::int64_t v :
                     {codec.TypeMin(), codec.TypeMin() + 1, std::int64_t{0}, std::int64_t{1},
                      codec.TypeMax() - 1, codec.TypeMax()}) {
                    if (v < codec.TypeMin() || v > codec.TypeMax()) {
                        continue;
                    }
                    const QString shown = codec.FormatInteger(v);
                    EXPECT_EQ(codec.ParseInteger(shown), v)
                        << int(kind) << "/" << int(format) << " " << shown.toStdString();
                    // Only without alignment: padding to 12 digits can pass the kind's own limit,
                    // e.g. a byte in decimal allows 3 characters.
                    if (align == 0) {
                        EXPECT_LE(shown.size(), codec.MaxLength()) << shown.toStdString();
                    }
                }
            }
        }
    }
}

// A number shown in a float edit takes the bit pattern of all 64 bits in binary and
// hexadecimal: the mask of the kind's width must not shift a 1 by 64.
TEST(EditvalCodec, IntegersShownInAFloatEditKeepAll64Bits) {
    // In decimal the sign stays, while in hexadecimal -1 becomes sixteen F digits, all 64 bits of
    // the pattern.
    EXPECT_EQ(Codec(etFloat, etDec).FormatInteger(-5).toStdString(), "-5");
    EXPECT_EQ(Codec(etFloat, etHexC).FormatInteger(-1).toStdString(), "0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(Codec(etFloat, etHexH).FormatInteger(0x1234).toStdString(), "1234h");
}

TEST(EditvalCodec, ReadsAndShowsFloatsWithPointOrComma) {
    struct Case {
        TEditFormat format;
        const char* text;
        std::optional<double> value;
    };
    // A point-only format refuses the comma; etFloatK reads both comma and point; etFloatPK reads
    // the comma; an exponent is accepted and "abc" or empty text is refused.
    const Case parses[] = {
        {etFloatP, "1.5", 1.5},          {etFloatP, "1,5", std::nullopt}, {etFloatK, "1,5", 1.5},
        {etFloatK, "1.5", 1.5},          {etFloatPK, "-2,25", -2.25},     {etFloatP, "1e3", 1000.0},
        {etFloatP, "abc", std::nullopt}, {etFloatP, "", std::nullopt},
    };
    for (const Case& c : parses) {
        EXPECT_EQ(Codec(etFloat, c.format).ParseFloat(QString::fromUtf8(c.text)), c.value)
            << c.text;
    }
    EditvalCodec codec = Codec(etFloat, etFloatK);
    codec.setPrecision(2);
    // etFloatK writes a comma and etFloatPK a point; -0.126 rounded to two decimals is -0.13.
    EXPECT_EQ(codec.FormatFloat(1.5).toStdString(), "1,50");
    codec.setFormat(etFloatPK);
    EXPECT_EQ(codec.FormatFloat(-0.126).toStdString(), "-0.13");
    // A negative precision is stored as 0, so 2.0 is shown without any decimal places.
    codec.setPrecision(-3); // taken as no decimals
    EXPECT_EQ(codec.Precision(), 0);
    EXPECT_EQ(codec.FormatFloat(2.0).toStdString(), "2");
}

TEST(EditvalCodec, ChecksTheTextAgainstKindAndRange) {
    struct Case {
        TEditTypes type;
        const char* min;
        const char* max;
        const char* text;
        bool valid;
    };
    // Empty bounds fall back to the kind's limits, blanks around a bound are ignored, and a bound
    // that is no number is replaced by the kind's limit, so 0 passes with "abc" as minimum;
    // strings and dates accept any text, a float is checked against the bounds as a float.
    const Case cases[] = {
        {etWord, "0", "255", "255", true},
        {etWord, "0", "255", "300", false},
        {etWord, "160", "2000", "159", false},
        {etWord, "160", "2000", "160", true},
        {etWord, "0", "255", "", false},
        {etWord, "0", "255", "x", false},
        {etWord, "", "", "65535", true}, // no range: the kind's limits
        {etWord, " 10 ", " 20 ", "15", true},
        {etWord, "abc", "20", "0", true}, // a bound that is no number: the kind's limit
        {etShort, "-100", "100", "-100", true},
        {etShort, "-100", "100", "-101", false},
        {etString, "0", "0", "anything", true},
        {etDate, "0", "0", "no date", true},
        {etFloat, "1", "2", "1.5", true},
        {etFloat, "1", "2", "2.5", false},
        {etFloat, "abc", "", "-7", true},
        {etFloat, "1", "2", "x", false},
    };
    for (const Case& c : cases) {
        EditvalCodec codec = Codec(c.type, c.type == etFloat ? etFloatP : etDec);
        codec.setMinValue(QString::fromUtf8(c.min));
        codec.setMaxValue(QString::fromUtf8(c.max));
        EXPECT_EQ(codec.IsValid(QString::fromUtf8(c.text)), c.valid)
            << int(c.type) << " " << c.min << ".." << c.max << " \"" << c.text << "\"";
    }
}

TEST(EditvalCodec, StepsStopAtTheKindAndThenAtTheRange) {
    struct Case {
        TEditTypes type;
        TEditStepType stepType;
        const char* min;
        const char* max;
        const char* step;
        const char* text;
        std::int64_t last;
        bool up;
        std::optional<std::int64_t> result;
    };
    // Sliding adds or subtracts the step and clamps: 1995 + 10 = 2005 stops at 2000, 165 - 10
    // stops at 160, and 0 - 1 stays at 0. A value outside the range moves to the nearer bound (0
    // up gives 160, 3000 down gives 2000); unreadable text starts from the last value, 160 + 10 =
    // 170. The kind limits come first: -32760 - 100 stops at -32768 even with -40000 as minimum.
    // Tracking goes to the next multiple of the step: 25 up 30, 25 down 20, 30 up 40, -25 up -20,
    // down -30. No step, a step that is 0, negative or no number, and float or string kinds give
    // nullopt.
    const Case cases[] = {
        {etWord, etSliding, "160", "2000", "10", "1995", 0, true, 2000},
        {etWord, etSliding, "160", "2000", "10", "165", 0, false, 160},
        {etWord, etSliding, "0", "255", "1", "0", 0, false, 0},
        {etWord, etSliding, "0", "65535", "10", "65530", 0, true, 65535},
        {etWord, etSliding, "160", "2000", "10", "0", 0, true, 160},
        {etWord, etSliding, "160", "2000", "10", "3000", 0, false, 2000},
        {etWord, etSliding, "160", "2000", "10", "x", 160, true, 170}, // from the last value
        {etWord, etSliding, "0", "", "7", "5", 0, true, 12},
        {etShort, etSliding, "-40000", "0", "100", "-32760", 0, false, -32768},
        {etWord, etTracking, "0", "255", "10", "25", 0, true, 30},
        {etWord, etTracking, "0", "255", "10", "25", 0, false, 20},
        {etWord, etTracking, "0", "255", "10", "30", 0, true, 40},
        {etWord, etTracking, "0", "255", "10", "30", 0, false, 20},
        {etShort, etTracking, "-100", "100", "10", "-25", 0, true, -20},
        {etShort, etTracking, "-100", "100", "10", "-25", 0, false, -30},
        {etWord, etNoStep, "0", "255", "1", "5", 0, true, std::nullopt},
        {etWord, etSliding, "0", "255", "0", "5", 0, true, std::nullopt},
        {etWord, etSliding, "0", "255", "-5", "5", 0, true, std::nullopt},
        {etWord, etSliding, "0", "255", "abc", "5", 0, true, std::nullopt},
        {etFloat, etSliding, "0", "255", "1", "5", 0, true, std::nullopt},
        {etString, etSliding, "0", "255", "1", "5", 0, true, std::nullopt},
    };
    // The step text, range and step kind are set anew for each case, so no setting from one case
    // carries into the next.
    for (const Case& c : cases) {
        EditvalCodec codec = Codec(c.type);
        codec.setStepType(c.stepType);
        codec.setMinValue(QString::fromUtf8(c.min));
        codec.setMaxValue(QString::fromUtf8(c.max));
        codec.setStepValue(QString::fromUtf8(c.step));
        EXPECT_EQ(codec.Step(QString::fromUtf8(c.text), c.last, c.up), c.result)
            << int(c.type) << " " << c.text << (c.up ? " up " : " down ") << c.step;
    }
}

// Steps and start values of any size end at the kind's limits and the range: no sum or
// product may overflow on the way there.
TEST(EditvalCodec, HugeStepsAndStartValuesStopAtTheLimits) {
    // The largest int64 as step text, so adding it to any positive start value would overflow a
    // 64-bit sum.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const QString huge = QString::number(kMax);
    struct Case {
        TEditTypes type;
        TEditStepType stepType;
        QString step;
        const char* text;
        std::int64_t last;
        bool up;
        std::int64_t result;
    };
    // From 1 up by the huge step gives the word maximum 65535 rather than a wrapped value; the
    // last value kMax or kMin, taken when the text "x" does not parse, also ends at the kind's
    // limit, and even a tracking step of 3 up from kMin is still far below the kind and so ends at
    // -32768.
    const Case cases[] = {
        {etWord, etSliding, huge, "1", 0, true, 65535},
        {etWord, etSliding, huge, "1", 0, false, 0},
        {etShort, etSliding, huge, "-5", 0, false, -32768},
        {etShort, etSliding, huge, "5", 0, true, 32767},
        {etInteger, etSliding, huge, "-1", 0, false, std::numeric_limits<std::int32_t>::min()},
        {etWord, etTracking, huge, "1", 0, true, 65535},
        {etShort, etTracking, huge, "-5", 0, false, -32768},
        {etWord, etSliding, "1", "x", kMax, true, 65535},
        {etShort, etSliding, "1", "x", kMin, false, -32768},
        {etWord, etTracking, "1", "x", kMax, true, 65535},
        {etShort, etTracking, "1", "x", kMin, false, -32768},
        {etShort, etTracking, "3", "x", kMin, true, -32768},
    };
    for (const Case& c : cases) {
        EditvalCodec codec = Codec(c.type);
        codec.setStepType(c.stepType);
        // Empty bounds leave only the kind's limits to stop the step.
        codec.setMinValue(QString());
        codec.setMaxValue(QString());
        codec.setStepValue(c.step);
        EXPECT_EQ(codec.Step(QString::fromUtf8(c.text), c.last, c.up), c.result)
            << int(c.type) << " " << c.text << " from " << c.last << (c.up ? " up " : " down ")
            << c.step.toStdString();
    }
}

TEST(EditvalCodec, TidiesTheTextByKind) {
    struct Case {
        TEditTypes type;
        TEditFormat format;
        TEditUpLow upLow;
        const char* text;
        std::optional<const char*> tidied;
        std::optional<std::int64_t> integer;
    };
    // nullopt means the text is left as it is: empty or unchanged strings, unreadable or
    // out-of-range numbers, two minus signs, dates. Otherwise strings take the letter case,
    // integers lose leading zeros and a stray minus moves to the front ("42-" and "4-2" both
    // become "-42") with the value given as Integer, hex "0fh" becomes "Fh" (15), and "1.26" in a
    // float edit with the default precision becomes "1" with no Integer.
    const Case cases[] = {
        {etString, etDec, etUpper, "abc", "ABC", std::nullopt},
        {etString, etDec, etLower, "AbC", "abc", std::nullopt},
        {etString, etDec, etFirstUp, "abc def", "Abc def", std::nullopt},
        {etString, etDec, etFirstUp, "", std::nullopt, std::nullopt},
        {etString, etDec, etNone, "abc", std::nullopt, std::nullopt},
        {etWord, etDec, etUpper, "0042", "42", 42},
        {etWord, etDec, etNone, "x", std::nullopt, std::nullopt},
        {etWord, etDec, etNone, "70000", std::nullopt, std::nullopt},
        {etShort, etDec, etNone, "42-", "-42", -42}, // a misplaced minus to the front
        {etShort, etDec, etNone, "4-2", "-42", -42},
        {etShort, etDec, etNone, "-4-2", std::nullopt, std::nullopt},
        {etWord, etHexH, etNone, "0fh", "Fh", 15},
        {etFloat, etFloatK, etNone, "1.26", "1", std::nullopt},
        {etFloat, etFloatK, etNone, "x", std::nullopt, std::nullopt},
        {etDate, etDDMMYYYY, etUpper, "1.1.2000", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EditvalCodec codec = Codec(c.type, c.format);
        codec.setUpLow(c.upLow);
        const auto result = codec.Tidy(QString::fromUtf8(c.text));
        // Asserted so that a missing result is never dereferenced below.
        ASSERT_EQ(result.has_value(), c.tidied.has_value()) << c.text;
        if (result) {
            EXPECT_EQ(result->Text.toStdString(), *c.tidied) << c.text;
            EXPECT_EQ(result->Integer, c.integer) << c.text;
        }
    }
}

TEST(EditvalCodec, LimitsAndCharactersFollowKindAndFormat) {
    struct Case {
        TEditTypes type;
        TEditFormat format;
        int align;
        int maxLength;
        const char* allowed;
        const char* refused;
    };
    // The limit counts the prefix, suffix or sign: a word in decimal has 5 digits, "0x" plus 4
    // digits is 6, 4 digits plus "h" is 5, a short with its minus is 6, an integer with its minus
    // is 11, and "0x" plus 8 digits is 10; an alignment of 8 raises the word's limit to 8. The
    // minus is allowed only for signed kinds in decimal, x only with the C prefix format and h
    // only with the h suffix format.
    const Case cases[] = {
        {etWord, etDec, 0, 5, "0123456789", "-+ a.x"},
        {etWord, etBin, 0, 18, "01", "2a-"},
        {etWord, etHexC, 0, 6, "09afAFxX", "gGhH-"},
        {etWord, etHexH, 0, 5, "09afAFhH", "gGxX-"},
        {etWord, etDec, 8, 8, "7", "-"},
        {etShort, etDec, 0, 6, "09-", "+ "},
        {etByte, etDec, 0, 3, "0", "-"},
        {etDWord, etDec, 0, 10, "0", "-"},
        {etInteger, etDec, 0, 11, "0-", "+"},
        {etInteger, etHexC, 0, 10, "fx", "-"},
    };
    for (const Case& c : cases) {
        EditvalCodec codec = Codec(c.type, c.format);
        codec.setLengthAlign(c.align);
        EXPECT_EQ(codec.MaxLength(), c.maxLength) << int(c.type) << "/" << int(c.format);
        for (const char* ch = c.allowed; *ch != '\0'; ++ch) {
            EXPECT_TRUE(codec.CharacterAllowed(QLatin1Char(*ch))) << *ch;
        }
        for (const char* ch = c.refused; *ch != '\0'; ++ch) {
            EXPECT_FALSE(codec.CharacterAllowed(QLatin1Char(*ch))) << *ch;
        }
    }
    EditvalCodec floats = Codec(etFloat, etFloatPK);
    // A float edit accepts signs, both decimal separators and the exponent letter, but no other
    // letters.
    for (const char ch : {'0', '-', '+', '.', ',', 'e', 'E'}) {
        EXPECT_TRUE(floats.CharacterAllowed(QLatin1Char(ch))) << ch;
    }
    EXPECT_FALSE(floats.CharacterAllowed(QLatin1Char('a')));
    // String edits take any character, the euro sign included.
    EXPECT_TRUE(Codec(etString).CharacterAllowed(QChar(0x20AC)));
}

TEST(EditvalCodec, RangeAndStepTextsAreCutTo255Characters) {
    EditvalCodec codec;
    codec.setMinValue(QString(300, QLatin1Char('1')));
    codec.setMaxValue(QString(300, QLatin1Char('2')));
    codec.setStepValue(QString(300, QLatin1Char('3')));
    EXPECT_EQ(codec.MinValue().size(), 255);
    EXPECT_EQ(codec.MaxValue().size(), 255);
    EXPECT_EQ(codec.StepValue().size(), 255);
    // SetRange stores both bounds as decimal text.
    codec.SetRange(-5, 70000);
    EXPECT_EQ(codec.MinValue(), QStringLiteral("-5"));
    EXPECT_EQ(codec.MaxValue(), QStringLiteral("70000"));
}

} // namespace
} // namespace kvr4
