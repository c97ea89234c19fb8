// libFuzzer harness: any bytes as TAP text. An imported set must come out of an export and a
// second import unchanged: the first import already drops what the format cannot carry
// (the administrator's name, blanks around values), so a second round trip is exact.
#include "params/TapExport.h"
#include "params/TapImport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr4;
    ParamSetRecord record;
    std::memset(record.bytes(), 0x5A, sizeof record);
    const ParamSetRecord untouched = record;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const TapImportResult first = ParseTapText(IniDocument::fromText(input), record);
    if (first.code != tiOk) {
        if (std::memcmp(record.bytes(), untouched.bytes(), sizeof record) != 0)
            __builtin_trap();
        return 0;
    }
    ParamSetRecord second{};
    if (ParseTapText(IniDocument::fromText(ComposeTapText(record)), second).code != tiOk)
        __builtin_trap();
    const std::string text = ComposeTapText(second);
    ParamSetRecord third{};
    if (ParseTapText(IniDocument::fromText(text), third).code != tiOk)
        __builtin_trap();
    if (ComposeTapText(third) != text)
        __builtin_trap();
    return 0;
}
