/*
 * Implements the test's side of the pseudo-terminal: hex helpers, a reference builder for block
 * bodies, and LinePartner, which reads and writes the raw non-blocking leader. Read, with its
 * deadline, underlies Expect, Silent and Collect. Run plays a script step by step, each as expect,
 * pause, then answer.
 */
#include "LinePartner.h"

#include "platform/TermiosSerial.h"

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace kvr4::test {

// Any character that is not a hex digit is skipped, and digits are taken in pairs. "02 10 03"
// gives 02, 10, 03, and a trailing unpaired digit is dropped.
Bytes Hex(const std::string& hex) {
    Bytes out;
    unsigned value = 0;
    int digits = 0;
    for (char c : hex) {
        int d = -1;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        }
        if (d < 0) {
            continue;
        }
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

std::string ToHex(const Bytes& bytes) {
    std::string s;
    // Each byte takes three characters, "XX ", plus the terminating NUL, which is why the buffer
    // holds four.
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        s += buf;
    }
    // An empty input gives "(nothing)" so that failure messages never show a blank.
    return s.empty() ? "(nothing)" : s;
}

// The check byte is the XOR of everything before it, including the doubled DLEs and DLE ETX. For
// 41 42: 41^42=03, ^10=13, ^03=10, giving 41 42 10 03 10, with the check byte itself not doubled.
Bytes Body(const Bytes& data, bool withCheck) {
    Bytes out;
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == 0x10) {
            out.push_back(0x10);
        }
    }
    out.push_back(0x10);
    out.push_back(0x03);
    if (withCheck) {
        std::uint8_t x = 0;
        for (std::uint8_t b : out) {
            x ^= b;
        }
        out.push_back(x);
    }
    return out;
}

// The leader is raw so bytes pass unchanged, and non-blocking so reads and writes return EAGAIN
// instead of blocking. Construction throws when the pty could not be opened, since no test could
// run without it.
LinePartner::LinePartner() : Pty_({.rawLeader = true, .nonBlockingLeader = true}) {
    if (!Pty_.ok()) {
        throw std::runtime_error("openpty failed");
    }
}

LinePartner::~LinePartner() = default;

void LinePartner::CloseMaster() {
    Pty_.closeLeader();
}

// The remaining time is worked out again on every pass, so repeated short reads still respect one
// overall deadline. Each read asks only for the bytes still missing, at most 512. EAGAIN retries,
// while end of file or any other error stops with what has arrived.
Bytes LinePartner::Read(std::size_t n, milliseconds timeout) {
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out.size() < n) {
        auto left =
            std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            break;
        }
        pollfd p{Pty_.leader, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        std::uint8_t buf[512];
        ssize_t got = ::read(Pty_.leader, buf, std::min(sizeof buf, n - out.size()));
        if (got <= 0) {
            if (got < 0 && errno == EAGAIN) {
                continue;
            }
            break;
        }
        out.insert(out.end(), buf, buf + got);
    }
    return out;
}

::testing::AssertionResult LinePartner::Expect(const Bytes& expected, milliseconds timeout) {
    Bytes got = Read(expected.size(), timeout);
    if (got == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << ToHex(expected) << " got " << ToHex(got);
}

::testing::AssertionResult LinePartner::Silent(milliseconds time) {
    // Reads at most one byte. When something does come, Collect gathers the rest for up to 200 ms,
    // until 20 ms of quiet, so the failure message shows the whole unexpected output.
    Bytes got = Read(1, time);
    if (got.empty()) {
        return ::testing::AssertionSuccess();
    }
    got.push_back(0); // show what else came
    got.pop_back();
    Bytes more = Collect(milliseconds{20}, milliseconds{200});
    got.insert(got.end(), more.begin(), more.end());
    return ::testing::AssertionFailure() << "expected silence, got " << ToHex(got);
}

// Keeps writing after partial writes. On EAGAIN it waits up to 100 ms for room and tries again;
// any other failure returns with the remaining bytes unsent.
void LinePartner::Send(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(Pty_.leader, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{Pty_.leader, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

::testing::AssertionResult LinePartner::Run(const std::vector<ScriptStep>& script) {
    // Each step expects first, then pauses, then answers, and a failure names the step's index.
    // Expect uses its default 2000 ms limit.
    for (std::size_t i = 0; i < script.size(); ++i) {
        const ScriptStep& s = script[i];
        if (!s.Expect.empty()) {
            auto r = Expect(s.Expect);
            if (!r) {
                return ::testing::AssertionFailure() << "step " << i << ": " << r.message();
            }
        }
        if (s.Delay.count() > 0) {
            ::usleep(static_cast<useconds_t>(s.Delay.count() * 1000));
        }
        if (!s.Answer.empty()) {
            Send(s.Answer);
        }
    }
    return ::testing::AssertionSuccess();
}

// Each Read waits up to `quiet` for up to 512 bytes. The loop ends at the first empty read or once
// the limit has passed; the limit is checked only between reads, so the total time can run past it
// by up to one quiet period.
Bytes LinePartner::Collect(milliseconds quiet, milliseconds limit) {
    Bytes out;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        Bytes b = Read(512, quiet);
        if (b.empty()) {
            break;
        }
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

termios LinePartner::Settings() const {
    // A zeroed termios is returned if tcgetattr fails, because its result is not checked.
    termios t{};
    ::tcgetattr(Pty_.leader, &t);
    return t;
}

std::uint32_t LinePartner::Baudrate() const {
    // Starts at 0, which is what is returned if GetBaudrate leaves it unchanged.
    std::uint32_t baud = 0;
    GetBaudrate(Pty_.leader, baud);
    return baud;
}

} // namespace kvr4::test
