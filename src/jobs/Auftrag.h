#pragma once
// Adapter jobs: reading and writing the parameter set as a short program of steps (a step
// list) run by the job thread, while a progress window (or the command line) drives the
// monitor that shows progress and ends the job.

#include "params/RecordDiff.h"
#include "platform/AdapterIdentity.h"
#include "platform/PortFailure.h"
#include "serial/Comxpro.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvr4 {

struct ParamSetRecord;
class TAuftragMonitor;

// Step operations (the argument's meaning in brackets).
enum TStepOp : std::uint8_t {
    soTick1 = 1,         // wait one display tick
    soTick2 = 2,         // wait one display tick
    soEnd = 3,           // end: csReady, result := argument
    soFail = 4,          // fail: csError, result := argument when >= 0
    soNop = 5,           // no operation
    soJumpIfFailed = 6,  // jump to (argument) when the success flag is 0
    soLabel = 7,         // label (argument); a jump to a value outside -126..127 finds it
    soJumpDistance = 8,  // step index + jump distance
    soJump = 9,          // jump to (argument)
    soSkip = 10,         // step index + argument
    soSleep = 11,        // sleep (argument) ms, 5..250
    soTimedWait = 12,    // timed wait of (argument) ms unless an answer came
    soTick13 = 13,       // wait one display tick
    soStatusText = 14,   // status text number := argument
    soLine38400 = 15,    // line 38400,8,o,1
    soLine19200 = 16,    // line 19200,8,e,1
    soSettingsTs = 17,   // serial settings for DiruRurozev
    soSettingsRk = 18,   // serial settings for RK512
    soRkFetch = 19,      // RK512 fetch of the data image
    soRkSend = 20,       // RK512 send of the data image
    soTsIdent = 21,      // identification
    soTsReadModem = 22,  // 22..25: read modem, 3964R, bus, login table
    soTsReadLogin = 25,  // the last read
    soTsWriteModem = 26, // 26..29: write modem, 3964R, bus, login table
    soTsWriteLogin = 29, // the last write
    soVerify = 30,       // compare the set written with the set read back (argument: mode)
};

inline constexpr int kMaxSteps = 128;

// Result codes of the engine's own (serial failures are the serial code + 1000).
inline constexpr int kResultFetchLength = 11;    // fetch answered with a wrong data length
inline constexpr int kResultFetchFailed = 12;    // fetch failed
inline constexpr int kResultSendIncomplete = 13; // send not completely accepted
inline constexpr int kResultAnswerTimeout = 25;  // the adapter never answered a telegram
inline constexpr int kResultTxRefused = 26;      // the port took no telegram (one under way)
inline constexpr int kResultJobBound = 27;       // the job outlived all its time-outs
inline constexpr int kResultVerifyDiffers = 28;  // the adapter holds other values than written
inline constexpr int kResultPortOpen = 41;       // port cannot be opened or set up
inline constexpr int kResultBadStepList = 99;    // a jump to a missing label, or off the list

// How long a DiruRurozev telegram that the adapter accepted may stay unanswered, unless the
// settings say otherwise. The adapter answers within a few character times of the accepted
// block; 5 s, as the RK512 reaction wait, leaves ample room for a busy adapter.
inline constexpr std::chrono::milliseconds kDefaultAnswerTimeout{5000};
// Settings key (section "Application") of that time, in milliseconds.
inline constexpr const char* kAnswerTimeoutKey = "AnswerTimeout";

// The job record. Every field is read by the window thread while the job and timer threads
// change it. Each field is atomic, so a single field may be read at any time without a lock;
// every change is made under the engine's record lock (TAuftrag::RecordLock), which also
// orders the compound changes. Who may change what:
//
// - State is handed from thread to thread; each change is made under the lock and only from
//   the state the changing thread expects, so no thread overwrites another's:
//     window:  csSuspend -> csResume (StartSteps); csBusy -> csResume with the next step
//              (TickPassed); any state -> csSuspend (Reset, AbortRun);
//     job:     csResume -> csBusy, csReady, csError or csSynchron (the step it runs);
//              csResume, csBusy, csSynchron or csWaiting -> csError (FailJob);
//     timer:   csSynchron -> csWaiting -> csResume with the next step (the timed wait).
//   csReady and csError are final: only Reset and AbortRun leave them. A failure that the
//   job's bound or the answer time-out sets therefore stands, whatever the window's tick or
//   the timer does next.
// - StepIndex: the job thread while the state is csResume, the window at csBusy, the timer at
//   csWaiting; Reset and AbortRun clear it.
// - Result, Success, AnswerReceived, JumpDistance: the job thread, and only while the job runs
//   (an answer evaluated after the end changes nothing); RunStart sets the result of a port
//   that cannot be opened before any thread runs; AbortRun sets -1.
// - The step list (StepCount, StepOp, StepArg): the window thread, before the run starts.
// - The changed-flags: set by whoever changes what they announce, taken (exchanged to 0) by
//   the window's tick.
// The job thread never holds the lock while it waits (a pause step, a line change): it
// takes it again afterwards and goes on only when the job still runs that step.
struct TAuftragRecord {
    std::atomic<eComStatus> State{csNone};
    std::atomic<std::uint8_t> Success{0};
    std::atomic<std::uint8_t> StepsChanged{0};
    std::atomic<std::int32_t> StepCount{0};
    std::atomic<std::int32_t> StepIndex{0};
    std::array<std::atomic<std::uint8_t>, kMaxSteps> StepOp{};
    std::array<std::atomic<std::int32_t>, kMaxSteps> StepArg{};
    std::atomic<std::int32_t> Result{0};
    std::atomic<std::uint8_t> ProgressChanged{0};
    std::atomic<std::int32_t> TelegramMax{0};
    std::atomic<std::int32_t> TelegramCount{0};
    std::atomic<std::int32_t> StatusText{0};
    std::atomic<std::uint8_t> StatusChanged{0};
    std::atomic<std::uint8_t> AnswerReceived{0};
    std::atomic<std::int32_t> JumpDistance{0};
    std::atomic<std::uint8_t> Aborted{0};

