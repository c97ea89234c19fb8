#pragma once
// A port object on one end of a pseudo-terminal, the test on the other, with time-outs
// shortened through the properties so that each case takes milliseconds.

#include "LinePartner.h"
#include "serial/Comxpro.h"

#include <gtest/gtest.h>

namespace kvr4::test {

class PortTest : public ::testing::Test {
protected:
    static constexpr std::uint8_t STX = 0x02, ETX = 0x03, DLE = 0x10, NAK = 0x15;
    static constexpr milliseconds kChar{150};
    static constexpr milliseconds kQuitt{300};
    static constexpr milliseconds kReaction{600};
    static constexpr milliseconds kEnd{6000}; // bound for any request's end

    void SetUp() override {
        port.SetDevicePath(line.SlavePath());
        port.SetConfigPause(milliseconds{0});
        port.SetTimeOutChar(static_cast<std::uint16_t>(kChar.count()));
        port.SetTimeOutQuitt(static_cast<std::uint16_t>(kQuitt.count()));
        port.SetTimeOutReaction(static_cast<std::uint16_t>(kReaction.count()));
    }
    void TearDown() override { port.CloseComPort(); }

    void Open(const char* settings = "Com1:19200,8,n,1") {
        ASSERT_EQ(port.OpenComPort(settings), 0);
        ASSERT_TRUE(port.IsOpen()) << "errno " << port.ErrorCode();
        port.SetRxBuffer(rx, sizeof rx);
        port.SetRxFetch(fetch, sizeof fetch);
    }

    // Hands the bytes to SetTxBuffer (they must stay alive until the request ends).
    bool Send(Bytes& data) { return port.SetTxBuffer(data.data(), static_cast<int>(data.size())); }
    TReqBuf WaitTx(milliseconds t = kEnd) {
        EXPECT_TRUE(port.TxCom().WaitFor(t)) << "no end of the request";
        port.TxCom().Reset();
        return port.TxBuffer();
    }
    TReqBuf WaitRx(milliseconds t = kEnd) {
        EXPECT_TRUE(port.RxCom().WaitFor(t)) << "no end of the reception";
        port.RxCom().Reset();
        return port.RxBuffer();
    }
    Bytes Received(const TReqBuf& b) const {
        return Bytes(rx, rx + std::max(0, std::min<int>(b.Count, sizeof rx)));
    }

    LinePartner line;
    TComXprocess port;
    std::uint8_t rx[256] = {};
    std::uint8_t fetch[64] = {};
};

} // namespace kvr4::test
