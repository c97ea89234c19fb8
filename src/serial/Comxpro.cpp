/*
 * Turns a settings string into port and line fields, opens the device the factory builds,
 * configures it with a paced pause between steps, raises RTS and DTR, and starts the read, write
 * and time-out threads of the block procedure. OpenComPort runs CreateThreads (events reset and
 * registered, output buffer sized) and then OpenPort, which ends in EnableEvents. CloseComPort
 * runs DestroyThreads (wake everything, close, join), UnregisterEvents and DefaultThreads. The
 * request-buffer methods hand caller buffers to the threads under the Impl lock and wake them
 * through the internal events, and the snapshot getters copy the records out under the same lock.
 */
#include "serial/Comxpro.h"

#include "serial/ComxproImpl.h"

#include "platform/TermiosSerial.h"
#include "platform/Threads.h"
#include "serial/Frame3964.h"
#include "serial/SettingsString.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace kvr4 {

using std::chrono::milliseconds;

namespace {

// Widens a 16-bit time-out property into a duration for the device calls.
milliseconds Ms(std::uint16_t v) {
    return milliseconds{v};
}

} // namespace

// Index 6 takes the high byte and index 7 the low one: length 300 (0x012C) stores 0x01 and then
// 0x2C.
void SetTelegramLen(std::uint8_t* buffer, std::uint16_t length) {
    buffer[6] = static_cast<std::uint8_t>(length >> 8);
    buffer[7] = static_cast<std::uint8_t>(length & 0xFF);
}

TComXprocess::TComXprocess()
    : TComXprocess([] { return std::make_unique<TermiosSerialDevice>(); }) {}

// The six events are made once here and never replaced, which is why RxCom() and TxCom() stay
// valid while the port is closed.
TComXprocess::TComXprocess(DeviceFactory factory)
    : Factory_(std::move(factory)), RxCom_(std::make_shared<Event>(true, false)),
      RxComInt_(std::make_shared<Event>(true, false)), TxCom_(std::make_shared<Event>(true, false)),
      TxComInt_(std::make_shared<Event>(true, false)),
      EventRx_(std::make_shared<Event>(false, true)),
      EventTx_(std::make_shared<Event>(false, true)), P_(std::make_unique<Impl>()) {
    DefaultThreads();
}

// Threads are joined, and the port closed by DestroyThreads, before the event names are removed.
TComXprocess::~TComXprocess() {
    DestroyThreads();
    UnregisterEvents();
}

// --- device selection -----------------------------------------------------------------

void TComXprocess::SetDevicePath(std::string path) {
    DevicePath_ = std::move(path);
}
void TComXprocess::SetPortLookup(PortLookup lookup) {
    Lookup_ = std::move(lookup);
}

std::string TComXprocess::MapPort(int port) const {
    return ComDevicePath(port, Lookup_);
}

std::string TComXprocess::DeviceName(const std::string& settings) const {
    // A set device path wins outright, and the settings string is then not even parsed.
    if (!DevicePath_.empty()) {
        return DevicePath_;
    }
    return DeviceName(ParseSettings(settings));
}

std::string TComXprocess::DeviceName(const ParsedSettings& parsed) const {
    if (!DevicePath_.empty()) {
        return DevicePath_;
    }
    // FieldsParsed of 0 means not even the port was read, so there is no device to name.
    return parsed.FieldsParsed >= 1 ? MapPort(parsed.Port) : std::string();
}

std::string TComXprocess::CurrentDevicePath() const {
    // Uses the port number stored by the last ConvertBaudrate.
    return DevicePath_.empty() ? MapPort(Port_) : DevicePath_;
}

// --- settings string and port -----------------------------------------------------------

int TComXprocess::ConvertBaudrate(const std::string& settings) {
    return ConvertBaudrate(ParseSettings(settings));
}

