#include "serial/Frame3964.h"
#include "LinePartner.h"

#include <gtest/gtest.h>

namespace kvr4 {
namespace {

using test::Bytes;
using test::Hex;
using test::ToHex;

struct FrameCase {
    const char* Data;
    bool More;
    bool Check;
    const char* Wire;
};

// The check character is the XOR of the body up to ETX/ETB as sent (doubled DLEs included)
// and is never doubled itself.
const FrameCase kFrames[] = {
    {"41 42", false, true, "41 42 10 03 10"}, // check 0x10 stays single
    {"10", false, true, "10 10 10 03 13"},    // DLE doubled, counted twice
    {"10 10 01", false, true, "10 10 10 10 01 10 03 12"},
    {"11", false, true, "11 10 03 02"},        // check 0x02 (STX value)
    {"06", false, true, "06 10 03 15"},        // check 0x15 (NAK value)
    {"41", true, true, "41 10 17 46"},         // ETB when more follows
    {"10 41", false, false, "10 10 41 10 03"}, // plain 3964: no check character
    {"", false, true, "10 03 13"},
};

TEST(Frame3964, BodiesOnTheWire) {
    for (const FrameCase& c : kFrames) {
        SCOPED_TRACE(c.Data);
        Bytes data = Hex(c.Data);
        Bytes out(MaxBodySize(data.size()));
        std::size_t n = BuildBody({}, data, c.More, c.Check, out);
        out.resize(n);
        EXPECT_EQ(ToHex(out), ToHex(Hex(c.Wire)));
    }
}

TEST(Frame3964, AllDleBodyFitsTheBuffer) {
    Bytes data(254, 0x10);
    Bytes out(MaxBodySize(data.size()));
    const std::size_t n = BuildBody({}, data, false, true, out);
    ASSERT_EQ(n, 2 * data.size() + 3);
    EXPECT_EQ(out[n - 1], 0x13); // 508 DLEs cancel out: DLE ^ ETX
}

} // namespace
} // namespace kvr4
