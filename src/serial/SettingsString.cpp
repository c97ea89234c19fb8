/*
 * Parses a serial settings string field by field. The text is upper-cased, a blank string is
 * rejected, and colons become commas. Then the port, baud rate, data bits, parity and stop bits
 * are taken off the front in that order. Each failed check returns its code at once, and
 * FieldsParsed counts the fields reached, so the values taken before the fault stay in out. Both
 * entry points leave the code in Code.
 */
#include "serial/SettingsString.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace kvr4 {

namespace {

// Strips only blanks and tabs at the front, but also NUL, CR and LF at the end.
std::string Trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    std::size_t e = s.size();
    while (e > b && (s[e - 1] == '\0' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r' ||
                     s[e - 1] == ' ')) {
        --e;
    }
    return std::string(s.substr(b, e - b));
}

// Takes the next comma-separated field off the front of `rest`, trimmed.
std::string NextField(std::string& rest) {
    std::size_t comma = rest.find(',');
    std::string field;
    if (comma == std::string::npos) {
        field = rest;
        rest.clear();
    } else {
        field = rest.substr(0, comma);
        rest.erase(0, comma + 1);
    }
    return Trim(field);
}

// Decimal digits with an optional leading sign (which is ignored); anything else reads 0.
// Values beyond the largest accepted rate stay above it.
std::uint32_t Number(const std::string& field) {
    std::size_t i = 0;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        ++i;
    }
    // An empty field or a bare sign reads 0, which no check accepts.
    if (i == field.size()) {
        return 0;
    }
    std::uint64_t v = 0;
    for (; i < field.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(field[i]))) {
            return 0;
        }
        // The clamp at 2^30 keeps the 64-bit sum from overflowing on a long run of digits and
        // keeps the value above 115200. For example, "99999999999999999999" reads as 1073741824
        // and fails the rate check.
        v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(field[i] - '0'), 1u << 30);
    }
    return static_cast<std::uint32_t>(v);
}

bool IsBlank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\0' || c == '\n' || c == '\r';
    });
}

int ParseFields(std::string_view settings, ParsedSettings& out);

constexpr std::array<std::uint32_t, 9> kRates = {1200,  2400,  4800,  9600,  14400,
                                                 19200, 38400, 57600, 115200};

} // namespace

ParsedSettings ParseSettings(std::string_view settings) {
    ParsedSettings parsed;
    parsed.Code = ParseSettingsString(settings, parsed);
    return parsed;
}

int ParseSettingsString(std::string_view settings, ParsedSettings& out) {
    out.Code = ParseFields(settings, out);
    return out.Code;
}

namespace {

int ParseFields(std::string_view settings, ParsedSettings& out) {
    std::string s(settings);
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    if (IsBlank(s)) {
        return 7;
    }
    // A colon anywhere acts as a separator, so "COM1:19200" splits like the other fields.
    std::replace(s.begin(), s.end(), ':', ',');
    std::string rest = s;
    std::string port = NextField(rest);
    // A port name with nothing after it, as in "COM1", gives code 1 before the port itself is
    // checked.
    if (IsBlank(rest)) {
        return 1;
    }
    // Only the fourth character names the port: "COM1".."COM4" in any case (and, since the
    // first three are not looked at, any three characters before the digit).
    out.Port =
        port.size() >= 4 && std::isdigit(static_cast<unsigned char>(port[3])) ? port[3] - '0' : 0;
    out.FieldsParsed = 1;
    if (out.Port < 1 || out.Port > 4) {
        return 2;
    }
    out.Baudrate = Number(NextField(rest));
    out.FieldsParsed = 2;
    if (std::find(kRates.begin(), kRates.end(), out.Baudrate) == kRates.end()) {
        return 3;
    }
    std::uint32_t bits = Number(NextField(rest));
    // The stored byte is clamped to 255, but the range check uses the full value; 300 is stored as
    // 255 with code 4.
    out.DataBits = static_cast<std::uint8_t>(std::min<std::uint32_t>(bits, 255));
    out.FieldsParsed = 3;
    if (bits < 4 || bits > 8) {
        return 4;
    }
    std::string parity = NextField(rest);
    // Only the first letter counts: "EVEN" and "E" both give 2, and an empty field gives code 5.
    switch (parity.empty() ? '\0' : parity[0]) {
    case 'E':
        out.Parity = 2;
        break;
    case 'M':
        out.Parity = 3;
        break;
    case 'N':
        out.Parity = 0;
        break;
    case 'O':
        out.Parity = 1;
        break;
    case 'S':
        out.Parity = 4;
        break;
    default:
        return 5;
    }
    out.FieldsParsed = 4;
    std::string stop = NextField(rest);
    // A bare "1" is one stop bit. Any longer field starting with 1, such as "1.5", is one and a
    // half. Anything starting with 2 is two.
    if (!stop.empty() && stop[0] == '1') {
        out.StopBits = stop.size() == 1 ? 0 : 1;
    } else if (!stop.empty() && stop[0] == '2') {
        out.StopBits = 2;
    } else {
        return 6;
    }
    out.FieldsParsed = 5;
    // Fields after the stop bits are not looked at.
    return 0;
}

} // namespace

} // namespace kvr4
