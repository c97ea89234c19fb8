// libFuzzer harness: any bytes from the partner into the 3964R procedure of a port object.
// The first byte chooses the setting, the rest arrives on the line:
//   bit 0      RK512 (else 3964R)
//   bit 1      a request of this side is under way: the bytes answer its STX
//   bits 2..4  bytes per read of the driver (0: everything at once)
//   bit 5      the user frees the receive buffer after each result, so later blocks land
// The line is a device double that hands the bytes over in pieces and never discards any
// (bytes after an STX arrive as if after this side's DLE). Once every byte is taken the
// port is closed: the threads must end, the buffers must hold what they can hold.
#include "platform/Event.h"
#include "serial/Comxpro.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace {

using namespace kvr4;
using std::chrono::milliseconds;

struct Feed {
    std::mutex Mu;
    std::condition_variable Cv;
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::size_t Pos = 0;
    std::size_t Piece = 0; // 0: all that is left
    bool Gate = true;      // bytes flow only once this side has written something
    bool Interrupted = false;
    bool Waiting = false; // the read thread waits for input and finds none

    // Every byte is taken and dealt with: the read thread is back waiting for more.
    bool Drained() const { return Gate && Pos == Size && Waiting; }
};

class FuzzDevice final : public ISerialDevice {
public:
    explicit FuzzDevice(std::shared_ptr<Feed> feed) : F_(std::move(feed)) {}
    int Open(const std::string&) override { return 0; }
    void Close() override { Interrupt(); }
    bool IsOpen() const override { return true; }
    int Configure(const LineSettings&) override { return 0; }
    long Read(std::uint8_t* data, std::size_t size) override {
        std::lock_guard lock(F_->Mu);
        if (!F_->Gate) {
            return 0;
        }
        std::size_t n = std::min(size, F_->Size - F_->Pos);
        if (F_->Piece != 0) {
            n = std::min(n, F_->Piece);
        }
        std::copy_n(F_->Data + F_->Pos, n, data);
        F_->Pos += n;
        return static_cast<long>(n);
    }
    long Write(const std::uint8_t*, std::size_t size, milliseconds) override {
        std::lock_guard lock(F_->Mu);
        F_->Gate = true;
        F_->Cv.notify_all();
        return static_cast<long>(size);
    }
    LineWait WaitForInput(milliseconds timeout) override {
        std::unique_lock lock(F_->Mu);
        auto ready = [&] { return F_->Interrupted || (F_->Gate && F_->Pos < F_->Size); };
        if (!ready()) {
            F_->Waiting = true;
            F_->Cv.notify_all();
            bool woken = true;
            if (timeout == kInfinite) {
                F_->Cv.wait(lock, ready);
            } else {
                woken = F_->Cv.wait_for(lock, timeout, ready);
            }
            F_->Waiting = false;
            if (!woken) {
                return LineWait::TimedOut;
            }
        }
        if (F_->Interrupted) {
            F_->Interrupted = false;
            return LineWait::Interrupted;
        }
        return LineWait::Readable;
    }
    void Interrupt() override {
        std::lock_guard lock(F_->Mu);
        F_->Interrupted = true;
        F_->Cv.notify_all();
    }
    int InputWaiting(int& count) override {
        std::lock_guard lock(F_->Mu);
        count = static_cast<int>(F_->Size - F_->Pos);
        return 0;
    }
    int OutputWaiting(int& count) override {
        count = 0;
        return 0;
    }
    // Nothing is thrown away: what follows an STX is the partner's block, sent after DLE.
    int Purge(bool, bool) override { return 0; }
    int SetRTS(bool) override { return 0; }
    int SetDTR(bool) override { return 0; }
    int ModemStatus(std::uint32_t& bits) override {
        bits = 0;
        return 0;
    }
    int SetBreak(bool) override { return 0; }

private:
    std::shared_ptr<Feed> F_;
};

// A buffer's counts stay inside it; a completed one carries a result this layer knows.
void CheckBuffer(const TReqBuf& b, int length) {
    if (b.Count < 0 || b.Count > length) {
        __builtin_trap();
    }
    switch (b.Error) {
    case 0:
    case kErrRxCheck:
    case kErrRxCharTimeout:
    case kErrRxBlockTimeout:
    case kErrRxOverflow:
    case kErrRxTooMuch:
    case kErrRxNoContinuation:
    case kErrRxShortHeader:
    case kErrRxNoHeader:
    case kErrRxLineLost:
    case kErrFetchOverflow:
        break;
    default:
        // An RK512 reaction's own error number lands in the fetch buffer.
        if (b.Error < 0 || b.Error > 255) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const bool rk512 = (flags & 0x01) != 0;
    const bool request = (flags & 0x02) != 0;
    const bool freeEach = (flags & 0x20) != 0;

    auto feed = std::make_shared<Feed>();
    feed->Data = data + 1;
    feed->Size = size - 1;
    feed->Piece = (flags >> 2) & 0x07;
    feed->Gate = !request;

    // Small buffers, so that overflow is within reach of short inputs.
    static std::uint8_t rx[48];
    static std::uint8_t fetch[24];
    // An RK512 fetch of 11 words from data block 0, or a short DiruRurozev telegram.
    static std::uint8_t rkRequest[] = {0x00, 0x00, 'E', 'D', 0x00, 0x00, 0x00, 0x0B, 0xFF, 0xFF};
    static std::uint8_t tsRequest[] = {0x03, 0x00, 0x00, 0x00, 0x00};
    {
        TComXprocess port([feed] { return std::make_unique<FuzzDevice>(feed); });
        port.SetDevicePath("fuzz");
        port.SetConfigPause(milliseconds{0});
        port.SetBlockSize(254);
        port.SetProtocol(rk512 ? fcRK512 : fc3964R);
        if (port.OpenComPort("Com1:19200,8,n,1") != 0 || !port.IsOpen()) {
            __builtin_trap();
        }
        port.SetRxBuffer(rx, sizeof rx);
        port.SetRxFetch(fetch, sizeof fetch);
        if (request) {
            if (rk512) {
                port.SetTxBuffer(rkRequest, sizeof rkRequest);
            } else {
                port.SetTxBuffer(tsRequest, sizeof tsRequest);
            }
        }
        // Every byte is taken in far less than this; a port that stops reading is a finding.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (port.RxCom().WaitFor(milliseconds{0})) {
                CheckBuffer(port.RxBuffer(), sizeof rx);
                if (freeEach) {
                    port.SetRxBufferFree();
                }
            }
            std::unique_lock lock(feed->Mu);
            if (feed->Drained()) {
                break;
            }
            if (std::chrono::steady_clock::now() > limit) {
                __builtin_trap();
            }
            feed->Cv.wait_for(lock, milliseconds{5});
        }
        CheckBuffer(port.RxBuffer(), sizeof rx);
        const TReqBuf f = port.FetchBuffer();
        CheckBuffer(f, sizeof fetch);
        port.CloseComPort();
        const TReqBuf tx = port.TxBuffer();
        if (request && tx.Status == csWrite) {
            __builtin_trap(); // a request outlived the port
        }
    }
    return 0;
}
