// libFuzzer harness: any bytes as a port settings string ("Com1:19200,8,e,1"). The result is
// one of the eight codes, the fields reached agree with the code, an accepted string holds
// only values the line can take, the letters' case does not matter, and the port object
// takes over exactly the fields the parser reached.
#include "serial/Comxpro.h"
#include "serial/SettingsString.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// How many fields a result code says were reached.
int FieldsOfCode(int code) {
    switch (code) {
    case 0:
        return 5;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
    case 5:
        return 3;
    case 6:
        return 4;
    default: // 1 nothing after the port name, 7 empty
        return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr4;
    const std::string input(reinterpret_cast<const char*>(data), size);

    ParsedSettings parsed;
    const int code = ParseSettingsString(input, parsed);
    if (code < 0 || code > 7 || parsed.FieldsParsed != FieldsOfCode(code)) {
        __builtin_trap();
    }
    if (code == 0) {
        static constexpr std::uint32_t kRates[] = {1200,  2400,  4800,  9600,  14400,
                                                   19200, 38400, 57600, 115200};
        if (parsed.Port < 1 || parsed.Port > 4 ||
            std::find(std::begin(kRates), std::end(kRates), parsed.Baudrate) == std::end(kRates) ||
            parsed.DataBits < 4 || parsed.DataBits > 8 || parsed.Parity > 4 ||
            parsed.StopBits > 2) {
            __builtin_trap();
        }
    }

    std::string upper = input;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    ParsedSettings again;
    if (ParseSettingsString(upper, again) != code || again.FieldsParsed != parsed.FieldsParsed ||
        again.Port != parsed.Port || again.Baudrate != parsed.Baudrate ||
        again.DataBits != parsed.DataBits || again.Parity != parsed.Parity ||
        again.StopBits != parsed.StopBits) {
        __builtin_trap();
    }

    // The port object, closed: it stores what was parsed, and keeps the earlier fields of a
    // string that fails part-way.
    static TComXprocess port;
    const int before = port.PortNumber();
    if (port.ConvertBaudrate(input) != code) {
        __builtin_trap();
    }
    if (parsed.FieldsParsed >= 1 ? port.PortNumber() != parsed.Port : port.PortNumber() != before) {
        __builtin_trap();
    }
    if (parsed.FieldsParsed == 5 &&
        (port.Baudrate() != parsed.Baudrate || port.DataBits() != parsed.DataBits ||
         port.ParityCode() != parsed.Parity || port.StopBitsCode() != parsed.StopBits)) {
        __builtin_trap();
    }
    return 0;
}
