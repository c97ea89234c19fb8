/*
 * Builds the table of every record field (name, byte offset, width, kind, group, whether editable,
 * limits) and reads, writes and checks record values through it. Offsets come from offsetof on the
 * packed structs, so the table follows the layout Data.h pins. SetFieldValue turns a text into a
 * stored value: it converts strings to Latin-1, checks form, list or range, and writes only when
 * all checks pass, so a refused value leaves the record as it was. CheckSet judges cross-field
 * rules on the record as it stands, so it sees a change only after SetFieldValue has stored it.
 */
#include "params/FieldTable.h"

#include "params/Latin1.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace kvr4 {
namespace {

// Allowed values of the list fields; a number outside its list is refused.
constexpr std::uint32_t kStationLimits[] = {15, 31, 63, 126};
constexpr std::uint32_t kBusSpeeds[] = {19200, 187500};
constexpr std::uint32_t kLineSpeeds[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr std::uint32_t kParities[] = {0, 8, 24};
// NetType accepts 0 only.
constexpr std::uint32_t kMpiOnly[] = {0};
constexpr std::uint32_t kOnOff[] = {0, 1};

constexpr std::uint16_t hdr(std::size_t o) {
    return static_cast<std::uint16_t>(o);
}
constexpr std::uint16_t rk(std::size_t o) {
    // Body offsets lie 32 bytes into the record.
    return static_cast<std::uint16_t>(offsetof(ParamSetRecord, Rk) + o);
}
constexpr std::uint16_t ts(std::size_t o) {
    return static_cast<std::uint16_t>(offsetof(ParamSetRecord, Ts) + o);
}
constexpr std::uint16_t login(int k, std::size_t o) {
    // Example: login(1, 9), the second entry's password, is 32 + 89 + 58 + 9 = 188.
    return ts(offsetof(TsParamSet, LoginTable) + static_cast<std::size_t>(k) * sizeof(LoginEntry) +
              o);
}

using K = FieldKind;
using G = FieldGroup;

FieldInfo number(std::string_view name, std::uint16_t offset, std::uint16_t width, G group,
                 std::uint32_t min, std::uint32_t max, std::uint32_t step = 1,
                 std::string_view maxField = {}) {
    // Width 1 is U8, 2 is U16, any other width U32.
    const K kind = width == 1 ? K::U8 : width == 2 ? K::U16 : K::U32;
    // maxField names the field whose value caps this one in CheckSet.
    return FieldInfo{name, offset, width, kind, group, true, min, max, step, {}, maxField};
}
FieldInfo list(std::string_view name, std::uint16_t offset, std::uint16_t width, G group,
               std::span<const std::uint32_t> allowed) {
    const K kind = width == 1 ? K::U8 : width == 2 ? K::U16 : K::U32;
    // min and max stay 0, so SetFieldValue checks the list and never the range.
    return FieldInfo{name, offset, width, kind, group, true, 0, 0, 0, allowed, {}};
}
FieldInfo fixed(std::string_view name, std::uint16_t offset, std::uint16_t width, K kind, G group) {
    return FieldInfo{name, offset, width, kind, group, false, 0, 0, 0, {}, {}};
}
FieldInfo text(std::string_view name, std::uint16_t offset, std::uint16_t width, K kind,
               bool editable = true) {
    // Every text field belongs to the Ts body.
    return FieldInfo{name, offset, width, kind, G::Ts, editable, 0, 0, 0, {}, {}};
}

const std::vector<FieldInfo>& table() {
    // Built on the first call and kept for the run, so the pointers and span handed out by
    // AllFields, FieldsOfMode and FindField stay valid.
    static const std::vector<FieldInfo> fields = [] {
        std::vector<FieldInfo> f = {
            fixed("Magic", hdr(offsetof(ParamHeader, Magic)), 4, K::Magic, G::Header),
            fixed("RecordSize", hdr(offsetof(ParamHeader, RecordSize)), 2, K::U16, G::Header),
            fixed("FormatVersion", hdr(offsetof(ParamHeader, FormatVersion)), 2, K::U16, G::Header),
            fixed("AdapterMode", hdr(offsetof(ParamHeader, AdapterMode)), 4, K::U32, G::Header),

            fixed("RkMarker[0]", rk(offsetof(RkParamSet, RkMarker)), 2, K::U16, G::Rk),
            fixed("RkMarker[1]", rk(offsetof(RkParamSet, RkMarker) + 2), 2, K::U16, G::Rk),
            number("AdrMPI", rk(offsetof(RkParamSet, AdrMPI)), 2, G::Rk, 0, 255, 1, "AdrMax"),
            number("AdrCPU", rk(offsetof(RkParamSet, AdrCPU)), 2, G::Rk, 0, 255, 1, "AdrMax"),
            list("AdrMax", rk(offsetof(RkParamSet, AdrMax)), 2, G::Rk, kStationLimits),
            number("TimeChar", rk(offsetof(RkParamSet, TimeChar)), 2, G::Rk, 160, 2000, 10),
            number("TimeEnd", rk(offsetof(RkParamSet, TimeEnd)), 2, G::Rk, 1000, 15000, 100),
            number("TimeReady", rk(offsetof(RkParamSet, TimeReady)), 2, G::Rk, 240, 2000, 10),
            number("TimeQuitt", rk(offsetof(RkParamSet, TimeQuitt)), 2, G::Rk, 240, 2000, 10),
            number("TimeAnswer", rk(offsetof(RkParamSet, TimeAnswer)), 2, G::Rk, 500, 10000, 100),
            number("TimeConect", rk(offsetof(RkParamSet, TimeConect)), 2, G::Rk, 500, 10000, 100),

            fixed("TsVersion", ts(offsetof(TsParamSet, TsVersion)), 2, K::U16, G::Ts),
            text("Init", ts(offsetof(TsParamSet, Init)), 40, K::String),
            text("HangUp", ts(offsetof(TsParamSet, HangUp)), 12, K::String),
            text("DialOut", ts(offsetof(TsParamSet, DialOut)), 14, K::DialOut),
            number("Repeats", ts(offsetof(TsParamSet, Repeats)), 2, G::Ts, 0, 255),
            number("RepeatTime", ts(offsetof(TsParamSet, RepeatTime)), 2, G::Ts, 1, 3600),
            list("SoftMode", ts(offsetof(TsParamSet, SoftMode)), 1, G::Ts, kOnOff),
            number("Address", ts(offsetof(TsParamSet, Address)), 2, G::Ts, 0, 255, 1, "HSA"),
            list("NetType", ts(offsetof(TsParamSet, NetType)), 2, G::Ts, kMpiOnly),
            list("BusBaudrate", ts(offsetof(TsParamSet, BusBaudrate)), 4, G::Ts, kBusSpeeds),
            list("HSA", ts(offsetof(TsParamSet, HSA)), 2, G::Ts, kStationLimits),
            list("Baudrate", ts(offsetof(TsParamSet, Baudrate)), 4, G::Ts, kLineSpeeds),
            list("Parity", ts(offsetof(TsParamSet, Parity)), 2, G::Ts, kParities),
        };
        // Static, so the string_views the table keeps point at storage that outlives this lambda.
        static constexpr std::string_view names[3][3] = {
            {"LoginTable[0].Name", "LoginTable[0].Password", "LoginTable[0].Ringback"},
            {"LoginTable[1].Name", "LoginTable[1].Password", "LoginTable[1].Ringback"},
            {"LoginTable[2].Name", "LoginTable[2].Password", "LoginTable[2].Ringback"},
        };
        for (int k = 0; k < 3; ++k) {
            // The administrator's name is fixed; only the users' names are edited.
            f.push_back(
                text(names[k][0], login(k, offsetof(LoginEntry, Name)), 9, K::String, k != 0));
            f.push_back(
                text(names[k][1], login(k, offsetof(LoginEntry, Password)), 17, K::Password));
            f.push_back(text(names[k][2], login(k, offsetof(LoginEntry, Ringback)), 32, K::String));
        }
        return f;
    }();
    return fields;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast keeps bytes above 127 out of tolower's negative range.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Cuts all isspace characters, not only blanks.
std::string trimmed(std::string_view v) {
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front())))
        v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back())))
        v.remove_suffix(1);
    return std::string(v);
}

