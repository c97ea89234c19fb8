/*
 * Tests the memo control that lays out text by tab stops. The stops are given as a number list in
 * average character widths or in pixels. Added text has escaped line breaks, and each text is
 * counted by its lines, which are stacked at the line height. The tests also cover wrapping to the
 * control width, the hanging indent at the first stop, and a vertical bar that appears only when
 * the lines overflow. Each test sizes its own memo, because wrapping and the last column's width
 * depend on that size.
 */
#include "support/gui/TabcompMemo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>

#include "testkit/GuiApplication.h"

#include <gtest/gtest.h>

namespace kvr4 {
namespace {

class Memo : public ::testing::Test {
protected:
    // The application object must exist before any widget, so it is ensured once for the whole
    // suite.
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

TEST_F(Memo, TabStopsInAverageCharactersAndPixels) {
    TExtMemo memo;
    memo.resize(400, 100);
    // With an average width of 7, say, the list gives stops at 28, 56, 84 and 112, and the last
    // column keeps the text width minus 112.
    const int avg = QFontMetrics(memo.font()).averageCharWidth();
    memo.SetValues("4, 8, 12, 16");
    const QList<qreal> expected{4.0 * avg, 8.0 * avg, 12.0 * avg, 16.0 * avg};
    EXPECT_EQ(memo.TabStops(), expected);
    EXPECT_EQ(memo.TabDefinition().ColumnWidths().back(), memo.TextWidth() - 16 * avg);
    memo.SetMeasure(emPixels); // parses the list again in the new unit
    EXPECT_EQ(memo.TabStops(), (QList<qreal>{4, 8, 12, 16}));
    memo.SetValues("");
    EXPECT_TRUE(memo.TabStops().isEmpty());
}

TEST_F(Memo, AddReturnsTheLinesOfEachTextAndKeepsTheTotal) {
    TExtMemo memo;
    memo.resize(400, 100);
    // The breaks here are escapes (a backslash and n), not newline characters, so the first text
    // counts 3 lines, the empty one 0, and Lines holds the sum of 4.
    EXPECT_EQ(memo.Add("one\\ntwo\\nthree"), 3);
    EXPECT_EQ(memo.Add(""), 0);
    EXPECT_EQ(memo.Add("four"), 1);
    EXPECT_EQ(memo.Lines(), 4);
    EXPECT_EQ(memo.document()->blockCount(), 4);
    EXPECT_EQ(memo.toPlainText(), "one\ntwo\nthree\nfour");
    memo.Clear();
    EXPECT_EQ(memo.Lines(), 0);
    EXPECT_EQ(memo.toPlainText(), "");
}

TEST_F(Memo, LinesAreStackedAtTheLineHeight) {
    TExtMemo memo;
    memo.resize(400, 200);
    memo.Add("a\\nb\\nc");
    const auto* layout = memo.document()->documentLayout();
    qreal height = 0;
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) {
        height += layout->blockBoundingRect(b).height();
    }
    // Three blocks take at most three line heights and more than three times one pixel less, which
    // leaves room for rounding.
    EXPECT_LE(height, 3.0 * memo.LineHeight());
    EXPECT_GT(height, 3.0 * (memo.LineHeight() - 1));
}

TEST_F(Memo, LongTextIsBrokenToTheControlWidth) {
    TExtMemo memo;
    memo.resize(150, 300);
    // At 150 pixels this sentence must wrap into more than two lines, each its own block and each
    // narrower than the text width.
    const int lines = memo.Add("The data exchange with the adapter failed, please check the cable "
                               "and the serial port.");
    EXPECT_GT(lines, 2);
    EXPECT_EQ(memo.document()->blockCount(), lines);
    for (QTextBlock b = memo.document()->begin(); b.isValid(); b = b.next()) {
        EXPECT_LT(memo.MeasureText(b.text()), memo.TextWidth()) << b.text().toStdString();
    }
}

TEST_F(Memo, TabbedTextLinesUpAtTheStops) {
    TExtMemo memo;
    memo.resize(400, 200);
    memo.SetValues("4, 8, 12, 16");
    memo.SetIdent(true);
    // With the indent flag, the line after a break starts with a tab at the first stop.
    memo.Add("Code:\\t12\\nnext");
    EXPECT_EQ(memo.toPlainText(), "Code:\t12\n\tnext");
}

TEST_F(Memo, AutoScrollShowsTheBarOnlyWhenTheLinesDoNotFit) {
    TExtMemo memo;
    memo.SetAutoScroll(true);
    // The memo is exactly three lines high: three lines fit without the bar, a fourth turns it on,
    // and after Clear one line turns it off again.
    memo.resize(300, 3 * memo.LineHeight());
    memo.Add("1\\n2\\n3");
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    memo.Add("4");
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    memo.Clear();
    memo.Add("1");
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

} // namespace
} // namespace kvr4
