// The simulated adapter's answers, byte for byte, taken in-process from the model: every
// DiruRurozev command on a new adapter and on one holding awkward values (DLE bytes, "+"
// in the hang-up string, a baud rate outside the table), the answer faults, and the RK512
// fetch, send and refusals. The expected bytes are the adapter's wire format; a change in
// how the model builds its answers must not move a single one.
#include "kvr4sim/AdapterModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kvr4::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Parses two hex digits per byte and steps over single spaces between pairs, so "03 7F" and "037F"
// both give 03 7F. The loop needs two characters left, so an empty string yields no bytes.
Bytes fromHex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // std::stoi with base 16 takes upper or lower case digits, and toHex prints uppercase, so
        // the expected literals may use either case.
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Prints each byte as two uppercase hex digits with no separator, so {0x03, 0xAB} gives "03AB".
// Comparing these strings instead of vectors makes a failing check show both telegrams in a
// readable form.
std::string toHex(const Bytes& bytes) {
    std::string out;
    // Two digits and the terminating NUL fit in four characters.
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        out += buf;
    }
    return out;
}

// DiruRurozev telegram: 03 command 00 length 00 data.
Bytes ts(std::uint8_t command, const Bytes& data = {}) {
    // The length is a single byte, so data must stay under 256 bytes. For example, ts(2) gives 03
    // 02 00 00 00, and ts(3, 80 bytes) starts 03 03 00 50 00.
    Bytes t{0x03, command, 0x00, static_cast<std::uint8_t>(data.size()), 0x00};
    for (std::uint8_t b : data) {
        t.push_back(b);
    }
    return t;
}

// RK512 request: 00 00 command type db dw length(words) FF FF, then data.
Bytes rk(char command, std::uint8_t dw, std::uint8_t words, const Bytes& data = {}, char type = 'D',
         std::uint8_t db = 0) {
    // The word offset and the word count come from the arguments; the count's high byte is fixed
    // at 00. For example, rk('E', 3, 2) gives 00 00 45 44 00 03 00 02 FF FF. Data is appended
    // unchecked, so a well-formed send carries two bytes per word.
    Bytes t{0x00,
            0x00,
            static_cast<std::uint8_t>(command),
            static_cast<std::uint8_t>(type),
            db,
            dw,
            0x00,
            words,
            0xFF,
            0xFF};
    for (std::uint8_t b : data) {
        t.push_back(b);
    }
    return t;
}

// A DiruRurozev set with values that test the packing: DLE bytes, "+" beyond the marked
// part of the hang-up string, an odd-length password, a baud rate outside the table.
ParamSetRecord awkwardTs() {
    ParamSetRecord r{};
    // Starting from the defaults leaves every field that is not set below at the value
    // SetTsDefaults gives it.
    SetTsDefaults(r);
    std::strcpy(r.Ts.Init, "ATZ\x10&C1");
    std::strcpy(r.Ts.HangUp, "+++ATH0++++");
    std::strcpy(r.Ts.DialOut, "ATX4DP0815");
    // 16 and 0x1010 put the DLE value 0x10 into the number fields as well as into the Init string.
    r.Ts.Repeats = 16;
    r.Ts.RepeatTime = 0x1010;
    r.Ts.SoftMode = 1;
    r.Ts.Address = 16;
    r.Ts.BusBaudrate = 19200;
    r.Ts.HSA = 126;
    r.Ts.Baudrate = 14400;
    r.Ts.Parity = 16;
    std::strcpy(r.Ts.LoginTable[1].Name, "SERVICE");
    std::strcpy(r.Ts.LoginTable[1].Password, "12345");
    std::strcpy(r.Ts.LoginTable[2].Ringback, "004912345678");
    // Exactly 16 characters are copied with no terminator, unlike the strcpy calls above.
    std::memcpy(r.Ts.LoginTable[2].Password, "abcdef0123456789", 16);
    return r;
}

// One request to the model, with its expected reply in hex, or nullptr when the model must not
// answer, and the exact note the model must report.
struct Case {
    const char* name;
    Bytes request;
    const char* reply; // hex; nullptr: no answer
    const char* note;
};

// Feeds the cases in order to one model and one plan. Stored writes and fault counts therefore
// carry from each case to the next, and the order of a case list is part of the test.
void expectAnswers(AdapterModel& model, const std::vector<Case>& cases, FaultPlan& plan) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = model.answer(c.request, plan);
        if (c.reply == nullptr) {
            // gtest builds the streamed message only when the check fails, which is when a reply
            // exists, so the dereference never reads an empty optional.
            EXPECT_FALSE(a.reply.has_value()) << toHex(*a.reply);
        } else {
            // A failed ASSERT returns from expectAnswers and skips the rest of the list, which
            // keeps the next line from dereferencing an absent reply.
            ASSERT_TRUE(a.reply.has_value());
            EXPECT_EQ(toHex(*a.reply), toHex(fromHex(c.reply)));
        }
        EXPECT_EQ(a.note, c.note);
        // Every answer, writes included, must leave saveError empty.
        EXPECT_TRUE(a.saveError.empty());
    }
}

