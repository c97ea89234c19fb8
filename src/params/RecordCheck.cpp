/*
 * Checks a parameter set against the field table for the body of one adapter mode. CheckRecord
 * walks AllFields in table order and stops at the first broken rule, returning it as a
 * RecordIssue. It checks number fields against their range, the hang-up text through
 * FirstHangUpRefusal, and, for RK512, that the two bus addresses differ.
 */
#include "params/RecordCheck.h"

#include "params/FieldTable.h"

#include <algorithm>

namespace kvr4 {

std::optional<AdapterCharacter> FirstHangUpRefusal(std::string_view latin1) {
    for (std::size_t i = 0; i < latin1.size(); ++i) {
        const auto c = static_cast<unsigned char>(latin1[i]);
        // Any byte from 0x80 up is refused, because the adapter keeps only the low 7 bits. For
        // example, 0xFC would arrive as 0x7C. The position is the byte index, which for Latin-1 is
        // also the character index.
        if (c >= 0x80) {
            return AdapterCharacter{c, i};
        }
    }
    return std::nullopt;
}

RecordIssue CheckRecord(const ParamSetRecord& record, AdapterMode mode) {
    const FieldGroup body = mode == AdapterMode::Ts ? FieldGroup::Ts : FieldGroup::Rk;
    for (const FieldInfo& f : AllFields()) {
        // Fields of the other body, read-only fields and fields with an allowed list are skipped
        // here.
        if (f.group != body || !f.editable || !f.allowed.empty()) {
            continue;
        }
        if (f.kind == FieldKind::U8 || f.kind == FieldKind::U16 || f.kind == FieldKind::U32) {
            std::uint32_t max = f.max;
            // When another field bounds this one, the smaller of the table maximum and that
            // field's current value wins. For example, a max of 126 and a bound field holding 31
            // gives 31.
            if (!f.maxField.empty()) {
                if (const FieldInfo* bound = FindField(f.maxField)) {
                    max = std::min(max, GetNumber(record, *bound));
                }
            }
            const std::uint32_t value = GetNumber(record, f);
            if (value < f.min || value > max) {
                RecordIssue r;
                r.issue = eRecordIssue::riOutOfRange;
                r.field = std::string(f.name);
                r.value = value;
                r.min = f.min;
                r.max = max;
                return r;
            }
        } else if (f.name == "HangUp") {
            if (const auto bad = FirstHangUpRefusal(GetText(record, f))) {
                RecordIssue r;
                r.issue = eRecordIssue::riAdapterChar;
                r.field = std::string(f.name);
                r.character = bad->character;
                r.position = bad->position;
                return r;
            }
        }
        // This runs only after AdrCPU has passed its range check, so an out-of-range address is
        // reported first. It relies on the table having an AdrMPI field.
        if (body == FieldGroup::Rk && f.name == "AdrCPU") {
            const std::uint32_t mpi = GetNumber(record, *FindField("AdrMPI"));
            const std::uint32_t cpu = GetNumber(record, f);
            if (mpi == cpu) {
                RecordIssue r;
                r.issue = eRecordIssue::riEqualAddress;
                r.field = "AdrCPU";
                r.value = r.min = r.max = cpu;
                return r;
            }
        }
    }
    // A default RecordIssue is riNone, which converts to false.
    return {};
}

} // namespace kvr4
