#include "jobs/Auftrag.h"

#include "jobs/AuftragMonitor.h"
#include "jobs/JobBound.h"
#include "jobs/StepLists.h"
#include "jobs/Telegrams.h"
#include "jobs/VerifyJob.h"
#include "language/Settings.h"
#include "params/Data.h"
#include "platform/PortFailure.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cstring>

namespace kvr4 {

namespace {

using std::chrono::milliseconds;

// Wait of the job thread for its events; a time-out only re-checks the answer time-out
// and the job's bound.
constexpr milliseconds kJobWait{1000};

} // namespace

void TAuftragRecord::Clear() {
    State = csNone;
    Success = 0;
    StepsChanged = 0;
    StepCount = 0;
    StepIndex = 0;
    for (auto& op : StepOp) {
        op = 0;
    }
    for (auto& arg : StepArg) {
        arg = 0;
    }
    Result = 0;
    ProgressChanged = 0;
    TelegramMax = 0;
    TelegramCount = 0;
    StatusText = 0;
    StatusChanged = 0;
    AnswerReceived = 0;
    JumpDistance = 0;
    Aborted = 0;
}

TAuftrag::TAuftrag() {
    Init();
}

TAuftrag::~TAuftrag() {
    RunEnd();
}

TAuftrag& Auftrag() {
    static TAuftrag engine;
    return engine;
}

void TAuftrag::Init() {
    RunEnd();
    Port_ = nullptr;
    PortOpen_ = -1;
    Rec_.Clear();
}

void TAuftrag::Reset() {
    std::lock_guard lock(RecordLock_);
    Rec_.Clear();
    Rec_.State = csSuspend;
    Rec_.StatusText = -1;
}

bool TAuftrag::AppendStep(std::uint8_t op, std::int32_t arg) {
    std::lock_guard lock(RecordLock_);
    int n = Rec_.StepCount;
    if (n >= kMaxSteps) {
        return false;
    }
    Rec_.StepOp[static_cast<std::size_t>(n)] = op;
    Rec_.StepArg[static_cast<std::size_t>(n)] = arg;
    Rec_.StepCount = n + 1;
    Rec_.StepsChanged = 1;
    return true;
}

int TAuftrag::RunStart(TComXprocess& port, const std::string& settings) {
    RunEnd();
    Port_ = &port;
    Identity_ = {};
    Differences_.clear();
    PortError_ = PortFailure::None;
    PortErrorDetail_.clear();
    PortName_ = settings.substr(0, settings.find(':'));
    // Parsed once: the device it names, and the line it sets up.
    const ParsedSettings parsed = ParseSettings(settings);
    const std::string device = port.DeviceName(parsed);
    PortErrorName_ = device;
    if (PortErrorName_.empty()) {
        PortErrorName_ = PortName_;
    } else if (port.DevicePath().empty()) {
        PortErrorName_ = PortName_ + " (" + PortErrorName_ + ")";
    }
    PortHolders_.clear();
    AnswerPending_ = false;
    RequestSent_ = false;
    JobDeadlineNs_ = 0;
    Attention_.Reset();

    port.CloseComPort();
    int result = port.OpenComPort(parsed);
    PortOpen_ = result;
    if (result != 0 || !port.IsOpen()) {
        if (result != 0) {
            PortError_ = PortFailure::Settings;
        } else {
            int err = port.ErrorCode();
            PortError_ = ClassifyPortError(err);
            PortErrorDetail_ = err != 0 ? std::strerror(err) : std::string("?");
            if (PortError_ == PortFailure::Busy) {
                PortHolders_ = kvr4::PortHolders(device);
            }
        }
        port.CloseComPort();
        PortOpen_ = kResultPortOpen;
        std::lock_guard lock(RecordLock_);
        Rec_.Result = kResultPortOpen;
        Rec_.State = csError;
        Attention_.Set();
        return kResultPortOpen;
    }

    port.SetRxBuffer(RxBuf_.data(), static_cast<int>(RxBuf_.size()));
    port.SetRxFetch(FetchBuf_.data(), static_cast<int>(FetchBuf_.size()));
    Trigger_ = CreateNamedEvent("KVR4_AuftragTrigger", false, false);
    Break_ = CreateNamedEvent("KVR4_AuftragBreak", false, false);
    TimerTrigger_ = CreateNamedEvent("KVR4_TimerTrigger", false, false);
    TimerBreak_ = CreateNamedEvent("KVR4_TimerBreak", false, false);
    JobThreadState_ = csNone;
    TimerThreadState_ = csNone;
    JobThread_ = std::thread([this] { JobThread(); });
    TimerThread_ = std::thread([this] { TimerThread(); });
    return 0;
}

void TAuftrag::StartSteps() {
    std::lock_guard lock(RecordLock_);
    // A run that failed to start keeps its error.
    if (Rec_.State != csSuspend) {
        return;
    }
    Rec_.State = csResume;
    const auto bound = JobBound(JobBoundMargin_);
    JobDeadlineNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         (std::chrono::steady_clock::now() + bound).time_since_epoch())
                         .count();
    Trigger();
}

