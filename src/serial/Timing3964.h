#pragma once
// The numbers of the 3964R procedure, one table per use: the port object's own defaults and
// the settings a job applies for each adapter mode. The port object takes its defaults from
// here, the job engine applies the mode's table and computes a job's overall bound from the
// same values, so a changed number changes all of them at once.

#include "serial/ComTypes.h"

#include <chrono>
#include <cstdint>

namespace kvr4 {

struct T3964Timing {
    std::uint16_t BlockSize;       // most user-data bytes in one block
    ePriorityType Priority;        // who yields when both ends start a block at once
    eProtocolType Protocol;        // block procedure
    std::uint16_t RetryStart;      // attempts to open a block (STX)
    std::uint16_t RetryError;      // attempts to transmit or receive a block
    std::uint16_t TimeOutChar;     // ms, character delay time
    std::uint16_t TimeOutQuitt;    // ms, acknowledgement delay time
    std::uint16_t TimeOutReaction; // ms, wait for an RK512 reaction telegram (0: none)
};

// The port object's defaults: 3964R with blocks of 128 bytes. A character may lag 220 ms
// behind the one before; the partner has 550 ms to acknowledge STX or a block; six attempts
// each to open and to transmit a block.
inline constexpr T3964Timing kPortDefaultTiming{128, prLow, fc3964R, 6, 6, 220, 550, 0};

// DiruRurozev: 3964R with blocks of 254 bytes (the longest telegram, the login table, fits
// one block). The adapter's answer is a block of its own, watched by the job's answer
// time-out, not by the procedure.
inline constexpr T3964Timing kTsTiming{254, prLow, fc3964R, 6, 6, 220, 550, 0};

// RK512: blocks of 254 bytes; the adapter acknowledges a block only after it has passed it on
// to the bus, hence 2000 ms, and sends its reaction telegram within 5000 ms.
inline constexpr T3964Timing kRk512Timing{254, prLow, fcRK512, 6, 6, 220, 2000, 5000};

// The pause after each configuration step of opening or setting up a port: it paces the
// hardware (tests shorten it on the port object).
inline constexpr std::chrono::milliseconds kConfigPause{20};

} // namespace kvr4
