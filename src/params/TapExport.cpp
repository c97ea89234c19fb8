/*
 * Writes the TS body of a parameter set as a TAP text file and guards that export. ComposeTapText
 * builds the sections line by line through TapWriter, which blanks control characters in text
 * fields and records which fields it changed. StoreTapFile replaces the target atomically and
 * backs up an existing file first. ExportTapFile refuses to overwrite a parameter file and reports
 * both the blanked fields and any file error.
 */
#include "params/TapExport.h"

#include "language/Win32msg.h"
#include "params/Latin1.h"
#include "params/ParamFile.h"
#include "params/TapImport.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>

#include <sys/stat.h>

#include <cstdint>

namespace kvr4 {
namespace {

// Collects the file text with CRLF line ends. blanked may be null, in which case changed fields go
// unreported.
class TapWriter {
public:
    explicit TapWriter(std::vector<std::string>* blanked) : blanked_(blanked) {}
    // A field's text with every control character made a blank.
    std::string field(std::string_view name, std::string text) {
        bool changed = false;
        for (char& c : text) {
            const auto u = static_cast<unsigned char>(c);
            // Control bytes 0x00..0x1F and DEL become blanks; a CR or LF, for example, would
            // otherwise end the key=value line early. Bytes from 0x80 up are kept as Latin-1.
            if (u < 0x20 || u == 0x7F) {
                c = ' ';
                changed = true;
            }
        }
        // A field is listed once, however many of its bytes were changed.
        if (changed && blanked_ != nullptr)
            blanked_->emplace_back(name);
        return text;
    }
    void line(std::string_view text) {
        text_.append(text);
        text_.append("\r\n");
    }
    void line(std::string_view key, std::string_view value) {
        text_.append(key);
        text_.append(value);
        text_.append("\r\n");
    }
    // Sections are separated by a line holding a single blank, not by an empty line.
    void separator() { line(" "); }
    std::string take() { return std::move(text_); }
    std::size_t size() const { return text_.size(); }

private:
    std::vector<std::string>* blanked_;
    std::string text_;
};

// The bus and line speeds are written as signed 32-bit numbers: an imported negative value
// comes back out as it went in.
std::string signedText(std::uint32_t value) {
    return std::to_string(static_cast<std::int32_t>(value));
}

} // namespace

std::string ComposeTapText(const ParamSetRecord& record, std::vector<std::string>* blankedFields) {
    const TsParamSet& ts = record.Ts;
    TapWriter w(blankedFields);
    w.line("[TS Adapter Parametration]");
    w.line("Version=V5.0");
    // Remembers the offset after the header lines, so a charset line can be inserted there once
    // the whole text is known.
    const std::size_t charsetAt = w.size();
    w.separator();
    w.line("[Modem Parameter]");
    w.line("Init    =", w.field("Init", FieldString(ts.Init)));
    w.line("HangUp  =", w.field("HangUp", FieldString(ts.HangUp)));
    w.line("DialOut =", w.field("DialOut", FieldString(ts.DialOut)));
    w.line("#Repeats=", std::to_string(ts.Repeats));
    w.line("t Repeat=", std::to_string(ts.RepeatTime));
    w.separator();
    w.line("[Bus Parameter]");
    w.line("SoftMode=", ts.SoftMode != 0 ? "Yes" : "No");
    w.line("Address =", std::to_string(ts.Address));
    // The net type is always written as MPI; no record field is read for it.
    w.line("NetType =", "MPI");
    w.line("Baudrate=", signedText(ts.BusBaudrate));
    w.line("HSA     =", std::to_string(ts.HSA));
    w.separator();
    w.line("[3964r Parameter]");
    w.line("Baudrate=", signedText(ts.Baudrate));
    w.line("Parity  =", std::to_string(ts.Parity));
    w.separator();
    w.line("[Login Table]");
    // Only the name keys are spelled out per entry. The password and ringback keys are built from
    // the index digit, giving Password0 to Password2.
    static constexpr const char* nameKeys[3] = {"Admin   0=", "UserName1=", "UserName2="};
    for (int k = 0; k < 3; ++k) {
        const LoginEntry& entry = ts.LoginTable[k];
        // k runs from 0 to 2, so one digit suffices. The prefix names fields as the field table
        // does, for example "LoginTable[1].Name".
        const std::string digit(1, static_cast<char>('0' + k));
        const std::string prefix = "LoginTable[" + digit + "].";
        w.line(nameKeys[k], w.field(prefix + "Name", FieldString(entry.Name)));
        w.line("Password" + digit + "=", w.field(prefix + "Password", FieldString(entry.Password)));
        w.line("Ringback" + digit + "=", w.field(prefix + "Ringback", FieldString(entry.Ringback)));
    }
    std::string text = w.take();
    // Latin-1 bytes that form valid UTF-8 as a whole ("\xCF\xA7" is "Ï§" in Latin-1 and one
    // Greek letter in UTF-8) would be read back as UTF-8: the file says what it is.
    const bool high = std::any_of(text.begin(), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // The charset line is added only when high bytes are present and the whole text also parses as
    // UTF-8. Pure ASCII, and Latin-1 that is not valid UTF-8, can be read back correctly without
    // it.
    if (high && IsValidUtf8(text)) {
        text.insert(charsetAt, std::string(kTapCharsetKey) + "=" + kTapLatin1 + "\r\n");
    }
    return text;
}

bool IsParameterFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false; // nothing there to lose (a folder gets the write's own error)
    // This finds the last dot or slash. Only a dot there means the file name itself has an
    // extension, so "dir.v2/file" is not taken as having the extension "v2/file".
    const std::size_t dot = path.find_last_of("./");
    if (dot != std::string::npos && path[dot] == '.') {
        std::string ext = path.substr(dot + 1);
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == "skf")
            return true;
    }
    // Without the skf extension the first bytes decide: a file that starts with the parameter-file
    // magic counts as one. A file shorter than the magic fails the read and does not count.
    std::ifstream in(path, std::ios::binary);
    char magic[sizeof kMagic] = {};
    return in && in.read(magic, sizeof magic) && std::memcmp(magic, kMagic, sizeof magic) == 0;
}

int StoreTapFile(const std::string& path, const ParamSetRecord& record,
                 std::vector<std::string>* blankedFields, FileFailure* failure) {
    // A backup is requested only when something already exists at the path.
    return ReplaceFileAtomically(path, ComposeTapText(record, blankedFields),
                                 PathExists(path) ? BackupParamFile(path) : std::string(), failure);
}

bool ExportTapFile(const std::string& path, const ParamSetRecord& record) {
    // Exporting over a saved parameter set would replace it with TAP text, so such a target is
    // refused before anything is written.
    if (IsParameterFile(path)) {
        Warning("ExportNotParamFile", MsgArgs{path});
        return false;
    }
    std::vector<std::string> blanked;
    FileFailure failure;
    const int code = StoreTapFile(path, record, &blanked, &failure);
    // Blanked fields are reported only after a successful write, as one comma-separated list.
    if (code == wcOk && !blanked.empty()) {
        std::string names;
        for (const std::string& name : blanked)
            names += (names.empty() ? "" : ", ") + name;
        Warning("TAPControlChars", MsgArgs{names});
    }
    // ReportFileError is called with whatever code came back, including wcOk.
    ReportFileError(code, foExport, path, failure);
    return code == wcOk;
}

} // namespace kvr4
