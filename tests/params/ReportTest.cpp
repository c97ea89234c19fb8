/*
 * Tests the commissioning report built from a parameter set. BuildReport turns a TReportInput into
 * a report: the input holds the record, file name, fingerprint, creation time and list of writes.
 * ReportHtml and ReportPdf then render it. Each Report test runs in German and in English, loading
 * the program's language texts in SetUp and unloading them in TearDown. The HTML must show every
 * presented field escaped and no stored password. The PDF must have a consistent cross-reference
 * table and page count. WritesOfSet and FillReportInput pick the writes of a set from history
 * entries by its SHA-256 fingerprint.
 */
#include "params/CommissioningReport.h"

#include "language/TextLookup.h"
#include "params/FieldPresentation.h"
#include "params/RecordDiff.h"
#include "params/ReportPdf.h"
#include "testkit/ProgramLanguage.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kvr4 {
namespace {

// Escapes the five HTML-special characters; the test expects the report to escape them in this
// same form, so it can build the exact cell text.
std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&#39;";
        else
            out += c;
    }
    return out;
}

// A DiruRurozev set whose fields differ from the defaults and from one another, with all
// three passwords set and text that needs escaping.
TReportInput tsInput() {
    TReportInput in;
    SetTsDefaults(in.Record);
    in.Record.Header.AdapterMode = HeaderModeValue(AdapterMode::Ts);
    StoreFieldString(in.Record.Ts.Init, "AT&F&C1<E0>");
    StoreFieldString(in.Record.Ts.LoginTable[1].Name, "Meier");
    // The ringback holds a raw Latin-1 byte 0xB7 that the report must turn into UTF-8.
    StoreFieldString(in.Record.Ts.LoginTable[2].Ringback, "0049\xB7"
                                                          "30");
    // Three different 16-character passwords, so the output can be searched for each one.
    const char* stored[] = {"0123456789ABCDEF", "FEDCBA9876543210", "1111111111111111"};
    for (int k = 0; k < 3; ++k)
        StoreFieldString(in.Record.Ts.LoginTable[k].Password, stored[k]);
    in.FileName = "cabinet 3 & 4.skf";
    // The fingerprint is taken after all changes, so it matches the record as shown.
    in.Sha256 = RecordSha256(in.Record, AdapterMode::Ts);
    in.Created = "2026-12-13 04:00:00 UTC";
    return in;
}

class Report : public ::testing::TestWithParam<TAppSprache> {
protected:
    void SetUp() override { ASSERT_EQ(test::LoadProgramLanguage(GetParam()), 0u); }
    void TearDown() override { Done_Language(); }
};

TEST_P(Report, HtmlHoldsEveryShownValueAndNoPassword) {
    // Runs the same checks on the Ts set and on an Rk512 set whose TimeAnswer differs from the
    // defaults.
    for (const TReportInput& in : {tsInput(), [] {
                                       TReportInput rk;
                                       SetRkDefaults(rk.Record);
                                       rk.Record.Header.AdapterMode =
                                           HeaderModeValue(AdapterMode::Rk512);
                                       rk.Record.Rk.TimeAnswer = 4200;
                                       return rk;
                                   }()}) {
        const std::string html = ReportHtml(BuildReport(in));
        // Every field that PresentFields shows must appear as a label-and-value table row, and its
        // page as an h2 heading.
        for (const TShownField& f : PresentFields(in.Record)) {
            const std::string cell = "<td class=\"label\" width=\"45%\">" + escaped(f.Label) +
                                     "</td><td>" + escaped(f.Value) + "</td>";
            EXPECT_NE(html.find(cell), std::string::npos) << f.Row->Id << " " << f.Value;
            EXPECT_NE(html.find("<h2>" + escaped(f.Page) + "</h2>"), std::string::npos);
        }
        for (int k = 0; k < 3; ++k) {
            const std::string stored = FieldString(in.Record.Ts.LoginTable[k].Password);
            // Passwords are searched for only in the Ts set.
            if (in.Record.Header.AdapterMode == HeaderModeValue(AdapterMode::Ts)) {
                EXPECT_EQ(html.find(stored), std::string::npos) << stored;
            }
        }
        // Not even a masked placeholder of eight asterisks may appear.
        EXPECT_EQ(html.find("********"), std::string::npos);
        // The Rk512 input has no file name, so the rpNoFile text must appear instead.
        EXPECT_NE(html.find(escaped(in.FileName.empty() ? LanguageStr("rpNoFile") : in.FileName)),
                  std::string::npos);
        EXPECT_NE(html.find(in.Sha256), std::string::npos);
    }
}

