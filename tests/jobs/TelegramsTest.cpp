/*
 * Tests the telegram builders and the answer evaluator against byte layouts written out by hand.
 * Records are filled and read through little-endian helpers at fixed offsets into the raw record,
 * so the expected bytes follow the file layout rather than field names. The write steps 26 to 29
 * are checked byte by byte, and their answers, made by answerFromWrite, are fed to the read steps
 * 22 to 25 to show that every travelling field comes back. Further cases cover the coded baud and
 * bus values, password packing, the result codes of refused answers and the RK512 fetch, send and
 * store.
 */
#include "jobs/Telegrams.h"

#include "params/Data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace kvr4 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Field access by file offset, so these tests read the record as the file format lays it
// out, independent of how the code names its fields.
std::uint8_t* raw(ParamSetRecord& r) {
    // Every helper below indexes this byte view of the record, so an offset given to them is a
    // file offset.
    return reinterpret_cast<std::uint8_t*>(&r);
}
// Clears the whole width before copying, so the field is NUL-padded. s must be no longer than
// width, and at exactly width it has no terminator.
void setStr(ParamSetRecord& r, std::size_t off, std::size_t width, const char* s) {
    std::memset(raw(r) + off, 0, width);
    std::memcpy(raw(r) + off, s, std::strlen(s));
}
std::string str(ParamSetRecord& r, std::size_t off, std::size_t width) {
    const char* p = reinterpret_cast<const char*>(raw(r) + off);
    // strnlen caps the scan at width, so an unterminated field yields at most width characters.
    return std::string(p, strnlen(p, width));
}
void set16(ParamSetRecord& r, std::size_t off, unsigned v) {
    // Low byte first: 3600 (0x0E10) is stored as 10 0E.
    raw(r)[off] = static_cast<std::uint8_t>(v);
    raw(r)[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
unsigned get16(ParamSetRecord& r, std::size_t off) {
    return raw(r)[off] | (raw(r)[off + 1] << 8);
}
// Low half first, so 57600 (0xE100) is stored as 00 E1 00 00.
void set32(ParamSetRecord& r, std::size_t off, std::uint32_t v) {
    set16(r, off, v & 0xFFFF);
    set16(r, off + 2, v >> 16);
}
std::uint32_t get32(ParamSetRecord& r, std::size_t off) {
    // The upper half is widened to 32 bits before the shift by 16.
    return get16(r, off) | (static_cast<std::uint32_t>(get16(r, off + 2)) << 16);
}

// DiruRurozev offsets of the record.
constexpr std::size_t kInit = 34, kHangUp = 74, kDialOut = 86, kRepeats = 100, kRepeatTime = 102,
                      kSoftMode = 104, kAddress = 105, kBus = 109, kHSA = 113, kBaud = 115,
                      kParity = 119, kLogin = 121;

// The buffer is larger than any telegram and prefilled with 0xEE, so bytes the builder leaves
// untouched would show. It is cut to the length BuildTsTelegram returns, so a refused build comes
// back empty.
Bytes build(int step, const ParamSetRecord& r) {
    Bytes out(kTsTelegramMax + 8, 0xEE);
    std::size_t n = BuildTsTelegram(step, r, out);
    out.resize(n);
    return out;
}

// Reads two hex digits at a time and skips spaces. A lone digit at the end is dropped because the
// loop needs two characters left: "03 0" gives just 03.
Bytes hex(const std::string& h) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < h.size();) {
        if (h[i] == ' ') {
            ++i;
            continue;
        }
        b.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return b;
}

// Gives every travelling field a distinct value. Each login entry takes 58 bytes (name 9, password
// text 17, ringback 32). The third ringback has 31 characters, the longest its field holds with a
// terminator.
ParamSetRecord tsSet() {
    ParamSetRecord r{};
    setStr(r, kInit, 40, "AT&FE1L1M1Q0V1&C1S0=1");
    setStr(r, kHangUp, 12, "+++ATH");
    setStr(r, kDialOut, 14, "ATX3DT1234567");
    set16(r, kRepeats, 3);
    set16(r, kRepeatTime, 0x0E10); // 3600
    raw(r)[kSoftMode] = 1;
    set16(r, kAddress, 7);
    set32(r, kBus, 19200);
    set16(r, kHSA, 63);
    set32(r, kBaud, 57600);
    set16(r, kParity, 24);
    const char* names[] = {"ADMIN", "USER1", "ABCDEFGH"};
    const char* pw[] = {"0123456789ABCDEF", "0000000000000000", "FEDCBA9876543210"};
    const char* ring[] = {"", "0815", "0123456789012345678901234567890"};
    for (std::size_t k = 0; k < 3; ++k) {
        setStr(r, kLogin + 58 * k, 9, names[k]);
        setStr(r, kLogin + 58 * k + 9, 17, pw[k]);
        setStr(r, kLogin + 58 * k + 26, 32, ring[k]);
    }
    return r;
}

// The answer an adapter gives to a read: the write telegram's data under the read
// command with bit 7 set.
Bytes answerFromWrite(const Bytes& write) {
    // The read command is the write command less one, with bit 7 set: write 03 becomes 0x02 | 0x80
    // = 0x82, the answer step 22 expects.
    Bytes a = write;
    a[1] = static_cast<std::uint8_t>((write[1] - 1) | 0x80);
    return a;
}

TEST(TelegramsTest, RequestsHaveTheirFixedBytes) {
    ParamSetRecord r = tsSet();
    struct Case {
        int step;
        std::string bytes;
    } cases[] = {
        {21, "03 00 00 26 00  52552F44555200 5630352E303000 5630322E303000"
             "4B616E646F7276656C6C2056352E3000 00"},
        {22, "03 02 00 00 00"},
        {23, "03 04 00 00 00"},
        {24, "03 06 00 00 00"},
        {25, "03 08 00 00 00"},
    };
    // Steps 22 to 25 are five-byte requests; only step 21 carries data.
    for (const auto& c : cases) {
        EXPECT_EQ(build(c.step, r), hex(c.bytes)) << "step " << c.step;
    }
    // Step 21 needs exactly 43 bytes, so a 42-byte buffer is one short and the builder returns 0.
    EXPECT_EQ(build(21, r).size(), 43u);
    Bytes small(42);
    EXPECT_EQ(BuildTsTelegram(21, r, small), 0u) << "a buffer too small is refused";
    EXPECT_EQ(BuildTsTelegram(19, r, small), 0u) << "step 19 is no DiruRurozev telegram";
}

TEST(TelegramsTest, WriteTelegramsLayOutTheRecord) {
    ParamSetRecord r = tsSet();
    // Byte 3 of each write holds the data length after the five-byte head: 0x50 = 80, and 85 - 5 =
    // 80 here. Likewise 0x08 for the 13-byte step 27, 0x20 for the 37-byte step 28 and 147 for the
    // 152-byte login.
    Bytes modem = build(26, r);
    ASSERT_EQ(modem.size(), 85u);
    // Byte 6 is the low byte of Repeats, and bytes 7 and 8 hold RepeatTime low byte first: 10 0E
    // is 3600.
    EXPECT_EQ(Bytes(modem.begin(), modem.begin() + 9), hex("03 03 00 50 00 00 03 10 0E"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&modem[13])), "AT&FE1L1M1Q0V1&C1S0=1");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&modem[53])), "ATX3DT1234567");
    // The hang-up string fills bytes 73 to 84, its 12-byte width. Each '+' (0x2B) goes out with
    // bit 7 set as 0xAB, while A, T and H go out as they are.
    EXPECT_EQ(Bytes(modem.begin() + 73, modem.end()), hex("AB AB AB 41 54 48 00 00 00 00 00 00"));

    EXPECT_EQ(build(27, r), hex("03 05 00 08 00 10 27 40 1F 02 05 18 01"));

    EXPECT_EQ(build(28, r), hex("03 07 00 20 00 27 00 9F 01 3C 00 90 01 14 00 00 05 01 07 3F"
                                "02 01 01 03 81 FF 00 01 00 0C 00 14 00 3C 00 00 00"));

    // The login telegram packs each 17-character password into 8 bytes, so an entry takes 9 + 8 +
    // 32 = 49 bytes. The names start at 5, 54 and 103, the third password at 112 and its ringback
    // at 120, whose 31 characters leave byte 151 as the terminator.
    Bytes login = build(29, r);
    ASSERT_EQ(login.size(), 152u);
    EXPECT_EQ(login[3], 147);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&login[5])), "ADMIN");
    EXPECT_EQ(Bytes(login.begin() + 14, login.begin() + 22), hex("01 23 45 67 89 AB CD EF"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&login[54])), "USER1");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&login[103])), "ABCDEFGH");
    EXPECT_EQ(Bytes(login.begin() + 112, login.begin() + 120), hex("FE DC BA 98 76 54 32 10"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&login[120])), "0123456789012345678901234567890");
    EXPECT_EQ(login[151], 0);
}

