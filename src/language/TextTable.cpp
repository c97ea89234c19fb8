/*
 * Stores key/text pairs as packed little-endian records in one byte vector and finds texts by a
 * linear scan. write lays out each record and grows the capacity in fixed steps. find compares a
 * four-byte quick word before the full key, and stops at a flagged or damaged record. key and text
 * reach records by index through offsetOf, whose remembered cursor lets in-order reads walk the
 * buffer once. reset and release both clear the records and the cursor.
 */
#include "language/TextTable.h"

#include <cstring>

namespace kvr4 {

namespace {

// Bytes are combined least significant first, so the layout is the same on any host.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void writeU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The length of a record with the last-key flag taken off (its records are short, so
// the flag bits never hide length bits).
std::uint32_t realLength(std::uint32_t stored) {
    // A flagged length is reduced to its low 20 bits, so the walk in offsetOf steps over the
    // last-key record by its actual size.
    return stored >= TextTable::kEndMark ? (stored & 0x000FFFFFu) : stored;
}

} // namespace

void TextTable::reset(std::size_t capacity) {
    cursorIndex_ = 0;
    cursorOffset_ = 0;
    buf_.clear();
    capacity_ = capacity;
    used_ = 0;
    count_ = 0;
}

void TextTable::release() {
    cursorIndex_ = 0;
    cursorOffset_ = 0;
    std::vector<std::uint8_t>().swap(buf_);
    capacity_ = 0;
    used_ = 0;
    count_ = 0;
}

bool TextTable::append(std::string_view key, std::string_view text) {
    return write(key, text, true);
}

bool TextTable::appendIfFits(std::string_view key, std::string_view text) {
    return write(key, text, false);
}

bool TextTable::write(std::string_view key, std::string_view text, bool mayGrow) {
    if (key.size() > kMaxKey) {
        key = key.substr(0, kMaxKey);
    }
    // Example: key abc and text xy give 16 bytes. The length sits at 0, the text offset 13 at 4,
    // the key length 3 at 8, abc at 9 to 11, a zero at 12, xy at 13 and 14, and a zero at 15.
    const std::size_t length = key.size() + text.size() + 11;
    // Both tests are needed, because the first alone would pass when used_ is already near the
    // limit. Nothing is written on failure.
    if (length > kMaxBytes || used_ + length > kMaxBytes) {
        return false;
    }
    if (used_ + length > capacity_) {
        if (!mayGrow) {
            return false;
        }
        // Capacity grows in whole steps. For example, 8000 bytes used plus a 500-byte record, with
        // capacity 8192, grows the capacity to 16384.
        while (used_ + length > capacity_) {
            capacity_ += kGrowStep;
        }
    }
    if (buf_.size() < capacity_) {
        buf_.resize(capacity_);
    }
    std::uint8_t* p = buf_.data() + used_;
    std::uint32_t stored = static_cast<std::uint32_t>(length);
    // The flag raises the stored length to at least kEndMark, which is where find stops.
    if (text == "#!LastKey") {
        stored |= kLastFlag;
    }
    writeU32(p, stored);
    writeU32(p + 4, static_cast<std::uint32_t>(key.size() + 10));
    p[8] = static_cast<std::uint8_t>(key.size());
    if (!key.empty()) {
        std::memcpy(p + 9, key.data(), key.size());
    }
    p[9 + key.size()] = 0;
    if (!text.empty()) {
        std::memcpy(p + 10 + key.size(), text.data(), text.size());
    }
    p[length - 1] = 0;
    used_ += length;
    ++count_;
    return true;
}

std::optional<std::string_view> TextTable::find(std::string_view key) const {
    if (key.empty() || key.size() > 255) {
        return std::nullopt;
    }
    // The searched key's compare word: its length and first three bytes, as in a record,
    // compared only over the bytes that belong to a key of this length (length byte,
    // key bytes and the zero after them).
    std::uint8_t word[4] = {static_cast<std::uint8_t>(key.size()), 0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < key.size(); ++i) {
        word[1 + i] = static_cast<std::uint8_t>(key[i]);
    }
    // A key of three or more bytes compares its length byte plus three key bytes. A shorter key
    // compares its length byte, its bytes and the record's zero after them; for example, key a
    // compares {1, a, 0}.
    const std::size_t wordLen = key.size() >= 3 ? 4 : key.size() + 2;
    std::size_t offset = 0;
    for (std::size_t n = 0; n < count_; ++n) {
        if (offset + 10 > used_) {
            break;
        }
        const std::uint8_t* p = buf_.data() + offset;
        const std::uint32_t stored = readU32(p);
        if (stored >= kEndMark) {
            break;
        }
        // A length that is too short or runs past the used bytes ends the scan rather than reading
        // outside them.
        if (stored < 11 || offset + stored > used_) {
            break;
        }
        if (std::memcmp(p + 8, word, wordLen) == 0 &&
            std::memcmp(p + 9, key.data(), key.size()) == 0) {
            const std::uint32_t textOffset = readU32(p + 4);
            // The text runs from the stored offset to just before the trailing zero.
            return std::string_view(reinterpret_cast<const char*>(p + textOffset),
                                    stored - textOffset - 1);
        }
        offset += stored;
    }
    return std::nullopt;
}

std::optional<std::size_t> TextTable::offsetOf(std::size_t index) const {
    if (index >= count_) {
        return std::nullopt;
    }
    // Going backwards restarts the walk from the first record, while going forwards continues from
    // the remembered position.
    if (index < cursorIndex_) {
        cursorIndex_ = 0;
        cursorOffset_ = 0;
    }
    for (; cursorIndex_ < index; ++cursorIndex_) {
        cursorOffset_ += realLength(readU32(buf_.data() + cursorOffset_));
    }
    return cursorOffset_;
}

std::string TextTable::key(std::size_t index) const {
    auto offset = offsetOf(index);
    if (!offset) {
        return {};
    }
    const std::uint8_t* p = buf_.data() + *offset;
    return std::string(reinterpret_cast<const char*>(p + 9), p[8]);
}

std::string TextTable::text(std::size_t index) const {
    auto offset = offsetOf(index);
    if (!offset) {
        return {};
    }
    const std::uint8_t* p = buf_.data() + *offset;
    const std::uint32_t length = realLength(readU32(p));
    const std::uint32_t textOffset = readU32(p + 4);
    return std::string(reinterpret_cast<const char*>(p + textOffset), length - textOffset - 1);
}

} // namespace kvr4