// {0, 8, 24} gives "0, 8, 24".
std::string listText(std::span<const std::uint32_t> allowed) {
    std::string out;
    for (std::uint32_t v : allowed) {
        if (!out.empty())
            out += ", ";
        out += std::to_string(v);
    }
    return out;
}

// Decimal digits only (the editors' numeric fields take nothing else); at most 32 bits.
std::optional<std::uint32_t> parseUnsigned(std::string_view v) {
    // Rejects signs, spaces and empty input before from_chars.
    if (v.empty() || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 10);
    // "4294967296" is out of range for 32 bits and gives none.
    if (ec != std::errc() || end != v.data() + v.size())
        return std::nullopt;
    return value;
}

bool isStoredPassword(std::string_view v) {
    // Sixteen characters 0-9 or A-F; lowercase is refused.
    return v.size() == 16 && std::all_of(v.begin(), v.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
           });
}

bool isDialCommand(std::string_view v) {
    // Six to 13 characters: "ATX", '3' or '4', 'D', 'T' or 'P', then any characters.
    return v.size() >= 6 && v.size() <= 13 && v.substr(0, 3) == "ATX" &&
           (v[3] == '3' || v[3] == '4') && v[4] == 'D' && (v[5] == 'T' || v[5] == 'P');
}

FieldProblem problem(FieldError error, const FieldInfo& field, std::string_view value) {
    FieldProblem p;
    p.error = error;
    p.field = std::string(field.name);
    p.value = std::string(value);
    return p;
}

} // namespace

