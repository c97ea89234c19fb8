// The 3964R block procedure of TComXprocess: the write thread sends the one outstanding
// request, the read thread receives the partner's blocks and feeds the transmitter the
// partner's acknowledgements, the time-out thread watches the receiving side.
#include "platform/Threads.h"
#include "serial/ComxproImpl.h"
#include "serial/Frame3964.h"

#include <algorithm>
#include <cerrno>

namespace kvr4 {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

bool TransmitterOwns(eComStatus tx) {
    return tx == csSync || tx == csWrite || tx == csRetry || tx == csQuitt;
}

} // namespace

const ProcedureClock& TComXprocess::Time() const {
    return *P_->Time;
}

void TComXprocess::SetProcedureClock(std::shared_ptr<const ProcedureClock> clock) {
    // The threads read the clock without a lock: it changes only while they do not run.
    if (!ThreadsRunning_ && clock) {
        P_->Time = std::move(clock);
    }
}

// The transmit result is written only while the request has not already failed: the first
// failure of a request is the one reported.
void TComXprocess::FinishTxLocked(eComStatus status, int error) {
    TReqBuf& tx = P_->Tx;
    if (tx.Status != csError && tx.Status != csTimeOut) {
        tx.Status = status;
        tx.Error = error;
    }
}

void TComXprocess::EndRequestLocked(eComStatus status, int error) {
    FinishTxLocked(status, error);
    TxState_ = csReady;
    TxCom_->Set();
}

void TComXprocess::MarkActivity() {
    Activity_ = true;
}

// The time-out thread sleeps without a time-out while nothing is to be watched; every
// change into a watched receive state wakes it, so that it starts the right wait.
void TComXprocess::KickTimeOut() {
    RxComInt_->Set();
}

// The receive buffer holds a result for the user: a block or a failure. What had been
// accepted of this side's requests by now is noted with it, so that the user can tell a
// block that came in before its request was accepted from one that came after, however
// late it looks.
void TComXprocess::CompleteRxLocked() {
    RxState_ = csReady;
    P_->RxAcceptedAtEnd = P_->Accepted;
    RxCom_->Set();
}

milliseconds TComXprocess::BlockWriteTime(std::size_t length) const {
    // A block must leave within the time the line needs for it plus the acknowledgement
    // delay (254 bytes at 9600 baud: 254 x 1 ms + 550 ms), and never later than one
    // character delay per byte. The line's time is wall time, the procedure's times run on
    // its clock.
    const auto perChar = milliseconds{TimeOutChar_} * static_cast<long>(length);
    const auto onLine = milliseconds{P_->BytePeriodMs.load()} * static_cast<long>(length) +
                        Time().Real(milliseconds{TimeOutQuitt_});
    return std::min(Time().Real(perChar), onLine);
}

// ----------------------------------------------------------------------------------------
// Write thread

void TComXprocess::WriteThread() {
    SetCurrentThreadPriority(ThreadPriority::Highest);
    eComStatus expected = csNone;
    WriteThreadState_.compare_exchange_strong(expected, csResume);
    for (;;) {
        if (Terminate_) {
            WriteThreadState_ = csBreak;
        }
        if (WriteThreadState_ == csBreak) {
            std::lock_guard lock(P_->Mu);
            TxState_ = csBreak;
            // A request still under way ends as stopped; a finished one keeps its result.
            if (P_->Tx.Status == csWrite || P_->Tx.Status == csWaiting) {
                P_->Tx.Status = csBreak;
                P_->Tx.Error = 0;
            }
            TxCom_->Set();
            break;
        }
        const bool signalled = TxComInt_->WaitFor(Time().Real(WriterWait()));
        TxComInt_->Reset();
        if (Terminate_) {
            continue;
        }
        WriteStep(signalled);
    }
    WriteThreadState_ = csTerminate;
}

// How long the write thread may sleep in the current transmit state. The states that end by
// time keep a deadline, so that a wake-up for another reason does not restart their clock.
milliseconds TComXprocess::WriterWait() {
    std::lock_guard lock(P_->Mu);
    switch (TxState_.load()) {
    case csIdle:
    case csReady:
    case csDeny:
        // Nothing here ends by time: the next request or reaction sets Tx_Com_Int.
        return kInfinite;
    case csSync:
    case csWrite:
    case csQuitt:
    case csWaiting: {
        auto left = std::chrono::ceil<milliseconds>(P_->Deadline - Time().Now());
        return std::max(left, milliseconds{0});
    }
    default:
        return milliseconds{TimeOutQuitt_};
    }
}

