/*
 * Converts between the 295-byte parameter record and the adapter's wire formats. For DiruRurozev,
 * steps 21 to 29 index kLayouts. BuildTsTelegram zeroes the buffer, writes the header and lets a
 * fill function copy record fields to telegram offsets. EvaluateTsAnswer matches an answer to the
 * current step and lets a take function copy its fields back into the record. For RK512,
 * BuildRkSend and StoreRkImage move the record's image with each byte pair swapped, and both sides
 * are addressed as raw bytes through the rec and tg offsets.
 */
#include "jobs/Telegrams.h"

#include "params/Data.h"
#include "params/Latin1.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace kvr4 {

namespace {

// The rec offsets address the record as raw bytes, so its size and field offsets are checked at
// compile time.
static_assert(sizeof(ParamSetRecord) == 295, "the record is the 295-byte file image");

// Record offsets (byte-packed file image).
namespace rec {
constexpr std::size_t RkImage = 32;
constexpr std::size_t Init = 34, InitWidth = 40;
constexpr std::size_t HangUp = 74, HangUpWidth = 12;
constexpr std::size_t DialOut = 86, DialOutWidth = 14;
constexpr std::size_t Repeats = 100;
constexpr std::size_t RepeatTime = 102;
constexpr std::size_t SoftMode = 104;
constexpr std::size_t Address = 105;
constexpr std::size_t BusBaudrate = 109;
constexpr std::size_t HSA = 113;
constexpr std::size_t Baudrate = 115;
constexpr std::size_t Parity = 119;
constexpr std::size_t Login = 121, LoginSize = 58;
// Offsets inside one login entry; the three widths add up to the 58-byte entry.
constexpr std::size_t Name = 0, NameWidth = 9;
constexpr std::size_t Password = 9, PasswordWidth = 17;
constexpr std::size_t Ringback = 26, RingbackWidth = 32;
} // namespace rec

static_assert(offsetof(ParamSetRecord, Rk) == rec::RkImage);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, Init) == rec::Init);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, HangUp) == rec::HangUp);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, DialOut) == rec::DialOut);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, Repeats) == rec::Repeats);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, RepeatTime) == rec::RepeatTime);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, SoftMode) == rec::SoftMode);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, Address) == rec::Address);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, BusBaudrate) == rec::BusBaudrate);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, HSA) == rec::HSA);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, Baudrate) == rec::Baudrate);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, Parity) == rec::Parity);
static_assert(offsetof(ParamSetRecord, Ts) + offsetof(TsParamSet, LoginTable) == rec::Login);
static_assert(sizeof(LoginEntry) == rec::LoginSize);
static_assert(sizeof(LoginEntry::Password) == rec::PasswordWidth);

// Telegram offsets.
namespace tg {
// Every telegram has its command at byte 1, its data length at byte 3 and its data from byte 5 on;
// the offsets below count from the telegram start.
constexpr std::size_t Command = 1, DataLength = 3, Data = 5;
constexpr std::size_t Repeats = 6, RepeatTime = 7, Init = 13, DialOut = 53, HangUp = 73;
constexpr std::size_t BaudCode = 10, Parity = 11;
constexpr std::size_t BusBaudCode = 17, Address = 18, HSA = 19, SoftMode = 24;
// Offsets inside one 49-byte login entry of the telegram: up to 8 name characters, 8 packed
// password bytes at 9, and the ringback from 17.
constexpr std::size_t LoginEntry = 49, Name = 0, Password = 9, Ringback = 17;
// Characters of the hang-up string whose "+" goes out with bit 7 set, and whose bit 7
// is dropped on reading (the field holds 11 characters and the terminator).
constexpr std::size_t HangUpMarked = 11;
} // namespace tg

// Command code and total length of one DiruRurozev request; a length of 5 is the header alone,
// with no data.
struct Layout {
    std::uint8_t command;
    std::size_t length; // whole telegram
};

// Sending steps 21..29 in order.
constexpr std::array<Layout, 9> kLayouts{{
    {tcIdent, 43},
    {tcReadModem, 5},
    {tcRead3964, 5},
    {tcReadBus, 5},
    {tcReadLogin, 5},
    {tcWriteModem, 85},
    {tcWrite3964, 13},
    {tcWriteBus, 37},
    {tcWriteLogin, 152},
}};

