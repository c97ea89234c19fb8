#pragma once
// The enumerations of the serial layer: its status vocabulary (shared with the job engine),
// the block procedures, who yields in a start conflict, the modem lines and line events.

#include <cstdint>

namespace kvr4 {

// The status vocabulary of the serial layer and of the job engine.
enum eComStatus : std::uint8_t {
    csNone,
    csIdle,
    csSync,
    csRead,
    csWrite,
    csReady,
    csError,
    csBreak,
    csSynchron,
    csAbort,
    csFree,
    csBusy,
    csDeny,
    csSuspend,
    csResume,
    csWaiting,
    csRetry,
    csQuitt,
    csCancel,
    csTerminate,
    csTimeOut,
    csRunStop,
};

enum eProtocolType : std::uint8_t { fcNone, fc3964, fc3964R, fcRK512, fcPowerNet2, fcPowerNet3 };
enum ePriorityType : std::uint8_t { prLow, prHigh };
enum eModemSignalIn : std::uint8_t { msCTS, msDSR, msRLSD, msRing };
enum eModemSignalOut : std::uint8_t { msRTS, msDTR };
enum TCommMaskSet : std::uint8_t {
    evRXCHAR,
    evTXEMPTY,
    evCTS,
    evDSR,
    evBREAK,
    evRLSD,
    evRING,
    evERROR,
};
// A set of TCommMaskSet: bit (1 << element).
using TCommMask = std::uint8_t;
constexpr TCommMask CommMaskOf(TCommMaskSet e) {
    return static_cast<TCommMask>(1u << e);
}

} // namespace kvr4