void TComXprocess::StartLocked() {
    P_->DleForStart = false;
    TxState_ = csSync;
    P_->Deadline = Time().Now() + milliseconds{TimeOutQuitt_};
    WriteChar(STX);
}

void TComXprocess::WriteStep(bool signalled) {
    std::unique_lock lock(P_->Mu);
    const eProtocolType protocol = EffectiveProtocol(Protocol_);
    const bool expired = Time().Now() >= P_->Deadline;
    switch (TxState_.load()) {
    case csIdle:
        if (protocol == fcRK512 && P_->ReactionPending && !P_->ReactionSent) {
            const auto& r = P_->Reaction;
            P_->OutLen = BuildBody({}, r, false, true, P_->Out);
            P_->ReactionSent = true;
            P_->SendingReaction = true;
            P_->StartRetry = RetryStart_;
            P_->ErrorRetry = RetryError_;
            P_->Conflict = false;
            StartLocked();
        } else if (P_->Tx.Status == csWrite) {
            P_->SendingReaction = false;
            if (P_->LineLost) {
                EndRequestLocked(csError, kErrTxLineLost);
                break;
            }
            if (int err = BuildRequestLocked(); err != 0) {
                EndRequestLocked(csError, err);
                break;
            }
            P_->StartRetry = RetryStart_;
            P_->ErrorRetry = RetryError_;
            P_->Conflict = false;
            StartLocked();
        }
        break;
    case csQuitt:
        if (P_->ReactionSent && expired) {
            DropReactionLocked(); // no acknowledgement of this side's reaction telegram
        }
        break;
    case csSync:
        if (P_->DleForStart) {
            SendBlock(lock);
        } else if (expired) {
            RepeatStartLocked();
        }
        break;
    case csSuspend:
        // The counters are not reloaded here: a partner that answers every STX with a
        // block of its own would otherwise keep the request alive for ever. The lost
        // conflict counts as a start attempt when the request starts again.
        //
        // A partner that never repeats its block (it gave up, or this side refused it for
        // want of a free receive buffer) would keep the request suspended for ever: after
        // as many acknowledgement delays as there are start attempts (6 x 550 ms) without
        // a block under way, the request ends as a lost start.
        if (!signalled && RxState_ != csRead && --P_->SuspendLeft <= 0) {
            EndRequestLocked(csTimeOut, kErrTxNoStartNak);
        }
        break;
    case csRetry:
        lock.unlock();
        P_->Stop.WaitFor(Time().Real(milliseconds{TimeOutChar_}));
        lock.lock();
        if (TxState_ == csRetry && !Terminate_) {
            P_->Conflict = true;
            RepeatStartLocked();
        }
        break;
    case csWrite:
        // The closing DLE ends the request in the read thread; here only its absence.
        if (!expired) {
            break;
        }
        if (--P_->ErrorRetry > 0) {
            StartLocked();
        } else {
            EndRequestLocked(csTimeOut, kErrTxNoAck);
        }
        break;
    case csWaiting:
        if (protocol != fcRK512) {
            TxState_ = csIdle;
            TxCom_->Set();
        } else if (P_->ReactionReceived) {
            EndRequestLocked(csReady, 0);
        } else if (expired) {
            EndRequestLocked(csTimeOut, kErrTxNoReaction);
        } else if (P_->Tx.Status == csWrite) {
            P_->Tx.Status = csWaiting; // accepted; the reaction telegram is awaited
        }
        break;
    case csError:
        if (signalled) {
            RepeatStartLocked();
        } else {
            EndRequestLocked(csTimeOut, kErrTxErrorState);
        }
        break;
    default:
        break;
    }
}

// Step A: STX again while start attempts are left.
void TComXprocess::RepeatStartLocked() {
    if (--P_->StartRetry > 0) {
        StartLocked();
        return;
    }
    if (P_->SendingReaction) {
        DropReactionLocked();
        return;
    }
    EndRequestLocked(csTimeOut, P_->Conflict ? kErrTxNoStartNak : kErrTxNoStart);
}

