#include "jobs/Auftrag.h"

#include "jobs/AuftragMonitor.h"
#include "jobs/Telegrams.h"
#include "params/Data.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvr4 {

namespace {

using std::chrono::milliseconds;

// A step list that jumps to a missing label or runs off its end would leave the job
// spinning or waiting for ever: such a job fails with this code ("Internal error").
constexpr int kResultBadStepList = 99;

// The job thread sleeps this long before its first step: the adapter needs a moment
// after the port opened and the lines were raised.
constexpr milliseconds kFirstPause{100};
// Wait of the job thread for its events; a time-out only re-checks the answer time-out.
constexpr milliseconds kJobWait{1000};

PortFailure classify(int err) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortFailure::Missing;
    case EBUSY:
    case EWOULDBLOCK:
        return PortFailure::Busy;
    case EACCES:
    case EPERM:
    case EROFS:
        return PortFailure::NoPermission;
    case ENOTTY:
        return PortFailure::NotSerial;
    default:
        return PortFailure::None;
    }
}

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
    std::lock_guard lock(StepLock_);
    Rec_.Clear();
    Rec_.State = csSuspend;
    Rec_.StatusText = -1;
}

bool TAuftrag::AppendStep(std::uint8_t op, std::int32_t arg) {
    std::lock_guard lock(StepLock_);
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
    PortError_ = PortFailure::None;
    PortErrorDetail_.clear();
    PortName_ = settings.substr(0, settings.find(':'));
    PortErrorName_ = port.DeviceName(settings);
    if (PortErrorName_.empty()) {
        PortErrorName_ = PortName_;
    } else if (port.DevicePath().empty()) {
        PortErrorName_ = PortName_ + " (" + PortErrorName_ + ")";
    }
    AnswerPending_ = false;

    port.CloseComPort();
    int result = port.OpenComPort(settings);
    PortOpen_ = result;
    if (result != 0 || !port.IsOpen()) {
        if (result != 0) {
            PortError_ = PortFailure::Settings;
        } else {
            int err = port.ErrorCode();
            PortError_ = classify(err);
            PortErrorDetail_ = err != 0 ? std::strerror(err) : std::string("?");
        }
        port.CloseComPort();
        PortOpen_ = kResultPortOpen;
        std::lock_guard lock(JobLock_);
        Rec_.Result = kResultPortOpen;
        Rec_.State = csError;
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
    std::lock_guard lock(StepLock_);
    // A run that failed to start keeps its error.
    if (Rec_.State != csSuspend) {
        return;
    }
    Rec_.State = csResume;
    Trigger();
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
        if (AnswerPending_) {
            auto left =
                std::chrono::ceil<milliseconds>(AnswerDeadline_ - std::chrono::steady_clock::now());
            wait = std::clamp(left, milliseconds{0}, kJobWait);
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
    }
    JobThreadState_ = csTerminate;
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
        eComStatus state = Rec_.State;
        if (state == csSynchron) {
            std::lock_guard lock(TimerLock_);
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
            std::lock_guard lock(TimerLock_);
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
    std::lock_guard lock(JobLock_);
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
    case soSleep:
        if (Break_->WaitFor(milliseconds{std::clamp(arg, 5, 250)})) {
            Break_->Set();
        }
        AdvanceLocked();
        break;
    case soTimedWait:
        if (Rec_.AnswerReceived == 0) {
            Rec_.State = csSynchron;
            TimerTrigger_->Set();
        } else {
            AdvanceLocked();
        }
        break;
    case soStatusText: {
        std::lock_guard stepLock(StepLock_);
        Rec_.StatusText = arg;
        Rec_.StatusChanged = 1;
        AdvanceLocked();
        break;
    }
    case soLine38400:
        ChangeLine(":38400,8,o,1");
        AdvanceLocked();
        break;
    case soLine19200:
        ChangeLine(":19200,8,e,1");
        AdvanceLocked();
        break;
    case soSettingsTs:
        ApplySettings(false);
        AdvanceLocked();
        break;
    case soSettingsRk:
        ApplySettings(true);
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

void TAuftrag::ApplySettings(bool rk512) {
    TComXprocess& p = *Port_;
    p.SetBlockSize(254);
    p.SetPriority(prLow);
    p.SetRetryStart(6);
    p.SetRetryError(6);
    p.SetTimeOutChar(220);
    p.SetTimeOutQuitt(rk512 ? 2000 : 550);
    p.SetTimeOutReaction(rk512 ? 5000 : 0);
    p.SetProtocol(rk512 ? fcRK512 : fc3964R);
}

void TAuftrag::SendTelegram(std::uint8_t op) {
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
        // A refused request reports on Tx_Com with the previous request's state, which may
        // never end the step: bound it by the answer time-out.
        AnswerPending_ = true;
        AnswerDeadline_ = std::chrono::steady_clock::now() + AnswerTimeout_;
    }
}

void TAuftrag::FailJob(int code) {
    std::lock_guard lock(JobLock_);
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
    std::lock_guard lock(JobLock_);
    if (code <= 0) {
        Rec_.Success = 1;
    } else {
        Rec_.Success = 0;
        Rec_.Result = code;
    }
    Rec_.AnswerReceived = 1;
    AdvanceLocked();
}

void TAuftrag::ReceiveEvaluation() {
    TReqBuf rx = Port_->RxBuffer();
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
        AnswerPending_ = false;
        if (rx.Error != 0) {
            FailJob(rx.Error + 1000);
        } else {
            std::size_t count = std::min<std::size_t>(
                static_cast<std::size_t>(std::max(rx.Count, 0)), RxBuf_.size());
            ParamSetRecord scratch{};
            int result = EvaluateTsAnswer(CurrentOp(), std::span(RxBuf_.data(), count),
                                          Record_ ? *Record_ : scratch);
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
            std::lock_guard lock(JobLock_);
            TReqBuf fetch = Port_->FetchBuffer();
            if (fetch.Status == csReady && fetch.Error == 0) {
                if (fetch.Count == static_cast<int>(kRkImageLength) && Record_ != nullptr) {
                    StoreRkImage(std::span<const std::uint8_t, kRkImageLength>(FetchBuf_.data(),
                                                                               kRkImageLength),
                                 *Record_);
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
            std::lock_guard lock(JobLock_);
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

// Step lists. Entry 0 jumps over the two end entries to the label 2001; a failed
// DiruRurozev telegram jumps back to entry 2, which ends the job with the code its
// evaluation left.
void AppendTsSteps(TAuftrag& e, bool write) {
    e.AppendStep(soJump, 2001);
    e.AppendStep(soEnd, -1);
    e.AppendStep(soFail, -1);
    e.AppendStep(soLabel, 2001);
    e.AppendStep(soStatusText, 2001);
    e.AppendStep(soSettingsTs);
    e.AppendStep(soLine38400);
    e.AppendStep(soStatusText, 2100);
    e.AppendStep(soTsIdent);
    for (int k = 0; k < 4; ++k) {
        e.AppendStep(soJumpIfFailed, 2);
        e.AppendStep(soSleep, 100);
        e.AppendStep(soStatusText, 2102 + 2 * k + (write ? 1 : 0));
        e.AppendStep(static_cast<std::uint8_t>((write ? soTsWriteModem : soTsReadModem) + k));
    }
    e.AppendStep(soJumpIfFailed, 2);
    e.AppendStep(soEnd, -1);
}

void AppendRkSteps(TAuftrag& e, bool write) {
    e.AppendStep(soJump, 2001);
    e.AppendStep(soEnd, -1);
    e.AppendStep(soFail, -1);
    e.AppendStep(soLabel, 2001);
    e.AppendStep(soStatusText, write ? 2002 : 2001);
    e.AppendStep(soLine19200);
    e.AppendStep(soSettingsRk);
    e.AppendStep(write ? soRkSend : soRkFetch);
    e.AppendStep(soJumpDistance);
    if (write) {
        e.AppendStep(soEnd, 0);
        e.AppendStep(soFail, kResultSendIncomplete);
    } else {
        e.AppendStep(soEnd, -2);
        e.AppendStep(soFail, kResultFetchLength);
        e.AppendStep(soFail, kResultFetchFailed);
    }
}

namespace {

bool runJob(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window,
            AuftragMode mode, bool write) {
    TAuftrag& e = Auftrag();
    e.Reset();
    if (mode == AuftragMode::Ts) {
        e.Rec().TelegramMax = write ? 4 : 5;
        e.Rec().TelegramCount = 0;
        AppendTsSteps(e, write);
    } else {
        AppendRkSteps(e, write);
    }
    e.SetParamSet(&record);
    {
        TAuftragMonitor monitor(e, target, mode, &window);
        window.RunModal(monitor);
        if (!monitor.Finished()) {
            monitor.Abort();
        }
    }
    e.SetParamSet(nullptr);
    const TAuftragRecord& r = e.Rec();
    if (r.State != csReady) {
        return false;
    }
    if (mode == AuftragMode::Ts) {
        return r.Success != 0 && r.AnswerReceived != 0;
    }
    return r.Result == (write ? 0 : -2);
}

} // namespace

bool TsRead(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window) {
    return runJob(record, target, window, AuftragMode::Ts, false);
}
bool TsWrite(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window) {
    return runJob(record, target, window, AuftragMode::Ts, true);
}
bool RkRead(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window) {
    return runJob(record, target, window, AuftragMode::Rk512, false);
}
bool RkWrite(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window) {
    return runJob(record, target, window, AuftragMode::Rk512, true);
}

} // namespace kvr4
