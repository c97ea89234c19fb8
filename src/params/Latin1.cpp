/*
 * Converts between the UTF-8 used outside the record and the single-byte Latin-1 stored in it.
 * Utf8ToLatin1 and IsValidUtf8 both use the one decoder, decodeOne, so both refuse the same
 * inputs. appendUtf8 is the matching encoder, used by Latin1ToUtf8 and DescribeCharacter.
 * Utf8ToLatin1 stops at the first refused character and reports what it was and its character
 * position, with no partial text.
 */
#include "params/Latin1.h"

#include <cstdint>
#include <cstdio>

namespace kvr4 {
namespace {

// Decodes one UTF-8 sequence at `i`; false for a broken, overlong or out-of-range one.
bool decodeOne(std::string_view s, std::size_t& i, char32_t& cp) {
    // On failure `i` stays at the lead byte, which Utf8ToLatin1 relies on to report that byte.
    // Example: C3 A9 takes the two-byte branch, cp = 0x03 << 6 | 0x29 = 0xE9 ('é'), and i advances
    // by 2.
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        // Continuation bytes 80..BF and bytes F8..FF cannot start a sequence.
        return false;
    }
    // A sequence cut off by the end of the input is refused before any byte past the end is read.
    if (i + len > s.size())
        return false;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` rejects overlong forms: C0 80 decodes to 0, but a two-byte form needs at least 0x80.
    // Lead bytes F5..F7 pass the mask above and are refused here as beyond U+10FFFF.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    i += len;
    return true;
}

bool isControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

Latin1Conversion Utf8ToLatin1(std::string_view utf8, bool allowControls) {
    Latin1Conversion result;
    std::size_t i = 0;
    std::size_t position = 0;
    // Each refusal discards the text converted so far.
    auto refuse = [&](eLatin1Refusal why, char32_t character) {
        result.text.clear();
        result.refusal = why;
        result.character = character;
        result.position = position;
        return result;
    };
    while (i < utf8.size()) {
        char32_t cp = 0;
        if (!decodeOne(utf8, i, cp))
            return refuse(eLatin1Refusal::lrInvalidUtf8, static_cast<unsigned char>(utf8[i]));
        if (cp > 0xFF)
            return refuse(eLatin1Refusal::lrNotLatin1, cp);
        if (!allowControls && isControl(cp))
            return refuse(eLatin1Refusal::lrControl, cp);
        result.text += static_cast<char>(cp);
        // Counts accepted characters, not bytes. Example: "aé€" stores a (0) and é (1, as E9),
        // then refuses € (U+20AC) as lrNotLatin1 at position 2.
        ++position;
    }
    return result;
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    // Only a lower bound: each byte 80..FF becomes two UTF-8 bytes.
    out.reserve(latin1.size());
    for (const char c : latin1)
        appendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < bytes.size())
        if (!decodeOne(bytes, i, cp))
            return false;
    return true;
}

std::string DescribeCharacter(char32_t character) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(character));
    // Characters that cannot be shown or encoded get only their number, so appendUtf8 never sees a
    // surrogate or a value above U+10FFFF here.
    if (isControl(character) || character > 0x10FFFF ||
        (character >= 0xD800 && character <= 0xDFFF))
        return number;
    std::string out = "'";
    appendUtf8(out, character);
    return out + "' (" + number + ")";
}

} // namespace kvr4
