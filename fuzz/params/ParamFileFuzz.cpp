// libFuzzer harness: any bytes as the start of a parameter file. A loaded set is then shown
// field by field and composed as TAP text, the paths that read its string fields.
#include "params/FieldTable.h"
#include "params/ParamFile.h"
#include "params/TapExport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr4;
    ParamSetRecord record;
    std::memset(record.bytes(), 0xA5, sizeof record);
    ParamSetRecord before = record;
    const int code = ParseParamImage(std::span<const std::uint8_t>(data, size), record);
    if (code != rcOk) {
        // A refused file never changes the record.
        if (std::memcmp(record.bytes(), before.bytes(), sizeof record) != 0)
            __builtin_trap();
        return 0;
    }
    std::size_t total = 0;
    for (const FieldInfo& f : AllFields())
        total += f.kind == FieldKind::U8 || f.kind == FieldKind::U16 || f.kind == FieldKind::U32
                     ? GetNumber(record, f) & 1
                     : GetText(record, f).size();
    const std::string text = ComposeTapText(record);
    // 31 lines of short keys plus at most every string field's width.
    if (text.size() > 1024 || total > 295)
        __builtin_trap();
    return 0;
}
