#include "serial/Frame3964.h"

namespace kvr4 {

std::uint8_t BlockCheck(std::span<const std::uint8_t> bytes, std::uint8_t start) {
    std::uint8_t bcc = start;
    for (std::uint8_t b : bytes) {
        bcc ^= b;
    }
    return bcc;
}

std::size_t AppendDoubled(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                          std::size_t pos) {
    for (std::uint8_t b : data) {
        out[pos++] = b;
        if (b == DLE) {
            out[pos++] = DLE;
        }
    }
    return pos;
}

std::size_t BuildBody(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> piece,
                      bool more, bool withCheck, std::span<std::uint8_t> out) {
    std::size_t pos = AppendDoubled(prefix, out, 0);
    pos = AppendDoubled(piece, out, pos);
    out[pos++] = DLE;
    out[pos++] = more ? ETB : ETX;
    if (withCheck) {
        // The doubled DLEs cancel out in the XOR, but the check is defined over the bytes
        // as sent, so it is taken over the body itself.
        out[pos] = BlockCheck(out.first(pos));
        ++pos;
    }
    return pos;
}

} // namespace kvr4
