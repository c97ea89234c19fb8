#pragma once
// Internal state of TComXprocess, shared by Comxpro.cpp (port and buffers) and
// Procedure3964.cpp (the three threads). Not for use outside src/serial.

#include "serial/Comxpro.h"
#include "serial/ProcedureClock.h"

#include <array>
#include <chrono>
#include <mutex>
#include <vector>

namespace kvr4 {

// Phases of an RK512 block as its first bytes arrive.
enum class RkPhase : std::uint8_t { Header, HeaderRest, Data, ReactionData };

// The two PowerNet variants are treated exactly as fc3964R: the adapters of this program
// never speak them, and their block check and answer codes are not known well enough to be
// put on a line.
constexpr eProtocolType EffectiveProtocol(eProtocolType p) {
    return p == fcPowerNet2 || p == fcPowerNet3 ? fc3964R : p;
}

// Block procedure state shared by the read, write and time-out threads and the caller.
// Everything here is guarded by Mu; the states themselves are atomics of the object so that
// the threads may look at them without the lock.
struct TComXprocess::Impl {
    std::mutex Mu;
    TReqBuf Rx{csDeny, 0, 0, 0, nullptr};
    TReqBuf Fetch{csDeny, 0, 0, 0, nullptr};
    TReqBuf Tx{csFree, 0, 0, 0, nullptr};

    // read thread, per block
    int CharCount = 0; // characters of the block (RK512: header bytes included)
    int Stored = 0;    // user bytes stored from this block
    bool DleSeen = false;
    bool EndSeen = false;
    bool ContinuationExpected = false;
    std::uint8_t Bcc = 0;
    std::uint8_t LastChar = 0;
    std::array<std::uint8_t, 4> Hdr{};
    RkPhase Phase = RkPhase::Header;
    bool StrayReaction = false; // a reaction telegram that no request awaits
    int BlockRetry = 0;
    std::array<std::uint8_t, 10> PartnerHeader{};
    int PartnerHeaderLen = 0;
    bool LineLost = false;

    // this side's RK512 reaction telegram
    bool ReactionPending = false;
    bool ReactionSent = false;
    std::array<std::uint8_t, 4> Reaction{};
    bool ReactionReceived = false; // the partner's reaction to our request has arrived

    // Requests whose block the partner accepted (closing DLE), counted over the object's
    // life; and that count at the moment the receive buffer's result was completed. They
    // tell the order of a reception and an acceptance as it happened on the line.
    std::uint32_t Accepted = 0;
    std::uint32_t RxAcceptedAtEnd = 0;

    // write thread, per request
    std::vector<std::uint8_t> Out;
    std::size_t OutLen = 0;
    int StartRetry = 0;
    int ErrorRetry = 0;
    bool Conflict = false;
    bool SendingReaction = false;
    bool DleForStart = false; // the partner answered this side's STX
    int SuspendLeft = 0;      // acknowledgement delays left to wait after a lost conflict
    // End of the current timed transmit state (csSync, csWrite, csQuitt, csWaiting).
    std::chrono::steady_clock::time_point Deadline{};
    std::array<std::uint8_t, 10> TxHeader{};
    int TxHeaderLen = 0;

    // Interruptible pauses of the write thread; set when the threads are stopped.
    Event Stop{true, false};
    // Wakes the read thread when it no longer waits on the line (after the line was lost).
    Event ReadWake{false, false};

    std::atomic<int> BytePeriodMs{1};

    // The time the deadlines and waits above run on.
    std::shared_ptr<const ProcedureClock> Time = WallClock();
};

} // namespace kvr4
