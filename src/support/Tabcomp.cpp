/*
 * TTabDefinition turns a tab list into pixel stops and column widths, and SetValues and
 * SetControlWidth each recompute the widths. FormatText runs a Layout over the text. Layout reads
 * the escaped text into one buffer per column. At each line end it wraps every filled column into
 * pieces that fit its room, then joins them with tabs into lines ended by CR LF. The layout uses
 * whatever widths were last computed.
 */
#include "support/Tabcomp.h"

#include <algorithm>
#include <numeric>

namespace kvr4 {

void TTabDefinition::SetValues(std::string_view list, int unit) {
    List_ = std::string(list);
    Positions_.clear();
    std::size_t i = 0;
    // Stops after kMaxTabs positions; the rest of the list is still kept in List_.
    while (i < list.size() && static_cast<int>(Positions_.size()) < kMaxTabs) {
        if (list[i] < '0' || list[i] > '9') {
            ++i;
            continue;
        }
        long long number = 0;
        while (i < list.size() && list[i] >= '0' && list[i] <= '9') {
            // A position beyond any screen is kept at a bound instead of overflowing.
            number = std::min<long long>(number * 10 + (list[i] - '0'), 1'000'000);
            ++i;
        }
        // Zero is skipped, so "0, 8" yields one position. A unit below 1 counts as 1: "4 8" with
        // unit 7 gives 28 and 56.
        if (number > 0) {
            Positions_.push_back(static_cast<int>(number * std::max(unit, 1)));
        }
    }
    computeWidths();
}

void TTabDefinition::SetControlWidth(int width) {
    Width_ = width;
    computeWidths();
}

void TTabDefinition::computeWidths() {
    Widths_.clear();
    int previous = 0;
    for (int position : Positions_) {
        Widths_.push_back(position - previous);
        previous = position;
    }
    // The last column spans from the last stop to the width less both margins. For stops 28 and
    // 56, width 200 and margins 5 and 5, the widths are 28, 28 and 134. It can be negative when
    // the control is narrow.
    Widths_.push_back(Width_ - previous - LeftMargin - RightMargin);
}

namespace {

bool isContinuation(char c) {
    // Matches a UTF-8 continuation byte (10xxxxxx), so a break never splits a character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

class Layout {
public:
    Layout(const TTabDefinition& def, const TTextMeasure& measure)
        : def_(def), measure_(measure), columns_(def.ColumnWidths().size()) {}

    void read(std::string_view text) {
        const std::size_t n = text.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char c = text[i];
            // A backslash that is the last character falls through and is added as an ordinary
            // character.
            if (c == '\\' && i + 1 < n) {
                const char d = text[i + 1];
                if (d == '\\') {
                    columns_[current_] += '\\';
                    ++i;
                    continue;
                }
                if (d == 'n' || d == 'p') {
                    flush(true);
                    // Column 1 exists only when there is a tab position, so without one "\n"
                    // restarts at column 0 like "\p".
                    const bool indent = d == 'n' && def_.Ident && !def_.Positions().empty();
                    current_ = indent ? 1 : 0;
                    ++i;
                    continue;
                }
                if (d == 't') {
                    nextColumn();
                    ++i;
                    continue;
                }
                // Only the backslash is added here; the next character is read on the next pass as
                // an ordinary one, so "\x" gives "\x".
                columns_[current_] += c; // the next character follows as an ordinary one
                continue;
            }
            if (c == '\n') {
                flush(true);
                current_ = 0;
            } else if (c == '\t') {
                nextColumn();
            } else if (c != '\r') {
                columns_[current_] += c;
            }
        }
        const bool holdsText = std::any_of(columns_.begin(), columns_.end(),
                                           [](const std::string& s) { return !s.empty(); });
        if (holdsText) {
            flush(false);
        }
    }

    std::string out;
    int lines = 0;

private:
    void nextColumn() {
        if (current_ + 1 < columns_.size()) {
            ++current_;
            return;
        }
        // Beyond the last stop: the text stays in the last column, a word apart.
        std::string& last = columns_[current_];
        if (!last.empty() && last.back() != ' ') {
            last += ' ';
        }
    }

    // The room for column k: its own width and those of all columns to its right.
    int room(std::size_t k) const {
        const auto& widths = def_.ColumnWidths();
        // With widths 28, 28 and 134, room(1) is 162. Column 1's text may run on over the stops to
        // its right.
        const int sum =
            std::accumulate(widths.begin() + static_cast<std::ptrdiff_t>(k), widths.end(), 0);
        // Kept at 1 or more when the widths to the right add up to zero or less.
        return std::max(sum, 1);
    }

    // Fits only when the width plus Spacing is strictly below the room.
    bool fits(std::string_view s, int avail) const { return measure_(s) + def_.Spacing < avail; }

    // Splits one column's text into the pieces shown on successive lines.
    std::vector<std::string_view> wrap(std::string_view text, int avail) const {
        std::vector<std::string_view> pieces;
        if (def_.Format == emNone) {
            pieces.push_back(text);
            return pieces;
        }
        std::string_view rest = text;
        while (!fits(rest, avail)) {
            std::size_t cut = 0;
            std::size_t skip = 0;
            // The last blank that leaves a part narrower than the room: widths grow with
            // the part, so scan forward and stop at the first blank that is too far.
            for (std::size_t b = rest.find(' ', 1); b != std::string_view::npos;
                 b = rest.find(' ', b + 1)) {
                if (measure_(rest.substr(0, b)) >= avail) {
                    break;
                }
                cut = b;
                skip = 1;
            }
            if (cut == 0) {
                // No blank to break at: as many whole characters as fit, at least one.
                std::size_t end = 1;
                while (end < rest.size() && isContinuation(rest[end])) {
                    ++end;
                }
                cut = end;
                while (end < rest.size()) {
                    std::size_t next = end + 1;
                    while (next < rest.size() && isContinuation(rest[next])) {
                        ++next;
                    }
                    if (measure_(rest.substr(0, next)) >= avail) {
                        break;
                    }
                    cut = end = next;
                }
                skip = 0;
            }
            std::string_view piece = rest.substr(0, cut);
            // Trailing blanks are dropped only after a break at a blank, and at least one
            // character is kept.
            while (skip != 0 && piece.size() > 1 && piece.back() == ' ') {
                piece.remove_suffix(1); // the blanks at a break are not shown
            }
            pieces.push_back(piece);
            rest.remove_prefix(cut + skip);
            while (!rest.empty() && rest.front() == ' ') {
                rest.remove_prefix(1);
            }
            if (rest.empty()) {
                return pieces;
            }
        }
        pieces.push_back(rest);
        return pieces;
    }

    void endLine() {
        // Trailing tabs from empty columns to the right are dropped, so a line never ends in a
        // tab.
        while (!line_.empty() && line_.back() == '\t') {
            line_.pop_back();
        }
        out += line_;
        out += "\r\n";
        ++lines;
        line_.clear();
    }

    void flush(bool lineBreak) {
        const std::size_t lastColumn = columns_.size() - 1;
        for (std::size_t k = 0; k <= current_; ++k) {
            const std::string& text = columns_[k];
            if (!text.empty()) {
                const auto pieces = wrap(text, room(k));
                for (std::size_t p = 0; p < pieces.size(); ++p) {
                    if (p > 0) {
                        endLine();
                        // A continuation line starts with k tabs, so it resumes at column k's
                        // stop.
                        line_.assign(k, '\t');
                    }
                    line_ += pieces[p];
                }
            }
            // There is a tab after each column up to current_, but none after the last column.
            if (k < lastColumn) {
                line_ += '\t';
            }
        }
        if (lineBreak) {
            endLine();
        } else {
            while (!line_.empty() && line_.back() == '\t') {
                line_.pop_back();
            }
            out += line_;
            line_.clear();
        }
        for (auto& column : columns_) {
            column.clear();
        }
    }

    const TTabDefinition& def_;
    const TTextMeasure& measure_;
    std::vector<std::string> columns_;
    std::size_t current_ = 0;
    std::string line_;
};

} // namespace

std::string TTabDefinition::FormatText(std::string_view text, const TTextMeasure& measure) {
    if (text.empty()) {
        LineCount_ = 0;
        return {};
    }
    Layout layout(*this, measure);
    layout.read(text);
    // Each CR LF counted one line; the text after the last one, even if empty, is one more.
    LineCount_ = layout.lines + 1;
    return std::move(layout.out);
}

} // namespace kvr4
