#pragma once
// Tabbed text formatting for the multi-line text control of the message window.
//
// A text with escapes is read into tab columns and laid out into lines that fit the
// control's width:
//   "\n"  ends the line; with the indent flag and tab positions the next line starts in
//         column 1 (a hanging indent at the first tab stop)
//   "\p"  ends the line; the next line starts in column 0
//   "\t"  moves on to the next column
//   "\\"  one backslash
// A backslash before any other character, or at the very end, is an ordinary character.
// A raw line feed ends the line like "\p", a raw tab moves on like "\t" and a raw
// carriage return is dropped: the control shows its lines and columns only as laid out.
//
// How wide a text is in pixels is asked of a measuring function, so the layout needs no
// display: the control passes its font's metrics, tests a fake.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr4 {

enum TFormatType : std::uint8_t { emNone, emCutColumns, emWordWrap, emControlWidth };

// The unit of the numbers in a tab list.
enum TTabWidthArt : std::uint8_t {
    emPixels,          // 1 pixel
    emAverage,         // the average character width of the control's font
    emAverage_Leading, // average character width + internal leading
    emMaximum,         // the widest character of the font
    emRuler
};

// Pixel width of a UTF-8 text in the control's font.
using TTextMeasure = std::function<int(std::string_view)>;

class TTabDefinition {
public:
    static constexpr int kMaxTabs = 24;

    // Parses a tab list: runs of digits are decimal numbers, everything else separates
    // them ("4, 8, 12, 16" and "4 8 12 16" are the same); a number above 0 times `unit`
    // pixels becomes the next tab position, at most 24 of them. The list is kept, so that
    // a change of unit can parse it again.
    void SetValues(std::string_view list, int unit);
    const std::string& Values() const { return List_; }

    // The width of the control's text area; the last column ends there.
    void SetControlWidth(int width);
    int ControlWidth() const { return Width_; }

    TFormatType Format = emControlWidth;
    TTabWidthArt Measure = emAverage;
    bool Ident = false; // "\n" continues at the first tab stop
    int Spacing = 0;    // added to a measured width before it is compared with the room
    int LeftMargin = 0;
    int RightMargin = 0;

    // Tab positions in pixels from the left edge.
    const std::vector<int>& Positions() const { return Positions_; }
    // One more than the positions: up to the first stop, between stops, the rest.
    const std::vector<int>& ColumnWidths() const { return Widths_; }
    // Set while there are no tab positions: the one column is as wide as the control.
    bool AutoWidth() const { return Positions_.empty(); }

    // Lays a text out. The result holds the lines separated by CR LF; within a line a tab
    // moves on to the next column's stop (a line never ends in a tab). LineCount() is
    // then the number of lines: 0 for an empty text, else one more than the CR LFs.
    //
    // In emControlWidth a column's text may run on over the stops to its right; text that
    // does not fit is broken at the last blank that leaves a part narrower than the room,
    // and continues on a new line at the same column's stop. A word too wide for the room
    // is broken between characters, so it is shown once and whole. More "\t" in a line
    // than there are stops keep the text in the last column, separated by a blank.
    // emNone lays the columns out without breaking; emCutColumns and emWordWrap are not
    // built and lay out like emControlWidth.
    std::string FormatText(std::string_view text, const TTextMeasure& measure);
    int LineCount() const { return LineCount_; }

private:
    void computeWidths();

    std::string List_;
    std::vector<int> Positions_;
    std::vector<int> Widths_{0};
    int Width_ = 0;
    int LineCount_ = 0;
};

} // namespace kvr4