void TComXprocess::DropReactionLocked() {
    P_->ReactionPending = false;
    P_->ReactionSent = false;
    P_->SendingReaction = false;
    TxState_ = csIdle;
}

// Step B: the partner answered STX with DLE; the whole prepared block goes out in one write,
// so that the line is not idle between the partner's DLE and the body.
void TComXprocess::SendBlock(std::unique_lock<std::mutex>& lock) {
    TxState_ = P_->SendingReaction ? csQuitt : csWrite;
    --P_->ErrorRetry;
    const std::size_t length = P_->OutLen;
    const std::uint8_t* data = P_->Out.data();
    P_->Deadline = Clock::time_point::max(); // the write has its own limit
    lock.unlock();
    long n = Device_->Write(data, length, BlockWriteTime(length));
    lock.lock();
    if (n == static_cast<long>(length)) {
        if (TxState_ == csWrite || TxState_ == csQuitt) {
            P_->Deadline = Time().Now() + milliseconds{TimeOutQuitt_};
        }
        return;
    }
    ProcessError(n < 0 ? static_cast<int>(-n) : ETIMEDOUT);
    if (P_->ErrorRetry > 0) {
        // The acknowledgement time-out that follows repeats the start.
        P_->DleForStart = false;
        TxState_ = csSync;
        P_->Deadline = Time().Now() + milliseconds{TimeOutQuitt_};
        return;
    }
    if (P_->SendingReaction) {
        DropReactionLocked();
        return;
    }
    EndRequestLocked(csTimeOut, kErrTxWriteTimeout);
}

// Builds the block of a new request into the output buffer; returns 0 or the error code.
int TComXprocess::BuildRequestLocked() {
    TReqBuf& tx = P_->Tx;
    const eProtocolType protocol = EffectiveProtocol(Protocol_);
    const int block = BlockSize_ + (protocol == fcRK512 ? 10 : 0);
    const int length = tx.Buffer != nullptr ? tx.Length : 0;
    if (length > block) {
        // A request that does not fit one block is refused whole: sending its first block
        // alone would look like success to the caller while the rest never left.
        return kErrTxTooLong;
    }
    if (length <= 0) {
        return kErrTxEmpty;
    }
    std::uint8_t* data = tx.Buffer;
    if (SwapWord_) {
        if (length % 2 != 0) {
            return kErrTxOddSwap;
        }
        for (int i = 0; i < length; i += 2) {
            std::swap(data[i], data[i + 1]);
        }
    }
    if (protocol == fcRK512) {
        const int keep = data[2] != 0 && length >= 5 ? std::min(length, 10) : std::min(length, 4);
        std::copy_n(data, keep, P_->TxHeader.begin());
        P_->TxHeaderLen = keep;
    }
    const std::size_t need = MaxBodySize(static_cast<std::size_t>(length));
    if (P_->Out.size() < need) {
        P_->Out.resize(need);
    }
    P_->OutLen =
        BuildBody({}, std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)), false,
                  protocol != fc3964, P_->Out);
    tx.Count += length;
    return 0;
}

// ----------------------------------------------------------------------------------------
// Read thread

void TComXprocess::ReadThread() {
    SetCurrentThreadPriority(ThreadPriority::Highest);
    eComStatus expected = csNone;
    ReadThreadState_.compare_exchange_strong(expected, csResume);
    for (;;) {
        bool lost = false;
        {
            std::lock_guard lock(P_->Mu);
            lost = P_->LineLost;
        }
        LineWait w = LineWait::Interrupted;
        if (lost) {
            // The line is gone and reports so at once on every wait: wait for a wake-up
            // instead, so that a dead line costs no CPU.
            P_->ReadWake.Wait();
        } else {
            w = Device_->WaitForInput(kInfinite);
        }
        if (Terminate_) {
            ReadThreadState_ = csBreak;
            break;
        }
        if (ReadThreadState_ == csTimeOut) {
            ReportReceiveTimeOut();
        }
        if (ReadThreadState_ != csResume) {
            continue;
        }
        if (w == LineWait::Readable || w == LineWait::HangUp) {
            Read3964Proc();
            if (w == LineWait::HangUp) {
                std::lock_guard lock(P_->Mu);
                LineLostLocked();
            }
        } else if (w == LineWait::Failed) {
            ProcessError(errno);
        }
    }
    ReadThreadState_ = csTerminate;
}

