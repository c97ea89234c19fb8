#pragma once
// A tiny scripted 3964R client for driving the simulator over a pseudo-terminal, with
// its own framing (independent of the simulator's) so that each checks the other.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvr4::simtest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kSTX = 0x02;
inline constexpr std::uint8_t kETX = 0x03;
inline constexpr std::uint8_t kDLE = 0x10;
inline constexpr std::uint8_t kNAK = 0x15;

// An openpty pair in raw mode; both ends closed on destruction (unless taken).
struct PtyPair {
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    void closeSlave();
    int master = -1;
    int slave = -1;
    std::string slaveName;
};

// The body of a block after STX: DLE doubled, DLE ETX, block check.
Bytes frame(const Bytes& data);

class PtyClient {
public:
    explicit PtyClient(int fd) : fd_(fd) {}

    void send(const Bytes& bytes);
    void sendByte(std::uint8_t b) { send(Bytes{b}); }
    // The next byte, or nothing within the time.
    std::optional<std::uint8_t> readByte(int timeoutMs);
    // Everything until the line has been quiet for quietMs.
    Bytes readUntilQuiet(int quietMs);

    // STX, expect DLE, block, expect DLE: the reply byte after the block, or the refusal
    // of the STX (NAK, STX or nothing: 0).
    struct SendOutcome {
        std::uint8_t afterStx = 0;   // DLE, NAK, STX or 0 (none)
        std::uint8_t afterBlock = 0; // DLE, NAK or 0 (none / not sent)
    };
    SendOutcome sendBlock(const Bytes& data, int timeoutMs);
    // Whole exchange with retries until the block is accepted (at most attempts).
    bool sendBlockAccepted(const Bytes& data, int timeoutMs, int attempts = 6);

    // Waits for STX, answers DLE, reads the block and answers reply (DLE when the check
    // is right unless told otherwise, else NAK).
    struct Received {
        bool started = false; // an STX came
        bool complete = false;
        bool checkOk = false;
        Bytes data;
        Bytes wire;                              // everything after STX as it came
        std::chrono::milliseconds longestGap{0}; // between two characters of the block
    };
    Received receiveBlock(int timeoutMs, bool acknowledge = true);

private:
    int fd_;
};

} // namespace kvr4::simtest
