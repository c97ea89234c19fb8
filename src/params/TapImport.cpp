/*
 * Builds a parameter set from a TAP text file. ParseTapText reads every key of the key table from
 * the IniDocument and decides the encoding once for the whole text. It then converts, cuts and
 * trims each raw value and stores it at its byte offset in a default-filled record, copying that
 * record to the caller only when no key fails. ImportTapFile checks the path, reads the bytes up
 * to IniDocument::kMaxFileSize, runs the parse and turns its result into notices and warnings.
 * Reading follows the key table's order and stops at the first refused value.
 */
#include "params/TapImport.h"

#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "params/FileMessages.h"
#include "params/Latin1.h"
#include "params/ParamFile.h"
#include "params/RecordCheck.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace kvr4 {
namespace {

// "Baudrate" appears both under kBus and under k3964, so only the section tells the two fields
// apart.
constexpr std::string_view kTitle = "TS Adapter Parametration";
constexpr std::string_view kModem = "Modem Parameter";
constexpr std::string_view kBus = "Bus Parameter";
constexpr std::string_view k3964 = "3964r Parameter";
constexpr std::string_view kLogin = "Login Table";

enum class Kind { String, Int16, Int32, Flag };

// The width is the field's size in bytes; for a string it includes the terminator, so a string
// keeps width - 1 characters.
struct TapKey {
    std::string_view section;
    std::string_view key;
    Kind kind;
    std::size_t offset; // in the record
    std::size_t width;
};

// Offsets in kKeys are measured from the start of the whole record, so they index set.bytes()
// directly.
constexpr std::size_t ts(std::size_t inBody) {
    return offsetof(ParamSetRecord, Ts) + inBody;
}
// For entry k the table's offset grows by k * sizeof(LoginEntry); for example "Ringback2" lies two
// entries past the table start plus the offset of Ringback.
constexpr std::size_t login(int k, std::size_t field) {
    return ts(offsetof(TsParamSet, LoginTable)) + static_cast<std::size_t>(k) * sizeof(LoginEntry) +
           field;
}

// The keys in the order they are read; the order decides which fields keep their imported
// values when a later number does not convert.
const TapKey kKeys[] = {
    {kModem, "Init", Kind::String, ts(offsetof(TsParamSet, Init)), 40},
    {kModem, "HangUp", Kind::String, ts(offsetof(TsParamSet, HangUp)), 12},
    {kModem, "DialOut", Kind::String, ts(offsetof(TsParamSet, DialOut)), 14},
    {kModem, "#Repeats", Kind::Int16, ts(offsetof(TsParamSet, Repeats)), 2},
    {kModem, "t Repeat", Kind::Int16, ts(offsetof(TsParamSet, RepeatTime)), 2},
    {kBus, "SoftMode", Kind::Flag, ts(offsetof(TsParamSet, SoftMode)), 1},
    {kBus, "Address", Kind::Int16, ts(offsetof(TsParamSet, Address)), 2},
    {kBus, "Baudrate", Kind::Int32, ts(offsetof(TsParamSet, BusBaudrate)), 4},
    {kBus, "HSA", Kind::Int16, ts(offsetof(TsParamSet, HSA)), 2},
    {k3964, "Baudrate", Kind::Int32, ts(offsetof(TsParamSet, Baudrate)), 4},
    {k3964, "Parity", Kind::Int16, ts(offsetof(TsParamSet, Parity)), 2},
    {kLogin, "Admin", Kind::String, login(0, offsetof(LoginEntry, Name)), 9},
    {kLogin, "Password0", Kind::String, login(0, offsetof(LoginEntry, Password)), 17},
    {kLogin, "Ringback0", Kind::String, login(0, offsetof(LoginEntry, Ringback)), 32},
    {kLogin, "UserName1", Kind::String, login(1, offsetof(LoginEntry, Name)), 9},
    {kLogin, "Password1", Kind::String, login(1, offsetof(LoginEntry, Password)), 17},
    {kLogin, "Ringback1", Kind::String, login(1, offsetof(LoginEntry, Ringback)), 32},
    {kLogin, "UserName2", Kind::String, login(2, offsetof(LoginEntry, Name)), 9},
    {kLogin, "Password2", Kind::String, login(2, offsetof(LoginEntry, Password)), 17},
    {kLogin, "Ringback2", Kind::String, login(2, offsetof(LoginEntry, Ringback)), 32},
};

// A profile value holds at most 127 characters (a 128-byte buffer with its terminator).
constexpr std::size_t kMaxValue = 127;

// A missing key and an empty value both come back as an empty string, and both keep the default.
std::string readValue(const IniDocument& text, std::string_view section, std::string_view key) {
    return text.value(section, key, kMaxValue).value_or(std::string());
}

bool hasHighBytes(std::string_view v) {
    return std::any_of(v.begin(), v.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Blanks and control characters (codes up to 32) at both ends go.
std::string_view trimmed(std::string_view v) {
    // The unsigned comparison leaves bytes from 0x80 up, such as Latin-1 letters, in place.
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ')
        v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ')
        v.remove_suffix(1);
    return v;
}

// A signed decimal integer in the 32-bit range, with an optional sign.
std::optional<std::int32_t> parseInteger(std::string_view v) {
    bool plus = false;
    if (!v.empty() && v.front() == '+') {
        v.remove_prefix(1);
        plus = true;
    }
    // std::from_chars accepts a leading '-' but not '+', so one '+' is removed here; "++5" and
    // "+-5" are refused, while "+12" gives 12.
    if (v.empty() || v.front() == '+' || (plus && v.front() == '-'))
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value, 10);
    // The whole text must be consumed, so "12x" is refused; a value outside the 32-bit range fails
    // with result_out_of_range.
    if (ec != std::errc() || end != v.data() + v.size())
        return std::nullopt;
    return value;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; bytes beyond ASCII must match exactly.
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i]))
            return false;
    }
    return true;
}