    void Clear();
};

class TAuftrag {
public:
    TAuftrag();
    ~TAuftrag();
    TAuftrag(const TAuftrag&) = delete;
    TAuftrag& operator=(const TAuftrag&) = delete;

    // Job initialisation: no port, no threads, the record cleared.
    void Init();
    // Clears the record: csSuspend, no status text.
    void Reset();
    // Appends a step; false (and no change) when the list holds kMaxSteps entries.
    bool AppendStep(std::uint8_t op, std::int32_t arg = -1);

    // The parameter set the job sends and fills. Must outlive the job run.
    void SetParamSet(ParamSetRecord* record) { Record_ = record; }
    // Where the answers of reading steps go when set (a verification reads back into a
    // record of its own); null: into the parameter set. Must outlive the job run.
    void SetReadBack(ParamSetRecord* record) { ReadBack_ = record; }

    // How the adapter named itself in this run's identification answer; empty before it.
    // Read it after the run has ended.
    const TAdapterIdentity& Identity() const { return Identity_; }
    // The differences the comparison step found; read them after the run has ended.
    const std::vector<TFieldDifference>& Differences() const { return Differences_; }

    // Opens the port with the settings string and starts the job and timer threads.
    // Returns the result of OpenComPort, or kResultPortOpen when the device could not be
    // opened (the job is then failed with that code and PortError() tells why).
    int RunStart(TComXprocess& port, const std::string& settings);
    // Job state := csResume; the job thread runs the first step.
    void StartSteps();
    // Stops and joins the timer and job threads and closes the port. Safe to call twice.
    void RunEnd();

    TAuftragRecord& Rec() { return Rec_; }
    const TAuftragRecord& Rec() const { return Rec_; }
    // The lock under which the record changes (see TAuftragRecord). A reader takes it to see
    // several fields as of one moment.
    std::mutex& RecordLock() { return RecordLock_; }
    // The display tick has passed a tick step (state csBusy): the next step runs. False, and
    // no change, in any other state.
    bool TickPassed();
    // The user's abort: the record cleared, result -1, the aborted flag set. From here on the
    // threads change nothing in the record; RunEnd stops them.
    void AbortRun();
    // Wakes the job thread for the next step.
    void Trigger();

    PortFailure PortError() const { return PortError_; }
    const std::string& PortErrorName() const { return PortErrorName_; }
    const std::string& PortErrorDetail() const { return PortErrorDetail_; }
    // For a busy port: the programs that hold the device open, as far as the system tells
    // ("minicom (pid 1234)"); empty when it cannot tell.
    const std::string& PortHolders() const { return PortHolders_; }

    // How long a DiruRurozev telegram that the adapter accepted may stay unanswered.
    void SetAnswerTimeout(std::chrono::milliseconds t) { AnswerTimeout_ = t; }
    std::chrono::milliseconds AnswerTimeout() const { return AnswerTimeout_; }

    // The longest a job may run: every wait, time-out and repetition its step list can use,
    // plus `margin`. Past it the job fails with kResultJobBound. Set by StartSteps.
    std::chrono::milliseconds JobBound(std::chrono::milliseconds margin) const;
    void SetJobBoundMargin(std::chrono::milliseconds m) { JobBoundMargin_ = m; }

    // Waits until the job needs its monitor (a tick step, or its end) or the time is up;
    // true when it does. Lets a monitor end the moment the job ends.
    bool WaitAttention(std::chrono::milliseconds timeout);

    bool Running() const { return JobThread_.joinable(); }

