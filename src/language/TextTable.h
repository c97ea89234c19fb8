#pragma once
// The text table: variable-length records back to back in one growable byte buffer.
//
// Record layout (little-endian):
//   +0  u32 record length = key length + text length + 11 (OR 0x7FF00000 on the record
//       whose text is "#!LastKey": a length of 0x07F00000 or more ends every search)
//   +4  u32 text offset   = key length + 10
//   +8  u8  key length, then the key bytes and a zero byte
//   +text offset  the text bytes and a zero byte
// Bytes 8..11 (key length and the first three key bytes) form the quick-compare word.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr4 {

class TextTable {
public:
    static constexpr std::uint32_t kEndMark = 0x07F00000;
    static constexpr std::uint32_t kLastFlag = 0x7FF00000;
    static constexpr std::size_t kMaxKey = 128; // longer keys are cut
    static constexpr std::size_t kGrowStep = 8192;
    static constexpr std::size_t kMaxBytes = 64u << 20; // beyond this the load fails

    // Empties the table and sets its capacity (no memory is taken before a record is added).
    void reset(std::size_t capacity);
    // Frees everything: no records, capacity 0.
    void release();

    // Appends a record, growing the capacity in steps of 8192 bytes when needed. False
    // when the table would exceed kMaxBytes.
    bool append(std::string_view key, std::string_view text);
    // Appends only if the record fits the current capacity; false otherwise.
    bool appendIfFits(std::string_view key, std::string_view text);

    // The text of the first record with that key, up to the end mark.
    std::optional<std::string_view> find(std::string_view key) const;

    std::size_t count() const { return count_; }
    std::size_t used() const { return used_; }
    std::size_t capacity() const { return capacity_; }
    const std::uint8_t* data() const { return buf_.data(); }

    std::string key(std::size_t index) const;
    std::string text(std::size_t index) const;

private:
    bool write(std::string_view key, std::string_view text, bool mayGrow);
    // Offset of record i, or nullopt.
    std::optional<std::size_t> offsetOf(std::size_t index) const;

    std::vector<std::uint8_t> buf_; // buf_.size() is the capacity in use
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t count_ = 0;
    // Where the last index lookup ended, so that reading the records in order (the key
    // listing of GetLanguageKey/GetLanguageText) walks the buffer once, not once per record.
    mutable std::size_t cursorIndex_ = 0;
    mutable std::size_t cursorOffset_ = 0;
};

} // namespace kvr4
