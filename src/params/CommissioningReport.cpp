/*
 * Turns a parameter record into a commissioning report. FillReportInput completes the input with
 * the record's mode, its SHA-256 in that mode, the creation time and the matching entries of the
 * write history. BuildReport reads only that input and lays it out, in the current language, as
 * facts, sections of grouped field rows and a table of writes. ReportHtml and ReportPdf then
 * render the same TReport in two formats. Writes are tied to a record by hash alone, so every
 * history entry of an identical set is listed.
 */
#include "params/CommissioningReport.h"

#include "language/TextLookup.h"
#include "params/FieldPresentation.h"
#include "params/RecordDiff.h"
#include "params/ReportPdf.h"

#include <ctime>

namespace kvr4 {
namespace {

// Only these five characters are replaced, which covers both element text and quoted attribute
// values; for example a < b & c becomes a &lt; b &amp; c.
std::string escapeHtml(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Uses gmtime_r, so the time is UTC whatever the local zone; the format needs 23 characters plus
// the terminator, well within the 32-byte buffer.
std::string nowUtc() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

} // namespace

// Only write and verify entries are kept, and only those whose hash equals the given one; they
// stay in the history's order.
std::vector<TReportWrite> WritesOfSet(const std::vector<THistoryEntry>& entries,
                                      const std::string& sha256) {
    std::vector<TReportWrite> out;
    for (const THistoryEntry& e : entries) {
        if ((e.Job != "write" && e.Job != "verify") || e.Sha256 != sha256) {
            continue;
        }
        TReportWrite w;
        // "2026-12-13T04:11:42Z" as "2026-12-13 04:11:42 UTC".
        w.When = e.Time;
        // Only the exact 20-character form with T at index 10 and Z at index 19 is rewritten; any
        // other time text is shown unchanged.
        if (w.When.size() == 20 && w.When[10] == 'T' && w.When[19] == 'Z') {
            w.When = w.When.substr(0, 10) + " " + w.When.substr(11, 8) + " UTC";
        }
        // The by-id device name is preferred to the plain one.
        const std::string& device = e.DeviceById.empty() ? e.Device : e.DeviceById;
        // With both a port and a device the text is the port followed by the device in brackets;
        // with only one, that one alone; with neither, it is empty.
        w.Where = e.Port.empty() ? device : device.empty() ? e.Port : e.Port + " (" + device + ")";
        w.Adapter = e.Identity.Text();
        // Result 0 is success both here and for verification; when the entry has no result text,
        // the number itself is shown.
        w.Ok = e.Result == 0;
        w.Result = e.ResultText.empty() ? std::to_string(e.Result) : e.ResultText;
        // A plain write is never counted as verified; for a verify job, result 1 means the
        // read-back differed and any other non-zero result means the job failed.
        if (e.Job == "write") {
            w.Verified = LanguageStr("rpVerifyNo");
        } else if (e.Result == 0) {
            w.Verified = LanguageStr("rpVerifyYes");
        } else if (e.Result == 1) {
            w.Verified = LanguageStr("rpVerifyFailed"); // the adapter holds other values
        } else {
            w.Verified = LanguageStr("rpVerifyNo"); // the write or the read-back failed
        }
        out.push_back(std::move(w));
    }
    return out;
}

void FillReportInput(TReportInput& input, const std::string& historyPath) {
    // A mode already set is kept; only a missing one is derived, and the hash is computed with
    // whichever mode results.
    if (!input.Mode) {
        input.Mode = ModeOfRecord(input.Record);
    }
    input.Sha256 = RecordSha256(input.Record, input.Mode);
    input.Created = nowUtc();
    input.Writes = WritesOfSet(ReadHistory(historyPath).Entries, input.Sha256);
}

TReport BuildReport(const TReportInput& input) {
    TReport r;
    r.Title = LanguageStr("rpTitle");
    // When no mode can be found, the mode fact shows Adapter_1 and the fields are listed as Rk512.
    const std::optional<AdapterMode> mode = input.Mode ? input.Mode : ModeOfRecord(input.Record);
    r.Facts.push_back({LanguageStr("rpProgram"), LanguageStr("AppForm") + " " KVR4_VERSION});
    r.Facts.push_back(
        {LanguageStr("rpMode"), LanguageStr(mode == AdapterMode::Ts ? "Adapter_2" : "Adapter_1")});
    r.Facts.push_back(
        {LanguageStr("rpFile"), input.FileName.empty() ? LanguageStr("rpNoFile") : input.FileName});
    r.Facts.push_back({LanguageStr("rpSha"), input.Sha256});
    r.Facts.push_back({LanguageStr("rpCreated"), input.Created});

    // A new section or group starts only when its heading differs from the previous one, so a page
    // that reappears after another page opens a second section with the same heading.
    for (const TShownField& f : PresentFields(input.Record, mode.value_or(AdapterMode::Rk512))) {
        if (r.Sections.empty() || r.Sections.back().Heading != f.Page)
            r.Sections.push_back({f.Page, {}});
        auto& groups = r.Sections.back().Groups;
        if (groups.empty() || groups.back().Heading != f.Group)
            groups.push_back({f.Group, {}});
        groups.back().Rows.push_back({f.Label, f.Value});
    }

    r.WritesHeading = LanguageStr("rpWrites");
    r.WriteColumns = {LanguageStr("rpWhen"), LanguageStr("rpWhere"), LanguageStr("rpAdapter"),
                      LanguageStr("rpResult"), LanguageStr("rpVerified")};
    for (const TReportWrite& w : input.Writes)
        r.WriteRows.push_back({w.When, w.Where, w.Adapter, w.Result, w.Verified});
    r.NoWrites = LanguageStr("rpNoWrites");
    return r;
}

// Produces one self-contained page with inline style; every report text is escaped, and a group
// with an empty heading gets its table without an h3.
std::string ReportHtml(const TReport& report) {
    std::string h;
    h += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         escapeHtml(report.Title) + "</title>\n";
    h += "<style>\n"
         "body { font-family: sans-serif; font-size: 10pt; }\n"
         "h1 { font-size: 16pt; }\n"
         "h2 { font-size: 13pt; margin-top: 14pt; }\n"
         "h3 { font-size: 11pt; margin-top: 8pt; }\n"
         "table { border-collapse: collapse; }\n"
         "th, td { border: 1px solid #999; padding: 3px 6px; text-align: left; "
         "vertical-align: top; }\n"
         "th { background-color: #e8e8e8; }\n"
         "td.label { width: 45%; }\n"
         "</style>\n</head>\n<body>\n";
    h += "<h1>" + escapeHtml(report.Title) + "</h1>\n";
    h +=
        "<table class=\"facts\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n";
    for (const TReportRow& f : report.Facts)
        h += "<tr><th>" + escapeHtml(f.Label) + "</th><td>" + escapeHtml(f.Value) + "</td></tr>\n";
    h += "</table>\n";
    for (const TReportSection& s : report.Sections) {
        h += "<h2>" + escapeHtml(s.Heading) + "</h2>\n";
        for (const TReportGroup& g : s.Groups) {
            if (!g.Heading.empty())
                h += "<h3>" + escapeHtml(g.Heading) + "</h3>\n";
            h += "<table class=\"fields\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" "
                 "border=\"1\">\n";
            for (const TReportRow& row : g.Rows)
                h += "<tr><td class=\"label\" width=\"45%\">" + escapeHtml(row.Label) +
                     "</td><td>" + escapeHtml(row.Value) + "</td></tr>\n";
            h += "</table>\n";
        }
    }
    h += "<h2>" + escapeHtml(report.WritesHeading) + "</h2>\n";
    // With no writes, the no-writes sentence replaces the table and its header row.
    if (report.WriteRows.empty()) {
        h += "<p>" + escapeHtml(report.NoWrites) + "</p>\n";
    } else {
        h += "<table class=\"writes\" width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" "
             "border=\"1\">\n<tr>";
        for (const std::string& c : report.WriteColumns)
            h += "<th>" + escapeHtml(c) + "</th>";
        h += "</tr>\n";
        for (const auto& row : report.WriteRows) {
            h += "<tr>";
            for (const std::string& cell : row)
                h += "<td>" + escapeHtml(cell) + "</td>";
            h += "</tr>\n";
        }
        h += "</table>\n";
    }
    h += "</body>\n</html>\n";
    return h;
}

std::string ReportPdf(const TReport& report) {
    // The foot of every page names the report and the set's file.
    std::string foot = report.Title;
    for (const TReportRow& f : report.Facts) {
        // The file fact is found by comparing its label with the current language's rpFile text,
        // and only the part after the last slash is appended; /sets/a.par adds a.par, and a value
        // without a slash is kept whole because npos plus one wraps to 0.
        if (f.Label == LanguageStr("rpFile") && !f.Value.empty()) {
            foot += " \xE2\x80\x93 " + f.Value.substr(f.Value.find_last_of('/') + 1);
        }
    }
    TPdfText pdf(foot);
    pdf.Heading(report.Title, 16);
    pdf.Space(4);
    // Column widths are fractions of the page width that sum to 1 in each table; the facts and
    // field tables pass no column headers.
    pdf.Table({0.22, 0.78}, {}, [&] {
        std::vector<std::vector<std::string>> rows;
        for (const TReportRow& f : report.Facts)
            rows.push_back({f.Label, f.Value});
        return rows;
    }());
    for (const TReportSection& s : report.Sections) {
        pdf.Space(8);
        pdf.Heading(s.Heading, 13);
        for (const TReportGroup& g : s.Groups) {
            if (!g.Heading.empty()) {
                pdf.Space(4);
                pdf.Heading(g.Heading, 11);
            }
            std::vector<std::vector<std::string>> rows;
            for (const TReportRow& row : g.Rows)
                rows.push_back({row.Label, row.Value});
            pdf.Table({0.45, 0.55}, {}, rows);
        }
    }
    pdf.Space(8);
    pdf.Heading(report.WritesHeading, 13);
    if (report.WriteRows.empty())
        pdf.Paragraph(report.NoWrites);
    else
        pdf.Table({0.2, 0.22, 0.24, 0.22, 0.12}, report.WriteColumns, report.WriteRows);
    return pdf.Finish(LanguageStr("rpPage"));
}

} // namespace kvr4