    // Test seam: called by the job thread, with the port, each time a reception has
    // completed and before the engine looks at it. Tests make the thread late with it, as
    // a loaded machine does. Set it only while no job runs.
    using ReceiveHook = std::function<void(TComXprocess&)>;
    void SetReceiveHook(ReceiveHook hook) { ReceiveHook_ = std::move(hook); }

private:
    void JobThread();
    void TimerThread();
    void RunStep();
    void ReceiveEvaluation();
    void TransmitEvaluation();
    void FailJob(int code);
    void StepResult(int code);
    void JumpTo(std::int32_t arg);
    void AdvanceLocked(std::int32_t by = 1);
    // Advances when the job still runs the step at `index` (after the lock was let go).
    void AdvanceIfStill(std::int32_t index);
    void SendTelegram(std::uint8_t op);
    void ChangeLine(const char* line);
    // The serial settings of a settings step (TimingOfStep).
    void ApplySettings(const T3964Timing& timing);
    void CheckAnswerTimeout();
    void CheckJobBound();
    void DiscardInput();
    bool AnswerMayFollow(std::uint32_t acceptedAtEnd) const;
    std::uint8_t CurrentOp() const;

    TAuftragRecord Rec_;
    std::mutex RecordLock_;

    ParamSetRecord* Record_ = nullptr;
    ParamSetRecord* ReadBack_ = nullptr;
    TAdapterIdentity Identity_;
    std::vector<TFieldDifference> Differences_;
    TComXprocess* Port_ = nullptr;
    std::atomic<int> PortOpen_{-1};
    std::string PortName_;
    PortFailure PortError_ = PortFailure::None;
    std::string PortErrorName_;
    std::string PortErrorDetail_;
    std::string PortHolders_;

    std::shared_ptr<Event> Trigger_;
    std::shared_ptr<Event> Break_;
    std::shared_ptr<Event> TimerTrigger_;
    std::shared_ptr<Event> TimerBreak_;
    std::thread JobThread_;
    std::thread TimerThread_;
    std::atomic<eComStatus> JobThreadState_{csNone};
    std::atomic<eComStatus> TimerThreadState_{csNone};

    std::chrono::milliseconds AnswerTimeout_{kDefaultAnswerTimeout};
    // Set when a DiruRurozev telegram was accepted and its answer is awaited.
    bool AnswerPending_ = false;
    std::chrono::steady_clock::time_point AnswerDeadline_{};
    // Whether this run has handed the port a telegram yet: what arrives before the first
    // one cannot answer it (a late answer to the job before).
    bool RequestSent_ = false;
    // The port's count of accepted requests before this step's telegram was handed over:
    // a block completed while the count still stood there came in before the telegram was
    // accepted, and cannot answer it.
    std::uint32_t AcceptedBeforeSend_ = 0;
    ReceiveHook ReceiveHook_;
    std::chrono::milliseconds JobBoundMargin_{1000};
    std::atomic<std::int64_t> JobDeadlineNs_{0}; // steady clock; 0 = none
    Event Attention_{false, false};

    std::array<std::uint8_t, 160> TxBuf_{};
    std::array<std::uint8_t, 4096> RxBuf_{};
    std::array<std::uint8_t, 4096> FetchBuf_{};
};

// The module-wide engine the job functions use.
TAuftrag& Auftrag();

// What shows a job while it runs: the progress window on the desktop, a text bar on the
// command line, a plain loop in tests. RunModal calls monitor.Show(), then monitor.Tick()
// every 100 ms until it reports the end, and monitor.Abort() when the user aborts.
class IAuftragWindow {
public:
    virtual ~IAuftragWindow() = default;
    virtual void RunModal(TAuftragMonitor& monitor) = 0;
    // Called before the outcome message, so the message does not sit behind the window.
    virtual void Hide() {}
};

// Where the job goes: the port name of the settings string ("Com1"), which the serial
// layer maps to a device through `Lookup` (the settings file's section "Ports"), or a
// device path that takes the place of that mapping. `Factory`, when set, makes the device
// object (the command line wraps the device to log the line).
struct AuftragTarget {
    std::string PortName = "Com1";
    std::string DevicePath;
    PortLookup Lookup;
    TComXprocess::DeviceFactory Factory;
    // The clock of the 3964R procedure; empty: the wall clock (tests run it faster).
    std::shared_ptr<const ProcedureClock> Clock;
    // The DiruRurozev answer time-out; zero: the settings key kAnswerTimeoutKey when it
    // holds a valid value, else the engine's current one.
    std::chrono::milliseconds AnswerTimeout{0};
};

// Limits of an answer time-out, in milliseconds.
inline constexpr long kAnswerTimeoutMin = 100;
inline constexpr long kAnswerTimeoutMax = 600000;
// Reads an answer time-out in milliseconds ("5000"); false for anything but a whole
// number within the limits.
bool ParseAnswerTimeout(std::string_view text, std::chrono::milliseconds& out);

// The four jobs. Each resets the engine, builds its step list, runs the window and
// reports success. A read fills `record`, a write sends it.
bool TsRead(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window);
bool TsWrite(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window);
bool RkRead(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window);
bool RkWrite(ParamSetRecord& record, const AuftragTarget& target, IAuftragWindow& window);

} // namespace kvr4
