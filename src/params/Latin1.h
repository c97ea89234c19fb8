#pragma once
// The text encoding of the parameter record. Its string fields hold single bytes in ISO 8859-1
// (Latin-1), which holds every German letter; everything outside the record (command-line
// arguments, terminal output, language texts, widgets) is UTF-8. These conversions are the one
// place where the two meet.

#include <cstddef>
#include <string>
#include <string_view>

namespace kvr4 {

enum class eLatin1Refusal {
    lrNone = 0,
    lrInvalidUtf8, // the input is no valid UTF-8 (a stray or cut byte sequence, an overlong form)
    lrNotLatin1,   // a character above U+00FF, which one byte cannot hold
    lrControl,     // a control character (U+0000..U+001F, U+007F..U+009F) where none may be
};

struct Latin1Conversion {
    std::string text; // the Latin-1 bytes; empty when refused
    eLatin1Refusal refusal = eLatin1Refusal::lrNone;
    char32_t character = 0;   // the refused character (lrNotLatin1, lrControl), or the first
                              // byte of the broken sequence (lrInvalidUtf8)
    std::size_t position = 0; // of the refused character, counted in characters from 0

    bool ok() const { return refusal == eLatin1Refusal::lrNone; }
};

// UTF-8 to Latin-1, one byte per character. Refuses the first character that Latin-1 cannot
// hold and, unless `allowControls`, the first control character; invalid UTF-8 is always
// refused. The length of the result is the number of characters.
Latin1Conversion Utf8ToLatin1(std::string_view utf8, bool allowControls = false);

// Latin-1 to UTF-8; every byte is a character, so this never fails.
std::string Latin1ToUtf8(std::string_view latin1);

// Whether the bytes are valid UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// A character for a message, as UTF-8: "'€' (U+20AC)"; a control character only by its
// number ("U+000A"), since it cannot be shown.
std::string DescribeCharacter(char32_t character);

} // namespace kvr4
