#pragma once
// The serial settings string: port name, colon, baud rate, data bits, parity letter and stop
// bits, as in "Com1:19200,8,e,1".

#include <cstdint>
#include <string_view>

namespace kvr4 {

struct ParsedSettings {
    int Port = 0;
    std::uint32_t Baudrate = 0;
    std::uint8_t DataBits = 0;
    std::uint8_t Parity = 0;   // none 0, odd 1, even 2, mark 3, space 4
    std::uint8_t StopBits = 0; // one 0, one and a half 1, two 2
    // Which fields were reached, in order (port, baud, data bits, parity, stop bits): a
    // string that fails part-way still hands over the fields parsed before the failure.
    int FieldsParsed = 0;
    // What ParseSettingsString returned.
    int Code = 0;
};

// Returns 0 when the string is accepted, else the code of the first fault (1 nothing after
// the port name, 2 port, 3 baud rate, 4 data bits, 5 parity, 6 stop bits, 7 empty).
int ParseSettingsString(std::string_view settings, ParsedSettings& out);
// The same as one value: the fields and the code.
ParsedSettings ParseSettings(std::string_view settings);

} // namespace kvr4
