/*
 * Builds a PDF in memory. Heading, Paragraph, Space and Table append drawing operators to the last
 * page's content stream, while Y_ tracks the next line's distance from the top. Ensure and Table
 * start a new page when the next block would pass the bottom margin. Wrap breaks text to a column
 * using the fixed Helvetica metrics. Finish must be called last: it adds the title and page number
 * to each page's foot, then writes the objects, the cross-reference table and the trailer,
 * counting byte offsets as it goes.
 */
#include "params/ReportPdf.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kvr4 {
namespace {

// A4 in points (1/72 inch): 210 mm x 297 mm.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMargin = 56.0; // about 2 cm
// This is the lowest distance from the top a line may reach: 841.89 - 56 = 785.89.
constexpr double kBottom = kPageHeight - kMargin;
constexpr double kBodySize = 9.5;
constexpr double kLeading = 1.25; // line distance as a multiple of the font size
constexpr double kPad = 3.0;      // inside a table cell

// Advance widths of Helvetica for the characters 32 to 126, in 1/1000 of the font size
// (from the font's metrics).
constexpr std::uint16_t kHelvetica[95] = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // ' '../
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, // 0..?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // @..O
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556, // P.._
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556, // `..o
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};     // p..~

// Helvetica Bold is at most about 11 % wider than the regular face for these characters;
// measuring it so keeps bold text inside its cell.
constexpr double kBoldFactor = 1.11;

// Bytes outside 32..126 are estimated rather than looked up. Accented capitals are taken as wide
// as O, everything from 0xDF up as 611, and the rest (0x80..0xBF and controls) as 667.
double charWidth(unsigned char c) {
    if (c >= 32 && c <= 126)
        return kHelvetica[c - 32];
    if (c >= 0xC0 && c <= 0xDE)
        return 778; // accented capitals: at most as wide as O
    if (c >= 0xDF)
        return 611; // small accented letters and sharp s
    return 667;
}

// One code point from UTF-8; a broken sequence gives U+FFFD and moves on by one byte.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte decides the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. A stray continuation byte or 0xF8 and above gives 0, and a sequence cut
    // off by the end of the text is also treated as broken.
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits: 0x7F >> 2 = 0x1F for length 2, 0x0F for 3 and
    // 0x07 for 4. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t cp = length == 1 ? b : static_cast<char32_t>(b & (0x7F >> length));
    for (int k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return cp;
}

