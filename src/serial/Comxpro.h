#pragma once
// The serial port object: one adapter line with its settings string, its read, write and
// time-out threads, and the 3964R block procedure (with the RK512 telegram framing).
//
// Use: OpenComPort("Com1:19200,8,e,1"); SetRxBuffer/SetRxFetch; then per request
// SetTxBuffer and wait for TxCom() (the request's end) and RxCom() (a block of the partner);
// read the buffers with TxBuffer(), RxBuffer(), FetchBuffer(); CloseComPort.
//
// Which device is opened: the port number of the settings string (COM1..COM4) is mapped to
// a device path by the lookup given to SetPortLookup (the settings file's section "Ports");
// without one, or without an entry, COMn is /dev/ttyS(n-1). SetDevicePath(path) overrides
// this for every port number: that is how the command line (--device) and the tests give a
// device directly. The settings string is still required (and still gives the line
// settings); only its port number no longer selects the device.
//
// When the device cannot be opened, OpenComPort still returns the settings string's code;
// IsOpen() is false and ErrorCode() holds the operating system's reason (ENOENT missing,
// EBUSY in use, EACCES no permission, ENOTTY not a serial line).

#include "platform/Event.h"
#include "platform/PortMap.h"
#include "platform/SerialDevice.h"
#include "serial/ComTypes.h"
#include "serial/ProcedureClock.h"
#include "serial/SettingsString.h"
#include "serial/Timing3964.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvr4 {

// Hand-over record between the serial layer and its user. Buffer belongs to the caller, who
// keeps it alive until the request has ended.
struct TReqBuf {
    eComStatus Status = csNone;
    std::int32_t Error = 0;  // 0 = none
    std::int32_t Count = 0;  // bytes received, or bytes already sent
    std::int32_t Length = 0; // capacity of a receive buffer, or length of a send request
    std::uint8_t* Buffer = nullptr;
};

// Results of ConvertBaudrate.
inline constexpr int kSettingsOk = 0;
inline constexpr int kSettingsNoLine = 1;   // nothing after the port name
inline constexpr int kSettingsPort = 2;     // port number not 1 to 4
inline constexpr int kSettingsBaud = 3;     // baud rate not in the table
inline constexpr int kSettingsDataBits = 4; // data bits not 4 to 8
inline constexpr int kSettingsParity = 5;   // parity letter not E, M, N, O or S
inline constexpr int kSettingsStopBits = 6; // stop bits not 1, 1.5 or 2
inline constexpr int kSettingsEmpty = 7;    // empty settings string

// Receive results (receive buffer Error).
inline constexpr int kErrRxCheck = 11;          // block check wrong on the last repetition
inline constexpr int kErrRxCharTimeout = 12;    // character delay exceeded inside a block
inline constexpr int kErrRxBlockTimeout = 13;   // next block not started in time
inline constexpr int kErrRxOverflow = 14;       // more bytes than the buffer holds
inline constexpr int kErrRxTooMuch = 15;        // RK512: more data than announced
inline constexpr int kErrRxNoContinuation = 16; // RK512: continuation without 0xFF
inline constexpr int kErrRxShortHeader = 17;    // RK512: block ended inside the header
inline constexpr int kErrRxNoHeader = 18;       // RK512: block ended before its 4th byte
inline constexpr int kErrRxLineLost = 19;       // the line went away while waiting for a block
inline constexpr int kErrFetchOverflow = 214;   // RK512: reaction data exceed the fetch buffer
// Transmit results (transmit buffer Error).
inline constexpr int kErrTxEmpty = 31;        // nothing to send
inline constexpr int kErrTxOddSwap = 32;      // SwapWord with an odd length
inline constexpr int kErrTxNoStart = 33;      // no DLE after STX in RetryStart attempts
inline constexpr int kErrTxNoStartNak = 34;   // as 33, last attempt after NAK or conflict
inline constexpr int kErrTxWriteTimeout = 35; // block not written in time, no attempts left
inline constexpr int kErrTxNoAck = 36;        // no closing DLE after the block
inline constexpr int kErrTxNoReaction = 37;   // RK512: no reaction telegram in time
inline constexpr int kErrTxAborted = 38;      // partner aborted (not produced here)
inline constexpr int kErrTxUnexpected = 39;   // a character arrived where none may
inline constexpr int kErrTxErrorState = 40;   // time-out in the transmitter's error state
inline constexpr int kErrTxTooLong = 41;      // request longer than one block can carry
inline constexpr int kErrTxLineLost = 42;     // the line went away during the request