// Each answer repeats the request's command with bit 7 set, so 0x02 becomes 0x82. Its length byte
// counts the data: 0x26 is the 38 ident bytes, and 0x50, 0x08, 0x20 and 0x93 are 80, 8, 32 and
// 147, the sizes the write test sends.
TEST(AdapterModelAnswers, DiruRurozevReadsOfANewAdapter) {
    AdapterModel model(AdapterMode::Ts);
    FaultPlan plan;
    expectAnswers(
        model,
        {
            {"ident", ts(0, Bytes(38, 0)),
             "038000260054532F4D5049005630352E3030005630322E3030004B5652342073696D756C61746F7200000"
             "0",
             "command 0 answered"},
            {"modem", ts(2),
             "038200500000030A00000000004154264645314C314D315130563126433153303D3100000000000000000"
             "0000000000000000000004154583344540000000000000000000000000000ABABAB41544800000000000"
             "0",
             "command 2 answered"},
            {"3964", ts(4), "03840008001027401F02040001", "command 4 answered"},
            {"bus", ts(6),
             "038600200027009F013C0090011400000502001F0201010380FF0001000C0014003C000000",
             "command 6 answered"},
            {"login", ts(8),
             "038800930041444D494E00000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000",
             "command 8 answered"},
        },
        plan);
}

// Only the record differs from the previous test, and the ident is not asked. The modem read
// returns the Init string as 41 54 5A 10 26 43 31, with its DLE byte standing single in the
// answer.
TEST(AdapterModelAnswers, DiruRurozevReadsOfAnAwkwardSet) {
    AdapterModel model(AdapterMode::Ts);
    model.setRecord(awkwardTs());
    FaultPlan plan;
    expectAnswers(
        model,
        {
            {"modem", ts(2),
             "0382005000001010100000000041545A10264331000000000000000000000000000000000000000000000"
             "0000000000000000000004154583444503038313500000000000000000000ABABAB41544830ABABABAB0"
             "0",
             "command 2 answered"},
            {"3964", ts(4), "03840008001027401F02001001", "command 4 answered"},
            {"bus", ts(6),
             "038600200027009F013C0090011400000501107E0201010381FF0001000C0014003C000000",
             "command 6 answered"},
            {"login", ts(8),
             "038800930041444D494E00000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000053455256494345000012345000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000000000123456789303034393132333"
             "4353637380000000000000000000000000000000000000000",
             "command 8 answered"},
        },
        plan);
}

// Writes with values at the edges of each field, then the reads that show what was kept.
TEST(AdapterModelAnswers, DiruRurozevWritesThenReads) {
    AdapterModel model(AdapterMode::Ts);
    FaultPlan plan;
    // Byte 1 is set to 0xFE, and bytes 2 and 3 carry 0x10 0x02. The read below returns these three
    // bytes, but gives 00 in byte 0 and in bytes 4 to 7, so not every written byte is kept.
    Bytes modem(80, 0x41); // no terminator in any string field
    modem[1] = 0xFE;
    modem[2] = 0x10, modem[3] = 0x02;
    for (std::size_t i = 68; i < 80; ++i) {
        modem[i] = 0xAB; // a hang-up string of marked "+" only
    }
    // The read below returns byte 5 as 04, a new adapter's value, instead of the written 09. The
    // other seven bytes come back as written.
    Bytes serial{0x10, 0x27, 0x40, 0x1F, 0x02, 0x09, 0xFF, 0x01}; // baud code outside the table
    // Against a new adapter's bus read, the read below differs in only three bytes: two become 10
    // 10, and one goes from 80 to 81. Most of this block is therefore not taken from the write.
    Bytes bus(32, 0x10);
    bus[12] = 0; // bus baud code 0
    bus[19] = 0x7F;
    // The read below shows a 00 at the end of each string field, the first one after eight 0x5A
    // bytes.
    Bytes login(147, 0x5A);
    // The last three cases get no answer: 31 data bytes where command 7 takes 32, a command number
    // the model does not know, and a header whose third byte is 01 instead of 00.
    expectAnswers(
        model,
        {
            {"write modem", ts(3, modem), "0383000000", "command 3 answered"},
            {"write 3964", ts(5, serial), "0385000000", "command 5 answered"},
            {"write bus", ts(7, bus), "0387000000", "command 7 answered"},
            {"write login", ts(9, login), "0389000000", "command 9 answered"},
            {"modem", ts(2),
             "038200500000FE10020000000041414141414141414141414141414141414141414141414141414141414"
             "1414141414141414141004141414141414141414141414100000000000000ABABABABABABABABABABAB0"
             "0",
             "command 2 answered"},
            {"3964", ts(4), "03840008001027401F0204FF01", "command 4 answered"},
            {"bus", ts(6),
             "038600200027009F013C009001140000050210100201010381FF0001000C0014003C000000",
             "command 6 answered"},
            {"login", ts(8),
             "03880093005A5A5A5A5A5A5A5A005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5"
             "A5A5A5A5A5A5A5A5A5A5A005A5A5A5A5A5A5A5A005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A"
             "5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A005A5A5A5A5A5A5A5A005A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5"
             "A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A00",
             "command 8 answered"},
            {"short write", ts(7, Bytes(31, 0)), nullptr,
             "command 7 with 31 data bytes, no answer"},
            {"unknown", ts(1), nullptr, "unknown command 1, no answer"},
            {"bad frame", Bytes{0x03, 0x02, 0x01, 0x00, 0x00}, nullptr,
             "not a DiruRurozev telegram, no answer: 03 02 01 00 00"},
        },
        plan);
}