void TComXprocess::ReportReceiveTimeOut() {
    {
        std::lock_guard lock(P_->Mu);
        P_->Rx.Error = RxState_ != csRead ? kErrRxBlockTimeout : kErrRxCharTimeout;
        P_->Rx.Status = csTimeOut;
        RxState_ = csReady;
        P_->RxAcceptedAtEnd = P_->Accepted;
    }
    ReadThreadState_ = csResume;
    Break(10);
    RxCom_->Set();
}

// The partner closed its side or the adapter was unplugged: nothing more will arrive, so a
// request in progress ends now with its own code instead of running into its time-out (an
// RK512 reaction would otherwise keep a job waiting for TimeOutReaction, 5 s).
void TComXprocess::LineLostLocked() {
    if (P_->LineLost) {
        return;
    }
    P_->LineLost = true;
    const eComStatus rx = RxState_;
    if ((rx == csSync || rx == csRead) && P_->Rx.Buffer != nullptr) {
        P_->Rx.Status = csError;
        P_->Rx.Error = kErrRxLineLost;
        CompleteRxLocked();
    }
    const eComStatus tx = TxState_;
    if (tx != csIdle && tx != csReady && tx != csDeny && tx != csFree && tx != csNone) {
        EndRequestLocked(csError, kErrTxLineLost);
        TxComInt_->Set(); // the write thread drops its deadline
    }
}

void TComXprocess::Read3964Proc() {
    std::array<std::uint8_t, 512> chunk{};
    for (;;) {
        long n = Device_->Read(chunk.data(), chunk.size());
        if (n < 0) {
            ProcessError(static_cast<int>(-n));
            if (n == -EIO) {
                std::lock_guard lock(P_->Mu);
                LineLostLocked();
            }
            return;
        }
        if (n == 0) {
            return;
        }
        std::lock_guard lock(P_->Mu);
        for (long i = 0; i < n; ++i) {
            if (OnByteLocked(chunk[static_cast<std::size_t>(i)])) {
                break; // a block started: what followed its STX was discarded
            }
        }
    }
}

// Returns true when the rest of the bytes read so far is to be discarded.
bool TComXprocess::OnByteLocked(std::uint8_t c) {
    const eComStatus tx = TxState_;
    if (TransmitterOwns(tx)) {
        TransmitterByteLocked(tx, c);
        return false;
    }
    return ReceiverByteLocked(c);
}

// Step T: the partner's answers to this side's block.
void TComXprocess::TransmitterByteLocked(eComStatus tx, std::uint8_t c) {
    const eProtocolType protocol = EffectiveProtocol(Protocol_);
    switch (tx) {
    case csSync:
        if (c == DLE) {
            P_->DleForStart = true;
            TxComInt_->Set();
        } else if (c == STX) {
            // Start conflict. The partner's STX is not answered: it repeats it after its own
            // acknowledgement delay and is then received.
            TxState_ = Priority_ == prLow ? csSuspend : csRetry;
            P_->Conflict = true;
            P_->SuspendLeft = RetryStart_;
            TxComInt_->Set();
        } else if (c == NAK) {
            TxState_ = csRetry;
            TxComInt_->Set();
        }
        break;
    case csWrite:
        if (c == NAK) {
            TxState_ = csRetry;
            TxComInt_->Set();
        } else if (c == DLE) {
            // The block is accepted. The transmitter leaves csWrite here, before the next
            // byte is looked at: a partner that starts its answer right after its DLE must
            // find its STX taken by the receiver, not swallowed by a transmitter still
            // waiting for the write thread to run.
            ++P_->Accepted;
            if (protocol == fcRK512) {
                TxState_ = csWaiting;
                P_->Deadline = Time().Now() + milliseconds{TimeOutReaction_};
            } else {
                EndRequestLocked(csReady, 0);
            }
            TxComInt_->Set();
        }
        break;
    case csQuitt:
        // The partner's DLE accepts this side's reaction telegram. Done here rather than by
        // the write thread, so that a block the partner starts right after its DLE already
        // finds the transmitter idle. Anything else drops the reaction: no request of the
        // caller is under way, so there is no one to report to.
        DropReactionLocked();
        TxComInt_->Set();
        break;
    case csRetry:
        // RK512: after a refusal the partner has nothing to say until this side starts
        // again. The request ends here, and the caller learns of it.
        if (protocol == fcRK512) {
            TxState_ = csIdle;
            FinishTxLocked(csError, kErrTxUnexpected);
            TxComInt_->Set();
            TxCom_->Set();
        }
        break;
    default:
        break;
    }
}

