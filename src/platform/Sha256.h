#pragma once
// SHA-256 (FIPS 180-4), for the fingerprint of a parameter set in the commissioning record and
// the report: the 295 bytes of the record, written as 64 lower-case hexadecimal digits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kvr4 {

class TSha256 {
public:
    TSha256();
    void Update(std::span<const std::uint8_t> data);
    // The digest; the object is spent afterwards (Update and Final must not follow).
    std::array<std::uint8_t, 32> Final();

private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> H_{};
    std::array<std::uint8_t, 64> Buf_{};
    std::size_t BufLen_ = 0;
    std::uint64_t Total_ = 0;
};

// The digest of `data` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::span<const std::uint8_t> data);

} // namespace kvr4