TEST(AdapterModelAnswers, DiruRurozevAnswerFaults) {
    AdapterModel model(AdapterMode::Ts);
    FaultPlan plan;
    std::string error;
    // A rule reads name:count with an optional @n, which lets n requests pass before it fires.
    // Here the offsets put one fault on each case in turn; for example, other-cmd passes the ident
    // and hits the login read, and no-answer hits the fifth request.
    for (const char* rule : {"wrong-ident:1", "other-cmd:1@1", "unknown-cmd:1@2", "no-bit7:1@3",
                             "no-answer:1@4", "keep-old:1", "store-wrong:1"}) {
        ASSERT_TRUE(plan.add(rule, error)) << error;
    }
    // other-cmd, unknown-cmd and no-bit7 change only the command byte of an otherwise normal
    // answer, to 89, FF and 04. The last read shows store-wrong's 01 in byte 1 of an otherwise
    // zeroed modem block.
    expectAnswers(
        model,
        {
            {"wrong ident", ts(0, Bytes(38, 0)),
             "038000260054532F445000005630352E3030005630322E3030004B5652342073696D756C61746F7200000"
             "0",
             "command 0 answered, fault wrong-ident"},
            {"other command", ts(8),
             "038900930041444D494E00000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0000000000000000000000000000000000000000000000000",
             "command 8 answered, fault other-cmd"},
            {"unknown command", ts(6),
             "03FF00200027009F013C0090011400000502001F0201010380FF0001000C0014003C000000",
             "command 6 answered, fault unknown-cmd"},
            {"no bit 7", ts(4), "03040008001027401F02040001", "command 4 answered, fault no-bit7"},
            {"no answer", ts(2), nullptr, "fault no-answer: command 2 not answered"},
            {"keep old", ts(5, Bytes{0, 0, 0, 0, 0, 1, 2, 1}), "0385000000",
             "command 5 answered, fault keep-old: not stored"},
            {"store wrong", ts(3, Bytes(80, 0)), "0383000000",
             "command 3 answered, fault store-wrong: Repeats stored as 1"},
            {"kept and stored", ts(2),
             "0382005000000100000000000000000000000000000000000000000000000000000000000000000000000"
             "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
             "0",
             "command 2 answered"},
        },
        plan);
}

