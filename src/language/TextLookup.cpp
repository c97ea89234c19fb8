/*
 * Resolves text keys against the current language's table. ConvertStr then turns escape pairs in
 * the result into line breaks or blanks, in place.
 */
#include "language/TextLookup.h"

#include "language/TextTable.h"

namespace kvr4 {

TextTable& LanguageTextTable(); // Win32lib.cpp

namespace {
constexpr std::size_t kMaxKeyLength = 255;
}

std::string LanguageStr(std::string_view key, bool silent) {
    if (key.empty()) {
        return {};
    }
    // The length test comes first, so a key over 255 characters is returned whole even when it
    // begins with !DI.
    if (key.size() > kMaxKeyLength) {
        return std::string(key);
    }
    if (key.substr(0, 3) == "!DI") {
        return std::string(key.substr(3));
    }
    if (auto text = LanguageTextTable().find(key)) {
        return std::string(*text);
    }
    return silent ? std::string() : std::string(key);
}

std::string ConvertStr(std::string_view key, bool silent) {
    std::string text = LanguageStr(key, silent);
    // Each escape is two characters and becomes two: the length stays as it is.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\') {
            continue;
        }
        const char c = text[i + 1];
        if (c == 'n' || c == 'p') {
            text[i] = '\r';
            text[i + 1] = '\n';
            ++i;
        } else if (c == 't') {
            text[i] = ' ';
            text[i + 1] = ' ';
            ++i;
        }
    }
    return text;
}

} // namespace kvr4
