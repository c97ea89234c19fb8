/*
 * Compares two parameter sets field by field, renders field values in show form and as JSON, and
 * computes a set's fingerprint. DiffRecords takes the field list of a mode from FieldsOfMode and
 * skips the header and the RkMarker words. It keeps only the fields that sameValue finds different
 * and renders both sides through ShownValue. RecordSha256 hashes a copy whose header is freshly
 * stamped, so the stored header's magic, size and version do not change the result.
 */
#include "params/RecordDiff.h"

#include "params/Latin1.h"
#include "platform/Sha256.h"

#include <cstdio>
#include <cstring>

namespace kvr4 {

namespace {

// Every kind other than the three unsigned number kinds is treated as text.
bool isText(const FieldInfo& f) {
    return f.kind != FieldKind::U8 && f.kind != FieldKind::U16 && f.kind != FieldKind::U32;
}

bool isMarker(const FieldInfo& f) {
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    return f.name.rfind("RkMarker[", 0) == 0;
}

// The texts of the record are Latin-1; a field compares by what `kvr4 show` shows of it, so
// bytes behind a terminator (never shown, never sent) make no difference.
bool sameValue(const ParamSetRecord& a, const ParamSetRecord& b, const FieldInfo& f) {
    if (isText(f)) {
        return GetText(a, f) == GetText(b, f);
    }
    return GetNumber(a, f) == GetNumber(b, f);
}

} // namespace

std::optional<AdapterMode> ModeOfRecord(const ParamSetRecord& record) {
    // The older format has no mode word to read, so its body is taken as RK512.
    if (record.Header.FormatVersion == kFormatVersionOld) {
        return AdapterMode::Rk512;
    }
    return AdapterModeOfHeader(record.Header.AdapterMode);
}

std::vector<TFieldDifference> DiffRecords(const ParamSetRecord& left, const ParamSetRecord& right) {
    // A left set whose header names no known mode is compared as RK512.
    return DiffRecords(left, right, ModeOfRecord(left).value_or(AdapterMode::Rk512));
}

std::vector<TFieldDifference> DiffRecords(const ParamSetRecord& left, const ParamSetRecord& right,
                                          AdapterMode adapterMode) {
    std::vector<TFieldDifference> out;
    for (const FieldInfo* f : FieldsOfMode(adapterMode)) {
        if (f->group == FieldGroup::Header || isMarker(*f) || sameValue(left, right, *f)) {
            continue;
        }
        out.push_back({std::string(f->name), ShownValue(left, *f), ShownValue(right, *f)});
    }
    return out;
}

std::string ShownValue(const ParamSetRecord& record, const FieldInfo& field) {
    if (isText(field)) {
        std::string out = "\"";
        for (const char ch : GetText(record, field)) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += ch;
            } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += Latin1ToUtf8(std::string_view(&ch, 1));
            }
        }
        return out + "\"";
    }
    if (field.name == "FormatVersion") {
        char buf[16];
        // For example, a version of 528 prints as 0x0210.
        std::snprintf(buf, sizeof buf, "0x%04X", GetNumber(record, field));
        return buf;
    }
    return std::to_string(GetNumber(record, field));
}

std::string JsonLatin1String(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else if (c >= 0x80) {
            out += Latin1ToUtf8(std::string_view(&ch, 1));
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string JsonValue(const ParamSetRecord& record, const FieldInfo& field) {
    return isText(field) ? JsonLatin1String(GetText(record, field))
                         : std::to_string(GetNumber(record, field));
}

std::string RecordSha256(const ParamSetRecord& record, std::optional<AdapterMode> adapterMode) {
    // The function works on a copy, so the caller's record keeps the header it was read with.
    ParamSetRecord image = record;
    std::memcpy(image.Header.Magic, kMagic, sizeof kMagic);
    image.Header.RecordSize = kRecordSize;
    image.Header.FormatVersion = kFormatVersion;
    image.Header.AdapterMode = adapterMode ? HeaderModeValue(*adapterMode) : 0;
    return Sha256Hex(std::span(image.bytes(), sizeof image));
}

} // namespace kvr4
