#pragma once
// Text lookup by key in the text table of the current language.

#include <string>
#include <string_view>

namespace kvr4 {

// The text of the key in the current language. An empty key gives an empty text, a key
// longer than 255 characters the key itself, a key beginning with "!DI" the rest of the
// key; a key not in the table gives the key itself (silent: an empty text).
std::string LanguageStr(std::string_view key, bool silent = false);

// LanguageStr, then "\n" and "\p" become CR LF and "\t" two blanks.
std::string ConvertStr(std::string_view key, bool silent = false);

} // namespace kvr4
