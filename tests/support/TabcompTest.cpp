#include "support/Tabcomp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvr4 {
namespace {

// Every character (not byte) is 10 pixels wide, the blank too.
int fakeWidth(std::string_view s) {
    int chars = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++chars;
        }
    }
    return chars * 10;
}
const TTextMeasure kMeasure = fakeWidth;

TEST(TabList, NumbersAreReadWhateverSeparatesThem) {
    struct Case {
        const char* list;
        int unit;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {"4, 8, 12, 16", 7, {28, 56, 84, 112}},
        {"4 8 12 16", 7, {28, 56, 84, 112}},
        {"  4;8,,12   16 ", 7, {28, 56, 84, 112}},
        {"0, 4, 0, 8, 00", 1, {4, 8}}, // a 0 is skipped
        {"a12b", 3, {36}},
        {"", 5, {}},
        {"none", 5, {}},
    };
    for (const Case& c : cases) {
        TTabDefinition def;
        def.SetValues(c.list, c.unit);
        EXPECT_EQ(def.Positions(), c.positions) << c.list;
        EXPECT_EQ(def.AutoWidth(), c.positions.empty()) << c.list;
    }
}

TEST(TabList, AtMost24PositionsAndNoOverflow) {
    std::string list;
    for (int i = 1; i <= 30; ++i) {
        list += std::to_string(i) + ",";
    }
    TTabDefinition def;
    def.SetValues(list, 2);
    ASSERT_EQ(def.Positions().size(), 24u);
    EXPECT_EQ(def.Positions().back(), 48);
    EXPECT_EQ(def.ColumnWidths().size(), 25u);

    def.SetValues("99999999999999999999999", 1000);
    ASSERT_EQ(def.Positions().size(), 1u);
    EXPECT_GT(def.Positions()[0], 0);
}

TEST(TabList, ColumnWidthsFollowThePositionsAndTheControl) {
    TTabDefinition def;
    def.SetControlWidth(300);
    def.SetValues("4, 8, 12, 16", 7);
    EXPECT_EQ(def.ColumnWidths(), (std::vector<int>{28, 28, 28, 28, 300 - 112}));
    def.LeftMargin = 5;
    def.RightMargin = 3;
    def.SetControlWidth(200);
    EXPECT_EQ(def.ColumnWidths(), (std::vector<int>{28, 28, 28, 28, 200 - 112 - 8}));
    def.SetValues("", 7);
    EXPECT_EQ(def.ColumnWidths(), (std::vector<int>{200 - 8}));
}

struct Layout {
    const char* text;
    std::string out;
    int lines;
};

void expectLayouts(TTabDefinition& def, const std::vector<Layout>& cases) {
    for (const Layout& c : cases) {
        EXPECT_EQ(def.FormatText(c.text, kMeasure), c.out) << "text: " << c.text;
        EXPECT_EQ(def.LineCount(), c.lines) << "text: " << c.text;
    }
}

TEST(TabLayout, EscapesAndLineCount) {
    TTabDefinition def;
    def.SetControlWidth(1000);
    expectLayouts(def, {
                           {"", "", 0},
                           {"one line", "one line", 1},
                           {"a\\nb\\nc", "a\r\nb\r\nc", 3},
                           {"a\\pb\\pc", "a\r\nb\r\nc", 3},
                           {"a\\n", "a\r\n", 2}, // the break makes a second, empty line
                           {"\\n", "\r\n", 2},
                           {"a\\\\b", "a\\b", 1},           // two backslashes: one
                           {"a\\xb", "a\\xb", 1},           // before another character: both
                           {"ab\\", "ab\\", 1},             // at the very end: kept
                           {"a\\\\nb", "a\\nb", 1},         // an escaped backslash, then "nb"
                           {"a\nb\r\nc", "a\r\nb\r\nc", 3}, // raw breaks end lines too
                           {"a\\n\\nb", "a\r\n\r\nb", 3},
                       });
}