// The position in this list is the baud code on the wire: 9600 is code 2 and 115200 is code 6.
constexpr std::array<std::uint32_t, 7> kBaudrates{2400, 4800, 9600, 19200, 38400, 57600, 115200};

const std::uint8_t* bytes(const ParamSetRecord& r) {
    return reinterpret_cast<const std::uint8_t*>(&r);
}
std::uint8_t* bytes(ParamSetRecord& r) {
    return reinterpret_cast<std::uint8_t*>(&r);
}

// Little-endian access to record and telegram: the bytes 0x34, 0x12 read as 0x1234.
std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Length of a string in a field of `width` bytes: a field without terminator (a damaged
// file) still yields at most width - 1 characters.
std::size_t fieldLength(const std::uint8_t* field, std::size_t width) {
    // The search leaves out the last byte, so an unterminated 12-byte field yields 11 characters.
    const void* nul = std::memchr(field, 0, width - 1);
    return nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field)
               : width - 1;
}

// Copies a record string into a cleared telegram field.
std::size_t putString(std::uint8_t* dst, const std::uint8_t* field, std::size_t width) {
    // Only the characters are copied; the terminator comes from the telegram having been zeroed.
    std::size_t n = fieldLength(field, width);
    std::memcpy(dst, field, n);
    return n;
}

// Copies an answer string up to its NUL into a record field, cut at the field's width.
void takeString(std::uint8_t* field, std::size_t width, const std::uint8_t* src,
                std::size_t available) {
    std::memset(field, 0, width);
    // The copy stops at a NUL, at width - 1 characters or at the end of the source, whichever
    // comes first, and the cleared field keeps its terminator.
    std::size_t limit = std::min(width - 1, available);
    const void* nul = std::memchr(src, 0, limit);
    std::size_t n =
        nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - src) : limit;
    std::memcpy(field, src, n);
}

void putLiteral(std::uint8_t* dst, const char* text) {
    std::memcpy(dst, text, std::strlen(text));
}

// Only digits and upper-case A..F count; any other character, lower case included, gives 0.
std::uint8_t hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return 0;
}

void fillModem(const std::uint8_t* r, std::uint8_t* t) {
    t[tg::Repeats] = r[rec::Repeats];
    put16(t + tg::RepeatTime, get16(r + rec::RepeatTime));
    // The fields take at most 39, 13 and 11 characters, ending before offsets 52, 66 and 84, so
    // the last byte of the 85-byte telegram stays zero.
    putString(t + tg::Init, r + rec::Init, rec::InitWidth);
    putString(t + tg::DialOut, r + rec::DialOut, rec::DialOutWidth);
    std::size_t n = putString(t + tg::HangUp, r + rec::HangUp, rec::HangUpWidth);
    // Only the first 11 characters are marked: a plus sign (0x2B) becomes 0xAB, the same character
    // with bit 7 set.
    for (std::size_t i = 0; i < std::min(n, tg::HangUpMarked); ++i) {
        if (t[tg::HangUp + i] == '+') {
            t[tg::HangUp + i] = 0xAB;
        }
    }
}

void fill3964(const std::uint8_t* r, std::uint8_t* t) {
    static constexpr std::uint8_t head[] = {0x10, 0x27, 0x40, 0x1F, 0x02};
    // Bytes 5..9 are fixed, bytes 10 and 11 come from the record, and byte 12 is fixed again.
    std::memcpy(t + tg::Data, head, sizeof head);
    std::uint32_t baud = get32(r + rec::Baudrate);
    auto it = std::find(kBaudrates.begin(), kBaudrates.end(), baud);
    // A rate not in the list, such as 1200, is sent as code 0, the code of 2400.
    t[tg::BaudCode] =
        it == kBaudrates.end() ? 0 : static_cast<std::uint8_t>(it - kBaudrates.begin());
    t[tg::Parity] = r[rec::Parity];
    t[12] = 0x01;
}