// Step R: the partner's own blocks.
bool TComXprocess::ReceiverByteLocked(std::uint8_t c) {
    const eComStatus rx = RxState_;
    if (rx == csSync && c == STX) {
        StartBlockLocked();
        return true;
    }
    if (rx == csRead) {
        InBlockByteLocked(c);
        return false;
    }
    // While an unread block waits (or no buffer is set), every new attempt of the partner
    // is refused.
    if (c != NAK) {
        WriteChar(NAK);
    }
    return false;
}

void TComXprocess::StartBlockLocked() {
    TReqBuf& rx = P_->Rx;
    P_->ContinuationExpected = rx.Count != 0;
    P_->CharCount = 0;
    P_->Stored = 0;
    P_->DleSeen = false;
    P_->EndSeen = false;
    P_->Bcc = 0;
    // Whatever else waits belongs to no block: the partner sends its body only after DLE.
    if (Device_->Purge(false, true) != 0) {
        ProcessError(errno);
    }
    MarkActivity();
    WriteChar(DLE);
    rx.Error = 0;
    RxState_ = csRead;
    if (EffectiveProtocol(Protocol_) == fcRK512) {
        P_->Hdr = {};
        P_->Phase = RkPhase::Header;
    } else {
        rx.Status = csDeny; // a block is in progress
    }
    KickTimeOut();
}

void TComXprocess::InBlockByteLocked(std::uint8_t c) {
    const eProtocolType protocol = EffectiveProtocol(Protocol_);
    if (P_->EndSeen) {
        EndOfBlockLocked(true, c); // the block check character, never doubled
        return;
    }
    P_->Bcc ^= c;
    if (c != DLE && c != ETX) {
        // A DLE before it stays remembered: a lone DLE inside a block is a framing fault,
        // and the block then never sees its end (the partner's DLE ETX is read as a data
        // DLE and an ETX), so it ends in the character delay error instead of passing
        // with a byte lost.
        StoreLocked(c);
        P_->LastChar = c;
        return;
    }
    if (P_->DleSeen) {
        P_->DleSeen = false;
        if (c == ETX) {
            P_->EndSeen = true;
            if (protocol == fc3964) {
                EndOfBlockLocked(false, 0);
            }
        } else {
            StoreLocked(DLE);
        }
        return;
    }
    if (c == ETX) {
        StoreLocked(c);
        P_->LastChar = c;
    } else {
        P_->DleSeen = true;
    }
}

void TComXprocess::StoreLocked(std::uint8_t c) {
    if (EffectiveProtocol(Protocol_) == fcRK512) {
        StoreRkLocked(c);
    } else {
        StoreDataLocked(c);
    }
}

// Step S: one user byte into the receive buffer behind the data kept so far.
void TComXprocess::StoreDataLocked(std::uint8_t c) {
    TReqBuf& rx = P_->Rx;
    if (rx.Buffer == nullptr || rx.Count + P_->Stored >= rx.Length) {
        rx.Error = kErrRxOverflow;
        rx.Status = csError;
        return;
    }
    rx.Buffer[rx.Count + P_->Stored] = c;
    ++P_->Stored;
    MarkActivity();
}

