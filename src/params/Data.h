#pragma once
// The one parameter set of the program. The record is at the same time the exact image of a
// parameter file (".skf"): 295 bytes, byte-packed, little-endian, no gaps. A 32-byte header is
// followed by one of two overlapping bodies, chosen by the adapter mode:
//   RK512        eleven u16 words at 32..53, the rest zero
//   DiruRurozev  modem strings, bus and 3964R settings and a login table of three entries
// String fields are NUL-terminated inside their field (n bytes hold n - 1 characters); code that
// reads one must not assume the terminator is there (a file may lack it): use FieldString().

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvr4 {

static_assert(std::endian::native == std::endian::little,
              "the record is stored as it lies in memory, which must be little-endian");

// The adapter's mode: which telegrams the adapter speaks and which body of the record counts.
// The one type for a mode in the program; the file's header and the wire carry it as a number,
// converted at those boundaries only (HeaderModeValue, AdapterModeOfHeader).
enum class AdapterMode : std::uint8_t { Rk512 = 1, Ts = 2 };

// The header field AdapterMode stores the mode as a 32-bit number: 1 RK512, 2 DiruRurozev.
constexpr std::uint32_t HeaderModeValue(AdapterMode mode) {
    return static_cast<std::uint32_t>(mode);
}

// The mode a header field names: its low byte 1 or 2 (the upper bytes are carried, never
// judged); none for any other value.
constexpr std::optional<AdapterMode> AdapterModeOfHeader(std::uint32_t value) {
    switch (value & 0xFFu) {
    case 1:
        return AdapterMode::Rk512;
    case 2:
        return AdapterMode::Ts;
    default:
        return std::nullopt;
    }
}

inline constexpr std::uint16_t kRecordSize = 295;
inline constexpr std::uint16_t kFormatVersion = 0x0210;
// The older RK512-only layout: only the header and the 22-byte RK512 body are significant.
inline constexpr std::uint16_t kFormatVersionOld = 0x0200;
inline constexpr std::size_t kOldSignificantBytes = 54;
inline constexpr std::uint16_t kTsVersion = 0x0500;
inline constexpr char kMagic[4] = {'4', 'R', 'V', 'C'};
// Stored form of "no password": sixteen '0' characters.
inline constexpr std::string_view kEmptyPassword = "0000000000000000";

#pragma pack(push, 1)

struct ParamHeader {
    char Magic[4];
    std::uint16_t RecordSize;
    std::uint16_t FormatVersion;
    std::uint8_t Reserved1[4]; // carried over from a loaded file, never set
    std::uint32_t AdapterMode;
    std::uint8_t Reserved2[16]; // carried over from a loaded file, never set
};

// The 22 bytes exchanged with an adapter in RK512 mode.
struct RkParamSet {
    std::uint16_t RkMarker[2];
    std::uint16_t AdrMPI;
    std::uint16_t AdrCPU;
    std::uint16_t AdrMax;
    std::uint16_t TimeChar;   // ms
    std::uint16_t TimeEnd;    // ms
    std::uint16_t TimeReady;  // ms
    std::uint16_t TimeQuitt;  // ms
    std::uint16_t TimeAnswer; // ms
    std::uint16_t TimeConect; // ms
};

struct LoginEntry {
    char Name[9];
    char Password[17]; // stored form: exactly 16 characters
    char Ringback[32];
};

struct TsParamSet {
    std::uint16_t TsVersion; // never interpreted, never sent
    char Init[40];
    char HangUp[12];
    char DialOut[14]; // "ATX" digit 'D' mode-letter number, at most 13 characters
    std::uint16_t Repeats;
    std::uint16_t RepeatTime;
    std::uint8_t SoftMode;
    std::uint16_t Address;
    std::uint16_t NetType; // 0 = MPI, the only bus type
    std::uint32_t BusBaudrate;
    std::uint16_t HSA;
    std::uint32_t Baudrate;
    std::uint16_t Parity; // 0 none, 8 odd, 24 even
    LoginEntry LoginTable[3];
};

struct ParamSetRecord {
    ParamHeader Header;
    // The byte view comes first, so that `ParamSetRecord r{}` clears the whole body and not
    // only the 22 bytes of the RK512 one.
    union {
        std::uint8_t BodyBytes[sizeof(TsParamSet)];
        RkParamSet Rk;
        TsParamSet Ts;
    };

    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(this); }
    const std::uint8_t* bytes() const { return reinterpret_cast<const std::uint8_t*>(this); }
};