void fillBus(const std::uint8_t* r, std::uint8_t* t) {
    static constexpr std::uint8_t head[] = {0x27, 0x00, 0x9F, 0x01, 0x3C, 0x00,
                                            0x90, 0x01, 0x14, 0x00, 0x00, 0x05};
    static constexpr std::uint8_t mid[] = {0x02, 0x01, 0x01, 0x03};
    static constexpr std::uint8_t tail[] = {0xFF, 0x00, 0x01, 0x00, 0x0C, 0x00,
                                            0x14, 0x00, 0x3C, 0x00, 0x00, 0x00};
    std::memcpy(t + tg::Data, head, sizeof head);
    std::uint32_t bus = get32(r + rec::BusBaudrate);
    // Any other bus rate is sent as code 0.
    t[tg::BusBaudCode] = bus == 19200 ? 1 : bus == 187500 ? 2 : 0;
    t[tg::Address] = r[rec::Address];
    t[tg::HSA] = r[rec::HSA];
    std::memcpy(t + 20, mid, sizeof mid);
    // Only whether the soft mode is zero or not goes out, as 0x80 or 0x81.
    t[tg::SoftMode] = r[rec::SoftMode] != 0 ? 0x81 : 0x80;
    std::memcpy(t + 25, tail, sizeof tail);
}

void fillLogin(const std::uint8_t* r, std::uint8_t* t) {
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint8_t* e = r + rec::Login + k * rec::LoginSize;
        // Three entries at offsets 5, 54 and 103, each 49 bytes long, fill the 152-byte login
        // write up to its end.
        std::uint8_t* d = t + tg::Data + k * tg::LoginEntry;
        putString(d + tg::Name, e + rec::Name, rec::NameWidth);
        // The record holds the password as hex text; it goes out as 8 packed bytes.
        PackPassword(reinterpret_cast<const char*>(e + rec::Password),
                     std::span<std::uint8_t, 8>(d + tg::Password, 8));
        putString(d + tg::Ringback, e + rec::Ringback, rec::RingbackWidth);
    }
}

void takeModem(const std::uint8_t* t, std::uint8_t* r) {
    // The one-byte telegram value is stored as a 16-bit field, so its high byte becomes 0.
    put16(r + rec::Repeats, t[tg::Repeats]);
    put16(r + rec::RepeatTime, get16(t + tg::RepeatTime));
    takeString(r + rec::Init, rec::InitWidth, t + tg::Init, kTsTelegramMax - tg::Init);
    takeString(r + rec::DialOut, rec::DialOutWidth, t + tg::DialOut, kTsTelegramMax - tg::DialOut);
    // Bit 7 first: a marked "+" (0xAB) must not be mistaken for the end of the string.
    std::array<std::uint8_t, rec::HangUpWidth> hang{};
    std::memcpy(hang.data(), t + tg::HangUp, hang.size());
    for (std::size_t i = 0; i < tg::HangUpMarked; ++i) {
        hang[i] &= 0x7F;
    }
    takeString(r + rec::HangUp, rec::HangUpWidth, hang.data(), hang.size());
}

void take3964(const std::uint8_t* t, std::uint8_t* r) {
    std::uint8_t code = t[tg::BaudCode];
    // A code beyond the list reads back as 38400.
    std::uint32_t baud = code < kBaudrates.size() ? kBaudrates[code] : 38400;
    put32(r + rec::Baudrate, baud);
    put16(r + rec::Parity, t[tg::Parity]);
}

void takeBus(const std::uint8_t* t, std::uint8_t* r) {
    // Only code 1 reads back as 19200; code 0 and any other code read back as 187500.
    put32(r + rec::BusBaudrate, t[tg::BusBaudCode] == 1 ? 19200 : 187500);
    put16(r + rec::Address, t[tg::Address]);
    put16(r + rec::HSA, t[tg::HSA]);
    // 0x80 reads back as 0, and every other value as 1.
    r[rec::SoftMode] = t[tg::SoftMode] == 0x80 ? 0 : 1;
}