// Step S for RK512: the first four bytes tell a reaction telegram (bytes 1 and 3 zero) from
// the partner's own telegram; a reaction's data go to the fetch buffer.
void TComXprocess::StoreRkLocked(std::uint8_t c) {
    const int n = ++P_->CharCount;
    MarkActivity();
    if (n == 1 && P_->ContinuationExpected && c != 0xFF) {
        P_->Rx.Error = kErrRxNoContinuation;
        P_->Rx.Status = csError;
    }
    if (n <= 4) {
        P_->Hdr[static_cast<std::size_t>(n - 1)] = c;
        if (n < 4) {
            return;
        }
        if (P_->Hdr[0] == 0 && P_->Hdr[2] == 0) {
            // Only a request whose block was accepted awaits a reaction, and only its
            // first one. Any other one is late (the answer to an earlier, abandoned
            // request) or a repetition: it is received and acknowledged, but it neither
            // fills the fetch buffer nor ends a request. The transmitter stays in
            // csWaiting after the reaction until the write thread ends the request, so the
            // reaction already received decides, not how far the write thread has got.
            P_->StrayReaction = TxState_ != csWaiting || P_->ReactionReceived;
            if (!P_->StrayReaction) {
                P_->Fetch.Status = P_->Fetch.Status == csError ? csError : csDeny;
            }
            P_->Phase = RkPhase::ReactionData;
            return;
        }
        if (P_->Hdr[0] == 0xFF) {
            P_->Phase = RkPhase::Data;
        } else {
            std::copy(P_->Hdr.begin(), P_->Hdr.end(), P_->PartnerHeader.begin());
            P_->PartnerHeaderLen = 4;
            P_->Phase = RkPhase::HeaderRest;
        }
        if (P_->Rx.Status != csError) {
            P_->Rx.Status = csDeny;
        }
        return;
    }
    switch (P_->Phase) {
    case RkPhase::HeaderRest:
        P_->PartnerHeader[static_cast<std::size_t>(P_->PartnerHeaderLen++)] = c;
        if (P_->PartnerHeaderLen == 10) {
            P_->Phase = RkPhase::Data;
        }
        break;
    case RkPhase::Data:
        StoreDataLocked(c);
        break;
    case RkPhase::ReactionData: {
        if (P_->StrayReaction) {
            break;
        }
        // The fetch buffer holds exactly Length data bytes.
        TReqBuf& f = P_->Fetch;
        const int index = n - 5;
        if (f.Buffer == nullptr || index >= f.Length) {
            f.Status = csError;
            f.Error = kErrFetchOverflow;
        } else {
            f.Buffer[index] = c;
        }
        break;
    }
    case RkPhase::Header:
        break;
    }
}

// Step E: the end of a block; `hasCheck` tells whether `bcc` was received.
void TComXprocess::EndOfBlockLocked(bool hasCheck, std::uint8_t bcc) {
    const eProtocolType protocol = EffectiveProtocol(Protocol_);
    const bool good = !hasCheck || protocol == fc3964 || bcc == P_->Bcc;
    if (protocol == fcRK512) {
        EndOfRkBlockLocked(good);
        return;
    }
    if (!good) {
        RejectBlockLocked();
        return;
    }
    if (!DropConflictBlockLocked()) {
        P_->Rx.Count += P_->Stored;
        CompleteRxLocked();
    }
    WriteChar(DLE);
    RestartSuspendedLocked();
}

// With DropConflictBlocks, a good block that won a start conflict against this side's
// request is dropped here, when it completes, and not when the user gets round to it: the
// partner's answer to the request may follow at once. True when it was dropped; the receive
// buffer is then free as after SetRxBufferFree. A block that failed is still reported.
bool TComXprocess::DropConflictBlockLocked() {
    TReqBuf& rx = P_->Rx;
    if (!DropConflictBlocks_ || TxState_ != csSuspend || rx.Error != 0) {
        return false;
    }
    rx.Count = 0;
    rx.Status = rx.Buffer != nullptr && rx.Length >= 1 ? csFree : csDeny;
    P_->BlockRetry = RetryError_;
    P_->PartnerHeader = {};
    P_->PartnerHeaderLen = 0;
    RxState_ = csSync;
    KickTimeOut();
    return true;
}

// A block whose check failed: the partner may repeat it until the block-retry counter (set
// by SetRxBufferFree, so bad blocks count since the buffer was last freed) runs out.
void TComXprocess::RejectBlockLocked() {
    if (P_->BlockRetry > 0) {
        --P_->BlockRetry;
    }
    if (P_->BlockRetry > 0) {
        RxState_ = csSync;
        MarkActivity();
        KickTimeOut();
    } else {
        P_->Rx.Status = csError;
        P_->Rx.Error = kErrRxCheck;
        CompleteRxLocked();
    }
    WriteChar(NAK);
}

// After a start conflict lost with prLow, the own block is started again once the partner's
// block is in. The restart is the next start attempt of the same request: with RetryStart 6
// a partner that wins every conflict ends the request with 34 after six STX, whatever it
// sends in between.
void TComXprocess::RestartSuspendedLocked() {
    if (TxState_ == csSuspend) {
        P_->Conflict = true;
        RepeatStartLocked();
    }
}