int TComXprocess::ConvertBaudrate(const ParsedSettings& parsed) {
    const int code = parsed.Code;
    // Fields are taken over as far as they were parsed, also when a later one fails.
    if (parsed.FieldsParsed >= 1) {
        Port_ = parsed.Port;
    }
    if (parsed.FieldsParsed >= 2) {
        Baud_ = parsed.Baudrate;
    }
    if (parsed.FieldsParsed >= 3) {
        DataBits_ = parsed.DataBits;
    }
    if (parsed.FieldsParsed >= 4) {
        Parity_ = parsed.Parity;
    }
    if (parsed.FieldsParsed >= 5) {
        StopBits_ = parsed.StopBits;
    }
    return code;
}

int TComXprocess::OpenComPort(const std::string& settings) {
    return OpenComPort(ParseSettings(settings));
}

int TComXprocess::OpenComPort(const ParsedSettings& parsed) {
    int code = ConvertBaudrate(parsed);
    // A settings error leaves an open port and its threads untouched, though the fields parsed so
    // far have already been stored.
    if (code == 0) {
        // Opening again while open would reset the states under running threads.
        if (ThreadsRunning_ || PortOpen_) {
            DestroyThreads();
            UnregisterEvents();
        }
        // CreateThreads must come first: OpenPort ends in EnableEvents, which starts the threads
        // on the events and buffers reset here. If the open fails, only ErrorCode_ tells, and the
        // threads are not started.
        CreateThreads();
        OpenPort();
    }
    return code;
}

int TComXprocess::ChangeBaudrate(const std::string& settings) {
    int code = ConvertBaudrate(settings);
    if (code == 0) {
        // Reconfigures an open line in place. The port number is stored but does not reopen a
        // different device, and on a closed port SetupDCB does nothing.
        SetupDCB();
    }
    return code;
}

void TComXprocess::CloseComPort() {
    DestroyThreads();
    UnregisterEvents();
    DefaultThreads();
}

void TComXprocess::SetCommMask(TCommMask mask) {
    CommMask_ = mask;
    if (PortOpen_) {
        // A reopen ends in EnableEvents, which only interrupts the running read thread so it waits
        // on the new descriptor.
        ReOpenPort();
    }
}

T3964Timing TComXprocess::Timing() const {
    return T3964Timing{BlockSize_,  Priority_,    Protocol_,     RetryStart_,
                       RetryError_, TimeOutChar_, TimeOutQuitt_, TimeOutReaction_};
}

void TComXprocess::SetTiming(const T3964Timing& t) {
    BlockSize_ = t.BlockSize;
    Priority_ = t.Priority;
    Protocol_ = t.Protocol;
    RetryStart_ = t.RetryStart;
    RetryError_ = t.RetryError;
    TimeOutChar_ = t.TimeOutChar;
    TimeOutQuitt_ = t.TimeOutQuitt;
    TimeOutReaction_ = t.TimeOutReaction;
}

void TComXprocess::Pause() {
    // Counted before sleeping, so a zero pause is still counted. The length goes through the
    // procedure clock, so a scaled clock shortens it.
    ++PausesTaken_;
    SleepMs(Time().Real(ConfigPause_));
}

void TComXprocess::ProcessError(int err) {
    // Only the last error is kept, and none of the callers stop because of it.
    ErrorCode_ = err;
}

void TComXprocess::OpenPort() {
    if (!Device_) {
        // The device is made once and reused by every later reopen.
        Device_ = Factory_();
    }
    const std::string path = CurrentDevicePath();
    if (path.empty()) {
        ProcessError(ENOENT);
        return;
    }
    if (int err = Device_->Open(path); err != 0) {
        ProcessError(err);
        return;
    }
    {
        std::lock_guard lock(P_->Mu);
        // Cleared under the lock before the threads can see the port as open again.
        P_->LineLost = false;
    }
    Pause();
    // Set before the steps below, because SetupDCB and SetSignal return early while PortOpen_ is
    // false.
    PortOpen_ = true;
    SetupDCB();
    Pause();
    SetSignal(msRTS, true);
    SetSignal(msDTR, true);
    Pause();
    // Called for its side effect of refreshing Cts_, Dsr_, Ring_ and Rlsd_.
    GetSignal(msCTS);
    EnableEvents();
}