void takeLogin(const std::uint8_t* t, std::uint8_t* r) {
    for (std::size_t k = 0; k < 3; ++k) {
        const std::uint8_t* s = t + tg::Data + k * tg::LoginEntry;
        std::uint8_t* e = r + rec::Login + k * rec::LoginSize;
        // The name may use the 9 bytes before the password, cut to the record's 8 characters.
        takeString(e + rec::Name, rec::NameWidth, s + tg::Name, tg::Password - tg::Name);
        // The 8 packed bytes always come back as 16 hex digits, which fit the 17-byte field with
        // its terminator.
        std::string pw = UnpackPassword(std::span<const std::uint8_t, 8>(s + tg::Password, 8));
        std::memset(e + rec::Password, 0, rec::PasswordWidth);
        std::memcpy(e + rec::Password, pw.data(), pw.size());
        // The ringback may use the 32 bytes up to the next entry, cut to 31 characters.
        takeString(e + rec::Ringback, rec::RingbackWidth, s + tg::Ringback,
                   tg::LoginEntry - tg::Ringback);
    }
}

} // namespace

int TsCommandOfStep(int step) {
    // Steps 21..29 map onto kLayouts in order: 21 is the identification, 22..25 are the reads and
    // 26..29 the writes.
    if (step < 21 || step > 29) {
        return -1;
    }
    return kLayouts[static_cast<std::size_t>(step - 21)].command;
}

std::size_t BuildTsTelegram(int step, const ParamSetRecord& record, std::span<std::uint8_t> out) {
    if (step < 21 || step > 29) {
        return 0;
    }
    const Layout& l = kLayouts[static_cast<std::size_t>(step - 21)];
    // Returns 0 for an unknown step or a buffer shorter than the layout. Otherwise the whole
    // buffer is cleared, so every byte not set below goes out as 0.
    if (out.size() < l.length) {
        return 0;
    }
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    std::uint8_t* t = out.data();
    t[0] = 0x03;
    t[tg::Command] = l.command;
    // The data length is the whole telegram minus the 5 header bytes: a modem write of 85 bytes
    // carries 80.
    t[tg::DataLength] = static_cast<std::uint8_t>(l.length - tg::Data);
    const std::uint8_t* r = bytes(record);
    switch (l.command) {
    case tcIdent:
        // The identification request carries fixed texts at offsets 5, 12, 19 and 26, the same
        // offsets ParseIdentity reads.
        putLiteral(t + 5, "RU/DUR");
        putLiteral(t + 12, "V05.00");
        putLiteral(t + 19, "V02.00");
        putLiteral(t + 26, "Kandorvell V5.0");
        break;
    case tcWriteModem:
        fillModem(r, t);
        break;
    case tcWrite3964:
        fill3964(r, t);
        break;
    case tcWriteBus:
        fillBus(r, t);
        break;
    case tcWriteLogin:
        fillLogin(r, t);
        break;
    default: // read requests carry no data
        t[tg::DataLength] = 0;
        break;
    }
    return l.length;
}

int EvaluateTsAnswer(int currentStep, std::span<const std::uint8_t> answer,
                     ParamSetRecord& record) {
    // A short answer reads as zero-padded; bytes past the longest layout are never looked at.
    std::array<std::uint8_t, kTsTelegramMax> t{};
    std::copy_n(answer.begin(), std::min(answer.size(), t.size()), t.begin());
    // Bit 7 of the command byte marks an answer; without it the bytes are rejected.
    if ((t[tg::Command] & 0x80) == 0) {
        return kAnswerNotAnswer;
    }
    int command = t[tg::Command] & 0x7F;
    auto it = std::find_if(kLayouts.begin(), kLayouts.end(),
                           [&](const Layout& l) { return l.command == command; });
    if (it == kLayouts.end()) {
        return kAnswerUnknownCommand;
    }
    // The step comes from the layout index and must be the one that was sent: an answer to the
    // 3964 read request belongs to step 23 only.
    int step = 21 + static_cast<int>(it - kLayouts.begin());
    if (step != currentStep) {
        return kAnswerWrongStep;
    }
    std::uint8_t* r = bytes(record);
    switch (command) {
    case tcIdent: {
        // Up to 7 characters from offset 5 are compared; -1 means accepted, as it does for the
        // other answers.
        std::array<std::uint8_t, 8> name{};
        takeString(name.data(), name.size(), t.data() + 5, t.size() - 5);
        return std::strcmp(reinterpret_cast<const char*>(name.data()), "TS/MPI") == 0
                   ? -1
                   : kAnswerWrongAdapter;
    }
    case tcReadModem:
        takeModem(t.data(), r);
        break;
    case tcRead3964:
        take3964(t.data(), r);
        break;
    case tcReadBus:
        takeBus(t.data(), r);
        break;
    case tcReadLogin:
        takeLogin(t.data(), r);
        break;
    default: // acknowledgement of a write
        break;
    }
    // -1 is the success value; a read answer has already been copied into the record.
    return -1;
}