// Rates 2400 to 115200 code as 0 to 6, and a rate with no code, such as 12345, as 0. Bus 9600 or 0
// codes as 0, 19200 as 1 and 187500 as 2. The soft byte is 0x80, plus 1 when SoftMode is non-zero,
// so 5 gives 0x81.
TEST(TelegramsTest, CodedValuesOnTheWire) {
    struct Case {
        std::uint32_t baud, bus;
        std::uint8_t soft;
        std::uint8_t baudCode, busCode, softByte;
    } cases[] = {
        {2400, 187500, 0, 0, 2, 0x80},   {4800, 19200, 1, 1, 1, 0x81},
        {9600, 9600, 0, 2, 0, 0x80},     {19200, 0, 5, 3, 0, 0x81},
        {38400, 187500, 0, 4, 2, 0x80},  {57600, 187500, 0, 5, 2, 0x80},
        {115200, 187500, 0, 6, 2, 0x80}, {12345, 187500, 0, 0, 2, 0x80},
    };
    for (const auto& c : cases) {
        ParamSetRecord r = tsSet();
        set32(r, kBaud, c.baud);
        set32(r, kBus, c.bus);
        raw(r)[kSoftMode] = c.soft;
        EXPECT_EQ(build(27, r)[10], c.baudCode) << c.baud;
        Bytes bus = build(28, r);
        EXPECT_EQ(bus[17], c.busCode) << c.bus;
        EXPECT_EQ(bus[24], c.softByte);
    }
    // Only the low byte of the wider fields travels.
    ParamSetRecord r = tsSet();
    set16(r, kRepeats, 0x0102);
    set16(r, kParity, 0x0118);
    set16(r, kAddress, 0x0203);
    // 0x0102 goes out as 02, 0x0118 as 18 and 0x0203 as 03.
    EXPECT_EQ(build(26, r)[6], 0x02);
    EXPECT_EQ(build(27, r)[11], 0x18);
    EXPECT_EQ(build(28, r)[18], 0x03);
}

