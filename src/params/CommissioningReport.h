#pragma once
// The commissioning report of a parameter set: the set's fields as the editor shows them,
// page by page, the file with its SHA-256, and the writes of this very set to adapters that
// the commissioning record holds. Built once in the current language and written as HTML
// (also what the desktop program prints) or as PDF. No window code.

#include "params/Data.h"
#include "platform/History.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvr4 {

// One write of the set as the commissioning record holds it; texts ready to show.
struct TReportWrite {
    std::string When;     // "2026-12-13 04:11:45 UTC"
    std::string Where;    // port name and device path
    std::string Adapter;  // the adapter's identity, or empty when it was not read
    std::string Result;   // the job's result text ("completed", or the error)
    std::string Verified; // "yes", "no" (not checked) or "differs", in the current language
    bool Ok = false;
};

struct TReportInput {
    ParamSetRecord Record{};
    std::optional<AdapterMode>
        Mode;             // adapter mode of the set; none: as its header says (ModeOfRecord)
    std::string FileName; // as the user named it (UTF-8)
    std::string Sha256;   // the set's fingerprint (RecordSha256)
    std::string Created;  // when the report was made, as shown
    std::vector<TReportWrite> Writes;
};

// A report laid out once, rendered as HTML or PDF.
struct TReportRow {
    std::string Label;
    std::string Value;
};
struct TReportGroup {
    std::string Heading; // empty: the page's rows without a group
    std::vector<TReportRow> Rows;
};
struct TReportSection {
    std::string Heading;
    std::vector<TReportGroup> Groups;
};
struct TReport {
    std::string Title;
    std::vector<TReportRow> Facts; // program, mode, file, SHA-256, created
    std::vector<TReportSection> Sections;
    std::string WritesHeading;
    std::vector<std::string> WriteColumns;
    std::vector<std::vector<std::string>> WriteRows;
    std::string NoWrites; // shown when there are no rows
};

// The writes (with or without verification) of the set with fingerprint `sha256` among the
// entries of the commissioning record, oldest first, with their texts in the current language.
std::vector<TReportWrite> WritesOfSet(const std::vector<THistoryEntry>& entries,
                                      const std::string& sha256);

// Sets what follows from the record and the present: the set's fingerprint, the time of
// making (now, UTC) and the writes of this set that the commissioning record at
// `historyPath` (HistoryPath() when empty) holds.
void FillReportInput(TReportInput& input, const std::string& historyPath = {});

TReport BuildReport(const TReportInput& input);

// A whole HTML page (UTF-8) with every text escaped.
std::string ReportHtml(const TReport& report);
// A PDF document (A4, the standard Helvetica fonts).
std::string ReportPdf(const TReport& report);

} // namespace kvr4