std::span<const FieldInfo> AllFields() {
    return table();
}

std::vector<const FieldInfo*> FieldsOfMode(AdapterMode adapterMode) {
    const FieldGroup body = adapterMode == AdapterMode::Ts ? FieldGroup::Ts : FieldGroup::Rk;
    std::vector<const FieldInfo*> out;
    for (const FieldInfo& f : table())
        if (f.group == FieldGroup::Header || f.group == body)
            out.push_back(&f);
    return out;
}

const FieldInfo* FindField(std::string_view name) {
    for (const FieldInfo& f : table())
        if (equalNoCase(f.name, name))
            return &f;
    return nullptr;
}

std::uint32_t GetNumber(const ParamSetRecord& record, const FieldInfo& field) {
    std::uint32_t value = 0;
    // A zeroed 32-bit value takes the field's bytes at its low end, as the record is
    // little-endian: a 2-byte field holding 220 reads 220.
    std::memcpy(&value, record.bytes() + field.offset, std::min<std::size_t>(field.width, 4));
    return value;
}

void SetNumber(ParamSetRecord& record, const FieldInfo& field, std::uint32_t value) {
    // Only the field's width is written: 70000 in a U16 field stores 4464.
    std::memcpy(record.bytes() + field.offset, &value, std::min<std::size_t>(field.width, 4));
}

std::string GetText(const ParamSetRecord& record, const FieldInfo& field) {
    const char* p = reinterpret_cast<const char*>(record.bytes() + field.offset);
    // Magic keeps all its bytes; other fields end at the first NUL or the field's end.
    if (field.kind == FieldKind::Magic)
        return std::string(p, field.width);
    return FieldString(p, field.width);
}