bool TAuftrag::TickPassed() {
    std::lock_guard lock(RecordLock_);
    if (Rec_.State != csBusy) {
        return false;
    }
    ++Rec_.StepIndex;
    Rec_.State = csResume;
    Trigger();
    return true;
}

void TAuftrag::AbortRun() {
    std::lock_guard lock(RecordLock_);
    Rec_.Clear();
    Rec_.State = csSuspend;
    Rec_.StatusText = -1;
    Rec_.Result = -1;
    Rec_.Aborted = 1;
}

milliseconds TAuftrag::JobBound(milliseconds margin) const {
    std::vector<TStep> steps;
    const int n = std::clamp<int>(Rec_.StepCount, 0, kMaxSteps);
    for (int i = 0; i < n; ++i) {
        steps.push_back({Rec_.StepOp[static_cast<std::size_t>(i)].load(),
                         Rec_.StepArg[static_cast<std::size_t>(i)].load()});
    }
    return JobBoundOf(steps, Port_, AnswerTimeout_, margin);
}

bool TAuftrag::WaitAttention(milliseconds timeout) {
    return Attention_.WaitFor(timeout);
}

void TAuftrag::Trigger() {
    if (Trigger_) {
        Trigger_->Set();
    }
}

void TAuftrag::RunEnd() {
    if (TimerThread_.joinable()) {
        TimerThreadState_ = csBreak;
        TimerBreak_->Set();
        TimerThread_.join();
    }
    if (JobThread_.joinable()) {
        JobThreadState_ = csBreak;
        Break_->Set();
        JobThread_.join();
    }
    TimerTrigger_.reset();
    TimerBreak_.reset();
    Trigger_.reset();
    Break_.reset();
    if (Port_ != nullptr) {
        Port_->CloseComPort();
        Port_ = nullptr;
    }
    PortOpen_ = -1;
}

std::uint8_t TAuftrag::CurrentOp() const {
    int i = Rec_.StepIndex;
    if (i < 0 || i >= Rec_.StepCount) {
        return 0;
    }
    return Rec_.StepOp[static_cast<std::size_t>(i)];
}

void TAuftrag::JobThread() {
    SetCurrentThreadPriority(ThreadPriority::TimeCritical);
    JobThreadState_ = csResume;
    if (Break_->WaitFor(kFirstPause)) {
        Break_->Set();
    }
    Event* events[] = {&Port_->RxCom(), &Port_->TxCom(), Trigger_.get(), Break_.get()};
    while (JobThreadState_ != csBreak) {
        milliseconds wait = kJobWait;
        const auto now = std::chrono::steady_clock::now();
        if (AnswerPending_) {
            auto left = std::chrono::ceil<milliseconds>(AnswerDeadline_ - now);
            wait = std::clamp(left, milliseconds{0}, wait);
        }
        if (const std::int64_t deadline = JobDeadlineNs_; deadline != 0) {
            auto left = std::chrono::ceil<milliseconds>(
                std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline)) - now);
            wait = std::clamp(left, milliseconds{0}, wait);
        }
        switch (WaitForAny(events, wait)) {
        case 0:
            Port_->RxCom().Reset();
            ReceiveEvaluation();
            break;
        case 1:
            Port_->TxCom().Reset();
            TransmitEvaluation();
            break;
        case 2:
            RunStep();
            break;
        case 3:
            JobThreadState_ = csBreak;
            break;
        default:
            break;
        }
        CheckAnswerTimeout();
        CheckJobBound();
        const eComStatus state = Rec_.State;
        if (state == csBusy || state == csReady || state == csError) {
            Attention_.Set();
        }
    }
    JobThreadState_ = csTerminate;
}

