#pragma once
// Field reader: takes one line of comma-separated fields apart, field by field.
//
// The reader is process-wide (one user-interface thread): GetINI and the language loader
// point it at a text, the caller then reads the fields in order.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvr4 {

// Starts reading at the beginning of the text (the reader keeps its own copy).
void SetNextPtr(std::string_view text);

// Skips blanks and tabs, takes the characters up to the next comma or the end of the text
// (at most 255; the rest of a longer field is skipped) and steps past the comma. Trailing
// blanks of the field are kept.
std::string NextString();

// One field as a number: the field as NextString reads it, of which the leading run of
// digits, "+", "-" and "." is converted. An empty field, a run that does not convert and a
// value outside the type's range give 0.
std::uint8_t NextByte();
std::uint16_t NextWord();
std::uint32_t NextDWord();
std::int32_t NextInteger();
double NextDouble();

// True when the field's first character is J, T or Y in either case.
bool NextBoolean();

// One field into a variable of the matching type.
void NextValue(std::uint8_t& v);
void NextValue(std::uint16_t& v);
void NextValue(std::uint32_t& v);
void NextValue(std::int32_t& v);
void NextValue(double& v);
void NextValue(std::string& v);
void NextValue(bool& v);

// Two or four 32-bit integer fields.
void NextValues(std::int32_t& a, std::int32_t& b);
void NextValues(std::int32_t& a, std::int32_t& b, std::int32_t& c, std::int32_t& d);

} // namespace kvr4
