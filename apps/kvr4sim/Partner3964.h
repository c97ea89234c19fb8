#pragma once
// The adapter's side of the 3964R procedure, small and synchronous: it receives the
// program's blocks and sends its answers, one at a time, on a SimLine.
//
// On the line (3964R): STX from the sender; DLE from the receiver; the user bytes with
// every DLE doubled, DLE, ETX (ETB when more blocks follow) and the block check
// character (XOR of everything after STX up to and including ETX); then DLE (accepted)
// or NAK (refused) from the receiver.

#include "kvr4sim/FaultPlan.h"
#include "kvr4sim/SimLine.h"

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kvr4::sim {

inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ETX = 0x03;
inline constexpr std::uint8_t DLE = 0x10;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t ETB = 0x17;

struct Timing {
    // Character delay time: the longest gap allowed between two characters of a block.
    int charMs = 220;
    // Acknowledgement delay time: how long the adapter waits for DLE after its STX and
    // after its block.
    int ackMs = 550;
    // Attempts to start and to transmit one of the adapter's own blocks. 6 lets a
    // program that refuses its sixth bad block in a row report the bad block check.
    int attempts = 6;
    // Pause inside an answer block for the fault "slow"; 0: 2 * charMs + 100 ms. A
    // receiver that checks for activity once per character delay time lets a gap pass
    // that does not cover a whole check window, up to twice the time: 220 ms gives
    // 540 ms, a gap every such receiver reports.
    int slowGapMs = 0;
    // The program yields in a start conflict (it is the low-priority side); the adapter
    // keeps its STX and repeats it after the acknowledgement delay time.
    bool highPriority = true;
    // Longest telegram the adapter takes (user bytes, all blocks of it together); the
    // program's longest is 152.
    std::size_t maxBlock = 1024;
};

// The body of a block as it goes on the line after STX: user bytes with DLE doubled,
// DLE, ETX or ETB, block check character.
std::vector<std::uint8_t> frameBlock(std::span<const std::uint8_t> data, bool more = false);

class Partner3964 {
public:
    enum class RxResult : std::uint8_t { Block, Closed, Stopped, Failed };
    enum class TxResult : std::uint8_t { Sent, GaveUp, Closed, Stopped, Failed };

    Partner3964(SimLine& line, FaultPlan& faults, Timing timing);

    // What the adapter sends when it provokes a start conflict; without one the fault
    // "conflict" cannot fire.
    void setConflictBlock(std::vector<std::uint8_t> block) { conflictBlock_ = std::move(block); }

    // Waits for the program's next complete telegram (blocks closed by ETB are joined
    // with the next one); refused and broken blocks are handled here.
    RxResult receive(std::vector<std::uint8_t>& telegram);
    // Sends one block: STX, wait for DLE, block, wait for DLE, with retries.
    TxResult send(std::span<const std::uint8_t> data);

    const Timing& timing() const { return timing_; }

private:
    enum class Body : std::uint8_t { Good, BadCheck, Broken, Timeout, Closed, Stopped, Failed };
    Body receiveBody(std::vector<std::uint8_t>& data, bool& more);
    TxResult sendFrom(std::span<const std::uint8_t> data, bool stxWritten);
    IoStatus drainQuietLine();
    static RxResult rxOf(IoStatus st);
    static TxResult txOf(IoStatus st);

    SimLine& line_;
    FaultPlan& faults_;
    Timing timing_;
    std::vector<std::uint8_t> conflictBlock_;
    std::deque<std::vector<std::uint8_t>> pending_;
    std::vector<std::uint8_t> partial_;
};

} // namespace kvr4::sim
