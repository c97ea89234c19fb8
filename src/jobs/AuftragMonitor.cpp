/*
 * Turns a job run into what the user sees and is told. Show opens the port and starts the engine's
 * steps. Each Tick copies the record's progress into the view under the engine's record lock, lets
 * a waiting tick step pass, and on csError or csReady ends the run and reports the outcome. Abort,
 * and the destructor of a shown but unfinished monitor, stop the run without a message. Error
 * messages are built from language keys derived from the result code; port failures are explained
 * from the engine's port error fields.
 */
#include "jobs/AuftragMonitor.h"

#include "language/TextLookup.h"
#include "language/Win32msg.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace kvr4 {

namespace {

// Why the port failed.
std::string reasonText(const TAuftrag& engine) {
    // A busy port whose holders are known names them. With no failure kind recorded, the system's
    // detail text is shown. Any other kind gets its fixed text.
    if (engine.PortError() == PortFailure::Busy && !engine.PortHolders().empty()) {
        return FormatMessageText(LanguageStr("PortBusyBy"), {engine.PortHolders()});
    }
    if (engine.PortError() == PortFailure::None) {
        return FormatMessageText(LanguageStr("PortOtherError"), {engine.PortErrorDetail()});
    }
    return PortFailureText(engine.PortError());
}

// What to do about a port that cannot be opened; it takes the place of the closing text,
// which sends the user to the cable: no permission or a busy port is no matter of the
// cable.
std::string portHint(const TAuftrag& engine) {
    switch (engine.PortError()) {
    case PortFailure::Missing:
        return LanguageStr("PortMissingHint");
    case PortFailure::Busy:
        return LanguageStr("PortBusyHint");
    case PortFailure::NoPermission:
        return LanguageStr("PortNoPermissionHint");
    case PortFailure::NotSerial:
        return LanguageStr("PortNotSerialHint");
    case PortFailure::Settings:
        return LanguageStr("PortSettingsHint");
    case PortFailure::None:
        break;
    }
    return LanguageStr("bnErrorE");
}

// The port as the main window lists it: the settings string's "Com3" is "COM3" there.
std::string shownPortName(const TAuftrag& engine) {
    std::string name = engine.PortErrorName();
    // Only "Com" followed by a digit is rewritten: "Com3" becomes "COM3", while a device path such
    // as "/dev/ttyS0" stays as it is.
    if (name.size() >= 4 && name.compare(0, 3, "Com") == 0 && name[3] >= '0' && name[3] <= '9') {
        name.replace(0, 3, "COM");
    }
    return name;
}

// The text of a code's key, or the key itself when the language has none.
std::string codeKeyText(int code, const TAuftrag& engine, std::string& key) {
    // The key follows the code's range: 22 gives "bnError22", 150 gives "bnErrorC50", and 1033, a
    // serial code of 33, gives "bnErrorD33".
    if (code < 100) {
        key = "bnError" + std::to_string(code);
    } else if (code < 1000) {
        key = "bnErrorC" + std::to_string(code - 100);
    } else {
        key = "bnErrorD" + std::to_string(code - 1000);
    }
    std::string text = LanguageStr(key);
    // The port-open text has two places, the port name and the reason. It is only filled when the
    // language has that key; otherwise the caller sees the bare key and builds its own text.
    if (code == kResultPortOpen && text != key) {
        return FormatMessageText(text, {shownPortName(engine), reasonText(engine)});
    }
    return text;
}

} // namespace

std::string PortFailureText(PortFailure failure) {
    switch (failure) {
    case PortFailure::Missing:
        return LanguageStr("PortMissing");
    case PortFailure::Busy:
        return LanguageStr("PortBusy");
    case PortFailure::NoPermission:
        return LanguageStr("PortNoPermission");
    case PortFailure::NotSerial:
        return LanguageStr("PortNotSerial");
    case PortFailure::Settings:
        return LanguageStr("PortSettings");
    case PortFailure::None:
        break;
    }
    return {};
}

std::string AuftragErrorMessage(int code, const TAuftrag& engine) {
    std::string codeText;
    if (code < 100) {
        codeText = "(" + std::to_string(code) + ")";
    } else if (code < 1000) {
        codeText = "(c" + std::to_string(code - 100) + ")";
    } else {
        codeText = "(d" + std::to_string(code - 1000) + ")";
    }
    std::string key;
    std::string text = codeKeyText(code, engine, key);
    // The language has no text for this key, so the message reads "(41)  Internal error". The code
    // text is then cleared so that it does not appear twice.
    if (text == key) {
        text = codeText + "  Internal error\r\n\r\n";
        codeText.clear();
        if (code == kResultPortOpen) {
            // Without its text the message must still say which port failed, and why.
            text += shownPortName(engine) + ": " + reasonText(engine) + "\r\n";
        }
    } else {
        // The code stands apart from the sentence before it: "... request. (d33)".
        if (!text.empty() && text.back() != ' ') {
            codeText.insert(0, " ");
        }
        codeText += "  ";
    }
    const std::string end = code == kResultPortOpen ? portHint(engine) : LanguageStr("bnErrorE");
    return LanguageStr("bnErrorS") + text + codeText + end;
}