TEST(TabLayout, ColumnsTabsAndIndent) {
    TTabDefinition def;
    def.SetControlWidth(300);
    def.SetValues("4, 8", 10); // stops at 40 and 80; columns 40, 40, 220
    expectLayouts(def, {
                           {"a\\tb\\tc", "a\tb\tc", 1},
                           {"\\tb", "\tb", 1},
                           {"a\\t", "a", 1},          // a line never ends in a tab
                           {"a\tb", "a\tb", 1},       // a raw tab moves on too
                           {"a\\t\\tc", "a\t\tc", 1}, // an empty column: one tab
                           // more tabs than stops: the rest stays in the last column
                           {"a\\tb\\tc\\td\\te", "a\tb\tc d e", 1},
                           {"a\\nb", "a\r\nb", 2}, // without the indent flag
                       });
    def.Ident = true;
    expectLayouts(def, {
                           {"a\\nb", "a\r\n\tb", 2}, // hanging indent at the first stop
                           {"a\\pb", "a\r\nb", 2},   // back to the left margin
                           {"a\\n\\tb", "a\r\n\t\tb", 2},
                       });
    def.SetValues("", 10); // no stops: nothing to indent to
    expectLayouts(def, {{"a\\nb", "a\r\nb", 2}});
}

TEST(TabLayout, WrapsAtTheLastBlankThatFits) {
    TTabDefinition def;
    def.SetControlWidth(100);
    expectLayouts(def, {
                           {"aaaa bbbb cccc", "aaaa bbbb\r\ncccc", 2},
                           {"aaaa bbbbb", "aaaa\r\nbbbbb", 2}, // exactly 100: not narrower
                           {"aaaa bbbb", "aaaa bbbb", 1},
                           {"aaaa    bbbbbb", "aaaa\r\nbbbbbb", 2}, // blanks at a break vanish
                           {"aaaa bbbb ", "aaaa bbbb", 1},
                           {"aaaa bbbb cccc\\ndd", "aaaa bbbb\r\ncccc\r\ndd", 3},
                       });
    def.Spacing = 10; // the whole text must fit with the spacing, a broken part without
    expectLayouts(def, {
                           {"aaaa bbbb", "aaaa\r\nbbbb", 2},
                           {"aaaaaaaaa", "aaaaaaaaa", 1},
                       });
}

TEST(TabLayout, WordWiderThanTheRoomIsShownOnceAndWhole) {
    TTabDefinition def;
    def.SetControlWidth(50);
    expectLayouts(def, {
                           {"abcdefghij", "abcd\r\nefgh\r\nij", 3},
                           {"ab abcdefghij cd", "ab\r\nabcd\r\nefgh\r\nij\r\ncd", 5},
                           // never inside a character: ä is two bytes
                           {"ääääää", "ääää\r\nää", 2},
                       });
    def.SetControlWidth(0); // no room at all: one character a line, and it ends
    expectLayouts(def, {{"abc", "a\r\nb\r\nc", 3}});
}

TEST(TabLayout, ColumnTextRunsOverStopsAndContinuesAtItsStop) {
    TTabDefinition def;
    def.SetControlWidth(200);
    def.SetValues("4, 8", 10); // columns 40, 40, 120: room from column 1 is 160
    expectLayouts(def, {
                           {"x\\tbbbb cccc dddd", "x\tbbbb cccc dddd", 1},
                           {"x\\tbbbb cccc dddd eeee", "x\tbbbb cccc dddd\r\n\teeee", 2},
                           {"x\\tbbbb cccc dddd eeee\\tz", "x\tbbbb cccc dddd\r\n\teeee\tz", 2},
                       });
    def.SetValues("4", 10); // columns 40, 160; room of the last column 160
    def.SetControlWidth(100);
    def.Ident = true;
    expectLayouts(def, {{"a\\nbbbb cccc", "a\r\n\tbbbb\r\n\tcccc", 3}});
}

TEST(TabLayout, FormatNoneDoesNotBreak) {
    TTabDefinition def;
    def.SetControlWidth(50);
    def.Format = emNone;
    expectLayouts(def, {{"aaaa bbbb cccc", "aaaa bbbb cccc", 1}});
}

} // namespace
} // namespace kvr4