std::string number(double v) {
    char buf[32];
    // Coordinates and sizes are written with two decimals; for example, 841.89 - 56 becomes
    // 785.89.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A PDF string literal of WinAnsi bytes.
std::string literal(const std::string& winAnsi) {
    std::string out = "(";
    for (char c : winAnsi) {
        // Parentheses and the backslash are the only bytes that end or escape a PDF literal, so
        // only they get a backslash. High WinAnsi bytes go in unchanged.
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

// A text string of the document information: UTF-16BE with its byte order mark, in hex.
std::string infoString(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    // Writes one UTF-16 code unit as four hex digits, high nibble first.
    auto unit = [&](std::uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(u >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = nextCodePoint(utf8, i);
        // Code points above the BMP become a surrogate pair. For example, U+1F600 leaves 0xF600
        // after the subtraction, giving the units D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out + ">";
}

std::string pageNumberText(std::string_view format, int page, int pages) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Only the first two "%d" are replaced, first by the page number and then by the page
        // count. Any further "%d" or other % sequence is copied as written. For example, "Page %d
        // of %d" on page 2 of 5 gives "Page 2 of 5".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && used < 2) {
            out += std::to_string(used == 0 ? page : pages);
            ++used;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

TPdfText::TPdfText(std::string title) : Title_(std::move(title)) {
    // The document always has at least one page, so Pages_.back() is valid in every later call.
    NewPage();
}

std::string TPdfText::WinAnsi(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = nextCodePoint(utf8, i);
        // Printable ASCII and the Latin-1 range 0xA0..0xFF have the same byte in WinAnsi, so the
        // code point is written as the byte.
        if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        switch (cp) {
        case 0x20AC:
            out += '\x80';
            break; // euro sign
        case 0x2026:
            out += '\x85';
            break; // ellipsis
        case 0x2018:
            out += '\x91';
            break;
        case 0x2019:
            out += '\x92';
            break;
        case 0x201C:
            out += '\x93';
            break;
        case 0x201D:
            out += '\x94';
            break;
        case 0x2022:
            out += '\x95';
            break; // bullet
        case 0x2013:
            out += '\x96';
            break; // en dash
        case 0x2014:
            out += '\x97';
            break; // em dash
        // A tab becomes a blank. Other control characters, and the U+FFFD that broken UTF-8
        // yields, become '?'.
        case '\t':
            out += ' ';
            break;
        default:
            out += '?';
        }
    }
    return out;
}

double TPdfText::TextWidth(std::string_view utf8, double size, bool bold) {
    double units = 0;
    for (char c : WinAnsi(utf8))
        units += charWidth(static_cast<unsigned char>(c));
    // For example, "Ab" at 10 points measures (667 + 556) * 10 / 1000 = 12.23 points, times 1.11
    // when bold.
    return units * size / 1000.0 * (bold ? kBoldFactor : 1.0);
}

void TPdfText::NewPage() {
    Pages_.emplace_back();
    // Every page starts one top margin below its upper edge.
    Y_ = kMargin;
}

void TPdfText::Ensure(double height) {
    // The Y_ > kMargin test lets a block taller than the free space be drawn on a fresh page
    // instead of opening page after page.
    if (Y_ + height > kBottom && Y_ > kMargin)
        NewPage();
}

// Appends one text object to the last page. F1 and F2 are the regular and bold fonts that Finish
// declares as objects 3 and 4 in every page's resources.
void TPdfText::Text(double x, double y, std::string_view utf8, double size, bool bold) {
    // y is the baseline's distance from the top; PDF counts from the bottom.
    Pages_.back() += "BT /" + std::string(bold ? "F2 " : "F1 ") + number(size) + " Tf " +
                     number(x) + " " + number(kPageHeight - y) + " Td " + literal(WinAnsi(utf8)) +
                     " Tj ET\n";
}

std::vector<std::string> TPdfText::Wrap(std::string_view utf8, double width, double size,
                                        bool bold) const {
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string& s) { return TextWidth(s, size, bold) <= width; };
    std::size_t i = 0;
    // The loop runs while i <= size, so the word after the last blank, or an empty text, is still
    // handled. Two blanks in a row yield an empty word, which adds one blank to the line if it
    // fits.
    while (i <= utf8.size()) {
        std::size_t end = utf8.find(' ', i);
        if (end == std::string_view::npos)
            end = utf8.size();
        std::string word(utf8.substr(i, end - i));
        std::string candidate = line.empty() ? word : line + " " + word;
        if (fits(candidate)) {
            line = std::move(candidate);
        } else {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
            // A word wider than the column is cut between characters (never inside one).
            for (std::size_t k = 0; k < word.size();) {
                // A too-wide word is placed one code point at a time. When the next one no longer
                // fits, the line so far is emitted and that code point starts the next line. A
                // single code point wider than the column still gets a line of its own.
                std::size_t next = k;
                nextCodePoint(word, next);
                std::string longer = line + word.substr(k, next - k);
                if (!line.empty() && !fits(longer)) {
                    lines.push_back(line);
                    line = word.substr(k, next - k);
                } else {
                    line = std::move(longer);
                }
                k = next;
            }
        }
        i = end + 1;
    }
    // The last line is always pushed, so an empty text yields one empty line and callers always
    // get at least one line.
    lines.push_back(line);
    return lines;
}

void TPdfText::Heading(std::string_view text, double size) {
    // Headings wrap over the full text width and are measured in bold.
    const std::vector<std::string> lines = Wrap(text, kPageWidth - 2 * kMargin, size, true);
    // A heading is kept with at least two lines of what follows it.
    Ensure(static_cast<double>(lines.size()) * size * kLeading + 3 * kBodySize * kLeading);
    for (const std::string& line : lines) {
        Y_ += size * kLeading;
        // The baseline sits a quarter of the font size above the line's lower edge. For example, a
        // 9.5-point line of 11.875 points has its baseline 2.375 points above Y_.
        Text(kMargin, Y_ - size * 0.25, line, size, true);
    }
    // Leaves a gap after the heading of 30 % of its size.
    Y_ += size * 0.3;
}

void TPdfText::Paragraph(std::string_view text) {
    for (const std::string& line : Wrap(text, kPageWidth - 2 * kMargin, kBodySize, false)) {
        // Each line checks the page on its own, so a paragraph may break between any two of its
        // lines.
        Ensure(kBodySize * kLeading);
        Y_ += kBodySize * kLeading;
        Text(kMargin, Y_ - kBodySize * 0.25, line, kBodySize, false);
    }
}

void TPdfText::Space(double points) {
    Y_ += points;
}

double TPdfText::DrawRow(const std::vector<double>& widths, const std::vector<std::string>& cells,
                         bool header, bool measureOnly) {
    // Column widths are shares of this total. For example, 0.3 of 483.28 points is 144.98, and
    // after 2 * 3 points of padding 138.98 remain for text.
    const double total = kPageWidth - 2 * kMargin;
    std::vector<std::vector<std::string>> wrapped;
    std::size_t lines = 1;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        // A missing cell is drawn empty, so a short row still gets every column's border. Cells
        // beyond the number of widths are ignored.
        const std::string text = c < cells.size() ? cells[c] : std::string();
        wrapped.push_back(
            Wrap(text, widths[c] * total - 2 * kPad, kBodySize, header || (c == 0 && BoldFirst_)));
        lines = std::max(lines, wrapped.back().size());
    }
    // A row is as tall as its longest wrapped cell: 3 lines give 3 * 11.875 + 6 = 41.625 points.
    const double height = static_cast<double>(lines) * kBodySize * kLeading + 2 * kPad;
    // In measureOnly mode the height is returned without drawing or moving Y_. Table uses this to
    // decide page breaks before it draws.
    if (measureOnly)
        return height;
    std::string& page = Pages_.back();
    double x = kMargin;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const double w = widths[c] * total;
        // PDF rectangles are placed by their lower-left corner in upward coordinates, so the row's
        // lower edge is converted here.
        const double bottom = kPageHeight - (Y_ + height);
        // A header cell is first filled in light grey and the fill is reset to black for its text.
        // Every cell is then stroked with the line style Table has set.
        if (header)
            page += "0.91 g " + number(x) + " " + number(bottom) + " " + number(w) + " " +
                    number(height) + " re f 0 g\n";
        page +=
            number(x) + " " + number(bottom) + " " + number(w) + " " + number(height) + " re S\n";
        double y = Y_ + kPad;
        for (const std::string& line : wrapped[c]) {
            y += kBodySize * kLeading;
            Text(x + kPad, y - kBodySize * 0.3, line, kBodySize, header || (c == 0 && BoldFirst_));
        }
        x += w;
    }
    Y_ += height;
    return height;
}

void TPdfText::Table(const std::vector<double>& widths, const std::vector<std::string>& header,
                     const std::vector<std::vector<std::string>>& rows) {
    // Sets 0.5-point lines in 0.6 grey for the cell borders. A new page's content stream starts
    // from the default state, so this is repeated after every NewPage.
    Pages_.back() += "0.5 w 0.6 G\n";
    const bool hasHeader = !header.empty();
    // A table of labels and values shows its labels in bold; one with a header its header.
    BoldFirst_ = !hasHeader;
    if (hasHeader) {
        // The header is kept with the first row, so it never stands alone at the foot of a page.
        // Without rows, the header is measured twice instead.
        Ensure(DrawRow(widths, header, true, true) +
               DrawRow(widths, rows.empty() ? header : rows.front(), false, true));
        DrawRow(widths, header, true, false);
    }
    for (const auto& row : rows) {
        const double height = DrawRow(widths, row, false, true);
        // A row that does not fit in the rest of the page moves whole to a new page, where the
        // header is repeated above it.
        if (Y_ + height > kBottom) {
            NewPage();
            Pages_.back() += "0.5 w 0.6 G\n";
            if (hasHeader)
                DrawRow(widths, header, true, false);
        }
        DrawRow(widths, row, false, false);
    }
}

std::string TPdfText::Finish(std::string_view pageFormat) {
    const int pageCount = static_cast<int>(Pages_.size());
    // The footer is added only now, because the page count is known only after all content has
    // been laid out.
    for (int p = 0; p < pageCount; ++p) {
        const std::string foot = pageNumberText(pageFormat, p + 1, pageCount);
        // In Text's top-based coordinates this puts the baseline 28 points above the bottom edge.
        const double y = kPageHeight - kMargin / 2;
        std::string& page = Pages_[static_cast<std::size_t>(p)];
        page += "0.4 g\n";
        Text(kMargin, y, Title_, 8, false);
        // The page number is right-aligned by subtracting its measured width from the right
        // margin.
        Text(kPageWidth - kMargin - TextWidth(foot, 8, false), y, foot, 8, false);
        page += "0 g\n";
    }

    // The second comment line holds bytes above 127, marking the file as binary for programs that
    // check for this.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    // Objects are numbered from 1 in the order they are written, and each one's byte offset is
    // recorded for the cross-reference table. The order of the object() calls must therefore match
    // the numbers used in the references.
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1 catalogue, 2 page tree, 3 and 4 fonts, 5 information, then page and content pairs.
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pageCount; ++p)
        kids += std::to_string(6 + 2 * p) + " 0 R ";
    object("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pageCount) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    object(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
    object("<< /Title " + infoString(Title_) + " /Producer " + infoString("KVR4-Parameter") +
           " >>");
    for (int p = 0; p < pageCount; ++p) {
        const std::string& content = Pages_[static_cast<std::size_t>(p)];
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(kPageWidth) + " " +
               number(kPageHeight) + "] /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> " +
               "/Contents " + std::to_string(7 + 2 * p) + " 0 R >>");
        // /Length is the stream's byte count. Every content stream ends with the footer's "0 g\n",
        // so endstream follows directly.
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
               "endstream");
    }
    const std::size_t xref = out.size();
    // Entry 0 is the head of the free list. Each offset is written as ten digits with generation
    // 0, so every entry is exactly 20 bytes.
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace kvr4