// The last line of defence against a job that never ends: whatever loops (a partner that
// keeps the line busy, a step list that jumps in a circle), the job ends once it has run
// longer than all its waits, time-outs and repetitions together allow.
void TAuftrag::CheckJobBound() {
    const std::int64_t deadline = JobDeadlineNs_;
    if (deadline == 0 ||
        std::chrono::steady_clock::now().time_since_epoch() < std::chrono::nanoseconds(deadline)) {
        return;
    }
    JobDeadlineNs_ = 0;
    FailJob(kResultJobBound);
}

void TAuftrag::TimerThread() {
    SetCurrentThreadPriority(ThreadPriority::BelowNormal);
    TimerThreadState_ = csResume;
    milliseconds wait{2000};
    if (TimerBreak_->WaitFor(milliseconds{100})) {
        TimerBreak_->Set();
    }
    Event* events[] = {TimerTrigger_.get(), TimerBreak_.get()};
    while (TimerThreadState_ != csBreak) {
        if (WaitForAny(events, wait) == 1) {
            TimerThreadState_ = csBreak;
            break;
        }
        std::lock_guard lock(RecordLock_);
        const eComStatus state = Rec_.State;
        if (state == csSynchron) {
            int arg = 0;
            int i = Rec_.StepIndex;
            if (i >= 0 && i < Rec_.StepCount) {
                arg = Rec_.StepArg[static_cast<std::size_t>(i)];
            }
            Rec_.TelegramCount = 0;
            Rec_.TelegramMax = arg > 0 ? (arg + 249) / 250 : 0;
            Rec_.ProgressChanged = 1;
            Rec_.State = csWaiting;
            Rec_.StatusText = 1002;
            Rec_.StatusChanged = 1;
            wait = milliseconds{250};
        } else if (state == csWaiting) {
            if (Rec_.TelegramCount < Rec_.TelegramMax) {
                ++Rec_.TelegramCount;
            }
            if (Rec_.TelegramCount >= Rec_.TelegramMax) {
                Rec_.State = csResume;
                if (CurrentOp() == soTimedWait) {
                    ++Rec_.StepIndex;
                }
                Trigger();
                wait = milliseconds{2000};
            }
        }
    }
    TimerThreadState_ = csTerminate;
}

void TAuftrag::AdvanceLocked(std::int32_t by) {
    Rec_.StepIndex += by;
    Trigger();
}

void TAuftrag::AdvanceIfStill(std::int32_t index) {
    if (Rec_.State == csResume && Rec_.StepIndex == index) {
        AdvanceLocked();
    }
}

void TAuftrag::JumpTo(std::int32_t arg) {
    if (arg >= -126 && arg <= 127) {
        Rec_.StepIndex = arg;
        Trigger();
        return;
    }
    int n = Rec_.StepCount;
    for (int i = 0; i < n; ++i) {
        if (Rec_.StepOp[static_cast<std::size_t>(i)] == soLabel &&
            Rec_.StepArg[static_cast<std::size_t>(i)] == arg) {
            Rec_.StepIndex = i;
            Trigger();
            return;
        }
    }
    // Without a change the same jump would run again at once, for ever.
    Rec_.State = csError;
    Rec_.Result = kResultBadStepList;
}