void TComXprocess::SetupDCB() {
    if (!Device_ || !PortOpen_) {
        return;
    }
    Pause();
    LineSettings s;
    s.Baudrate = Baud_;
    s.DataBits = DataBits_;
    s.ParityMode = static_cast<Parity>(Parity_);
    s.Stop = static_cast<StopBits>(StopBits_);
    if (int err = Device_->Configure(s); err != 0) {
        ProcessError(err);
        return;
    }
    Pause();
    // The time a byte takes on the line, at least 1 ms: 10000 / 19200 baud rounds to 0.
    P_->BytePeriodMs = std::max<int>(1, Baud_ > 0 ? static_cast<int>(10000 / Baud_) : 1);
    Pause();
}

void TComXprocess::EnableEvents() {
    // Only received characters wake the read thread: modem-line and break events have no
    // work attached in this program, so the mask needs no counterpart here.
    Pause();
    // Threads start once per CreateThreads and DestroyThreads cycle, so later reopens never start
    // a second set.
    if (!ThreadsRunning_) {
        ThreadsRunning_ = true;
        // Ready for requests as soon as this returns, not only once the thread has run.
        TxState_ = csIdle;
        ReadThread_ = std::thread([this] { ReadThread(); });
        WriteThread_ = std::thread([this] { WriteThread(); });
        TimeOutThread_ = std::thread([this] { TimeOutThread(); });
    } else {
        Break_WaitCommEvent(); // a reopened port: the read thread waits on the new line
    }
}

void TComXprocess::ClosePort() {
    // Returns at once when already closed, so DestroyThreads after a failed open or a second close
    // does no harm.
    if (!PortOpen_ || !Device_) {
        return;
    }
    // Every step is tried even when one fails: a line that went away (an unplugged adapter)
    // still has to give up its descriptor, and nothing here waits for unsent bytes.
    if (int err = Device_->Purge(true, true); err != 0) {
        ProcessError(err);
    }
    Pause();
    SetSignal(msRTS, false);
    SetSignal(msDTR, false);
    Pause();
    GetSignal(msCTS);
    // Cleared before Close so that no signal or write step of this object reaches a descriptor
    // being closed.
    PortOpen_ = false;
    Pause();
    Device_->Close();
}

void TComXprocess::ReOpenPort() {
    ClosePort();
    OpenPort();
}

void TComXprocess::CreateThreads() {
    DefaultThreads();
    // The port number names the events, so port 1 gives "Rx_Com1", "Tx_Com1" and so on.
    const std::string n = std::to_string(Port_);
    RxCom_->Reset();
    RxComInt_->Reset();
    TxCom_->Reset();
    TxComInt_->Reset();
    EventRx_->Set();
    EventTx_->Set();
    P_->Stop.Reset();
    P_->ReadWake.Reset();
    EventNames_ = {"Rx_Com" + n,     "Rx_Com_Int" + n, "Tx_Com" + n,
                   "Tx_Com_Int" + n, "Event_Rx" + n,   "Event_Tx" + n};
    const std::shared_ptr<Event>* events[] = {&RxCom_,    &RxComInt_, &TxCom_,
                                              &TxComInt_, &EventRx_,  &EventTx_};
    for (std::size_t i = 0; i < EventNames_.size(); ++i) {
        RegisterNamedEvent(EventNames_[i], *events[i]);
    }
    {
        std::lock_guard lock(P_->Mu);
        // For RK512 the block size gets 10 bytes more before MaxBodySize sizes the output buffer.
        const std::size_t block = BlockSize_ + (Protocol_ == fcRK512 ? 10u : 0u);
        P_->Out.assign(MaxBodySize(block), 0);
    }
    Terminate_ = false;
}

void TComXprocess::UnregisterEvents() {
    const Event* events[] = {RxCom_.get(),    RxComInt_.get(), TxCom_.get(),
                             TxComInt_.get(), EventRx_.get(),  EventTx_.get()};
    // Loops over the registered names, so it does nothing when none were registered. The order
    // must match the one in CreateThreads.
    for (std::size_t i = 0; i < EventNames_.size(); ++i) {
        UnregisterNamedEvent(EventNames_[i], events[i]);
    }
    EventNames_.clear();
}

