#include "serial/Comxpro.h"

#include <gtest/gtest.h>

namespace kvr4 {
namespace {

struct SettingsCase {
    const char* Text;
    int Code;
    int Port;
    std::uint32_t Baud;
    int DataBits;
    int Parity; // none 0, odd 1, even 2, mark 3, space 4
    int Stop;   // one 0, one and a half 1, two 2
};

// Fields before the failing one are taken over; the object starts from port 0, baud 0 etc.
const SettingsCase kCases[] = {
    {"Com1:19200,8,e,1", 0, 1, 19200, 8, 2, 0},
    {"com2:38400,8,o,1", 0, 2, 38400, 8, 1, 0},
    {"  COM4 : 115200 , 7 , n , 2 \r\n", 0, 4, 115200, 7, 0, 2},
    {"com3:14400,5,m,1.5", 0, 3, 14400, 5, 3, 1},
    {"Com1:1200,4,S,1", 0, 1, 1200, 4, 4, 0},
    {"XYZ3:9600,8,N,1", 0, 3, 9600, 8, 0, 0}, // only the fourth character names the port
    {"Com1:+19200,8,e,1", 0, 1, 19200, 8, 2, 0},
    {"Com1:19200,8,e,1x", 0, 1, 19200, 8, 2, 1}, // a longer field starting with 1 is 1.5
    {"", 7, 0, 0, 0, 0, 0},
    {" \t ", 7, 0, 0, 0, 0, 0},
    {"Com1", 1, 0, 0, 0, 0, 0},
    {"Com1:", 1, 0, 0, 0, 0, 0},
    {"Com5:19200,8,e,1", 2, 5, 0, 0, 0, 0},
    {"Com0:19200,8,e,1", 2, 0, 0, 0, 0, 0},
    {"Co:19200,8,e,1", 2, 0, 0, 0, 0, 0},
    {"ComX:19200,8,e,1", 2, 0, 0, 0, 0, 0},
    {"Com1:19201,8,e,1", 3, 1, 19201, 0, 0, 0},
    {"Com1:fast,8,e,1", 3, 1, 0, 0, 0, 0},
    {"Com1:99999999999999999999,8,e,1", 3, 1, 1u << 30, 0, 0, 0},
    {"Com1:19200", 4, 1, 19200, 0, 0, 0},
    {"Com1:19200,9,e,1", 4, 1, 19200, 9, 0, 0},
    {"Com1:19200,3,e,1", 4, 1, 19200, 3, 0, 0},
    {"Com1:19200,8,x,1", 5, 1, 19200, 8, 0, 0},
    {"Com1:19200,8,,1", 5, 1, 19200, 8, 0, 0},
    {"Com1:19200,8,e,3", 6, 1, 19200, 8, 2, 0},
    {"Com1:19200,8,e", 6, 1, 19200, 8, 2, 0},
};

TEST(SettingsString, ResultCodesAndFields) {
    for (const SettingsCase& c : kCases) {
        SCOPED_TRACE(c.Text);
        TComXprocess port;
        EXPECT_EQ(port.ConvertBaudrate(c.Text), c.Code);
        EXPECT_EQ(port.PortNumber(), c.Port);
        EXPECT_EQ(port.Baudrate(), c.Baud);
        EXPECT_EQ(port.DataBits(), c.DataBits);
        EXPECT_EQ(port.ParityCode(), c.Parity);
        EXPECT_EQ(port.StopBitsCode(), c.Stop);
    }
}

// A string parsed once and handed over as fields gives the port the same as the string.
TEST(SettingsString, ParsedOnceIsTheSameAsTheString) {
    for (const SettingsCase& c : kCases) {
        SCOPED_TRACE(c.Text);
        const ParsedSettings parsed = ParseSettings(c.Text);
        EXPECT_EQ(parsed.Code, c.Code);
        TComXprocess port;
        port.SetPortLookup([](std::string_view key) { return "/dev/kvr4-" + std::string(key); });
        EXPECT_EQ(port.ConvertBaudrate(parsed), c.Code);
        EXPECT_EQ(port.PortNumber(), c.Port);
        EXPECT_EQ(port.Baudrate(), c.Baud);
        EXPECT_EQ(port.DataBits(), c.DataBits);
        EXPECT_EQ(port.ParityCode(), c.Parity);
        EXPECT_EQ(port.StopBitsCode(), c.Stop);
        EXPECT_EQ(port.DeviceName(parsed), port.DeviceName(std::string(c.Text)));
    }
}

TEST(SettingsString, FailureKeepsEarlierFieldsAndOpensNothing) {
    TComXprocess port;
    port.SetDevicePath("/nonexistent/never-opened");
    ASSERT_EQ(port.ConvertBaudrate("Com2:38400,8,o,1"), 0);
    EXPECT_EQ(port.OpenComPort("Com3:4800,9,e,1"), 4);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.ErrorCode(), 0); // nothing was tried
    EXPECT_EQ(port.PortNumber(), 3);
    EXPECT_EQ(port.Baudrate(), 4800u);
    EXPECT_EQ(port.ParityCode(), 1); // from the earlier string
}

TEST(SettingsString, TelegramLengthBigEndianInBytesSevenAndEight) {
    std::uint8_t t[10] = {};
    SetTelegramLen(t, 0x1234);
    EXPECT_EQ(t[6], 0x12);
    EXPECT_EQ(t[7], 0x34);
    EXPECT_EQ(t[5], 0);
    EXPECT_EQ(t[8], 0);
}

} // namespace
} // namespace kvr4