#pragma pack(pop)

static_assert(offsetof(ParamHeader, Magic) == 0);
static_assert(offsetof(ParamHeader, RecordSize) == 4);
static_assert(offsetof(ParamHeader, FormatVersion) == 6);
static_assert(offsetof(ParamHeader, Reserved1) == 8);
static_assert(offsetof(ParamHeader, AdapterMode) == 12);
static_assert(offsetof(ParamHeader, Reserved2) == 16);
static_assert(sizeof(ParamHeader) == 32);

static_assert(offsetof(RkParamSet, RkMarker) == 0);
static_assert(offsetof(RkParamSet, AdrMPI) == 36 - 32);
static_assert(offsetof(RkParamSet, AdrCPU) == 38 - 32);
static_assert(offsetof(RkParamSet, AdrMax) == 40 - 32);
static_assert(offsetof(RkParamSet, TimeChar) == 42 - 32);
static_assert(offsetof(RkParamSet, TimeEnd) == 44 - 32);
static_assert(offsetof(RkParamSet, TimeReady) == 46 - 32);
static_assert(offsetof(RkParamSet, TimeQuitt) == 48 - 32);
static_assert(offsetof(RkParamSet, TimeAnswer) == 50 - 32);
static_assert(offsetof(RkParamSet, TimeConect) == 52 - 32);
static_assert(sizeof(RkParamSet) == 22);

static_assert(offsetof(LoginEntry, Name) == 0);
static_assert(offsetof(LoginEntry, Password) == 9);
static_assert(offsetof(LoginEntry, Ringback) == 26);
static_assert(sizeof(LoginEntry) == 58);

static_assert(offsetof(TsParamSet, TsVersion) == 32 - 32);
static_assert(offsetof(TsParamSet, Init) == 34 - 32);
static_assert(offsetof(TsParamSet, HangUp) == 74 - 32);
static_assert(offsetof(TsParamSet, DialOut) == 86 - 32);
static_assert(offsetof(TsParamSet, Repeats) == 100 - 32);
static_assert(offsetof(TsParamSet, RepeatTime) == 102 - 32);
static_assert(offsetof(TsParamSet, SoftMode) == 104 - 32);
static_assert(offsetof(TsParamSet, Address) == 105 - 32);
static_assert(offsetof(TsParamSet, NetType) == 107 - 32);
static_assert(offsetof(TsParamSet, BusBaudrate) == 109 - 32);
static_assert(offsetof(TsParamSet, HSA) == 113 - 32);
static_assert(offsetof(TsParamSet, Baudrate) == 115 - 32);
static_assert(offsetof(TsParamSet, Parity) == 119 - 32);
static_assert(offsetof(TsParamSet, LoginTable) == 121 - 32);
static_assert(sizeof(TsParamSet) == 295 - 32);

static_assert(offsetof(ParamSetRecord, Header) == 0);
static_assert(offsetof(ParamSetRecord, Rk) == 32);
static_assert(offsetof(ParamSetRecord, Ts) == 32);
static_assert(sizeof(ParamSetRecord) == 295);
static_assert(alignof(ParamSetRecord) == 1);

// Zero all 295 bytes, then the defaults of a new set; the header stays zero.
void SetRkDefaults(ParamSetRecord& record);
void SetTsDefaults(ParamSetRecord& record);

// The text of a NUL-terminated field, stopping at the field's end when the terminator is missing.
std::string FieldString(const char* field, std::size_t width);
template <std::size_t N> std::string FieldString(const char (&field)[N]) {
    return FieldString(field, N);
}

// Clear the field, then copy at most width - 1 characters of `text` into it. Returns false
// when the text had to be cut.
bool StoreFieldString(char* field, std::size_t width, std::string_view text);
template <std::size_t N> bool StoreFieldString(char (&field)[N], std::string_view text) {
    return StoreFieldString(field, N, text);
}

// The program-wide document state: the current set, whether a set is open, and the file it came
// from or was last saved to (empty for a new, read or imported set). The record lives for the
// whole run and is overwritten, never reallocated.
struct ParamDocument {
    ParamSetRecord Record{};
    bool DocumentOpen = false;
    std::string CurrentFileName;
};

ParamDocument& CurrentDocument();

} // namespace kvr4
