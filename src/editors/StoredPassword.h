#pragma once
// The stored form of a login password: the typed text (at most 8 single-byte characters)
// scrambled with two key bytes and written as 16 upper-case hexadecimal digits. The stored
// form is what the parameter file keeps and what travels to the adapter, so the two key
// bytes are fixed for the whole system: every place that makes or compares a stored form
// uses the constants below and nothing else.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvr4 {

// K0 scrambles the even, K1 the odd positions. Both lie below 0x20: a password made only
// of such control characters would be needed to scramble to sixteen '0' (the form that
// means "no password"), and the editors accept no control characters, so no typed password
// can ever be taken for an empty one.
inline constexpr std::uint8_t kPasswordKey0 = 0x1D;
inline constexpr std::uint8_t kPasswordKey1 = 0x13;

inline constexpr std::size_t kPasswordChars = 8; // typed characters
inline constexpr std::size_t kStoredPasswordChars = 16;

// The stored form of `latin1` (one byte per character; characters past the eighth are
// ignored). The scratch bytes are wiped before returning.
std::string ScramblePassword(std::string_view latin1);

// Whether a stored form sets a password: it has a character other than '0'.
bool IsPasswordSet(std::string_view stored);

// Overwrites `size` bytes so that the compiler cannot drop the writes as dead stores.
void WipeBytes(void* data, std::size_t size);

} // namespace kvr4