TAuftragMonitor::TAuftragMonitor(TAuftrag& engine, const AuftragTarget& target, AdapterMode mode,
                                 IAuftragWindow* window)
    : Engine_(engine), Window_(window),
      ComXpro_(target.Factory ? std::make_unique<TComXprocess>(target.Factory)
                              : std::make_unique<TComXprocess>()) {
    ComXpro_->SetDevicePath(target.DevicePath);
    if (target.Lookup) {
        ComXpro_->SetPortLookup(target.Lookup);
    }
    if (target.Clock) {
        ComXpro_->SetProcedureClock(target.Clock);
    }
    // The progress window's port object: RK512 until the job applies the settings of its mode.
    ComXpro_->SetTiming(kRk512Timing);
    // Both modes start at 19200 baud; RK512 uses even parity, the other mode none. The job's line
    // steps may change the line later.
    Settings_ = target.PortName + (mode == AdapterMode::Rk512 ? ":19200,8,e,1" : ":19200,8,n,1");
}

TAuftragMonitor::~TAuftragMonitor() {
    // Ends the run so its threads are joined and the port is closed before the port object owned
    // here is destroyed.
    if (Shown_ && !Finished_) {
        Abort();
    }
}

void TAuftragMonitor::Show() {
    Shown_ = true;
    View_.Info.clear();
    // The result is not checked here. A port that cannot be opened leaves the job failed with
    // kResultPortOpen, and the first Tick reports it as csError.
    Engine_.RunStart(*ComXpro_, Settings_);
    Engine_.StartSteps();
}

bool TAuftragMonitor::Tick() {
    if (Finished_) {
        return true;
    }
    // A tick that arrives while another is still running returns false at once. Abort waits on
    // this flag.
    if (TimerBusy_.exchange(true)) {
        return false;
    }
    TAuftragRecord& r = Engine_.Rec();
    bool statusChanged = false;
    int stepCount = 0;
    int statusText = -1;
    {
        std::lock_guard lock(Engine_.RecordLock());
        if (TextRefresh_) {
            View_.Caption = LanguageStr("AuftragForm");
            View_.Gesamt = LanguageStr("asGesamt");
            View_.Actuell = LanguageStr("asActuell");
            View_.AbortText = LanguageStr("Abort");
            TextRefresh_ = false;
        }
        statusChanged = r.StatusChanged.exchange(0) != 0;
        stepCount = r.StepCount;
        statusText = r.StatusText;
    }
    if (statusChanged) {
        View_.Info = stepCount < 1 || statusText < 0
                         ? std::string()
                         : LanguageStr("bnInfo" + std::to_string(statusText));
    }
    {
        std::lock_guard lock(Engine_.RecordLock());
        // Each changed-flag is exchanged to 0, so each change is taken once. A position is only
        // copied while it is below its maximum: step index 5 with MainMax 5 keeps the previous
        // position.
        if (r.StepsChanged.exchange(0) != 0) {
            View_.MainMax = r.StepCount;
        }
        if (View_.MainMax > r.StepIndex) {
            View_.MainPos = r.StepIndex;
        }
        if (r.ProgressChanged.exchange(0) != 0) {
            View_.ActMax = r.TelegramMax;
        }
        if (View_.ActMax > r.TelegramCount) {
            View_.ActPos = r.TelegramCount;
        }
    }
    // If the job waits on a tick step, the next step runs now. The state is read afterwards, so an
    // end reached here is reported on this tick.
    Engine_.TickPassed();
    eComStatus state = r.State;
    if (state == csError) {
        EndRun();
        if (Window_) {
            Window_->Hide();
        }
        Warning(AuftragErrorMessage(r.Result, Engine_));
    } else if (state == csReady) {
        EndRun();
        // An end step with a negative argument finishes quietly, without the ready message.
        if (r.Result >= 0) {
            if (Window_) {
                Window_->Hide();
            }
            Info("bnReady");
        }
    }
    TimerBusy_ = false;
    return Finished_;
}

void TAuftragMonitor::Abort() {
    if (Finished_) {
        return;
    }
    // Polls every 100 ms until a running tick is done, so AbortRun and RunEnd never run during a
    // tick.
    while (TimerBusy_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Engine_.AbortRun();
    EndRun();
}

void TAuftragMonitor::EndRun() {
    Engine_.RunEnd();
    Finished_ = true;
}

} // namespace kvr4

namespace kvr4 {

void RunAuftragLoop(TAuftragMonitor& monitor, const std::function<bool()>& abortRequested,
                    const std::function<void(const TAuftragView&)>& draw) {
    using clock = std::chrono::steady_clock;
    constexpr auto kTick = std::chrono::milliseconds(100);
    monitor.Show();
    auto next = clock::now() + kTick;
    while (!monitor.Finished()) {
        // A tick is due every 100 ms, and at once when the job needs one: the loop ends
        // the moment the job ends instead of on the next tick.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - clock::now());
        // When attention comes early, the tick runs now and the schedule stays as it was. A
        // timed-out wait, or a loop already late, moves the schedule on by one tick, so a loop
        // that has fallen behind catches up with ticks back to back.
        if (left.count() <= 0 || !monitor.WaitAttention(left)) {
            next += kTick;
        }
        // After Abort the monitor is finished, so the loop ends once the view has been drawn.
        if (abortRequested && abortRequested()) {
            monitor.Abort();
        } else {
            monitor.Tick();
        }
        if (draw) {
            draw(monitor.View());
        }
    }
}

void TLoopWindow::RunModal(TAuftragMonitor& monitor) {
    RunAuftragLoop(monitor, Abort_, Draw_);
}

} // namespace kvr4