void TComXprocess::DestroyThreads() {
    Terminate_ = true;
    // A thread that already reported csTerminate keeps it, and every other one is told to break.
    for (auto* s : {&ReadThreadState_, &WriteThreadState_, &TimeOutThreadState_}) {
        if (*s != csTerminate) {
            *s = csBreak;
        }
    }
    // Every wake source is signalled before ClosePort, so a thread blocked in a wait returns and
    // the joins below end.
    P_->Stop.Set();
    Break_WaitCommEvent();
    TxComInt_->Set();
    RxComInt_->Set();
    ClosePort();
    // Every wait of the threads ends on the signals above, so the joins are prompt; joining
    // (rather than waiting a while and going on) means no thread outlives this object.
    for (std::thread* t : {&ReadThread_, &WriteThread_, &TimeOutThread_}) {
        if (t->joinable()) {
            t->join();
        }
    }
    ThreadsRunning_ = false;
}

void TComXprocess::DefaultThreads() {
    // Receive and fetch stay refused until the user gives buffers, while the transmit record
    // starts free.
    RxState_ = csDeny;
    TxState_ = csDeny;
    ReadThreadState_ = csNone;
    WriteThreadState_ = csNone;
    TimeOutThreadState_ = csDeny;
    std::lock_guard lock(P_->Mu);
    P_->Rx = TReqBuf{csDeny, 0, 0, 0, nullptr};
    P_->Fetch = TReqBuf{csDeny, 0, 0, 0, nullptr};
    P_->Tx = TReqBuf{csFree, 0, 0, 0, nullptr};
    P_->ReactionPending = false;
    P_->ReactionSent = false;
    P_->ReactionReceived = false;
    P_->Reaction = {};
}

// --- character and line operations -------------------------------------------------------

void TComXprocess::WriteChar(std::uint8_t c) {
    if (!Device_ || !PortOpen_) {
        return;
    }
    // A negative result is taken as a negated error number, and a short write is recorded as
    // ETIMEDOUT.
    long n = Device_->Write(&c, 1, Ms(TimeOutChar_));
    if (n != 1) {
        ProcessError(n < 0 ? static_cast<int>(-n) : ETIMEDOUT);
    }
}

void TComXprocess::Break(int ms) {
    // If asserting the break fails there is nothing to release. A negative duration sleeps zero.
    if (!Device_ || !PortOpen_ || Device_->SetBreak(true) != 0) {
        return;
    }
    SleepMs(milliseconds{std::max(ms, 0)});
    Device_->SetBreak(false);
}

void TComXprocess::SetSignal(eModemSignalOut signal, bool on) {
    if (!Device_ || !PortOpen_) {
        return;
    }
    // Failures are only recorded, and the caller gets no result.
    int err = signal == msRTS ? Device_->SetRTS(on) : Device_->SetDTR(on);
    if (err != 0) {
        ProcessError(err);
    }
}

bool TComXprocess::GetSignal(eModemSignalIn signal) {
    if (!Device_ || !PortOpen_) {
        return false;
    }
    std::uint32_t bits = 0;
    // When the status read fails, bits stays 0 and all four lines read as off.
    if (int err = Device_->ModemStatus(bits); err != 0) {
        ProcessError(err);
    }
    Cts_ = (bits & kModemCTS) != 0;
    Dsr_ = (bits & kModemDSR) != 0;
    Ring_ = (bits & kModemRing) != 0;
    Rlsd_ = (bits & kModemRLSD) != 0;
    switch (signal) {
    case msCTS:
        return Cts_;
    case msDSR:
        return Dsr_;
    case msRLSD:
        return Rlsd_;
    case msRing:
        return Ring_;
    }
    return false;
}

void TComXprocess::ZapRxQueue() {
    if (Device_ && PortOpen_) {
        if (int err = Device_->Purge(false, true); err != 0) {
            ProcessError(err);
        }
    }
}

void TComXprocess::Break_WaitCommEvent() {
    if (Device_) {
        Device_->Interrupt();
    }
    // ReadWake is set even without a device, so a read thread waiting on it still wakes.
    P_->ReadWake.Set();
}

// --- request buffers -------------------------------------------------------------------