// The encoding of the whole file (see the header): what the file says, else UTF-8 when the
// whole text is valid UTF-8 with a character beyond ASCII, else Latin-1. The export decides on
// the same whole text whether to say it, so that the two can never disagree.
bool readsAsUtf8(const IniDocument& text) {
    const std::string said = readValue(text, kTitle, kTapCharsetKey);
    if (equalsNoCase(said, kTapLatin1))
        return false;
    if (equalsNoCase(said, kTapUtf8))
        return true;
    // The test covers the whole text, not single values, so every value in a file is read with the
    // same encoding.
    return hasHighBytes(text.text()) && IsValidUtf8(text.text());
}

} // namespace

TapImportResult ParseTapText(const IniDocument& text, ParamSetRecord& record) {
    TapImportResult result;
    const std::string version = readValue(text, kTitle, "Version");
    // The version is checked first; an unknown version returns before any value is read and leaves
    // `record` as it was.
    if (version == "V3.0" || version == "V3.2")
        result.oldVersion = true;
    else if (version != "V5.0") {
        result.code = tiUnknownVersion;
        return result;
    }

    std::vector<std::string> raws;
    for (const TapKey& k : kKeys)
        raws.push_back(text.value(k.section, k.key, std::string::npos).value_or(std::string()));
    const bool utf8 = readsAsUtf8(text);

    ParamSetRecord set;
    // Keys with empty values are skipped below, so these defaults stay in the set.
    SetTsDefaults(set);
    std::uint8_t* bytes = set.bytes();
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        const TapKey& k = kKeys[i];
        std::string raw = std::move(raws[i]);
        // A value made only of ASCII is identical in both encodings and needs no conversion.
        if (utf8 && hasHighBytes(raw)) {
            Latin1Conversion latin1 = Utf8ToLatin1(raw, true);
            if (!latin1.ok()) {
                result.code = tiNotLatin1;
                result.badKey = std::string(k.key);
                result.badCharacter = latin1.character;
                return result;
            }
            raw = std::move(latin1.text);
        }
        bool cut = false;
        // The value is cut before trimming; a cut string value is always listed in cutKeys, even
        // when it fits its field after trimming.
        if (raw.size() > kMaxValue) {
            raw.resize(kMaxValue);
            cut = true;
        }
        const std::string_view value = trimmed(raw);
        if (value.empty())
            continue;
        switch (k.kind) {
        case Kind::String:
            // For "HangUp" (width 12), up to 11 characters are kept; a 15-character value is
            // stored cut and its key is listed.
            if (cut || value.size() > k.width - 1)
                result.cutKeys.emplace_back(k.key);
            StoreFieldString(reinterpret_cast<char*>(bytes + k.offset), k.width, value);
            if (k.key == "HangUp") {
                // Only the part that is actually stored is checked, so a refused character beyond
                // the field does not count.
                if (const auto bad = FirstHangUpRefusal(value.substr(0, k.width - 1)))
                    result.hangUpCharacter = bad->character;
            }
            break;
        case Kind::Flag:
            // Only "NO", in any case, gives 0; every other non-empty value, "0" included, gives 1.
            bytes[k.offset] = equalsNoCase(value, "NO") ? 0 : 1;
            break;
        case Kind::Int16:
        case Kind::Int32: {
            const std::optional<std::int32_t> number = parseInteger(value);
            if (!number) {
                result.code = tiNotInteger;
                result.badValue = std::string(value);
                result.badKey = std::string(k.key);
                return result;
            }
            // Two's complement, little-endian: the low 16 bits are the first two bytes.
            const auto bits = static_cast<std::uint32_t>(*number);
            // For Int16 the low two bytes are kept: 70000 (0x11170) is stored as 0x1170 = 4464,
            // and -1 is stored as 0xFFFF.
            std::memcpy(bytes + k.offset, &bits, k.width);
            break;
        }
        }
    }
    // This is the only write to `record`, so every failure above leaves it unchanged.
    record = set;
    return result;
}