TAdapterIdentity ParseIdentity(std::span<const std::uint8_t> answer) {
    // A short answer is zero-padded, so a missing field reads as an empty string.
    std::array<std::uint8_t, 43> t{};
    std::memcpy(t.data(), answer.data(), std::min(answer.size(), t.size()));
    // The adapter's bytes are Latin-1; control characters are left out, so that the strings
    // can go into a status line, a table or a JSON line as they are.
    auto field = [&](std::size_t offset, std::size_t width) {
        std::string raw;
        for (std::size_t i = offset; i < offset + width && i < t.size() && t[i] != 0; ++i) {
            // Bytes 0x20..0x7E and 0xA0..0xFF are kept; the C0 and C1 controls and DEL are
            // dropped.
            if (t[i] >= 0x20 && t[i] != 0x7F && !(t[i] >= 0x80 && t[i] < 0xA0)) {
                raw += static_cast<char>(t[i]);
            }
        }
        return Latin1ToUtf8(raw);
    };
    TAdapterIdentity id;
    id.Type = field(5, 7);
    id.Version1 = field(12, 7);
    id.Version2 = field(19, 7);
    id.Name = field(26, 17);
    return id;
}

std::size_t BuildRkFetch(std::span<std::uint8_t> out) {
    static constexpr std::uint8_t request[kRkFetchLength] = {0x00, 0x00, 'E',  'D',  0x00,
                                                             0x00, 0x00, 0x0B, 0xFF, 0xFF};
    // Returns 0 when the buffer cannot hold the request; BuildRkSend relies on this as its own
    // check.
    if (out.size() < kRkFetchLength) {
        return 0;
    }
    std::copy(std::begin(request), std::end(request), out.begin());
    return kRkFetchLength;
}

std::size_t BuildRkSend(const ParamSetRecord& record, std::span<std::uint8_t> out) {
    if (out.size() < kRkSendLength || BuildRkFetch(out) == 0) {
        return 0;
    }
    // Byte 2 is the only header byte that differs from the fetch request.
    out[2] = 'A';
    const std::uint8_t* image = bytes(record) + rec::RkImage;
    for (std::size_t i = 0; i < kRkImageLength; i += 2) {
        // Each pair of image bytes is swapped on the wire: record bytes 0x12, 0x34 go out as 0x34,
        // 0x12.
        out[10 + i] = image[i + 1];
        out[11 + i] = image[i];
    }
    static constexpr std::uint8_t marker[] = {0x55, 0xAA, 0xAA, 0x55};
    // The fixed marker then replaces the first four data bytes, bytes 10..13.
    std::copy(std::begin(marker), std::end(marker), out.begin() + 10);
    return kRkSendLength;
}

void StoreRkImage(std::span<const std::uint8_t, kRkImageLength> wire, ParamSetRecord& record) {
    std::uint8_t* image = bytes(record) + rec::RkImage;
    // Swaps each byte pair back, the reverse of the data loop in BuildRkSend.
    for (std::size_t i = 0; i < kRkImageLength; i += 2) {
        image[i] = wire[i + 1];
        image[i + 1] = wire[i];
    }
}

void PackPassword(const char* text, std::span<std::uint8_t, 8> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    // Reads two hex characters per byte: "1A2B" gives 0x1A, 0x2B and six zero bytes.
    for (std::size_t i = 0; i < 16 && text[i] != '\0'; i += 2) {
        out[i / 2] = static_cast<std::uint8_t>((hexValue(text[i]) << 4) | hexValue(text[i + 1]));
    }
}

std::string UnpackPassword(std::span<const std::uint8_t, 8> packed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    // Every byte gives two upper-case digits, so the result is always 16 characters long.
    for (std::uint8_t b : packed) {
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

} // namespace kvr4
