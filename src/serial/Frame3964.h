#pragma once
// 3964R block framing, free of I/O.
//
// A block on the line: STX from the sender, DLE from the receiver, then the body: the user
// bytes with every DLE doubled, DLE ETX (DLE ETB when more of the same request follows),
// then (3964R only) the block check character: the XOR of every body byte from the first
// user byte up to and including ETX/ETB, after doubling. The check character itself is
// never doubled, so it may well be 0x10, 0x02 or 0x15. The receiver closes with DLE
// (accepted) or NAK (refused).

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvr4 {

inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t DLE = 0x10;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t ETB = 0x17;

// Room a body of n user bytes can need: every byte doubled, DLE, ETX, check character.
constexpr std::size_t MaxBodySize(std::size_t n) {
    return 2 * n + 4;
}

std::uint8_t BlockCheck(std::span<const std::uint8_t> bytes, std::uint8_t start = 0);

// Appends `data` to `out` at `pos` with every DLE doubled; returns the new position.
// `out` must have room for twice the data.
std::size_t AppendDoubled(std::span<const std::uint8_t> data, std::span<std::uint8_t> out,
                          std::size_t pos);

// Builds a whole body: prefix and piece (both DLE-doubled), DLE, ETX or ETB, and with
// `withCheck` the block check character. Returns its length; `out` needs
// MaxBodySize(prefix + piece) bytes.
std::size_t BuildBody(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> piece,
                      bool more, bool withCheck, std::span<std::uint8_t> out);

} // namespace kvr4