// Each RK512 answer starts with four reaction bytes: 00 00 00 00 on success, or an error code in
// the last byte. Fetched data follows, so word offset 3 for 2 words reads image bytes 6 to 9,
// which are 16 17 18 19.
TEST(AdapterModelAnswers, Rk512FetchSendAndRefusals) {
    AdapterModel model(AdapterMode::Rk512);
    FaultPlan plan;
    Bytes image;
    // The 22 bytes 0x10 to 0x25 fill all 11 words with distinct values, so any offset shows in the
    // fetched bytes.
    for (std::uint8_t i = 0; i < 22; ++i) {
        image.push_back(static_cast<std::uint8_t>(0x10 + i));
    }
    // Word 10 is the last one, so a send there lands in bytes 20 and 21. A 2-word fetch from it
    // runs past the image and gets error 10 (0x0A), as do zero words and other block types or
    // numbers; malformed headers get 12 (0x0C).
    expectAnswers(
        model,
        {
            {"fetch new", rk('E', 0, 11), "000000000000000000050002000F00DC0BB80226022603E803E8",
             "RK512 fetch answered with 11 words"},
            {"send", rk('A', 0, 11, image), "00000000", "RK512 send of 11 words taken"},
            {"fetch all", rk('E', 0, 11), "00000000101112131415161718191A1B1C1D1E1F202122232425",
             "RK512 fetch answered with 11 words"},
            {"fetch part", rk('E', 3, 2), "0000000016171819", "RK512 fetch answered with 2 words"},
            {"send part", rk('A', 10, 1, {0xAB, 0xCD}), "00000000", "RK512 send of 1 words taken"},
            {"fetch last", rk('E', 10, 1), "00000000ABCD", "RK512 fetch answered with 1 words"},
            {"reaction", Bytes{0x00, 0x00, 0x00, 0x05}, nullptr,
             "RK512 reaction telegram from the program: 00 00 00 05"},
            {"short", Bytes{0x00, 0x00, 'E', 'D'}, "0000000C",
             "not an RK512 request: 00 00 45 44, reaction error 12"},
            {"not zero", Bytes{0x00, 0x01, 'E', 'D', 0, 0, 0, 1, 0xFF, 0xFF}, "0000000C",
             "not an RK512 request: 00 01 45 44 00 00 00 01 FF FF, reaction error 12"},
            {"unknown command", rk('X', 0, 1), "0000000C",
             "RK512 command 58 unknown, reaction error 12"},
            {"other type", rk('E', 0, 1, {}, 'X'), "0000000A",
             "RK512 request outside data block 0 (00 00 45 58 00 00 00 01 FF FF), reaction error "
             "10"},
            {"other block", rk('E', 0, 1, {}, 'D', 1), "0000000A",
             "RK512 request outside data block 0 (00 00 45 44 01 00 00 01 FF FF), reaction error "
             "10"},
            {"past the image", rk('E', 10, 2), "0000000A",
             "RK512 request outside data block 0 (00 00 45 44 00 0A 00 02 FF FF), reaction error "
             "10"},
            {"no words", rk('E', 0, 0), "0000000A",
             "RK512 request outside data block 0 (00 00 45 44 00 00 00 00 FF FF), reaction error "
             "10"},
            {"send length", rk('A', 0, 2, {1, 2, 3}), "0000000C",
             "RK512 send with 3 data bytes for 2 words, reaction error 12"},
        },
        plan);
}

TEST(AdapterModelAnswers, Rk512Faults) {
    AdapterModel model(AdapterMode::Rk512);
    // The refused answers below carry this number as their reaction code; 0x33 appears as 51 in
    // the notes.
    model.setRkErrorNumber(0x33);
    FaultPlan plan;
    std::string error;
    // rk-error refuses the first two requests, and rk-length cuts the next fetch by one word, to
    // 10 words or 24 answer bytes. no-answer lets three requests pass and drops the fourth.
    for (const char* rule :
         {"rk-error:2", "rk-length:1", "no-answer:1@3", "keep-old:1", "store-wrong:1"}) {
        ASSERT_TRUE(plan.add(rule, error)) << error;
    }
    // The last fetch shows 03 04 in word 0, from the store-wrong send rather than the keep-old
    // one. Word 9 reads 044C, which is 1100, where the short fetch showed 03E8, which is 1000.
    expectAnswers(
        model,
        {
            {"fetch refused", rk('E', 0, 11), "00000033",
             "fault rk-error: fetch refused, reaction error 51"},
            {"send refused", rk('A', 0, 1, {1, 2}), "00000033",
             "fault rk-error: send refused, reaction error 51"},
            {"short fetch", rk('E', 0, 11), "000000000000000000050002000F00DC0BB80226022603E8",
             "fault rk-length: RK512 fetch answered with 10 words"},
            {"no answer", rk('E', 0, 1), nullptr, "fault no-answer: RK512 request not answered"},
            {"keep old", rk('A', 0, 1, {1, 2}), "00000000",
             "RK512 send of 1 words, fault keep-old: not stored"},
            {"store wrong", rk('A', 0, 1, {3, 4}), "00000000",
             "RK512 send of 1 words taken, fault store-wrong: TimeAnswer stored as 1100"},
            {"fetch", rk('E', 0, 11), "000000000304000000050002000F00DC0BB802260226044C03E8",
             "RK512 fetch answered with 11 words"},
        },
        plan);
    // The two string pieces join into 00 00 41 44 00 00 00 01 FF FF 00 00: a send request, 'A'
    // 'D', of one word at word 0 carrying 00 00.
    EXPECT_EQ(model.conflictTelegram(), fromHex("00004144000000"
                                                "01FFFF0000"));
}

TEST(AdapterModelAnswers, DiruRurozevConflictTelegram) {
    // In DiruRurozev mode the conflict telegram is command 0x7F with no data, the same bytes that
    // ts(0x7F) builds.
    EXPECT_EQ(AdapterModel(AdapterMode::Ts).conflictTelegram(), fromHex("037F000000"));
}

} // namespace
} // namespace kvr4::sim