// Stores a 16-bit length big-endian into bytes 7 and 8 (counted from 1) of a telegram of at
// least 8 bytes.
void SetTelegramLen(std::uint8_t* buffer, std::uint16_t length);

class TComXprocess {
public:
    // The device factory lets tests put a double in place of the termios device.
    using DeviceFactory = std::function<std::unique_ptr<ISerialDevice>()>;

    TComXprocess();
    explicit TComXprocess(DeviceFactory factory);
    ~TComXprocess();
    TComXprocess(const TComXprocess&) = delete;
    TComXprocess& operator=(const TComXprocess&) = delete;

    // --- device selection -------------------------------------------------------------
    void SetDevicePath(std::string path); // empty: map COMn as usual
    const std::string& DevicePath() const { return DevicePath_; }
    void SetPortLookup(PortLookup lookup);
    // The device the port of a settings string stands for (empty when the string names no
    // valid port and no device path is set).
    std::string DeviceName(const std::string& settings) const;
    std::string DeviceName(const ParsedSettings& parsed) const;

    // --- properties -------------------------------------------------------------------
    std::uint16_t BlockSize() const { return BlockSize_; }
    void SetBlockSize(std::uint16_t v) { BlockSize_ = v; }
    TCommMask CommMask() const { return CommMask_; }
    void SetCommMask(TCommMask mask); // reopens an open port
    ePriorityType Priority() const { return Priority_; }
    void SetPriority(ePriorityType v) { Priority_ = v; }
    eProtocolType Protocol() const { return Protocol_; }
    void SetProtocol(eProtocolType v) { Protocol_ = v; }
    bool SwapWord() const { return SwapWord_; }
    void SetSwapWord(bool v) { SwapWord_ = v; }
    // A partner block that wins a start conflict against this side's request (prLow: the
    // request waits for it) is acknowledged as always, but then dropped instead of being
    // handed to the user: the receive buffer is free again at once. For a user whose
    // partner only answers, such a block answers nothing (the partner has not seen the
    // request yet), and left in the buffer it would make this side refuse the real answer
    // with NAK until the user came round to free it. Off by default.
    bool DropConflictBlocks() const { return DropConflictBlocks_; }
    void SetDropConflictBlocks(bool v) { DropConflictBlocks_ = v; }
    std::uint16_t TimeOutChar() const { return TimeOutChar_; }
    void SetTimeOutChar(std::uint16_t ms) { TimeOutChar_ = ms; }
    std::uint16_t TimeOutQuitt() const { return TimeOutQuitt_; }
    void SetTimeOutQuitt(std::uint16_t ms) { TimeOutQuitt_ = ms; }
    std::uint16_t TimeOutReaction() const { return TimeOutReaction_; }
    void SetTimeOutReaction(std::uint16_t ms) { TimeOutReaction_ = ms; }
    std::uint16_t RetryStart() const { return RetryStart_; }
    void SetRetryStart(std::uint16_t v) { RetryStart_ = v; }
    std::uint16_t RetryError() const { return RetryError_; }
    void SetRetryError(std::uint16_t v) { RetryError_ = v; }
    // The procedure's numbers as one table (block size, priority, protocol, retries and
    // times), and all of them set at once.
    T3964Timing Timing() const;
    void SetTiming(const T3964Timing& t);
    // The pause after each configuration step (kConfigPause: it paces the hardware). Tests
    // shorten it.
    std::chrono::milliseconds ConfigPause() const { return ConfigPause_; }
    void SetConfigPause(std::chrono::milliseconds v) { ConfigPause_ = v; }
    // Configuration pauses taken since the object was made. A setting the device refuses
    // skips the pauses after it, so this tells what opening and changing a line cost.
    int PausesTaken() const { return PausesTaken_.load(); }
    // The clock of the block procedure's deadlines and waits and of the configuration
    // pauses (the wall clock by default);
    // tests run the procedure faster with a ScaledProcedureClock. Changed only while the
    // port is closed.
    void SetProcedureClock(std::shared_ptr<const ProcedureClock> clock);
    // The clock the procedure runs on; the job engine paces its telegrams by it too.
    const ProcedureClock& Time() const;
    int ErrorCode() const { return ErrorCode_; }

