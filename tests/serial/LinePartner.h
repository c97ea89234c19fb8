#pragma once
// The far end of a pseudo-terminal pair, played by a test: it expects bytes from the port
// object, answers with others, after a delay of its choosing.

#include "testkit/Pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <termios.h>
#include <vector>

namespace kvr4::test {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

Bytes Hex(const std::string& hex); // "02 10 03" -> {0x02, 0x10, 0x03}
std::string ToHex(const Bytes& bytes);

// An independent statement of the block body: user bytes with DLE doubled, DLE ETX, and the
// XOR of all of them as check character (without check for plain 3964).
Bytes Body(const Bytes& data, bool withCheck = true);

struct ScriptStep {
    Bytes Expect;          // bytes the port must send next (empty: none)
    milliseconds Delay{0}; // pause before answering
    Bytes Answer;          // bytes sent back (empty: none)
};

class LinePartner {
public:
    LinePartner();
    ~LinePartner();
    LinePartner(const LinePartner&) = delete;
    LinePartner& operator=(const LinePartner&) = delete;

    const std::string& SlavePath() const { return Pty_.path; }
    int MasterFd() const { return Pty_.leader; }

    // Exactly `n` bytes, or fewer when they do not come within the time-out.
    Bytes Read(std::size_t n, milliseconds timeout = milliseconds{2000});
    ::testing::AssertionResult Expect(const Bytes& expected,
                                      milliseconds timeout = milliseconds{2000});
    // Nothing arrives within the time.
    ::testing::AssertionResult Silent(milliseconds time);
    void Send(const Bytes& bytes);
    ::testing::AssertionResult Run(const std::vector<ScriptStep>& script);

    // Everything that arrives until the line has been quiet for `quiet`.
    Bytes Collect(milliseconds quiet, milliseconds limit = milliseconds{5000});

    termios Settings() const;
    std::uint32_t Baudrate() const;

    // The adapter is unplugged: the port's side sees a hang-up.
    void CloseMaster();

private:
    test::Pty Pty_;
};

} // namespace kvr4::test
