#pragma once
// Rules a whole parameter set must keep before it goes to the adapter or into a file, shared by
// the editors (checked before every save, export and write) and `kvr4 set`.
//
// The adapter keeps only 7 bits of each hang-up character: it takes the bytes of that string
// modulo 128 (a '+' travels as 0xAB and comes back as 0x2B). A Latin-1 letter such as 'ü'
// (0xFC) would come back as '|' (0x7C), so the hang-up string holds ASCII only.

#include "params/Data.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr4 {

enum class eRecordIssue : std::uint8_t {
    riNone = 0,
    riOutOfRange,   // field: value, min, max (max possibly lowered by the highest address)
    riEqualAddress, // RK512: AdrMPI and AdrCPU (value = min = max = the address)
    riAdapterChar,  // field: character at position, which the adapter cannot keep
};

struct RecordIssue {
    eRecordIssue issue = eRecordIssue::riNone;
    std::string field; // the record's field name, as the field table names it
    std::int64_t value = 0;
    std::int64_t min = 0;
    std::int64_t max = 0;
    char32_t character = 0;
    std::size_t position = 0;

    explicit operator bool() const { return issue != eRecordIssue::riNone; }
};

// The first character (Latin-1 byte, as a code point) of a hang-up string that the adapter
// cannot keep, with its position; nullopt when every character survives the adapter.
struct AdapterCharacter {
    char32_t character = 0;
    std::size_t position = 0;
};
std::optional<AdapterCharacter> FirstHangUpRefusal(std::string_view latin1);

// The first rule the set of `mode` breaks, in the order of the
// record's fields; riNone when it keeps all of them. The lists (highest address, speeds,
// parity) are not checked here: the editors show an unlisted value as the nearest list value
// and store that.
RecordIssue CheckRecord(const ParamSetRecord& record, AdapterMode mode);

} // namespace kvr4