    // --- line settings as last parsed ---------------------------------------------------
    int PortNumber() const { return Port_; }
    std::uint32_t Baudrate() const { return Baud_; }
    std::uint8_t DataBits() const { return DataBits_; }
    std::uint8_t ParityCode() const { return Parity_; } // none 0, odd 1, even 2, mark 3, space 4
    std::uint8_t StopBitsCode() const { return StopBits_; } // one 0, one and a half 1, two 2

    // --- settings string and port -------------------------------------------------------
    int ConvertBaudrate(const std::string& settings);
    int OpenComPort(const std::string& settings);
    // The same with a settings string parsed before (ParseSettings), so that a caller who
    // needs its fields too parses it once.
    int ConvertBaudrate(const ParsedSettings& parsed);
    int OpenComPort(const ParsedSettings& parsed);
    int ChangeBaudrate(const std::string& settings);
    void CloseComPort();
    bool IsOpen() const { return PortOpen_; }

    // --- character and line operations --------------------------------------------------
    void WriteChar(std::uint8_t c);
    void Break(int ms);
    void SetSignal(eModemSignalOut signal, bool on);
    bool GetSignal(eModemSignalIn signal);
    void ZapRxQueue();
    void Break_WaitCommEvent();

    // --- request buffers --------------------------------------------------------------
    void SetRxBuffer(std::uint8_t* buffer, int length);
    void SetRxBufferFree();
    bool SetRxFetch(std::uint8_t* buffer, int length);
    void SetRxFetchFree();
    bool SetTxBuffer(std::uint8_t* buffer, int length);

    // Snapshots of the three request buffers.
    TReqBuf RxBuffer() const;
    // The receive buffer, and how many requests the partner had accepted (AcceptedRequests)
    // at the moment its result, a block or a failure, was completed. Compared with the count
    // taken before a request was handed over, it tells whether the block came in before or
    // after that request was accepted, however late the caller looks.
    TReqBuf RxBuffer(std::uint32_t& acceptedAtEnd) const;
    TReqBuf FetchBuffer() const;
    TReqBuf TxBuffer() const;
    // Requests whose block the partner has accepted (its closing DLE) since the object was
    // made; it counts on, and wraps, across opening and closing the port.
    std::uint32_t AcceptedRequests() const;

    // Completion events: "Rx_Com" and "Tx_Com" with the port number appended. Valid for the
    // object's lifetime (also while closed).
    Event& RxCom() { return *RxCom_; }
    Event& TxCom() { return *TxCom_; }

    // States, for observers and tests.
    eComStatus RxState() const { return RxState_; }
    eComStatus TxState() const { return TxState_; }

private:
    struct Impl;

    std::string CurrentDevicePath() const;
    std::string MapPort(int port) const;
    void OpenPort();
    void ClosePort();
    void ReOpenPort();
    void SetupDCB();
    void EnableEvents();
    void CreateThreads();
    void DestroyThreads();
    void DefaultThreads();
    void UnregisterEvents();
    void ProcessError(int err);
    void Pause();

