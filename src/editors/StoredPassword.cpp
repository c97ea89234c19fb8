/*
 * Turns a typed password into the stored form that the parameter file and the adapter carry. The
 * bytes are zero-padded to eight, each is XORed with its key and chained to the scrambled byte two
 * places back, and the result is written as two upper-case hex digits per byte. The zeroing helper
 * also clears the scratch buffer and the caller's copies.
 */
#include "editors/StoredPassword.h"

#include <array>

namespace kvr4 {

std::string ScramblePassword(std::string_view latin1) {
    std::array<std::uint8_t, kPasswordChars> b{};
    // Characters past the eighth are dropped, and missing ones stay zero before scrambling.
    for (std::size_t i = 0; i < b.size() && i < latin1.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(latin1[i]);
    }
    b[0] ^= kPasswordKey0;
    b[1] ^= kPasswordKey1;
    // Each byte is chained to the already scrambled byte two places before it.
    for (std::size_t i = 2; i < b.size(); ++i) {
        b[i] = static_cast<std::uint8_t>(b[i] ^ b[i - 2] ^
                                         (i % 2 == 0 ? kPasswordKey0 : kPasswordKey1));
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string stored(kStoredPasswordChars, '0');
    for (std::size_t i = 0; i < b.size(); ++i) {
        // High nibble first, so byte i fills digits 2i and 2i+1.
        stored[2 * i] = kHex[b[i] >> 4];
        stored[2 * i + 1] = kHex[b[i] & 0x0F];
    }
    WipeBytes(b.data(), b.size());
    return stored;
}

bool IsPasswordSet(std::string_view stored) {
    return stored.find_first_not_of('0') != std::string_view::npos;
}

void WipeBytes(void* data, std::size_t size) {
    volatile auto* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}

} // namespace kvr4