void TComXprocess::EndOfRkBlockLocked(bool good) {
    TReqBuf& rx = P_->Rx;
    switch (P_->Phase) {
    case RkPhase::Header:
    case RkPhase::HeaderRest:
        if (!good) {
            RejectBlockLocked();
            return;
        }
        rx.Status = csError;
        rx.Error = P_->Phase == RkPhase::Header ? kErrRxNoHeader : kErrRxShortHeader;
        CompleteRxLocked();
        WriteChar(DLE);
        RestartSuspendedLocked();
        return;
    case RkPhase::Data: {
        if (!good) {
            RejectBlockLocked();
            return;
        }
        rx.Count += P_->Stored;
        // The announced length: header bytes 7 and 8, big-endian, in 16-bit words for the
        // data types D and X, else in bytes.
        const std::uint8_t type = P_->PartnerHeader[3];
        int announced = (P_->PartnerHeader[6] << 8) | P_->PartnerHeader[7];
        if (type == 'D' || type == 'X') {
            announced *= 2;
        }
        if (rx.Count < announced) {
            RxState_ = csSync; // the next block of this telegram follows
            KickTimeOut();
        } else {
            if (rx.Count > announced && rx.Error == 0) {
                rx.Error = kErrRxTooMuch;
                rx.Status = csError;
            }
            const auto error = static_cast<std::uint8_t>(rx.Error);
            if (!DropConflictBlockLocked()) {
                if (rx.Status == csDeny) {
                    rx.Status = csReady;
                }
                CompleteRxLocked();
            }
            P_->Reaction = {0x00, 0x00, 0x00, error};
            P_->ReactionPending = true;
            P_->ReactionSent = false;
            TxComInt_->Set();
        }
        WriteChar(DLE);
        RestartSuspendedLocked();
        return;
    }
    case RkPhase::ReactionData: {
        if (!good) {
            RxState_ = csSync; // the partner repeats its reaction
            MarkActivity();
            WriteChar(NAK);
            return;
        }
        if (P_->StrayReaction) {
            RxState_ = csSync;
            WriteChar(DLE);
            MarkActivity();
            RestartSuspendedLocked();
            return;
        }
        TReqBuf& f = P_->Fetch;
        if (f.Status != csError) {
            f.Count = P_->CharCount - 4;
            f.Error = P_->Hdr[3];
            f.Status = P_->Hdr[3] != 0 ? csError : csReady;
        }
        P_->ReactionReceived = true;
        TxComInt_->Set();
        RxState_ = csSync;
        WriteChar(DLE);
        MarkActivity();
        return;
    }
    }
}

// ----------------------------------------------------------------------------------------
// Time-out thread

void TComXprocess::TimeOutThread() {
    SetCurrentThreadPriority(ThreadPriority::AboveNormal);
    TimeOutThreadState_ = csResume;
    for (;;) {
        Activity_ = false;
        RxComInt_->Reset();
        if (Terminate_) {
            TimeOutThreadState_ = csBreak;
            break;
        }
        const eComStatus rx = RxState_;
        milliseconds wait = kInfinite;
        if (rx == csRead) {
            wait = milliseconds{TimeOutChar_};
        } else if (rx == csSync && RxStatusDeny()) {
            wait = milliseconds{TimeOutQuitt_};
        }
        // A wake-up restarts the wait: it comes from a change of the receive state (a block
        // begins, a buffer is freed), after which the full time is due again.
        const bool signalled = RxComInt_->WaitFor(Time().Real(wait));
        if (Terminate_ || signalled) {
            continue;
        }
        const eComStatus now = RxState_;
        if (!Activity_ && (now == csRead || (now == csSync && RxStatusDeny()))) {
            eComStatus expected = csResume;
            if (ReadThreadState_.compare_exchange_strong(expected, csTimeOut)) {
                Break_WaitCommEvent();
            }
        }
    }
    TimeOutThreadState_ = csTerminate;
}

bool TComXprocess::RxStatusDeny() const {
    std::lock_guard lock(P_->Mu);
    return P_->Rx.Status == csDeny;
}

} // namespace kvr4