TEST_P(Report, HtmlEscapesTextFromTheSet) {
    const std::string html = ReportHtml(BuildReport(tsInput()));
    EXPECT_NE(html.find("AT&amp;F&amp;C1&lt;E0&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<E0>"), std::string::npos);
    EXPECT_NE(html.find("cabinet 3 &amp; 4.skf"), std::string::npos);
    // A Latin-1 middle dot of the record comes out as UTF-8.
    EXPECT_NE(html.find("0049\xC2\xB7"
                        "30"),
              std::string::npos);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
}

// With no writes, the rpNoWrites text appears. Once a write is added, that text disappears and the
// write shows as one row of five cells in the order When, Where, Adapter, Result, Verified.
TEST_P(Report, WritesOfTheSetAreListedOrTheirAbsenceSaid) {
    TReportInput in = tsInput();
    std::string html = ReportHtml(BuildReport(in));
    EXPECT_NE(html.find(escaped(LanguageStr("rpNoWrites"))), std::string::npos);
    in.Writes.push_back({"2026-12-12 10:00:00 UTC", "COM2 (/dev/ttyUSB0)", "TS/MPI V2.1",
                         "completed", LanguageStr("rpVerifyYes"), true});
    html = ReportHtml(BuildReport(in));
    EXPECT_EQ(html.find(escaped(LanguageStr("rpNoWrites"))), std::string::npos);
    EXPECT_NE(html.find("<td>2026-12-12 10:00:00 UTC</td><td>COM2 (/dev/ttyUSB0)</td><td>TS/MPI "
                        "V2.1</td><td>completed</td><td>" +
                        escaped(LanguageStr("rpVerifyYes")) + "</td>"),
              std::string::npos);
}

// What a PDF reader needs first: the header, a cross-reference table whose every offset
// lands on its object, a page tree that counts the pages there are, the end marker.
struct PdfFacts {
    bool header = false;
    bool xrefOk = false;
    // Stays -1 when no /Count follows the page tree's kid list.
    int count = -1;
    int pages = 0;
    bool eof = false;
};

// Finds the cross-reference table at the offset after the last "startxref". Each table entry is 20
// bytes and entry 0 is the free one. Every in-use entry's 10-digit offset must point at "n 0 obj".
PdfFacts inspect(const std::string& pdf) {
    PdfFacts f;
    f.header = pdf.rfind("%PDF-1.", 0) == 0;
    f.eof = pdf.size() >= 6 && pdf.compare(pdf.size() - 6, 6, "%%EOF\n") == 0;
    const std::size_t start = pdf.rfind("startxref\n");
    if (start == std::string::npos)
        return f;
    // The offset starts 10 characters after "startxref", just past its line break.
    const std::size_t xref = std::stoul(pdf.substr(start + 10));
    if (pdf.compare(xref, 5, "xref\n") != 0)
        return f;
    std::size_t pos = pdf.find('\n', xref + 5) + 1; // after "0 N"
    // The object count N is the number after the space on the "0 N" subsection line.
    const int objects = std::stoi(pdf.substr(pdf.find(' ', xref + 5) + 1));
    pos += 20; // the free entry
    f.xrefOk = true;
    for (int n = 1; n < objects; ++n, pos += 20) {
        const std::size_t offset = std::stoul(pdf.substr(pos, 10));
        const std::string expect = std::to_string(n) + " 0 obj";
        if (pdf.compare(offset, expect.size(), expect) != 0)
            f.xrefOk = false;
    }
    // "/Type /Pages /Kids [...] /Count N"
    if (const std::size_t pages = pdf.find("/Type /Pages /Kids ["); pages != std::string::npos) {
        const std::size_t close = pdf.find(']', pages);
        const std::string countKey = "] /Count ";
        if (close != std::string::npos && pdf.compare(close, countKey.size(), countKey) == 0)
            f.count = std::stoi(pdf.substr(close + countKey.size()));
    }
    // Counts page objects by "/Type /Page /". The trailing space and slash keep "/Type /Pages"
    // from matching.
    for (std::size_t p = pdf.find("/Type /Page /"); p != std::string::npos;
         p = pdf.find("/Type /Page /", p + 1))
        ++f.pages;
    return f;
}

