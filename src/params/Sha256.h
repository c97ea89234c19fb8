#pragma once
// SHA-256 (FIPS 180-4) of a byte string: what identifies one parameter set in the
// commissioning record and on the report.

#include <cstddef>
#include <string>

namespace kvr4 {

// 64 lower-case hexadecimal digits.
std::string Sha256Hex(const void* data, std::size_t size);

} // namespace kvr4