void TAuftrag::RunStep() {
    std::unique_lock lock(RecordLock_);
    if (Rec_.State != csResume) {
        return;
    }
    int index = Rec_.StepIndex;
    if (index < 0 || index >= Rec_.StepCount) {
        Rec_.State = csError;
        Rec_.Result = kResultBadStepList;
        return;
    }
    std::uint8_t op = Rec_.StepOp[static_cast<std::size_t>(index)];
    std::int32_t arg = Rec_.StepArg[static_cast<std::size_t>(index)];
    switch (op) {
    case soTick1:
    case soTick2:
    case soTick13:
        Rec_.State = csBusy;
        break;
    case soEnd:
        Rec_.State = csReady;
        Rec_.Result = arg;
        break;
    case soFail:
        Rec_.State = csError;
        if (arg >= 0) {
            Rec_.Result = arg;
        }
        break;
    case soNop:
    case soLabel:
        AdvanceLocked();
        break;
    case soJumpIfFailed:
        if (Rec_.Success == 0) {
            JumpTo(arg);
        } else {
            AdvanceLocked();
        }
        break;
    case soJumpDistance:
        AdvanceLocked(Rec_.JumpDistance);
        break;
    case soJump:
        JumpTo(arg);
        break;
    case soSkip:
        AdvanceLocked(arg);
        break;
    case soSleep: {
        // The pause between two telegrams is part of the exchange: it runs on the procedure's
        // clock, as the partner's times do.
        const milliseconds pause{std::clamp(arg, 5, 250)};
        lock.unlock();
        if (Break_->WaitFor(Port_ != nullptr ? Port_->Time().Real(pause) : pause)) {
            Break_->Set();
        }
        lock.lock();
        AdvanceIfStill(index);
        break;
    }
    case soTimedWait:
        if (Rec_.AnswerReceived == 0) {
            Rec_.State = csSynchron;
            TimerTrigger_->Set();
        } else {
            AdvanceLocked();
        }
        break;
    case soStatusText:
        Rec_.StatusText = arg;
        Rec_.StatusChanged = 1;
        AdvanceLocked();
        break;
    case soVerify:
        // Both sets are in place: the steps before wrote the one and read back the other.
        Differences_ = CompareWithAdapter(
            Record_ ? *Record_ : ParamSetRecord{}, ReadBack_ ? *ReadBack_ : ParamSetRecord{},
            AdapterModeOfHeader(static_cast<std::uint32_t>(arg)).value_or(AdapterMode::Rk512));
        if (Differences_.empty()) {
            AdvanceLocked();
        } else {
            Rec_.Result = kResultVerifyDiffers;
            Rec_.State = csError;
        }
        break;
    case soLine38400:
    case soLine19200:
        // Setting the line up takes its configuration pauses: the record is free meanwhile.
        lock.unlock();
        ChangeLine(op == soLine38400 ? ":38400,8,o,1" : ":19200,8,e,1");
        DiscardInput();
        lock.lock();
        AdvanceIfStill(index);
        break;
    case soSettingsTs:
    case soSettingsRk:
        ApplySettings(*TimingOfStep(op));
        DiscardInput();
        AdvanceLocked();
        break;
    default:
        if (op >= soRkFetch && op <= soTsWriteLogin) {
            SendTelegram(op);
        } else {
            Rec_.State = csError;
            Rec_.Result = kResultBadStepList;
        }
        break;
    }
}

void TAuftrag::ChangeLine(const char* line) {
    // A refused line setting shows itself in the exchange that follows (no DLE, a time-out
    // code), so its result is not examined here.
    Port_->ChangeBaudrate(PortName_ + line);
}

void TAuftrag::ApplySettings(const T3964Timing& timing) {
    TComXprocess& p = *Port_;
    p.SetTiming(timing);
    // The adapter's own block in a start conflict answers nothing; dropped by the port as it
    // completes, it cannot hold up the answer however late the job thread runs.
    p.SetDropConflictBlocks(true);
}

// Before the first telegram of a run nothing on the line can be an answer to it: what came
// in is the late answer to the job before (aborted while its adapter was still answering)
// or noise from setting the line. It is thrown away, in the driver and in the receive
// buffer.
void TAuftrag::DiscardInput() {
    if (RequestSent_ || PortOpen_ != 0) {
        return;
    }
    Port_->ZapRxQueue();
    Port_->SetRxBufferFree();
    Port_->RxCom().Reset();
}

