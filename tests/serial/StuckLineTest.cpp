// A line that takes no more bytes (flow stopped, a driver that hangs): a block that cannot
// be written in time is tried again and finally reported (35). Played by a device double,
// since a pseudo-terminal always takes a block this small.
#include "LinePartner.h"
#include "platform/Event.h"
#include "serial/Comxpro.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace kvr4::test {
namespace {

class StuckDevice final : public ISerialDevice {
public:
    int Open(const std::string&) override {
        Open_ = true;
        return 0;
    }
    void Close() override {
        Open_ = false;
        Interrupt();
    }
    bool IsOpen() const override { return Open_; }
    int Configure(const LineSettings&) override { return 0; }
    long Read(std::uint8_t* data, std::size_t size) override {
        std::lock_guard lock(M_);
        std::size_t n = 0;
        while (n < size && !In_.empty()) {
            data[n++] = In_.front();
            In_.pop_front();
        }
        return static_cast<long>(n);
    }
    // Single control characters pass, blocks never leave.
    long Write(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds) override {
        if (size > 1) {
            ++Blocks;
            return 0;
        }
        if (data[0] == 0x02) {
            ++Starts;
            Feed(0x10); // the partner answers every STX at once
        }
        return 1;
    }
    LineWait WaitForInput(std::chrono::milliseconds timeout) override {
        return Wake_.WaitFor(timeout) ? LineWait::Readable : LineWait::TimedOut;
    }
    void Interrupt() override { Wake_.Set(); }
    int InputWaiting(int& count) override {
        std::lock_guard lock(M_);
        count = static_cast<int>(In_.size());
        return 0;
    }
    int OutputWaiting(int& count) override {
        count = 0;
        return 0;
    }
    int Purge(bool, bool) override { return 0; }
    int SetRTS(bool) override { return 0; }
    int SetDTR(bool) override { return 0; }
    int ModemStatus(std::uint32_t& bits) override {
        bits = 0;
        return 0;
    }
    int SetBreak(bool) override { return 0; }

    std::atomic<int> Blocks{0};
    std::atomic<int> Starts{0};

private:
    void Feed(std::uint8_t b) {
        {
            std::lock_guard lock(M_);
            In_.push_back(b);
        }
        Wake_.Set();
    }
    std::atomic<bool> Open_{false};
    std::mutex M_;
    std::deque<std::uint8_t> In_;
    Event Wake_{false, false};
};

TEST(StuckLine, BlockThatCannotBeWrittenFailsAfterTheErrorRetries) {
    StuckDevice* device = nullptr;
    TComXprocess port([&] {
        auto d = std::make_unique<StuckDevice>();
        device = d.get();
        return d;
    });
    port.SetDevicePath("stuck");
    port.SetConfigPause(milliseconds{0});
    port.SetTimeOutChar(20);
    port.SetTimeOutQuitt(50);
    ASSERT_EQ(port.OpenComPort("Com1:9600,8,n,1"), 0);
    ASSERT_TRUE(port.IsOpen());
    Bytes data = Hex("41 42 43");
    ASSERT_TRUE(port.SetTxBuffer(data.data(), 3));
    ASSERT_TRUE(port.TxCom().WaitFor(milliseconds{5000}));
    TReqBuf tx = port.TxBuffer();
    EXPECT_EQ(tx.Status, csTimeOut);
    EXPECT_EQ(tx.Error, kErrTxWriteTimeout);
    EXPECT_EQ(device->Blocks.load(), 6); // RetryError 6: every attempt counts
    EXPECT_EQ(device->Starts.load(), 6);
    EXPECT_EQ(port.ErrorCode(), ETIMEDOUT);
    port.CloseComPort();
}

} // namespace
} // namespace kvr4::test
