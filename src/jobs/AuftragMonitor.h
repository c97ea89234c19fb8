#pragma once
// The progress window's logic without the window: it starts the job run, advances the
// display every 100 ms tick, ends the job and reports its outcome. The desktop window
// draws View() after each tick; the command line draws a text bar from it.

#include "jobs/Auftrag.h"
#include "params/Data.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kvr4 {

// What the window shows.
struct TAuftragView {
    std::string Caption; // window title
    std::string Gesamt;  // caption of the step bar
    std::string Actuell; // caption of the telegram bar
    std::string AbortText;
    std::string Info;  // status line
    int MainMax = 100; // step bar
    int MainPos = 0;
    int ActMax = 100; // telegram bar
    int ActPos = 0;
};

class TAuftragMonitor {
public:
    TAuftragMonitor(TAuftrag& engine, const AuftragTarget& target, AdapterMode mode,
                    IAuftragWindow* window = nullptr);
    ~TAuftragMonitor();
    TAuftragMonitor(const TAuftragMonitor&) = delete;
    TAuftragMonitor& operator=(const TAuftragMonitor&) = delete;

    // The serial port object the job runs on; its defaults for a job are set here.
    TComXprocess& Port() { return *ComXpro_; }

    // Starts the run: port open, threads, first step.
    void Show();
    // One display tick. Returns true once the job has ended (the outcome was reported).
    bool Tick();
    // The user's abort: stops the job at once, no message.
    void Abort();

    bool Finished() const { return Finished_.load(); }
    // Waits until the job needs a tick now (a tick step, its end) or the time is up.
    bool WaitAttention(std::chrono::milliseconds timeout) { return Engine_.WaitAttention(timeout); }
    const TAuftragView& View() const { return View_; }
    // The settings string the run was started with ("Com1:19200,8,e,1").
    const std::string& Settings() const { return Settings_; }

private:
    void EndRun();

    TAuftrag& Engine_;
    IAuftragWindow* Window_;
    std::unique_ptr<TComXprocess> ComXpro_;
    std::string Settings_;
    TAuftragView View_;
    bool TextRefresh_ = true;
    std::atomic<bool> TimerBusy_{false};
    std::atomic<bool> Finished_{false};
    bool Shown_ = false;
};

// The error message for a job's result code: the texts of "bnErrorS", of the code's own
// key and of "bnErrorE", with the code text "(22)", "(c50)" or "(d33)" between.
std::string AuftragErrorMessage(int code, const TAuftrag& engine);

// Why a port cannot be opened, in the user's language; empty for PortFailure::None.
std::string PortFailureText(PortFailure failure);

} // namespace kvr4

namespace kvr4 {

// The progress window's loop without a window: Show, then a tick every 100 ms until the
// job has ended. `abortRequested` is asked before each tick (true: the job is aborted);
// `draw` gets the view after each tick. Used by the command line and the tests.
void RunAuftragLoop(TAuftragMonitor& monitor, const std::function<bool()>& abortRequested,
                    const std::function<void(const TAuftragView&)>& draw);

// An IAuftragWindow that runs RunAuftragLoop.
class TLoopWindow : public IAuftragWindow {
public:
    TLoopWindow() = default;
    TLoopWindow(std::function<bool()> abortRequested, std::function<void(const TAuftragView&)> draw)
        : Abort_(std::move(abortRequested)), Draw_(std::move(draw)) {}
    void RunModal(TAuftragMonitor& monitor) override;

private:
    std::function<bool()> Abort_;
    std::function<void(const TAuftragView&)> Draw_;
};

} // namespace kvr4
