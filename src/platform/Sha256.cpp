/*
 * Computes SHA-256 in pieces. Update buffers a partial 64-byte block in Buf_ and passes each whole
 * block to Block, which folds it into the eight-word state H_. Final feeds the padding and bit
 * length through Update and writes H_ out big-endian. Sha256Hex hashes one span with a fresh
 * object and spells the digest in hex.
 */
#include "platform/Sha256.h"

#include <bit>
#include <cstring>

namespace kvr4 {

namespace {

// One constant is added in each of the 64 rounds of Block.
constexpr std::array<std::uint32_t, 64> kK = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t rotr(std::uint32_t x, int n) {
    return std::rotr(x, n);
}

} // namespace

// Every Block adds its round result into these starting words.
TSha256::TSha256()
    : H_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void TSha256::Block(const std::uint8_t* p) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Words are read big-endian: bytes 01 02 03 04 give 0x01020304.
        w[i] = std::uint32_t{p[4 * i]} << 24 | std::uint32_t{p[4 * i + 1]} << 16 |
               std::uint32_t{p[4 * i + 2]} << 8 | std::uint32_t{p[4 * i + 3]};
    }
    // Each of the 48 later words is built from four earlier ones.
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = H_[0], b = H_[1], c = H_[2], d = H_[3];
    std::uint32_t e = H_[4], f = H_[5], g = H_[6], h = H_[7];
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const std::uint32_t ch = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + ch + kK[i] + w[i];
        const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding rather than replacing chains the blocks: the state after a block depends on every
    // block before it.
    H_[0] += a;
    H_[1] += b;
    H_[2] += c;
    H_[3] += d;
    H_[4] += e;
    H_[5] += f;
    H_[6] += g;
    H_[7] += h;
}

void TSha256::Update(std::span<const std::uint8_t> data) {
    // Final reads Total_ before its padding passes through here, so the length field counts only
    // the caller's bytes.
    Total_ += data.size();
    std::size_t i = 0;
    // A partly filled buffer is topped up first; if it is still short of 64 bytes, nothing is
    // hashed yet.
    if (BufLen_ > 0) {
        const std::size_t take = std::min(data.size(), Buf_.size() - BufLen_);
        std::memcpy(Buf_.data() + BufLen_, data.data(), take);
        BufLen_ += take;
        i = take;
        if (BufLen_ < Buf_.size()) {
            return;
        }
        Block(Buf_.data());
        BufLen_ = 0;
    }
    // Whole blocks are hashed straight from data without copying.
    for (; i + 64 <= data.size(); i += 64) {
        Block(data.data() + i);
    }
    if (i < data.size()) {
        std::memcpy(Buf_.data(), data.data() + i, data.size() - i);
        BufLen_ = data.size() - i;
    }
}

std::array<std::uint8_t, 32> TSha256::Final() {
    const std::uint64_t bits = Total_ * 8;
    // Padding: 0x80, zeros up to 56 bytes of the last block, the length in bits big-endian.
    std::array<std::uint8_t, 72> pad{};
    pad[0] = 0x80;
    // Padding plus the eight-byte length ends a block. BufLen_ 10 gives padLen 46 and one block of
    // 64, while BufLen_ 60 gives padLen 60 and 128 bytes, two blocks. The largest need, 72 bytes
    // at BufLen_ 56, fits pad.
    const std::size_t padLen = BufLen_ < 56 ? 56 - BufLen_ : 120 - BufLen_;
    for (int k = 0; k < 8; ++k) {
        pad[padLen + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(bits >> (56 - 8 * k));
    }
    Update(std::span(pad.data(), padLen + 8));
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<std::uint8_t>(H_[i] >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(H_[i] >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(H_[i] >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(H_[i]);
    }
    return out;
}

std::string Sha256Hex(std::span<const std::uint8_t> data) {
    TSha256 sha;
    sha.Update(data);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : sha.Final()) {
        // High nibble first: 0xa5 becomes "a5".
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

} // namespace kvr4
