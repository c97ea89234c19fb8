#include "params/TapExport.h"

#include "params/ParamFile.h"
#include "platform/AtomicFile.h"

#include <cstdint>

namespace kvr4 {
namespace {

class TapWriter {
public:
    void line(std::string_view text) {
        text_.append(text);
        text_.append("\r\n");
    }
    void line(std::string_view key, std::string_view value) {
        text_.append(key);
        text_.append(value);
        text_.append("\r\n");
    }
    void separator() { line(" "); }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

// The bus and line speeds are written as signed 32-bit numbers: an imported negative value
// comes back out as it went in.
std::string signedText(std::uint32_t value) {
    return std::to_string(static_cast<std::int32_t>(value));
}

} // namespace

std::string ComposeTapText(const ParamSetRecord& record) {
    const TsParamSet& ts = record.Ts;
    TapWriter w;
    w.line("[TS Adapter Parametration]");
    w.line("Version=V5.0");
    w.separator();
    w.line("[Modem Parameter]");
    w.line("Init    =", FieldString(ts.Init));
    w.line("HangUp  =", FieldString(ts.HangUp));
    w.line("DialOut =", FieldString(ts.DialOut));
    w.line("#Repeats=", std::to_string(ts.Repeats));
    w.line("t Repeat=", std::to_string(ts.RepeatTime));
    w.separator();
    w.line("[Bus Parameter]");
    w.line("SoftMode=", ts.SoftMode != 0 ? "Yes" : "No");
    w.line("Address =", std::to_string(ts.Address));
    w.line("NetType =", "MPI");
    w.line("Baudrate=", signedText(ts.BusBaudrate));
    w.line("HSA     =", std::to_string(ts.HSA));
    w.separator();
    w.line("[3964r Parameter]");
    w.line("Baudrate=", signedText(ts.Baudrate));
    w.line("Parity  =", std::to_string(ts.Parity));
    w.separator();
    w.line("[Login Table]");
    static constexpr const char* nameKeys[3] = {"Admin   0=", "UserName1=", "UserName2="};
    for (int k = 0; k < 3; ++k) {
        const LoginEntry& entry = ts.LoginTable[k];
        const std::string digit(1, static_cast<char>('0' + k));
        w.line(nameKeys[k], FieldString(entry.Name));
        w.line("Password" + digit + "=", FieldString(entry.Password));
        w.line("Ringback" + digit + "=", FieldString(entry.Ringback));
    }
    return w.take();
}

int StoreTapFile(const std::string& path, const ParamSetRecord& record) {
    return ReplaceFileAtomically(path, ComposeTapText(record));
}

bool ExportTapFile(const std::string& path, const ParamSetRecord& record) {
    const int code = StoreTapFile(path, record);
    ReportFileError(code, foExport);
    return code == wcOk;
}

} // namespace kvr4