void TAuftrag::SendTelegram(std::uint8_t op) {
    DiscardInput();
    RequestSent_ = true;
    AcceptedBeforeSend_ = Port_->AcceptedRequests();
    if (op >= soTsIdent) {
        ++Rec_.TelegramCount;
    }
    Rec_.ProgressChanged = 1;
    Rec_.Success = 0;
    Rec_.AnswerReceived = 0;
    std::size_t length = 0;
    if (op == soRkFetch || op == soRkSend) {
        Rec_.TelegramMax = 1;
        Rec_.TelegramCount = 0;
        Port_->SetRxFetchFree();
        if (op == soRkFetch) {
            length = BuildRkFetch(TxBuf_);
        } else {
            Port_->SetRxBufferFree();
            static const ParamSetRecord empty{};
            length = BuildRkSend(Record_ ? *Record_ : empty, TxBuf_);
        }
    } else {
        Port_->SetRxBufferFree();
        static const ParamSetRecord empty{};
        length = BuildTsTelegram(op, Record_ ? *Record_ : empty, TxBuf_);
    }
    if (PortOpen_ == 0 && !Port_->SetTxBuffer(TxBuf_.data(), static_cast<int>(length))) {
        // The port still works on an earlier request (its Tx_Com reports that request's
        // state, which would never end this step): the telegram did not go out.
        Rec_.Result = kResultTxRefused;
        Rec_.State = csError;
    }
}

void TAuftrag::FailJob(int code) {
    std::lock_guard lock(RecordLock_);
    // The first outcome stands: a late failure must neither turn a finished job into an
    // error nor overwrite an abort.
    eComStatus s = Rec_.State;
    if (s == csReady || s == csError || s == csSuspend) {
        return;
    }
    Rec_.Result = code;
    Rec_.State = csError;
}

void TAuftrag::StepResult(int code) {
    std::lock_guard lock(RecordLock_);
    // An answer evaluated after the job has ended, failed or been aborted changes nothing.
    if (Rec_.State != csResume) {
        return;
    }
    if (code <= 0) {
        Rec_.Success = 1;
    } else {
        Rec_.Success = 0;
        Rec_.Result = code;
    }
    Rec_.AnswerReceived = 1;
    AdvanceLocked();
}

// Whether a block completed when the port had counted `acceptedAtEnd` accepted requests can
// be the answer to this step's telegram. The adapter answers a telegram only after it has
// taken it, so the block must have come in after the telegram was accepted. That is decided
// by what the port noted when the block came in, not by the state when the job thread gets
// round to look: on a loaded machine the telegram that lost a start conflict to the block
// may well be accepted by then.
bool TAuftrag::AnswerMayFollow(std::uint32_t acceptedAtEnd) const {
    const std::uint8_t op = CurrentOp();
    if (op < soTsIdent || op > soTsWriteLogin) {
        return false; // no DiruRurozev telegram awaits its answer
    }
    return static_cast<std::int32_t>(acceptedAtEnd - AcceptedBeforeSend_) > 0;
}