FieldProblem SetFieldValue(ParamSetRecord& record, const FieldInfo& field,
                           std::string_view rawValue) {
    if (!field.editable)
        return problem(FieldError::NotEditable, field, rawValue);
    char* text = reinterpret_cast<char*>(record.bytes() + field.offset);

    // The editors' fields are single lines; a line break would also split the TAP line.
    Latin1Conversion latin1;
    // Only String and DialOut are converted; password and number inputs are checked as they stand.
    if (field.kind == FieldKind::String || field.kind == FieldKind::DialOut) {
        latin1 = Utf8ToLatin1(rawValue);
        if (!latin1.ok()) {
            FieldProblem p;
            // min carries the character for invalid UTF-8, allowed describes it otherwise, and max
            // always carries its position in the input.
            switch (latin1.refusal) {
            case eLatin1Refusal::lrInvalidUtf8:
                p = problem(FieldError::InvalidUtf8, field, rawValue);
                p.min = latin1.character;
                break;
            case eLatin1Refusal::lrNotLatin1:
                p = problem(FieldError::NotLatin1, field, rawValue);
                p.allowed = DescribeCharacter(latin1.character);
                break;
            default:
                p = problem(FieldError::Control, field, rawValue);
                p.allowed = DescribeCharacter(latin1.character);
                break;
            }
            p.max = static_cast<std::int64_t>(latin1.position);
            return p;
        }
    }

    switch (field.kind) {
    case FieldKind::String:
        // Counted in Latin-1, so a two-byte UTF-8 'é' counts once; Init, 40 bytes wide, takes 39
        // characters.
        if (latin1.text.size() > field.width - 1u) {
            FieldProblem p = problem(FieldError::TooLong, field, rawValue);
            p.max = field.width - 1;
            return p;
        }
        StoreFieldString(text, field.width, latin1.text);
        return {};
    case FieldKind::Password: {
        // An empty value clears the password, as clearing the editor's field does.
        const std::string value = trimmed(rawValue);
        if (value.empty()) {
            // The stored "no password" form, sixteen '0' characters.
            StoreFieldString(text, field.width, kEmptyPassword);
            return {};
        }
        if (!isStoredPassword(value)) {
            FieldProblem p = problem(FieldError::BadForm, field, rawValue);
            p.allowed = "[0-9A-F]{16}";
            return p;
        }
        StoreFieldString(text, field.width, value);
        return {};
    }
    case FieldKind::DialOut:
        // Checked on the Latin-1 text, the form that is stored.
        if (!isDialCommand(latin1.text)) {
            FieldProblem p = problem(FieldError::BadForm, field, rawValue);
            p.allowed = "ATX[34]D[TP]nnnnnnn";
            return p;
        }
        StoreFieldString(text, field.width, latin1.text);
        return {};
    case FieldKind::U8:
    case FieldKind::U16:
    case FieldKind::U32: {
        std::string value = trimmed(rawValue);
        if (field.name == "SoftMode") {
            // yes or on become 1, no or off 0, in any case, before the number is parsed.
            if (equalNoCase(value, "yes") || equalNoCase(value, "on"))
                value = "1";
            else if (equalNoCase(value, "no") || equalNoCase(value, "off"))
                value = "0";
        }
        const std::optional<std::uint32_t> number = parseUnsigned(value);
        if (!number)
            return problem(FieldError::NotInteger, field, rawValue);
        // A list replaces the range, since list fields keep min and max at 0.
        if (!field.allowed.empty()) {
            if (std::find(field.allowed.begin(), field.allowed.end(), *number) ==
                field.allowed.end()) {
                FieldProblem p = problem(FieldError::NotInList, field, rawValue);
                p.allowed = listText(field.allowed);
                return p;
            }
        } else if (*number < field.min || *number > field.max) {
            FieldProblem p = problem(FieldError::OutOfRange, field, rawValue);
            p.min = field.min;
            p.max = field.max;
            return p;
        }
        SetNumber(record, field, *number);
        return {};
    }
    case FieldKind::Magic:
        // Magic fields are not editable and return earlier; a Magic kind reaching the switch falls
        // to the NotEditable result.
        break;
    }
    return problem(FieldError::NotEditable, field, rawValue);
}

FieldProblem CheckSet(const ParamSetRecord& record, std::span<const FieldInfo* const> changed) {
    // A rule is checked only when one of its fields is in `changed`.
    auto touched = [&](std::string_view name) {
        return std::any_of(changed.begin(), changed.end(),
                           [&](const FieldInfo* f) { return f->name == name; });
    };
    for (const FieldInfo& f : table()) {
        // Changing the bound alone also rechecks the field it caps: setting AdrMax to 15 with
        // AdrMPI 20 gives limit min(255, 15) = 15, OutOfRange with max 15.
        if (f.maxField.empty() || !(touched(f.name) || touched(f.maxField)))
            continue;
        // Every maxField in the table, AdrMax and HSA, names a field of the table.
        const FieldInfo* bound = FindField(f.maxField);
        const std::uint32_t limit = std::min(f.max, GetNumber(record, *bound));
        const std::uint32_t value = GetNumber(record, f);
        if (value > limit) {
            FieldProblem p = problem(FieldError::OutOfRange, f, std::to_string(value));
            p.min = f.min;
            p.max = limit;
            return p;
        }
    }
    if (touched("AdrMPI") || touched("AdrCPU")) {
        const std::uint32_t mpi = GetNumber(record, *FindField("AdrMPI"));
        const std::uint32_t cpu = GetNumber(record, *FindField("AdrCPU"));
        if (mpi == cpu) {
            FieldProblem p =
                problem(FieldError::EqualAddress, *FindField("AdrCPU"), std::to_string(cpu));
            p.min = mpi;
            p.max = cpu;
            return p;
        }
    }
    // The default FieldProblem, as SetFieldValue returns when a value is stored.
    return {};
}

} // namespace kvr4
