#pragma once
// A small PDF writer for printed records: headings, paragraphs and ruled tables that flow
// over A4 pages, in the standard Helvetica fonts (no font embedded, so the file stays a few
// kilobytes). Texts are UTF-8 and are written in the fonts' WinAnsi encoding; a character
// that encoding lacks is written as '?'.

#include <string>
#include <string_view>
#include <vector>

namespace kvr4 {

class TPdfText {
public:
    explicit TPdfText(std::string title);

    void Heading(std::string_view text, double size);
    void Paragraph(std::string_view text);
    void Space(double points);
    // A table over the width between the margins: `widths` are the columns' shares of it;
    // `header` (may be empty) is repeated at the top of every page the table runs onto.
    void Table(const std::vector<double>& widths, const std::vector<std::string>& header,
               const std::vector<std::vector<std::string>>& rows);

    // The document's bytes. `pageFormat` numbers the pages at their foot: its first "%d"
    // becomes the page's number, its second the number of pages.
    std::string Finish(std::string_view pageFormat);

    // Measures and encodes as the writer does (for tests).
    static double TextWidth(std::string_view utf8, double size, bool bold);
    static std::string WinAnsi(std::string_view utf8);

private:
    void NewPage();
    void Ensure(double height);
    void Text(double x, double y, std::string_view utf8, double size, bool bold);
    std::vector<std::string> Wrap(std::string_view utf8, double width, double size,
                                  bool bold) const;
    double DrawRow(const std::vector<double>& widths, const std::vector<std::string>& cells,
                   bool header, bool measureOnly);

    std::string Title_;
    std::vector<std::string> Pages_; // content streams
    double Y_ = 0;                   // distance of the next line from the top of the page
    bool BoldFirst_ = true;          // the first column of the table being drawn is bold
};

} // namespace kvr4