void TAuftrag::ReceiveEvaluation() {
    if (ReceiveHook_) {
        ReceiveHook_(*Port_);
    }
    std::uint32_t acceptedAtEnd = 0;
    TReqBuf rx = Port_->RxBuffer(acceptedAtEnd);
    if (!RequestSent_) {
        // Nothing has been asked yet: whatever came, block or failure, answers nothing.
        if (rx.Status == csReady || rx.Status == csError || rx.Status == csTimeOut ||
            rx.Status == csDeny) {
            Port_->SetRxBufferFree();
        }
        return;
    }
    switch (rx.Status) {
    case csReady:
        Port_->SetRxBufferFree();
        break;
    case csError:
    case csTimeOut:
        AnswerPending_ = false;
        FailJob(rx.Error + 1000);
        break;
    case csDeny:
        if (rx.Error != 0) {
            AnswerPending_ = false;
            FailJob(rx.Error + 1000);
        } else if (!AnswerMayFollow(acceptedAtEnd)) {
            // A block that came in while this step's telegram still waited to go out (it
            // lost a start conflict to this very block), or when no telegram awaits an
            // answer: the adapter's own notice or the late answer to an earlier telegram.
            // The answer, if one is awaited, is still to come.
            Port_->SetRxBufferFree();
        } else {
            AnswerPending_ = false;
            std::size_t count = std::min<std::size_t>(
                static_cast<std::size_t>(std::max(rx.Count, 0)), RxBuf_.size());
            ParamSetRecord scratch{};
            const std::uint8_t current = CurrentOp();
            const std::span<const std::uint8_t> answer(RxBuf_.data(), count);
            ParamSetRecord* target = Record_;
            if (ReadBack_ != nullptr && current >= soTsReadModem && current <= soTsReadLogin) {
                target = ReadBack_;
            }
            int result = EvaluateTsAnswer(current, answer, target ? *target : scratch);
            if (current == soTsIdent && (result == -1 || result == kAnswerWrongAdapter)) {
                Identity_ = ParseIdentity(answer);
            }
            StepResult(result);
        }
        break;
    default:
        break;
    }
}

void TAuftrag::TransmitEvaluation() {
    TReqBuf tx = Port_->TxBuffer();
    std::uint8_t op = CurrentOp();
    switch (tx.Status) {
    case csReady:
        if (tx.Error != 0) {
            FailJob(tx.Error + 1000);
        } else if (op == soRkFetch) {
            AnswerPending_ = false;
            std::lock_guard lock(RecordLock_);
            if (Rec_.State != csResume) {
                break;
            }
            TReqBuf fetch = Port_->FetchBuffer();
            if (fetch.Status == csReady && fetch.Error == 0) {
                ParamSetRecord* target = ReadBack_ != nullptr ? ReadBack_ : Record_;
                if (fetch.Count == static_cast<int>(kRkImageLength) && target != nullptr) {
                    StoreRkImage(std::span<const std::uint8_t, kRkImageLength>(FetchBuf_.data(),
                                                                               kRkImageLength),
                                 *target);
                    Rec_.JumpDistance = 1;
                } else {
                    Rec_.JumpDistance = 2;
                }
            } else {
                Rec_.JumpDistance = 3;
            }
            AdvanceLocked();
        } else if (op == soRkSend) {
            AnswerPending_ = false;
            std::lock_guard lock(RecordLock_);
            if (Rec_.State != csResume) {
                break;
            }
            // The adapter's reaction lands in the fetch buffer: an error number there means
            // it refused the data, which must not pass for a completed write.
            TReqBuf reaction = Port_->FetchBuffer();
            bool refused = reaction.Status == csError && reaction.Error != 0;
            Rec_.JumpDistance = tx.Count == static_cast<int>(kRkSendLength) && !refused ? 1 : 2;
            AdvanceLocked();
        } else if (op >= soTsIdent && op <= soTsWriteLogin && Rec_.AnswerReceived == 0) {
            AnswerPending_ = true;
            AnswerDeadline_ = std::chrono::steady_clock::now() + AnswerTimeout_;
        }
        break;
    case csError:
    case csTimeOut:
        FailJob(tx.Error + 1000);
        break;
    default:
        break;
    }
}

void TAuftrag::CheckAnswerTimeout() {
    if (!AnswerPending_ || std::chrono::steady_clock::now() < AnswerDeadline_) {
        return;
    }
    AnswerPending_ = false;
    if (Rec_.AnswerReceived == 0) {
        FailJob(kResultAnswerTimeout);
    }
}

bool ParseAnswerTimeout(std::string_view text, std::chrono::milliseconds& out) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    const long ms = std::stol(std::string(text));
    if (ms < kAnswerTimeoutMin || ms > kAnswerTimeoutMax) {
        return false;
    }
    out = milliseconds{ms};
    return true;
}

} // namespace kvr4
