#pragma once
// The round-trip property of the TAP text, shared by the fuzz harness and the corpus test: any
// bytes imported either refuse and leave the record untouched, or give a set that an export and
// a second import bring back unchanged. The first import already drops what the format cannot
// carry (the administrator's name, blanks around values), so from there on the trip is exact.
#include "params/TapExport.h"
#include "params/TapImport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kvr4 {

// Empty when the property holds; otherwise what broke it.
inline std::string TapRoundTripFault(const std::uint8_t* data, std::size_t size) {
    ParamSetRecord record;
    std::memset(record.bytes(), 0x5A, sizeof record);
    const ParamSetRecord untouched = record;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const TapImportResult first = ParseTapText(IniDocument::fromText(input), record);
    if (first.code != tiOk) {
        if (std::memcmp(record.bytes(), untouched.bytes(), sizeof record) != 0)
            return "a refused import changed the record";
        return {};
    }
    ParamSetRecord second{};
    const TapImportResult again =
        ParseTapText(IniDocument::fromText(ComposeTapText(record)), second);
    if (again.code != tiOk)
        return "the export of an imported set is refused by the import (code " +
               std::to_string(again.code) + ", key " + again.badKey + ")";
    const std::string text = ComposeTapText(second);
    ParamSetRecord third{};
    if (ParseTapText(IniDocument::fromText(text), third).code != tiOk)
        return "the second export is refused by the import";
    if (ComposeTapText(third) != text)
        return "the second round trip changed the text";
    return {};
}

} // namespace kvr4
