// kvr4 report: the commissioning report of a parameter file as HTML or PDF.
#include "Cli.h"

#include "params/CommissioningReport.h"
#include "params/FileMessages.h"
#include "params/ParamFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <cctype>
#include <string>

namespace kvr4::cli {
namespace {

// Writes the commissioning report of one parameter file as HTML or PDF. The output's file ending,
// checked before anything is read, chooses the format. The file is read into a TReportInput with
// ReadParamFile. The command refuses to overwrite an existing report without --force, then
// completes the input with FillReportInput, builds the TReport and renders it with ReportPdf or
// ReportHtml. The bytes are written with ReplaceFileAtomically.
constexpr OptionSpec kOutputOption{"output", 'o', true};
constexpr OptionSpec kForceOption{"force", 'f', false};

enum class Format { Html, Pdf };

// Takes the text after the last dot and lowercases it, so "OUT.PDF" gives Pdf. No dot, or an
// ending such as "txt", gives nullopt. A dot in a directory with no extension on the file, as in
// "dir.v2/out", yields "v2/out" and so nullopt.
std::optional<Format> formatOf(const std::string& path) {
    std::string ext;
    if (const std::size_t dot = path.rfind('.'); dot != std::string::npos)
        ext = path.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "html" || ext == "htm")
        return Format::Html;
    if (ext == "pdf")
        return Format::Pdf;
    return std::nullopt;
}

int runReport(std::span<const std::string> raw);
const Command kReport{
    "report", "write the commissioning report of a parameter file as HTML or PDF",
    "Usage: kvr4 report FILE -o OUT.html|OUT.pdf [--force]\n\n"
    "Writes the commissioning report of the parameter set in FILE: its fields as the editor\n"
    "shows them (passwords only as set or not set), the file's SHA-256 and the writes of\n"
    "this very set that the commissioning record holds. The ending of OUT chooses HTML or\n"
    "PDF; the language is that of the program (--language).\n"
    "  -o, --output OUT  the report file (.html, .htm or .pdf)\n"
    "  -f, --force       replace an existing report file\n",
    runReport};
// Registers during static initialisation, after kReport above it is initialised.
const CommandRegistrar kRegisterReport{kReport};

int runReport(std::span<const std::string> raw) {
    const OptionSpec options[] = {kOutputOption, kForceOption};
    const auto args = ParseArgs(raw, options, kReport);
    if (const auto exit = ExitAfterParsing(args, kReport))
        return *exit;
    if (args->positional.size() != 1)
        return UsageError(kReport, "give exactly one parameter file");
    const auto output = args->value("output");
    if (!output)
        return UsageError(kReport, "-o OUT.html or -o OUT.pdf is required");
    const auto format = formatOf(*output);
    if (!format)
        return UsageError(kReport, "the report file must end in .html, .htm or .pdf");

    const std::string& path = args->positional.front();
    if (!PathExists(path)) {
        Warning("NotExist", MsgArgs{path});
        return kExitFailed;
    }
    TReportInput input;
    if (!ReadParamFile(path, input.Record))
        return kExitFailed;
    // Checked only after the parameter file has been read, so a bad input is reported first.
    if (!args->has("force") && PathExists(*output)) {
        WarnText("CliFileExists", "%s exists already; give --force to replace it", {*output});
        return kExitFailed;
    }
    // FileName is set before FillReportInput runs, so that call gets the input with both the
    // record and the name in place.
    input.FileName = path;
    FillReportInput(input);

    const TReport report = BuildReport(input);
    const std::string bytes = *format == Format::Pdf ? ReportPdf(report) : ReportHtml(report);
    FileFailure failure{};
    // A nonzero return means the write failed; failure then carries the reason that FileReasonText
    // turns into text.
    if (ReplaceFileAtomically(*output, bytes, {}, &failure) != 0) {
        WarnText("CliReportWrite", "%s: the report cannot be written: %s",
                 {*output, FileReasonText(failure)});
        return kExitFailed;
    }
    return kExitOk;
}

} // namespace
} // namespace kvr4::cli