    // Block procedure (Procedure3964.cpp). "Locked" methods run with the state lock held.
    void ReadThread();
    void WriteThread();
    void TimeOutThread();
    void WriteStep(bool signalled);
    std::chrono::milliseconds WriterWait();
    void StartLocked();
    void RepeatStartLocked();
    void DropReactionLocked();
    void SendBlock(std::unique_lock<std::mutex>& lock);
    int BuildRequestLocked();
    void FinishTxLocked(eComStatus status, int error);
    void EndRequestLocked(eComStatus status, int error);
    std::chrono::milliseconds BlockWriteTime(std::size_t length) const;
    void ReportReceiveTimeOut();
    void Read3964Proc();
    void LineLostLocked();
    bool OnByteLocked(std::uint8_t c);
    void TransmitterByteLocked(eComStatus tx, std::uint8_t c);
    bool ReceiverByteLocked(std::uint8_t c);
    void StartBlockLocked();
    void InBlockByteLocked(std::uint8_t c);
    void StoreLocked(std::uint8_t c);
    void StoreDataLocked(std::uint8_t c);
    void StoreRkLocked(std::uint8_t c);
    void EndOfBlockLocked(bool hasCheck, std::uint8_t bcc);
    void EndOfRkBlockLocked(bool good);
    void RejectBlockLocked();
    void RestartSuspendedLocked();
    void CompleteRxLocked();
    bool DropConflictBlockLocked();
    void MarkActivity();
    void KickTimeOut();
    bool RxStatusDeny() const;

    DeviceFactory Factory_;
    std::unique_ptr<ISerialDevice> Device_;
    std::string DevicePath_;
    PortLookup Lookup_;

    std::atomic<std::uint16_t> BlockSize_{kPortDefaultTiming.BlockSize};
    TCommMask CommMask_ = CommMaskOf(evRXCHAR) | CommMaskOf(evBREAK) | CommMaskOf(evERROR);
    std::atomic<ePriorityType> Priority_{kPortDefaultTiming.Priority};
    std::atomic<eProtocolType> Protocol_{kPortDefaultTiming.Protocol};
    std::atomic<bool> SwapWord_{false};
    std::atomic<bool> DropConflictBlocks_{false};
    std::atomic<std::uint16_t> TimeOutChar_{kPortDefaultTiming.TimeOutChar};
    std::atomic<std::uint16_t> TimeOutQuitt_{kPortDefaultTiming.TimeOutQuitt};
    std::atomic<std::uint16_t> TimeOutReaction_{kPortDefaultTiming.TimeOutReaction};
    std::atomic<std::uint16_t> RetryStart_{kPortDefaultTiming.RetryStart};
    std::atomic<std::uint16_t> RetryError_{kPortDefaultTiming.RetryError};
    std::chrono::milliseconds ConfigPause_{kConfigPause};
    std::atomic<int> PausesTaken_{0};
    std::atomic<int> ErrorCode_{0};

    int Port_ = 0;
    std::uint32_t Baud_ = 0;
    std::uint8_t Parity_ = 0;
    std::uint8_t DataBits_ = 0;
    std::uint8_t StopBits_ = 0;
    std::atomic<bool> PortOpen_{false};
    std::atomic<bool> ThreadsRunning_{false};

    std::atomic<eComStatus> RxState_{csDeny};
    std::atomic<eComStatus> TxState_{csDeny};
    std::atomic<eComStatus> ReadThreadState_{csNone};
    std::atomic<eComStatus> WriteThreadState_{csNone};
    std::atomic<eComStatus> TimeOutThreadState_{csDeny};
    std::atomic<bool> Terminate_{false};
    std::atomic<bool> Activity_{false};

    std::shared_ptr<Event> RxCom_;
    std::shared_ptr<Event> RxComInt_;
    std::shared_ptr<Event> TxCom_;
    std::shared_ptr<Event> TxComInt_;
    std::shared_ptr<Event> EventRx_;
    std::shared_ptr<Event> EventTx_;

    std::vector<std::string> EventNames_;
    bool Cts_ = false;
    bool Dsr_ = false;
    bool Ring_ = false;
    bool Rlsd_ = false;

    std::thread ReadThread_;
    std::thread WriteThread_;
    std::thread TimeOutThread_;

    std::unique_ptr<Impl> P_; // block procedure state shared by the threads
};

} // namespace kvr4