bool ImportTapFile(const std::string& path, ParamSetRecord& record) {
    if (!PathExists(path)) {
        Warning("NotExist", MsgArgs{path});
        return false;
    }
    FileFailure failure;
    std::optional<std::string> bytes = ReadFileBytes(path, IniDocument::kMaxFileSize, &failure);
    if (!bytes) {
        // A folder, a FIFO or a file that is too large all end here, with the reason taken from
        // `failure`.
        Warning(LanguageStr("TAPReadError") + FileErrorDetail(path, failure));
        return false;
    }
    const IniDocument text = IniDocument::fromText(std::move(*bytes));
    const TapImportResult result = ParseTapText(text, record);
    // The notice comes before any warning below, and it is also shown when the parse fails
    // afterwards.
    if (result.oldVersion)
        Info("TAPoldVersion");
    switch (result.code) {
    case tiOk: {
        std::string cut;
        for (const std::string& key : result.cutKeys)
            cut += (cut.empty() ? "" : ", ") + key;
        if (!cut.empty())
            Warning("TAPCut", MsgArgs{cut, path});
        if (result.hangUpCharacter != 0)
            Warning("TAPHangUpChar", MsgArgs{path, DescribeCharacter(result.hangUpCharacter)});
        return true;
    }
    case tiUnknownVersion:
        Warning("TAPunknown");
        break;
    case tiNotInteger:
        // badValue holds bytes already converted to Latin-1, so it is turned back into UTF-8 for
        // the message.
        Warning("TAPNotInteger", MsgArgs{Latin1ToUtf8(result.badValue), result.badKey, path});
        break;
    case tiNotLatin1:
        Warning("TAPNotLatin1", MsgArgs{result.badKey, DescribeCharacter(result.badCharacter)});
        break;
    // ParseTapText returns neither of these codes; a missing or unreadable file has already been
    // reported above.
    case tiNotExist:
    case tiCannotRead:
        break;
    }
    return false;
}

} // namespace kvr4
