// One 3964R request and its answer block (254 user bytes each) against a partner that answers
// at once, over a pseudo-terminal of its own: latency per exchange (median, 99th
// percentile) and CPU time per exchange.
//
//   bench_serial_exchange [exchanges]      (default 1000)

#include "serial/Comxpro.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <random>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kvr4;
using Clock = std::chrono::steady_clock;

// DLE is also the escape byte: any DLE inside a block is sent twice, and DLE ETX ends the block.
constexpr std::uint8_t kSTX = 0x02, kETX = 0x03, kDLE = 0x10;
constexpr std::size_t kBlock = 254;

// Builds what follows STX on the line. Each DLE in the data is doubled, then DLE ETX and an XOR
// block check over every byte before it are added. Example: data {0x10} gives 10 10 10 03, and
// 0x10^0x10^0x10^0x03 = 0x13 is appended.
std::vector<std::uint8_t> Body(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == kDLE) {
            out.push_back(kDLE);
        }
    }
    out.push_back(kDLE);
    out.push_back(kETX);
    std::uint8_t x = 0;
    for (std::uint8_t b : out) {
        x ^= b;
    }
    out.push_back(x);
    return out;
}

// The adapter's side, as plain as it gets: blocking reads, no time-outs.
class InstantPartner {
public:
    InstantPartner(int fd, std::vector<std::uint8_t> answer) : Fd_(fd), Answer_(Body(answer)) {}

    // One pass answers one exchange from the serial side. The partner waits for STX and
    // acknowledges with DLE, then reads the request block. It then sends DLE (block taken)
    // together with STX to start its answer, waits for the DLE that lets it send, sends the
    // answer, and waits for the final DLE. The loop ends on Stop() or a failed read.
    void Run() {
        while (!Stop_) {
            if (!WaitByte(kSTX)) {
                return;
            }
            Write({kDLE});
            if (!ReadBlock()) {
                return;
            }
            Write({kDLE, kSTX});
            if (!WaitByte(kDLE)) {
                return;
            }
            Write(Answer_);
            if (!WaitByte(kDLE)) {
                return;
            }
        }
    }
    void Stop() { Stop_ = true; }
    double CpuSeconds() const { return Cpu_; }
    // Reads this thread's own CPU clock, so it must run on the partner thread after Run returns.
    // main's lambda calls it there.
    void TakeCpu() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        Cpu_ = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }

private:
    // Serves bytes from Buf_ and refills it only when it is empty. The 200 ms poll lets Stop_ be
    // seen within about that time, even when no byte comes. A read of zero or an error ends the
    // partner.
    bool Next(std::uint8_t& b) {
        while (Pos_ == Len_) {
            pollfd p{Fd_, POLLIN, 0};
            if (Stop_) {
                return false;
            }
            if (::poll(&p, 1, 200) <= 0) {
                continue;
            }
            ssize_t n = ::read(Fd_, Buf_, sizeof Buf_);
            if (n <= 0) {
                return false;
            }
            Pos_ = 0;
            Len_ = static_cast<std::size_t>(n);
        }
        b = Buf_[Pos_++];
        return true;
    }
    bool WaitByte(std::uint8_t want) {
        std::uint8_t b = 0;
        while (Next(b)) {
            if (b == want) {
                return true;
            }
        }
        return false;
    }
    // The dle flag toggles on each DLE. A doubled DLE therefore leaves it false, and only a single
    // DLE followed by ETX ends the block. The block check byte after it is consumed but not
    // compared.
    bool ReadBlock() {
        std::uint8_t b = 0;
        bool dle = false;
        while (Next(b)) {
            if (dle && b == kETX) {
                return Next(b); // block check
            }
            dle = b == kDLE && !dle;
        }
        return false;
    }
    // Repeats short writes until every byte is out. On an error it stops silently, and the
    // exchange then fails on the other side.
    void Write(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(Fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }

    int Fd_;
    std::vector<std::uint8_t> Answer_;
    std::uint8_t Buf_[1024];
    std::size_t Pos_ = 0, Len_ = 0;
    std::atomic<bool> Stop_{false};
    double Cpu_ = 0;
};