TEST_P(Report, PdfIsAValidDocumentWhosePagesAreCounted) {
    TReportInput in = tsInput();
    const PdfFacts one = inspect(ReportPdf(BuildReport(in)));
    EXPECT_TRUE(one.header);
    EXPECT_TRUE(one.xrefOk);
    EXPECT_TRUE(one.eof);
    EXPECT_GE(one.pages, 1);
    EXPECT_EQ(one.count, one.pages);

    // Many writes run the table over further pages.
    for (int i = 0; i < 150; ++i)
        in.Writes.push_back({"2026-12-12 10:00:" + std::to_string(i), "COM1 (/dev/pts/3)",
                             "TS/MPI V2.1 adapter of cabinet " + std::to_string(i), "completed",
                             "yes", true});
    const PdfFacts many = inspect(ReportPdf(BuildReport(in)));
    EXPECT_TRUE(many.xrefOk);
    EXPECT_GT(many.pages, one.pages);
    EXPECT_EQ(many.count, many.pages);
}

TEST_P(Report, PdfTextCarriesTheValuesInTheFontEncoding) {
    const TReportInput in = tsInput();
    const std::string pdf = ReportPdf(BuildReport(in));
    // Parentheses and backslashes in a value are escaped inside the PDF string.
    EXPECT_NE(pdf.find("(AT&F&C1<E0>) Tj"), std::string::npos);
    // Stored passwords must not appear in the PDF either.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(pdf.find(FieldString(in.Record.Ts.LoginTable[k].Password)), std::string::npos);
    // The title is converted with WinAnsi before the search because PDF text is kept in the font's
    // single-byte encoding, not UTF-8.
    EXPECT_NE(pdf.find("(" + TPdfText::WinAnsi(LanguageStr("rpTitle")) + ") Tj"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, Report, ::testing::Values(spDeutsch, spEnglish),
                         [](const auto& p) {
                             return std::string(p.param == spDeutsch ? "German" : "English");
                         });

// Latin-1 letters in UTF-8 map to their single byte, and the euro sign maps to 0x80. A character
// outside the encoding and a malformed byte each become '?'. Parentheses and backslashes pass
// unchanged at this stage.
TEST(ReportPdf, WinAnsiKeepsLatin1AndReplacesTheRest) {
    EXPECT_EQ(TPdfText::WinAnsi("Gr\xC3\xB6\xC3\x9F"
                                "e \xE2\x82\xAC"),
              "Gr\xF6\xDF"
              "e \x80");
    EXPECT_EQ(TPdfText::WinAnsi("\xE6\x97\xA5"), "?");
    EXPECT_EQ(TPdfText::WinAnsi("a\xFF"
                                "b"),
              "a?b"); // broken UTF-8
    EXPECT_EQ(TPdfText::WinAnsi("(\\)"), "(\\)");
}

// A 300-character word in a half-width column must be split across lines, not dropped. The
// characters inside all the "(W...)" strings must add up to 300.
TEST(ReportPdf, AWordWiderThanItsColumnIsCutNotLost) {
    TPdfText pdf("t");
    const std::string word(300, 'W');
    pdf.Table({0.5, 0.5}, {}, {{"label", word}});
    const std::string out = pdf.Finish("%d/%d");
    std::size_t ws = 0;
    for (std::size_t p = out.find("(W"); p != std::string::npos; p = out.find("(W", p + 1))
        ws += out.find(')', p) - p - 1;
    EXPECT_EQ(ws, word.size());
    // Finish fills the "%d/%d" pattern with the page number and the page count, giving "1/1" for
    // this single page.
    EXPECT_NE(out.find("(1/1) Tj"), std::string::npos);
}

// Only writes of this very set are listed, each with where it went, the adapter, and whether
// it was verified.
TEST_P(Report, WritesOfTheSetComeFromTheCommissioningRecord) {
    const std::string sha(64, 'a');
    auto entry = [&](const char* job, const std::string& of, int result, const char* text) {
        THistoryEntry e;
        e.Time = "2026-12-13T04:11:42Z";
        e.Job = job;
        e.Port = "COM2";
        e.Device = "/dev/ttyUSB0";
        e.DeviceById = "/dev/serial/by-id/usb-FTDI_1234-if00-port0";
        e.Identity = {"TS/MPI", "V05.00", "V02.00", "Cabinet 3"};
        e.Sha256 = of;
        e.Result = result;
        e.ResultText = text;
        return e;
    };
    // Only write and verify jobs carrying the given fingerprint count. A read, a compare and a
    // write of another set are skipped.
    const std::vector<THistoryEntry> entries = {
        entry("write", sha, 0, "completed"),
        entry("verify", sha, 0, "completed"),
        entry("verify", sha, 1, "2 field(s) differ"),
        entry("verify", sha, 1022, "no answer"),
        entry("read", sha, 0, "completed"),                   // not a write
        entry("compare", sha, 0, "completed"),                // not a write
        entry("write", std::string(64, 'b'), 0, "completed"), // another set
    };
    const std::vector<TReportWrite> writes = WritesOfSet(entries, sha);
    ASSERT_EQ(writes.size(), 4u);
    // The ISO time with "Z" becomes date, time and "UTC". Where is the port followed by DeviceById
    // in parentheses, which is preferred over Device.
    EXPECT_EQ(writes[0].When, "2026-12-13 04:11:42 UTC");
    EXPECT_EQ(writes[0].Where, "COM2 (/dev/serial/by-id/usb-FTDI_1234-if00-port0)");
    EXPECT_EQ(writes[0].Adapter, "TS/MPI V05.00 V02.00 Cabinet 3");
    // A plain write is shown as rpVerifyNo. A verify with result 0 is rpVerifyYes, a verify with
    // result 1 is rpVerifyFailed, and one with result 1022 is rpVerifyNo again. Ok is true only
    // for result 0.
    const std::string verified[] = {LanguageStr("rpVerifyNo"), LanguageStr("rpVerifyYes"),
                                    LanguageStr("rpVerifyFailed"), LanguageStr("rpVerifyNo")};
    const bool ok[] = {true, true, false, false};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(writes[i].Verified, verified[i]) << i;
        EXPECT_EQ(writes[i].Ok, ok[i]) << i;
    }
    EXPECT_EQ(writes[3].Result, "no answer");
}

// The report finds the writes of the set in the record file by the set's fingerprint, also
// for a set whose header was never stamped (a new set in the editor).
TEST_P(Report, FillReportInputReadsTheRecordFile) {
    test::TempDir dir("kvr4-report");
    ASSERT_TRUE(dir.ok());
    // The history is a JSON-lines file holding one entry of this set and one of another
    // fingerprint.
    const std::string history = dir / "history.jsonl";
    TReportInput in;
    SetTsDefaults(in.Record); // header all zero
    in.Mode = AdapterMode::Ts;
    THistoryEntry e;
    e.Time = "2026-12-13T04:11:42Z";
    e.Job = "verify";
    e.Mode = "ts";
    e.Sha256 = RecordSha256(in.Record, AdapterMode::Ts);
    e.ResultText = "completed";
    ASSERT_TRUE(AppendHistory(e, history));
    e.Sha256 = std::string(64, 'c');
    ASSERT_TRUE(AppendHistory(e, history));
    // The header is all zero, so the fingerprint must come from the record and the given Mode.
    // Only the matching verify entry may be taken.
    FillReportInput(in, history);
    EXPECT_EQ(in.Sha256, RecordSha256(in.Record, AdapterMode::Ts));
    ASSERT_EQ(in.Writes.size(), 1u);
    EXPECT_EQ(in.Writes[0].Verified, LanguageStr("rpVerifyYes"));
}

} // namespace
} // namespace kvr4
