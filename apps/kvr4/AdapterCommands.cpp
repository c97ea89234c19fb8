// kvr4 read, write and ports: the adapter jobs on the command line.

#include "jobs/Auftrag.h"
#include "jobs/AuftragMonitor.h"
#include "jobs/LineLog.h"
#include "language/Settings.h"
#include "params/Data.h"
#include "params/ParamFile.h"
#include "platform/PortMap.h"
#include "platform/TermiosSerial.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvr4::cli {

namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int) {
    g_interrupted = true;
}

// SIGINT and SIGTERM abort the running job (the port is closed and the threads stopped
// before the program ends); the previous handlers come back afterwards.
class InterruptGuard {
public:
    InterruptGuard() {
        g_interrupted = false;
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~InterruptGuard() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// A text progress bar on stderr when it is a terminal: the step bar and the status line.
class ProgressLine {
public:
    ProgressLine() : tty_(isatty(STDERR_FILENO) == 1) {}
    ~ProgressLine() { Clear(); }
    void Draw(const TAuftragView& v) {
        if (!tty_) {
            return;
        }
        constexpr int kWidth = 30;
        int max = std::max(v.MainMax, 1);
        int pos = std::clamp(v.MainPos, 0, max);
        int filled = pos * kWidth / max;
        std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(kWidth - filled), '.') + "] " +
                           std::to_string(pos * 100 / max) + "%  " + v.Info;
        if (line.size() < width_) {
            line += std::string(width_ - line.size(), ' ');
        }
        width_ = line.size();
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        drawn_ = true;
    }
    void Clear() {
        if (drawn_) {
            std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
            std::fflush(stderr);
            drawn_ = false;
        }
    }

private:
    bool tty_;
    bool drawn_ = false;
    std::size_t width_ = 0;
};

class CommandWindow : public IAuftragWindow {
public:
    void RunModal(TAuftragMonitor& monitor) override {
        RunAuftragLoop(
            monitor, [] { return g_interrupted.load(); },
            [this](const TAuftragView& v) { progress_.Draw(v); });
    }
    void Hide() override { progress_.Clear(); }

private:
    ProgressLine progress_;
};

struct LineOptions {
    std::string port;   // "COM1".."COM4"
    std::string device; // a device path instead
    std::string log;
};

// "COM1".."COM4" in any case.
bool validPortName(const std::string& name) {
    return name.size() == 4 && (name[0] == 'C' || name[0] == 'c') &&
           (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
           name[3] >= '1' && name[3] <= '4';
}

std::string portsLookup(std::string_view key) {
    return GetINI(kPortsSection, key);
}

// Runs one job on the line the options name. Returns the process exit status.
int runJob(bool (*job)(ParamSetRecord&, const AuftragTarget&, IAuftragWindow&),
           ParamSetRecord& record, const LineOptions& line) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> logFile(nullptr, &std::fclose);
    std::unique_ptr<TLineLog> log;
    if (!line.log.empty()) {
        logFile.reset(std::fopen(line.log.c_str(), "w"));
        if (!logFile) {
            std::fprintf(stderr, "kvr4: cannot write the log file %s: %s\n", line.log.c_str(),
                         std::strerror(errno));
            return 1;
        }
        log = std::make_unique<TLineLog>(logFile.get());
    }
    AuftragTarget target;
    target.PortName = line.device.empty() ? "Com" + line.port.substr(3) : "Com1";
    target.DevicePath = line.device;
    target.Lookup = portsLookup;
    if (log) {
        TLineLog* l = log.get();
        target.Factory = [l]() -> std::unique_ptr<ISerialDevice> {
            return std::make_unique<TLoggedSerialDevice>(std::make_unique<TermiosSerialDevice>(),
                                                         *l);
        };
    }
    InterruptGuard guard;
    CommandWindow window;
    bool ok = job(record, target, window);
    if (g_interrupted) {
        std::fprintf(stderr, "kvr4: job aborted\n");
        return 130;
    }
    return ok ? 0 : 1;
}

// /dev/serial/by-id names of each device they point to.
std::map<std::string, std::vector<std::string>> byIdNames() {
    std::map<std::string, std::vector<std::string>> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec)) {
        fs::path target = fs::canonical(entry.path(), ec);
        if (!ec) {
            names[target.string()].push_back(entry.path().string());
        }
    }
    return names;
}

// Serial devices the kernel knows, found without opening any of them: USB and ACM adapters
// are listed when present; a built-in ttyS port only when its UART type is not 0 ("no
// port here").
std::vector<std::string> serialDevices() {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec)) {
        std::string name = entry.path().filename().string();
        if (!fs::exists(entry.path() / "device", ec)) {
            continue; // virtual terminals, pseudo-terminals
        }
        if (name.rfind("ttyS", 0) == 0) {
            std::ifstream type(entry.path() / "type");
            int t = 0;
            if (!(type >> t) || t == 0) {
                continue;
            }
        }
        found.push_back("/dev/" + name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

int ReadCommand(const std::string& mode, const LineOptions& line, const std::string& output) {
    ParamSetRecord record{};
    std::uint32_t adapterMode = 0;
    bool (*job)(ParamSetRecord&, const AuftragTarget&, IAuftragWindow&) = nullptr;
    if (mode == "ts") {
        record.Ts.TsVersion = kTsVersion;
        adapterMode = amTS;
        job = TsRead;
    } else {
        adapterMode = amRK512;
        job = RkRead;
    }
    int status = runJob(job, record, line);
    if (status != 0) {
        return status;
    }
    return WriteParamFile(output, adapterMode, record) ? 0 : 1;
}

int WriteCommand(const std::string& file, const LineOptions& line) {
    ParamSetRecord record{};
    if (!ReadParamFile(file, record)) {
        return 1;
    }
    std::uint32_t mode = record.Header.AdapterMode;
    if (mode != amRK512 && mode != amTS) {
        std::fprintf(stderr, "kvr4: %s names no adapter mode (AdapterMode %u)\n", file.c_str(),
                     static_cast<unsigned>(mode));
        return 1;
    }
    return runJob(mode == amTS ? TsWrite : RkWrite, record, line);
}

int PortsCommand() {
    std::printf("Port  Device\n");
    for (int n = 1; n <= 4; ++n) {
        std::printf("COM%d  %s\n", n, ComDevicePath(n, portsLookup).c_str());
    }
    auto ids = byIdNames();
    std::vector<std::string> devices = serialDevices();
    for (const auto& [target, names] : ids) {
        if (std::find(devices.begin(), devices.end(), target) == devices.end()) {
            devices.push_back(target);
        }
    }
    std::printf("\nSerial devices found:\n");
    if (devices.empty()) {
        std::printf("  (none)\n");
    }
    for (const auto& d : devices) {
        std::printf("  %s", d.c_str());
        if (auto it = ids.find(d); it != ids.end()) {
            for (const auto& n : it->second) {
                std::printf("  %s", n.c_str());
            }
        }
        std::printf("\n");
    }
    return 0;
}

} // namespace kvr4::cli
