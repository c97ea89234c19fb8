// The file commands of kvr4: new, show, set, export, import, convert.
#include "Cli.h"

#include "params/FieldTable.h"
#include "params/Latin1.h"
#include "params/ParamFile.h"
#include "params/RecordCheck.h"
#include "params/RecordDiff.h"
#include "params/TapExport.h"
#include "params/TapImport.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <string>

namespace kvr4::cli {
namespace {

// Implements the kvr4 file subcommands new, show, set, export, import and convert, each as a
// Command that a CommandRegistrar at the end of the file registers. Every run function follows the
// same path: ParseArgs with its option list, an early return through ExitAfterParsing, checks on
// the positional arguments, then load, then modeOfSet to settle the adapter mode, then the action.
// Results go out through WriteParamFile, ExportTapFile or stdout. mayWrite guards every output
// path except the in-place rewrite done by set. Each run function returns kExitOk, kExitFailed or
// a usage code, which is the value UsageError returns.
constexpr OptionSpec kModeOption{"mode", 0, true};
// Takes a value; new, export, import and convert use it for the file they write.
constexpr OptionSpec kOutputOption{"output", 'o', true};
// A flag without a value; mayWrite reads it by its long name.
constexpr OptionSpec kForceOption{"force", 'f', false};
// Only show offers it.
constexpr OptionSpec kJsonOption{"json", 0, false};

// Each mode accepts three spellings: lowercase, uppercase, and the digit the header uses (1 or 2).
// Any other spelling, such as "Rk512", gives nullopt, which callers turn into a usage error.
std::optional<AdapterMode> parseMode(std::string_view text) {
    if (text == "rk512" || text == "RK512" || text == "1")
        return AdapterMode::Rk512;
    if (text == "ts" || text == "TS" || text == "2")
        return AdapterMode::Ts;
    return std::nullopt;
}

// The adapter mode of a loaded set: --mode when given, RK512 for the older RK512-only format,
// otherwise the low byte of the header's AdapterMode (as the desktop program decides which
// editor to open).
std::optional<AdapterMode> modeOfSet(const ParamSetRecord& record, const ParsedArgs& args,
                                     const Command& command, const std::string& path, int& status) {
    // --mode takes precedence even over a header that names a known mode. A bad --mode sets status
    // to the usage code from UsageError and returns nullopt, so the caller can return status
    // unchanged.
    if (const auto text = args.value("mode")) {
        const auto mode = parseMode(*text);
        if (!mode)
            status = UsageError(command, "--mode must be rk512 or ts");
        return mode;
    }
    if (const auto mode = ModeOfRecord(record))
        return mode;
    // The header names no mode that ModeOfRecord knows, so status becomes kExitFailed rather than
    // a usage code.
    WarnText("CliUnknownMode",
             "%s: the adapter mode %d is neither 1 (RK512) nor 2 (DiruRurozev); give --mode",
             {path, static_cast<std::int64_t>(record.Header.AdapterMode)});
    status = kExitFailed;
    return std::nullopt;
}

// Refuses to replace an existing file unless --force was given.
bool mayWrite(const std::string& path, const ParsedArgs& args) {
    // Writing is allowed when --force is present or the path does not exist yet; otherwise the
    // warning below is given and the caller returns kExitFailed.
    if (args.has("force") || !PathExists(path))
        return true;
    WarnText("CliFileExists", "%s exists already; give --force to replace it", {path});
    return false;
}

// A missing file gets the "NotExist" warning and false; otherwise the result of ReadParamFile is
// returned.
bool load(const std::string& path, ParamSetRecord& record) {
    if (!PathExists(path)) {
        Warning("NotExist", MsgArgs{path});
        return false;
    }
    return ReadParamFile(path, record);
}

// ---------------------------------------------------------------------------------- new

int runNew(std::span<const std::string> raw);
// The fields are the name, the one-line summary, the help text and the run function.
const Command kNew{"new", "create a new parameter set file with the defaults of a mode",
                   "Usage: kvr4 new --mode rk512|ts -o FILE [--force]\n\n"
                   "Writes a new parameter set with the defaults of the adapter mode.\n"
                   "  --mode rk512|ts   RK512 protocol mode or DiruRurozev mode\n"
                   "  -o, --output FILE the parameter file to write\n"
                   "  -f, --force       replace an existing file\n",
                   runNew};

// The order of checks sets the exit code. Stray arguments, a missing --mode or -o, or an unknown
// mode give usage errors. An existing output without --force gives kExitFailed, and it is refused
// before any record is built.
int runNew(std::span<const std::string> raw) {
    const OptionSpec options[] = {kModeOption, kOutputOption, kForceOption};
    const auto args = ParseArgs(raw, options, kNew);
    if (const auto exit = ExitAfterParsing(args, kNew))
        return *exit;
    if (!args->positional.empty())
        return UsageError(kNew, "unexpected argument '" + args->positional.front() + "'");
    const auto modeText = args->value("mode");
    const auto output = args->value("output");
    if (!modeText || !output)
        return UsageError(kNew, "--mode and -o are required");
    const auto mode = parseMode(*modeText);
    if (!mode)
        return UsageError(kNew, "--mode must be rk512 or ts");
    if (!mayWrite(*output, *args))
        return kExitFailed;
    // The record starts default-constructed. Every mode other than Ts gets the RK512 defaults.
    ParamSetRecord record;
    if (*mode == AdapterMode::Ts)
        SetTsDefaults(record);
    else
        SetRkDefaults(record);
    // The mode is passed explicitly, so the new file's header names the mode that was chosen.
    return WriteParamFile(*output, *mode, record) ? kExitOk : kExitFailed;
}

// --------------------------------------------------------------------------------- show

bool isText(const FieldInfo& f) {
    // Every kind except the three unsigned integer kinds counts as text. A newly added numeric
    // kind would therefore be quoted as a string until it is listed here.
    return f.kind != FieldKind::U8 && f.kind != FieldKind::U16 && f.kind != FieldKind::U32;
}

std::string jsonValue(const ParamSetRecord& record, const FieldInfo& f) {
    // Text goes through JsonLatin1String as a quoted string; numbers are printed bare with
    // to_string.
    return isText(f) ? JsonLatin1String(GetText(record, f)) : std::to_string(GetNumber(record, f));
}

// Builds the JSON by hand. Members appear in the order of FieldsOfMode, except that the login
// table is collected into one nested array at the end.
std::string showJson(const ParamSetRecord& record, AdapterMode mode) {
    std::string out = "{";
    bool first = true;
    // The first member gets only a newline and indent; every later one gets a comma before it.
    // Keys are quoted by the same function as text values.
    auto member = [&](std::string_view key, const std::string& value) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += JsonLatin1String(std::string(key)) + ": " + value;
    };
    std::string markers;
    for (const FieldInfo* f : FieldsOfMode(mode)) {
        // LoginTable fields are left out here and written as a nested array below; in RK512 mode
        // they are not written at all.
        if (f->name.rfind("LoginTable[", 0) == 0)
            continue;
        // The marker values are gathered into one array, which is emitted when RkMarker[1] is
        // reached. This relies on RkMarker[1] coming after every other marker in the field order.
        // For example, markers 5 and 7 give "RkMarker": [5, 7].
        if (f->name.rfind("RkMarker[", 0) == 0) {
            markers += (markers.empty() ? "" : ", ") + jsonValue(record, *f);
            if (f->name == "RkMarker[1]")
                member("RkMarker", "[" + markers + "]");
            continue;
        }
        member(f->name, jsonValue(record, *f));
    }
    if (mode == AdapterMode::Ts) {
        std::string table = "[";
        // Writes three entries, for indices 0 to 2, each holding Name, Password and Ringback.
        // FindField is dereferenced without a check, so each of these names must exist in the
        // field table.
        for (int k = 0; k < 3; ++k) {
            const std::string prefix = "LoginTable[" + std::to_string(k) + "].";
            table += k == 0 ? "\n    {" : ",\n    {";
            bool firstField = true;
            for (const char* name : {"Name", "Password", "Ringback"}) {
                table += firstField ? "" : ", ";
                firstField = false;
                table +=
                    JsonLatin1String(name) + ": " + jsonValue(record, *FindField(prefix + name));
            }
            table += "}";
        }
        // The closing newline and two-space indent line the bracket up with the members.
        member("LoginTable", table + "\n  ]");
    }
    return out + "\n}\n";
}

// Unlike showJson, this writes every field of the mode on its own line, login table and markers
// included, in the editor's display form from ShownValue.
std::string showText(const ParamSetRecord& record, AdapterMode mode) {
    std::string out;
    for (const FieldInfo* f : FieldsOfMode(mode)) {
        const std::string value = ShownValue(record, *f);
        // snprintf cuts off any line longer than 159 characters.
        char line[160];
        // The name is padded to 24 columns. The precision argument limits it to its size, because
        // a string_view need not end in a NUL.
        std::snprintf(line, sizeof line, "%-24.*s %s\n", static_cast<int>(f->name.size()),
                      f->name.data(), value.c_str());
        out += line;
    }
    return out;
}

int runShow(std::span<const std::string> raw);
const Command kShow{"show", "print every field of a parameter file",
                    "Usage: kvr4 show FILE [--json] [--mode rk512|ts]\n\n"
                    "Prints the header and the fields of the set's adapter mode.\n"
                    "  --json            one JSON object keyed by the record's field names\n"
                    "  --mode rk512|ts   read the body as this mode (for files whose header\n"
                    "                    names no known mode)\n",
                    runShow};

// Exactly one positional argument is required. --json chooses showJson, otherwise the text form;
// both write to stdout.
int runShow(std::span<const std::string> raw) {
    const OptionSpec options[] = {kJsonOption, kModeOption};
    const auto args = ParseArgs(raw, options, kShow);
    if (const auto exit = ExitAfterParsing(args, kShow))
        return *exit;
    if (args->positional.size() != 1)
        return UsageError(kShow, "one parameter file expected");
    const std::string& path = args->positional.front();
    ParamSetRecord record{};
    if (!load(path, record))
        return kExitFailed;
    // modeOfSet overwrites this only when --mode is invalid, so a header with an unknown mode
    // leaves kExitFailed.
    int status = kExitFailed;
    const auto mode = modeOfSet(record, *args, kShow, path, status);
    if (!mode)
        return status;
    const std::string text = args->has("json") ? showJson(record, *mode) : showText(record, *mode);
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

// ---------------------------------------------------------------------------------- set

std::string allowedText(const FieldInfo& f) {
    // An explicit list wins: allowed {1, 2, 4} gives "1, 2, 4". Without a list the range is shown,
    // for example "0..255".
    if (!f.allowed.empty()) {
        std::string out;
        for (std::uint32_t v : f.allowed)
            out += (out.empty() ? "" : ", ") + std::to_string(v);
        return out;
    }
    return std::to_string(f.min) + ".." + std::to_string(f.max);
}

// Turns each FieldError into one warning. The field argument is used only for the allowed list of
// NotInteger and NotInList; None prints nothing.
void reportProblem(const FieldProblem& p, const FieldInfo& field) {
    const char* badValue = "%s: the value '%s' is not allowed; allowed: %s";
    switch (p.error) {
    case FieldError::None:
        return;
    case FieldError::UnknownField:
        WarnText("CliUnknownField", "'%s' is not a field of the parameter set", {p.field});
        return;
    case FieldError::NotEditable:
        WarnText("CliNotEditable", "%s cannot be changed", {p.field});
        return;
    case FieldError::NotInteger:
    case FieldError::NotInList:
        // NotInteger and NotInList share one message, which ends with the field's allowed values
        // or range.
        WarnText("CliBadValue", badValue, {p.field, p.value, allowedText(field)});
        return;
    // Uses the problem's own min and max, not those of the field table.
    case FieldError::OutOfRange:
        WarnText("CliBadValue", badValue,
                 {p.field, p.value, std::to_string(p.min) + ".." + std::to_string(p.max)});
        return;
    case FieldError::TooLong: {
        // For TooLong, max holds the character limit; the phrase comes from TextOr, with the
        // English text as fallback.
        const std::string most =
            FormatMessageText(TextOr("CliAtMostChars", "at most %d characters"), {p.max});
        WarnText("CliBadValue", badValue, {p.field, p.value, most});
        return;
    }
    case FieldError::BadForm:
        WarnText("CliBadValue", badValue, {p.field, p.value, p.allowed});
        return;
    case FieldError::EqualAddress:
        // For EqualAddress, min carries the address both fields share.
        WarnText("CliEqualAddress", "AdrMPI and AdrCPU must differ (both are %d)", {p.min});
        return;
    case FieldError::InvalidUtf8: {
        char byte[8];
        // For InvalidUtf8, min carries the offending byte and max its zero-based character index.
        // The index is printed plus one, so min 0xC3 with max 4 reads "byte 0xC3 at character 5".
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(p.min));
        WarnText("CliInvalidUtf8",
                 "%s: the value is not valid UTF-8 text (byte %s at character %d)",
                 {p.field, std::string(byte), p.max + 1});
        return;
    }
    case FieldError::NotLatin1:
        // For NotLatin1, the allowed field carries the description of the refused character.
        WarnText("CliNotLatin1",
                 "%s: the character %s cannot be stored; a parameter set holds only the "
                 "characters of ISO 8859-1 (Latin-1)",
                 {p.field, p.allowed});
        return;
    case FieldError::Control:
        // For Control, allowed likewise carries the description of the control character.
        WarnText("CliControlChar",
                 "%s: the value holds the control character %s; control characters are not "
                 "allowed",
                 {p.field, p.allowed});
        return;
    }
}

int runSet(std::span<const std::string> raw);
const Command kSet{"set", "change fields of a parameter file",
                   "Usage: kvr4 set FILE FIELD=VALUE... [--mode rk512|ts]\n\n"
                   "Changes the fields with the ranges and lists of the editors and saves the\n"
                   "file; a refused value leaves the file unchanged. Field names are those of\n"
                   "kvr4 show (AdrMPI, TimeChar, Init, HSA, LoginTable[1].Name, ...).\n"
                   "Passwords are given in their stored form of 16 hexadecimal digits (as\n"
                   "kvr4 show prints them); an empty value removes the password.\n"
                   "Texts are given in UTF-8 and stored in ISO 8859-1 (Latin-1), which holds\n"
                   "every German letter; lengths count characters, and a character outside\n"
                   "Latin-1 or a control character is refused.\n",
                   runSet};

// Works in two passes. The first checks every assignment's form and field name before the file is
// read, so a typo ends with a usage code. The second applies the values to the record in memory.
// Any refusal returns before WriteParamFile, so the file on disk is only replaced when every value
// and CheckSet pass.
int runSet(std::span<const std::string> raw) {
    const OptionSpec options[] = {kModeOption};
    const auto args = ParseArgs(raw, options, kSet);
    if (const auto exit = ExitAfterParsing(args, kSet))
        return *exit;
    if (args->positional.size() < 2)
        return UsageError(kSet, "a parameter file and at least one FIELD=VALUE expected");
    for (std::size_t i = 1; i < args->positional.size(); ++i) {
        const std::string& assignment = args->positional[i];
        // Splits at the first '=', so a value may itself contain '='. For example, "Init=AT=1"
        // gives the field Init and the value "AT=1".
        const auto eq = assignment.find('=');
        if (eq == std::string::npos)
            return UsageError(kSet, "'" + assignment + "' is not of the form FIELD=VALUE");
        if (FindField(assignment.substr(0, eq)) == nullptr) {
            WarnText("CliUnknownField", "'%s' is not a field of the parameter set",
                     {assignment.substr(0, eq)});
            return kExitUsage;
        }
    }

    const std::string& path = args->positional.front();
    ParamSetRecord record{};
    if (!load(path, record))
        return kExitFailed;
    int status = kExitFailed;
    const auto mode = modeOfSet(record, *args, kSet, path, status);
    if (!mode)
        return status;

    // Header fields may be set in either mode; body fields only in the mode the set was resolved
    // to.
    const FieldGroup body = *mode == AdapterMode::Ts ? FieldGroup::Ts : FieldGroup::Rk;
    std::vector<const FieldInfo*> changed;
    for (std::size_t i = 1; i < args->positional.size(); ++i) {
        const std::string& assignment = args->positional[i];
        // The first pass has made sure '=' is present and FindField finds the name, so neither is
        // checked again here.
        const auto eq = assignment.find('=');
        const std::string name = assignment.substr(0, eq);
        const std::string value = assignment.substr(eq + 1);
        const FieldInfo* field = FindField(name);
        if (field->group != body && field->group != FieldGroup::Header) {
            WarnText("CliOtherMode", "%s is not a field of a set in this adapter mode",
                     {std::string(field->name)});
            return kExitFailed;
        }
        // Writes the value into the in-memory record, or reports why it was refused.
        const FieldProblem p = SetFieldValue(record, *field, value);
        if (p.error != FieldError::None) {
            reportProblem(p, *field);
            return kExitFailed;
        }
        if (field->name == "HangUp") {
            // Runs after the value is stored, on the stored text, so it sees the value as the
            // record keeps it.
            if (const auto bad = FirstHangUpRefusal(GetText(record, *field))) {
                WarnText("CliAdapterChar",
                         "%s: the adapter cannot keep the character %s (it keeps 7 bits of "
                         "each hang-up character); use ASCII characters only",
                         {std::string(field->name), DescribeCharacter(bad->character)});
                return kExitFailed;
            }
        }
        // Collects each changed field, so that CheckSet, which runs after every assignment is
        // applied, receives the whole record and the list of changed fields.
        changed.push_back(field);
    }
    const FieldProblem p = CheckSet(record, changed);
    if (p.error != FieldError::None) {
        // FindField is dereferenced, so p.field must name a field of the table.
        reportProblem(p, *FindField(p.field));
        return kExitFailed;
    }
    // The mode given is stamped; otherwise the file keeps its own (RK512 for the older
    // RK512-only layout, which names none).
    std::optional<AdapterMode> stamped; // the header's own word, upper bytes and all
    // With --mode rk512 on a file whose header says TS, the file is written back stamped RK512.
    if (args->has("mode"))
        stamped = *mode;
    else if (record.Header.FormatVersion == kFormatVersionOld)
        stamped = AdapterMode::Rk512;
    // Rewrites the input file in place, so no --force is needed.
    return WriteParamFile(path, stamped, record) ? kExitOk : kExitFailed;
}

// ------------------------------------------------------------------------------- export

int runExport(std::span<const std::string> raw);
const Command kExport{"export", "write a DiruRurozev parameter file as TAP text",
                      "Usage: kvr4 export FILE -o TAPFILE [--force]\n"
                      "       kvr4 export FILE TAPFILE [--force]\n\n"
                      "Writes the DiruRurozev set of FILE as TAP text of version V5.0.\n"
                      "  -o, --output FILE the TAP file to write\n"
                      "  -f, --force       replace an existing TAP file\n",
                      runExport};

// Also accepts --mode, so a file whose header names no known mode can be exported when --mode ts
// is given.
int runExport(std::span<const std::string> raw) {
    const OptionSpec options[] = {kOutputOption, kForceOption, kModeOption};
    const auto args = ParseArgs(raw, options, kExport);
    if (const auto exit = ExitAfterParsing(args, kExport))
        return *exit;
    // The TAP file comes with -o, as the output of import and convert does, or (the older
    // form) as a second argument; never both.
    const auto output = args->value("output");
    // With -o exactly one positional is expected, without it two. For example, "export a -o b" has
    // 1, "export a b" has 2, and "export a b -o c" has 2 against a wanted 1, which is a usage
    // error.
    const std::size_t wanted = output ? 1 : 2;
    if (args->positional.size() != wanted)
        return UsageError(kExport, "a parameter file and -o TAPFILE expected");
    const std::string& path = args->positional[0];
    const std::string tap = output ? *output : args->positional[1];
    ParamSetRecord record{};
    if (!load(path, record))
        return kExitFailed;
    int status = kExitFailed;
    const auto mode = modeOfSet(record, *args, kExport, path, status);
    if (!mode)
        return status;
    // A set that resolves to RK512 ends with kExitFailed, not a usage code.
    if (*mode != AdapterMode::Ts) {
        WarnText("CliNotTs", "%s holds no DiruRurozev set; only those have a TAP form", {path});
        return kExitFailed;
    }
    // Checked after the input is read, so a missing or unreadable input is reported before a
    // file-exists refusal.
    if (!mayWrite(tap, *args))
        return kExitFailed;
    return ExportTapFile(tap, record) ? kExitOk : kExitFailed;
}

// ------------------------------------------------------------------------------- import

int runImport(std::span<const std::string> raw);
const Command kImport{"import", "make a DiruRurozev parameter file from TAP text",
                      "Usage: kvr4 import TAPFILE -o FILE [--force]\n\n"
                      "Reads TAP text of version V5.0, V3.2 or V3.0 over the DiruRurozev\n"
                      "defaults and saves the set.\n"
                      "  -o, --output FILE the parameter file to write\n"
                      "  -f, --force       replace an existing file\n",
                      runImport};

// The TAP file is read before the output is checked, so bad TAP text is reported even when the
// output exists.
int runImport(std::span<const std::string> raw) {
    const OptionSpec options[] = {kOutputOption, kForceOption};
    const auto args = ParseArgs(raw, options, kImport);
    if (const auto exit = ExitAfterParsing(args, kImport))
        return *exit;
    const auto output = args->value("output");
    if (args->positional.size() != 1 || !output)
        return UsageError(kImport, "a TAP file and -o FILE expected");
    ParamSetRecord record{};
    if (!ImportTapFile(args->positional.front(), record))
        return kExitFailed;
    if (!mayWrite(*output, *args))
        return kExitFailed;
    // The header of the written file is always stamped TS.
    return WriteParamFile(*output, AdapterMode::Ts, record) ? kExitOk : kExitFailed;
}

// ------------------------------------------------------------------------------ convert

int runConvert(std::span<const std::string> raw);
const Command kConvert{"convert", "save a parameter file in the current format",
                       "Usage: kvr4 convert FILE -o NEWFILE [--force] [--mode rk512|ts]\n\n"
                       "Reads FILE (also the older RK512-only format 0x0200) and writes it as\n"
                       "a 295-byte file of format 0x0210.\n"
                       "  -o, --output FILE the parameter file to write\n"
                       "  -f, --force       replace an existing file\n",
                       runConvert};

// Resolves the mode the same way show does. The record is written with that mode stamped, so an
// older file without a mode gains one.
int runConvert(std::span<const std::string> raw) {
    const OptionSpec options[] = {kOutputOption, kForceOption, kModeOption};
    const auto args = ParseArgs(raw, options, kConvert);
    if (const auto exit = ExitAfterParsing(args, kConvert))
        return *exit;
    const auto output = args->value("output");
    if (args->positional.size() != 1 || !output)
        return UsageError(kConvert, "a parameter file and -o NEWFILE expected");
    const std::string& path = args->positional.front();
    ParamSetRecord record{};
    if (!load(path, record))
        return kExitFailed;
    int status = kExitFailed;
    const auto mode = modeOfSet(record, *args, kConvert, path, status);
    if (!mode)
        return status;
    // The output check comes after reading and mode resolution; the output may be a different path
    // from the input.
    if (!mayWrite(*output, *args))
        return kExitFailed;
    return WriteParamFile(*output, *mode, record) ? kExitOk : kExitFailed;
}

// Registers each command during static initialisation. Each Command is defined earlier in this
// file, so it is initialised before its registrar.
const CommandRegistrar registerNew{kNew};
const CommandRegistrar registerShow{kShow};
const CommandRegistrar registerSet{kSet};
const CommandRegistrar registerExport{kExport};
const CommandRegistrar registerImport{kImport};
const CommandRegistrar registerConvert{kConvert};

} // namespace
} // namespace kvr4::cli