TEST(TelegramsTest, PasswordPacking) {
    struct Case {
        const char* text;
        std::string packed;
    } cases[] = {
        {"0123456789ABCDEF", "01 23 45 67 89 AB CD EF"},
        {"0000000000000000", "00 00 00 00 00 00 00 00"},
        {"abcdef0123456789", "00 00 00 01 23 45 67 89"}, // lower case counts as 0
        {"1G2H", "10 20 00 00 00 00 00 00"},
        {"123", "12 30 00 00 00 00 00 00"}, // an odd length ends on its NUL
        {"", "00 00 00 00 00 00 00 00"},
    };
    // Each pair of characters becomes one byte, with 0-9 and A-F taken as hex and any other
    // character as 0, so "1G2H" gives 10 20. Packing stops at the NUL and the rest is zero, so
    // "123" gives 12 30. out starts as 0x77 so that any byte the packer skipped would show.
    for (const auto& c : cases) {
        char field[17] = {};
        std::memcpy(field, c.text, std::strlen(c.text));
        std::array<std::uint8_t, 8> out{};
        out.fill(0x77);
        PackPassword(field, out);
        EXPECT_EQ(Bytes(out.begin(), out.end()), hex(c.packed)) << c.text;
    }
    std::array<std::uint8_t, 8> packed{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // Unpacking writes two upper-case hex digits per byte.
    EXPECT_EQ(UnpackPassword(packed), "0123456789ABCDEF");
}

TEST(TelegramsTest, ReadAnswersRestoreEveryTravellingField) {
    ParamSetRecord source = tsSet();
    ParamSetRecord back{};
    // Write step 26 + k is answered under read step 22 + k. A result of -1 means the answer was
    // taken.
    for (int k = 0; k < 4; ++k) {
        Bytes answer = answerFromWrite(build(26 + k, source));
        EXPECT_EQ(EvaluateTsAnswer(22 + k, answer, back), -1) << "block " << k;
    }
    // Starting from an all-zero record, the strings come back with their terminators and the
    // numbers through their codes. 57600 and 19200 both have a code, so they come back unchanged.
    EXPECT_EQ(str(back, kInit, 40), "AT&FE1L1M1Q0V1&C1S0=1");
    EXPECT_EQ(str(back, kHangUp, 12), "+++ATH");
    EXPECT_EQ(str(back, kDialOut, 14), "ATX3DT1234567");
    EXPECT_EQ(get16(back, kRepeats), 3u);
    EXPECT_EQ(get16(back, kRepeatTime), 3600u);
    EXPECT_EQ(raw(back)[kSoftMode], 1);
    EXPECT_EQ(get16(back, kAddress), 7u);
    EXPECT_EQ(get32(back, kBus), 19200u);
    EXPECT_EQ(get16(back, kHSA), 63u);
    EXPECT_EQ(get32(back, kBaud), 57600u);
    EXPECT_EQ(get16(back, kParity), 24u);
    // The login table comes back byte for byte (its fields were cleared when written).
    EXPECT_EQ(std::memcmp(raw(back) + kLogin, raw(source) + kLogin, 3 * 58), 0);
}

TEST(TelegramsTest, ReadAnswersDecodeCodes) {
    struct Case {
        std::uint8_t baudCode;
        std::uint32_t baud;
    } bauds[] = {{0, 2400},  {1, 4800},   {2, 9600},  {3, 19200},   {4, 38400},
                 {5, 57600}, {6, 115200}, {7, 38400}, {0xFF, 38400}};
    // Codes 0 to 6 decode to the rates they are built from. Codes 7 and 0xFF, which no rate uses,
    // read as 38400.
    for (const auto& c : bauds) {
        ParamSetRecord r{};
        // A step 23 answer (command 0x84), with the baud code at byte 10 and parity 8 at byte 11.
        Bytes a = hex("03 84 00 08 00 10 27 40 1F 02 00 08 01");
        a[10] = c.baudCode;
        ASSERT_EQ(EvaluateTsAnswer(23, a, r), -1);
        EXPECT_EQ(get32(r, kBaud), c.baud) << int(c.baudCode);
        EXPECT_EQ(get16(r, kParity), 8u);
    }
    struct BusCase {
        std::uint8_t code, soft;
        std::uint32_t bus;
        std::uint8_t softMode;
    } buses[] = {
        {1, 0x80, 19200, 0}, {2, 0x81, 187500, 1}, {0, 0x00, 187500, 1}, {3, 0x80, 187500, 0}};
    // In a step 24 answer, byte 17 is the bus code, 18 the address, 19 HSA and 24 the soft byte.
    // Code 1 reads as 19200, and 0, 2 and 3 as 187500. Of the soft bytes shown, only 0x80 gives
    // SoftMode 0.
    for (const auto& c : buses) {
        ParamSetRecord r{};
        Bytes a(37, 0);
        a[0] = 3;
        a[1] = 0x86;
        a[17] = c.code;
        a[18] = 0xFE;
        a[19] = 126;
        a[24] = c.soft;
        ASSERT_EQ(EvaluateTsAnswer(24, a, r), -1);
        EXPECT_EQ(get32(r, kBus), c.bus);
        EXPECT_EQ(raw(r)[kSoftMode], c.softMode);
        EXPECT_EQ(get16(r, kAddress), 0xFEu);
        EXPECT_EQ(get16(r, kHSA), 126u);
    }
}

TEST(TelegramsTest, AnswerChecks) {
    Bytes ident = hex("03 80 00 26 00 54532F4D504900");
    Bytes wrongName = hex("03 80 00 26 00 54532F4D505800");
    Bytes longName = hex("03 80 00 26 00 54532F4D50495800"); // "TS/MPIX"
    Bytes noBit7 = hex("03 00 00 26 00 54532F4D504900");
    Bytes writeAck = hex("03 83 00 00 00");
    // -1 is an accepted answer. 22 marks another adapter name, including one a character longer.
    // 23 marks a missing bit 7 or an empty block, 21 an answer to a different step, and 24 the
    // commands 1, 10 and 0x7F.
    struct Case {
        const char* what;
        int step;
        Bytes answer;
        int result;
    } cases[] = {
        {"identification", 21, ident, -1},
        {"another adapter", 21, wrongName, 22},
        {"a longer name", 21, longName, 22},
        {"no bit 7", 21, noBit7, 23},
        {"write acknowledged", 26, writeAck, -1},
        {"answer to another step", 22, writeAck, 21},
        {"identification out of turn", 22, ident, 21},
        {"command 1", 21, hex("03 81 00 00 00"), 24},
        {"command 10", 29, hex("03 8A 00 00 00"), 24},
        {"command 0x7F", 29, hex("03 FF 00 00 00"), 24},
        {"empty block", 21, Bytes{}, 23},
    };
    for (const auto& c : cases) {
        ParamSetRecord r = tsSet();
        ParamSetRecord before = r;
        EXPECT_EQ(EvaluateTsAnswer(c.step, c.answer, r), c.result) << c.what;
        // A refused answer leaves the record as it was. So do the identification and the write
        // acknowledgement, even though they are accepted.
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what << ": record changed";
    }
    ParamSetRecord r = tsSet();
    Bytes modem = answerFromWrite(build(26, r));
    // A step 22 answer (0x82) arriving at step 25 is refused with 21, the code for an answer to
    // another step.
    EXPECT_EQ(EvaluateTsAnswer(25, modem, r), 21) << "modem answer while the login table is read";
}

TEST(TelegramsTest, AnswerStringsStopAtTheRecordField) {
    // Strings without a terminator: every field is cut at its width less one.
    Bytes a(85, 'A');
    // Apart from the two command bytes, 'A' fills every modem field with no terminator.
    a[0] = 3;
    a[1] = 0x82;
    ParamSetRecord r{};
    ASSERT_EQ(EvaluateTsAnswer(22, a, r), -1);
    EXPECT_EQ(str(r, kInit, 40), std::string(39, 'A'));
    EXPECT_EQ(raw(r)[kInit + 39], 0);
    EXPECT_EQ(str(r, kDialOut, 14), std::string(13, 'A'));
    EXPECT_EQ(raw(r)[kDialOut + 13], 0);
    EXPECT_EQ(str(r, kHangUp, 12), std::string(11, 'A'));
    EXPECT_EQ(raw(r)[kHangUp + 11], 0);
    EXPECT_EQ(raw(r)[kRepeats], 'A');
    EXPECT_EQ(raw(r)[kRepeats + 1], 0) << "Repeats takes the byte as its whole value";

    // A short answer reads as zeros beyond what came.
    ParamSetRecord s = tsSet();
    // Only the five-byte head of a step 25 answer (0x88) arrives. The name then reads empty, and
    // the all-zero packed password unpacks to sixteen '0' characters.
    ASSERT_EQ(EvaluateTsAnswer(25, hex("03 88 00 00 00"), s), -1);
    EXPECT_EQ(str(s, kLogin, 9), "");
    EXPECT_EQ(str(s, kLogin + 9, 17), "0000000000000000");

    // Bit 7 is taken off the first 11 hang-up characters only.
    Bytes m(85, 0);
    m[0] = 3;
    m[1] = 0x82;
    // 0xAB sits in the first 11 hang-up bytes and byte 84 stays 0. With bit 7 off, each 0xAB reads
    // back as 0x2B, '+'.
    for (std::size_t i = 0; i < 11; ++i) {
        m[73 + i] = 0xAB;
    }
    ParamSetRecord h{};
    ASSERT_EQ(EvaluateTsAnswer(22, m, h), -1);
    EXPECT_EQ(str(h, kHangUp, 12), std::string(11, '+'));
}

TEST(TelegramsTest, Rk512Image) {
    Bytes fetch(10);
    ASSERT_EQ(BuildRkFetch(fetch), 10u);
    // The fetch request is a fixed ten bytes.
    EXPECT_EQ(fetch, hex("00 00 45 44 00 00 00 0B FF FF"));

    ParamSetRecord r{};
    const unsigned words[11] = {0x1234, 0x5678, 5, 2, 15, 220, 3000, 550, 550, 1000, 0xABCD};
    // Eleven 16-bit words fill record offsets 32 to 53.
    for (std::size_t i = 0; i < 11; ++i) {
        set16(r, 32 + 2 * i, words[i]);
    }
    Bytes send(32);
    // The send is the ten-byte head plus a 22-byte image with each word high byte first, so 0x0005
    // goes out as 00 05. The first two words go out as 55 AA AA 55 whatever the record holds, and
    // a 31-byte buffer is one byte short.
    ASSERT_EQ(BuildRkSend(r, send), 32u);
    EXPECT_EQ(send, hex("00 00 41 44 00 00 00 0B FF FF 55 AA AA 55 00 05 00 02 00 0F 00 DC"
                        "0B B8 02 26 02 26 03 E8 AB CD"));
    Bytes tooSmall(31);
    EXPECT_EQ(BuildRkSend(r, tooSmall), 0u);

    ParamSetRecord back{};
    Bytes wire = hex("12 34 56 78 00 05 00 02 00 0F 00 DC 0B B8 02 26 02 26 03 E8 AB CD");
    // Storing puts the 22 bytes, read high byte first, back at offsets 32 to 53, the first two
    // words included, and leaves offsets 31 and 54 untouched.
    StoreRkImage(std::span<const std::uint8_t, 22>(wire.data(), 22), back);
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(get16(back, 32 + 2 * i), words[i]) << "word " << i;
    }
    EXPECT_EQ(raw(back)[31], 0);
    EXPECT_EQ(raw(back)[54], 0);
}

} // namespace
} // namespace kvr4