void TComXprocess::SetRxBuffer(std::uint8_t* buffer, int length) {
    {
        std::lock_guard lock(P_->Mu);
        // A null buffer or negative length becomes length 0, which refuses reception (csDeny).
        if (buffer == nullptr || length < 0) {
            length = 0;
        }
        P_->Rx.Count = 0;
        P_->Rx.Error = 0;
        P_->Rx.Buffer = buffer;
        P_->Rx.Length = length;
        RxState_ = length >= 1 ? csSync : csDeny;
        if (length < 1) {
            P_->Rx.Status = csDeny;
        }
    }
    // With a usable buffer, SetRxBufferFree marks it free and wakes the read thread.
    if (RxState_ != csDeny) {
        SetRxBufferFree();
    }
}

void TComXprocess::SetRxBufferFree() {
    {
        std::lock_guard lock(P_->Mu);
        P_->Rx.Count = 0;
        P_->Rx.Error = 0;
        // Each freed buffer gives the next block the full RetryError_ repetitions again.
        P_->BlockRetry = RetryError_;
        const bool set = P_->Rx.Buffer != nullptr && P_->Rx.Length >= 1;
        RxState_ = set ? csSync : csDeny;
        P_->Rx.Status = set ? csFree : csDeny;
        P_->PartnerHeader = {};
        P_->PartnerHeaderLen = 0;
    }
    // RxCom is reset so the user waits for the next block, and RxComInt wakes the read thread.
    RxCom_->Reset();
    RxComInt_->Set();
}

bool TComXprocess::SetRxFetch(std::uint8_t* buffer, int length) {
    {
        std::lock_guard lock(P_->Mu);
        P_->Fetch.Buffer = buffer;
        P_->Fetch.Length = buffer == nullptr || length < 0 ? 0 : length;
    }
    SetRxFetchFree();
    // True only when a positive-length fetch buffer was accepted.
    return FetchBuffer().Length > 0;
}

void TComXprocess::SetRxFetchFree() {
    std::lock_guard lock(P_->Mu);
    P_->Fetch.Count = 0;
    P_->Fetch.Error = 0;
    P_->Fetch.Status = P_->Fetch.Length >= 1 ? csFree : csDeny;
}

bool TComXprocess::SetTxBuffer(std::uint8_t* buffer, int length) {
    {
        std::lock_guard lock(P_->Mu);
        eComStatus st = TxState_;
        // A request is refused while another is running. TxCom is set so a caller waiting on it
        // returns at once, and TxState_ is left as it was.
        if (st != csIdle && st != csReady) {
            TxCom_->Set();
            return false;
        }
        // The fetch area is freed so the reaction of the new request can be stored.
        P_->Fetch.Count = 0;
        P_->Fetch.Error = 0;
        P_->Fetch.Status = P_->Fetch.Length >= 1 ? csFree : csDeny;
        if (buffer == nullptr || length < 0) {
            length = 0; // nothing to send: the write thread reports it (31)
        }
        P_->Tx = TReqBuf{csWrite, 0, 0, length, buffer};
        TxState_ = csIdle;
        P_->TxHeader = {};
        P_->TxHeaderLen = 0;
        P_->ReactionReceived = false;
    }
    // Reset so the caller waits for this request's end, and TxComInt wakes the write thread.
    TxCom_->Reset();
    TxComInt_->Set();
    return true;
}

TReqBuf TComXprocess::RxBuffer() const {
    std::lock_guard lock(P_->Mu);
    return P_->Rx;
}

TReqBuf TComXprocess::RxBuffer(std::uint32_t& acceptedAtEnd) const {
    std::lock_guard lock(P_->Mu);
    // Read under the same lock as Rx, so the count matches the result returned with it.
    acceptedAtEnd = P_->RxAcceptedAtEnd;
    return P_->Rx;
}

TReqBuf TComXprocess::FetchBuffer() const {
    std::lock_guard lock(P_->Mu);
    return P_->Fetch;
}

TReqBuf TComXprocess::TxBuffer() const {
    std::lock_guard lock(P_->Mu);
    return P_->Tx;
}

std::uint32_t TComXprocess::AcceptedRequests() const {
    std::lock_guard lock(P_->Mu);
    return P_->Accepted;
}

} // namespace kvr4
