// Runs each of the four adapter jobs several times against `kvr4sim --pace` and sets its
// wall time beside the job's floor: the waits the procedure prescribes plus the time the
// bytes take on the line at its baud rate.
//
//   bench_jobs [RUNS]      (default 5 runs per job)
//
// Floor of one job:
//   configuration pauses  13 x 20 ms: opening the port 7 (queues, line settings 3, after
//                         the settings, modem lines, event mask), the one line change 3,
//                         closing 3 (purge, modem lines, event mask)
//   job thread's first pause          100 ms
//   pauses between telegrams          4 x 100 ms (DiruRurozev), none (RK512)
//   the tick that ends the job        100 ms (the job waits 0 to 100 ms for it)
//   bytes on the line                 11 bits each (8 data, parity, start, stop) at
//                                     38400 baud (DiruRurozev) or 19200 baud (RK512)
// The bytes are counted on the line itself, so retries would show in the floor too.
// "config ms" is, for information, the time the same open, line change and close take on
// the same line without a job: a pseudo-terminal refuses parity, and a refused line setting
// skips the pauses after it, so it may be shorter than the prescribed 260 ms.

#include "jobs/Auftrag.h"
#include "jobs/AuftragMonitor.h"
#include "jobs/LineLog.h"
#include "language/Win32msg.h"
#include "params/Data.h"
#include "platform/TermiosSerial.h"

#include "SimProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace kvr4;
using Clock = std::chrono::steady_clock;

namespace {

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class Silent : public IMessagePresenter {
public:
    TMSGanswer present(const MessageRequest& r) override {
        last = r.text;
        return dlgAbort;
    }
    std::string last;
};

// The configuration steps of one job on this line, without the job: open with the
// job's settings string, the line change of its step list, close.
double configurationMs(const std::string& device, bool ts) {
    TComXprocess port;
    port.SetDevicePath(device);
    auto t0 = Clock::now();
    port.OpenComPort(ts ? "Com1:19200,8,n,1" : "Com1:19200,8,e,1");
    port.ChangeBaudrate(ts ? "Com1:38400,8,o,1" : "Com1:19200,8,e,1");
    port.CloseComPort();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Job {
    const char* name;
    bool (*run)(ParamSetRecord&, const AuftragTarget&, IAuftragWindow&);
    bool ts;
    bool write;
};

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_jobs [RUNS]\n");
        return 2;
    }
    Silent silent;
    SetMessagePresenter(&silent);
    const Job jobs[] = {
        {"DiruRurozev write", TsWrite, true, true},
        {"DiruRurozev read", TsRead, true, false},
        {"RK512 write", RkWrite, false, true},
        {"RK512 read", RkRead, false, false},
    };
    std::printf("%-18s %5s %10s %10s %9s %7s %9s %6s\n", "job", "runs", "wall ms", "floor ms",
                "config ms", "ratio", "CPU ms", "CPU %");
    bool allOk = true;
    for (const Job& job : jobs) {
        test::SimProcess sim({"--mode", job.ts ? "ts" : "rk512", "--pace"});
        if (!sim.Ok()) {
            std::fprintf(stderr, "cannot start %s\n", test::SimProcess::Binary().c_str());
            return 1;
        }
        std::vector<double> configs;
        for (int i = 0; i < 3; ++i) {
            configs.push_back(configurationMs(sim.Path(), job.ts));
        }
        double config = median(configs);
        std::vector<double> wall, floor, ratio, cpu;
        for (int i = 0; i < runs; ++i) {
            ParamSetRecord record{};
            if (job.write) {
                job.ts ? SetTsDefaults(record) : SetRkDefaults(record);
            }
            TLineLog log(nullptr);
            AuftragTarget target;
            target.DevicePath = sim.Path();
            target.Factory = [&log]() -> std::unique_ptr<ISerialDevice> {
                return std::make_unique<TLoggedSerialDevice>(
                    std::make_unique<TermiosSerialDevice>(), log);
            };
            TLoopWindow window;
            double c0 = cpuMs();
            auto t0 = Clock::now();
            bool ok = job.run(record, target, window);
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            double c = cpuMs() - c0;
            if (!ok) {
                std::fprintf(stderr, "%s failed: %s\n", job.name, silent.last.c_str());
                allOk = false;
                break;
            }
            double baud = job.ts ? 38400 : 19200;
            double lineMs = static_cast<double>(log.TotalBytes()) * 11 * 1000 / baud;
            double waits = 13 * 20 + 100 + (job.ts ? 4 * 100 : 0) + 100;
            wall.push_back(ms);
            floor.push_back(waits + lineMs);
            ratio.push_back(ms / (waits + lineMs));
            cpu.push_back(c);
        }
        if (wall.empty()) {
            continue;
        }
        double cpuMed = median(cpu);
        double wallMed = median(wall);
        std::printf("%-18s %5zu %10.1f %10.1f %9.1f %7.3f %9.2f %6.2f\n", job.name, wall.size(),
                    wallMed, median(floor), config, median(ratio), cpuMed, 100 * cpuMed / wallMed);
        std::fflush(stdout);
    }
    SetMessagePresenter(nullptr);
    return allOk ? 0 : 1;
}
