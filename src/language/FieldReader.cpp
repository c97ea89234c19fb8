/*
 * Splits one shared line of comma-separated fields and converts them one at a time. SetNextPtr
 * copies the text and rewinds, and each Next* call consumes one field through NextString. A field
 * that fails to convert still counts as read, so the fields after it keep their positions. Integer
 * fields go through strtoll with the target type's range, and fractional fields go through
 * from_chars.
 */
#include "language/FieldReader.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace kvr4 {

namespace {

constexpr std::size_t kMaxField = 255;

// Shared by every Next* call; SetNextPtr is the only reset.
std::string g_text;
std::size_t g_pos = 0;

// The leading run of characters a number can be made of.
std::string numericRun(const std::string& field) {
    // "12kg" gives "12" and "-3.5V" gives "-3.5"; a field beginning with a letter gives an empty
    // run.
    std::size_t n = 0;
    while (n < field.size()) {
        char c = field[n];
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
            break;
        }
        ++n;
    }
    return field.substr(0, n);
}

// The whole run as a signed integer; false when it is not one or out of range.
bool toInteger(const std::string& run, long long lo, long long hi, long long& out) {
    if (run.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(run.c_str(), &end, 10);
    // The whole run must convert: for "1.5", strtoll stops at '.', so the result is 0. With T as
    // uint8_t, "300" and "-1" are outside [0, 255] and also give 0.
    if (errno != 0 || end != run.c_str() + run.size() || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

template <typename T> T nextUnsignedOrInt() {
    long long v = 0;
    if (!toInteger(numericRun(NextString()), std::numeric_limits<T>::min(),
                   std::numeric_limits<T>::max(), v)) {
        return 0;
    }
    return static_cast<T>(v);
}

} // namespace

void SetNextPtr(std::string_view text) {
    g_text.assign(text);
    g_pos = 0;
}

std::string NextString() {
    while (g_pos < g_text.size() && (g_text[g_pos] == ' ' || g_text[g_pos] == '\t')) {
        ++g_pos;
    }
    std::size_t comma = g_text.find(',', g_pos);
    std::size_t end = comma == std::string::npos ? g_text.size() : comma;
    // "a, b" gives "a", then "b" after the blank is skipped; once the text is used up, every later
    // call returns an empty field.
    std::string field = g_text.substr(g_pos, std::min(end - g_pos, kMaxField));
    g_pos = comma == std::string::npos ? g_text.size() : comma + 1;
    return field;
}

std::uint8_t NextByte() {
    return nextUnsignedOrInt<std::uint8_t>();
}
std::uint16_t NextWord() {
    return nextUnsignedOrInt<std::uint16_t>();
}
std::uint32_t NextDWord() {
    return nextUnsignedOrInt<std::uint32_t>();
}
std::int32_t NextInteger() {
    return nextUnsignedOrInt<std::int32_t>();
}

double NextDouble() {
    std::string run = numericRun(NextString());
    // from_chars does not accept a leading '+', so "+2.5" becomes "2.5" before conversion.
    if (!run.empty() && run[0] == '+') {
        run.erase(0, 1);
    }
    // from_chars reads "." as the decimal point whatever the locale says.
    double v = 0.0;
    auto [end, ec] =
        std::from_chars(run.data(), run.data() + run.size(), v, std::chars_format::fixed);
    // "1.2.3" stops converting at the second '.', so the end check fails and the result is 0.
    if (run.empty() || ec != std::errc() || end != run.data() + run.size()) {
        return 0.0;
    }
    return v;
}

bool NextBoolean() {
    std::string field = NextString();
    if (field.empty()) {
        return false;
    }
    char c = field[0];
    // "Ja", "true" and "yes" read as true, while "1" and an empty field read as false.
    return c == 'J' || c == 'j' || c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

void NextValue(std::uint8_t& v) {
    v = NextByte();
}
void NextValue(std::uint16_t& v) {
    v = NextWord();
}
void NextValue(std::uint32_t& v) {
    v = NextDWord();
}
void NextValue(std::int32_t& v) {
    v = NextInteger();
}
void NextValue(double& v) {
    v = NextDouble();
}
void NextValue(std::string& v) {
    v = NextString();
}
void NextValue(bool& v) {
    v = NextBoolean();
}

void NextValues(std::int32_t& a, std::int32_t& b) {
    a = NextInteger();
    b = NextInteger();
}

void NextValues(std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d) {
    a = NextInteger();
    b = NextInteger();
    c = NextInteger();
    d = NextInteger();
}

} // namespace kvr4