// User plus system time of the whole process, partner thread included. main subtracts the
// partner's own time to get the serial side.
double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

} // namespace

int main(int argc, char** argv) {
    const int exchanges = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    int master = -1, slave = -1;
    char name[256] = {};
    // The partner uses the master end, and the port opens the slave end by its name.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);

    // A fixed seed gives the same request and answer on every run. Random bytes can include DLE,
    // so the doubling path gets used.
    std::mt19937 rng(42);
    std::vector<std::uint8_t> request(kBlock), answer(kBlock);
    for (auto& b : request) {
        b = static_cast<std::uint8_t>(rng());
    }
    for (auto& b : answer) {
        b = static_cast<std::uint8_t>(rng());
    }

    InstantPartner partner(master, answer);
    std::thread partnerThread([&] {
        partner.Run();
        partner.TakeCpu();
    });

    TComXprocess port;
    port.SetDevicePath(name);
    port.SetBlockSize(kBlock);
    port.SetProtocol(fc3964R);
    if (port.OpenComPort("Com1:38400,8,n,1") != 0 || !port.IsOpen()) {
        std::fprintf(stderr, "cannot open %s (errno %d)\n", name, port.ErrorCode());
        return 1;
    }
    std::vector<std::uint8_t> rx(4096), tx(kBlock);
    port.SetRxBuffer(rx.data(), static_cast<int>(rx.size()));

    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(exchanges));
    const double cpu0 = ProcessCpu();
    int failures = 0;
    for (int i = 0; i < exchanges; ++i) {
        std::copy(request.begin(), request.end(), tx.begin());
        auto t0 = Clock::now();
        // Handing over the transmit buffer starts the exchange. The timed span runs until both the
        // send and the receipt have signalled, each allowed 5 s.
        port.SetTxBuffer(tx.data(), static_cast<int>(tx.size()));
        bool ok = port.TxCom().WaitFor(std::chrono::seconds(5)) &&
                  port.RxCom().WaitFor(std::chrono::seconds(5));
        auto t1 = Clock::now();
        TReqBuf r = port.RxBuffer();
        // An exchange counts only if the send ended ready, exactly 254 bytes arrived, and they
        // match the answer once DLE doubling is undone.
        if (!ok || port.TxBuffer().Status != csReady || r.Count != static_cast<int>(kBlock) ||
            !std::equal(answer.begin(), answer.end(), rx.begin())) {
            ++failures;
        }
        // The event and receive buffer are cleared so the next exchange starts from an empty
        // state.
        port.TxCom().Reset();
        port.SetRxBufferFree();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const double cpu1 = ProcessCpu();
    // Stop_ must be set before join. The partner's blocking loop only leaves through Stop_ or a
    // failed read.
    partner.Stop();
    port.CloseComPort();
    partnerThread.join();
    ::close(master);
    ::close(slave);

    std::sort(us.begin(), us.end());
    // Both figures index the sorted list. For 1000 exchanges the median is us[500] and p99 is
    // us[990]. The min keeps p99 in range for small counts.
    const double median = us[us.size() / 2];
    const double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    const double total = (cpu1 - cpu0) * 1e6 / exchanges;
    const double partnerCpu = partner.CpuSeconds() * 1e6 / exchanges;
    std::printf("exchanges          %d (failed %d)\n", exchanges, failures);
    std::printf("latency median     %.1f us\n", median);
    std::printf("latency p99        %.1f us\n", p99);
    std::printf("CPU per exchange   %.1f us (serial side; partner %.1f us, process %.1f us)\n",
                total - partnerCpu, partnerCpu, total);
    return failures == 0 ? 0 : 2;
}
