// Runs each of the four adapter jobs through the command line (`kvr4 read` / `kvr4 write`)
// several times against `kvr4sim --pace --char-bits 11` and sets its wall time beside the
// job's floor: the least time the line and the procedure allow.
//
//   bench_jobs [RUNS]      (default 5 runs per job)
//
// Floor of one job = config + waits + line:
//   config  the configuration pauses (20 ms each) the run takes: opening the port, the line
//           change of its step list, closing. A pseudo-terminal refuses parity, and a
//           refused line setting skips the pauses after it, so they are counted on the same
//           line by doing the same open, change and close without a job before each run.
//   waits   the job thread's first pause (100 ms) and the pauses between telegrams
//           (4 x 100 ms DiruRurozev, none RK512).
//   line    (characters - exchanges) x character time: every byte on the line (counted
//           in the run's own line log) takes 11 bits at 38400 baud (DiruRurozev) or
//           19200 baud (RK512), as the simulator paces them; the closing DLE of each answer
//           overlaps the wait or the end that follows it, so one character per exchange
//           (telegram and answer) is not counted.
// The command line ends the moment its job ends: no display tick belongs to the floor.
// The ratio printed is the median of the runs' wall / floor.
// Target per job: median wall <= 1.05 x floor, CPU <= 2 % of the wall time (the kvr4
// process, user and system).

#include "BenchSupport.h"
#include "serial/Comxpro.h"

#include "SimProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace kvr4;
using kvr4::bench::Clock;
using kvr4::bench::Median;
using kvr4::bench::MsSince;

namespace {

constexpr int kCharBits = 11;
constexpr double kPauseMs = 20;

struct Run {
    int status = -1;
    double wallMs = 0;
    double cpuMs = 0;
};

// Runs a program to its end with stdout and stderr thrown away.
Run runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::vector<std::string> copy = args;
    for (auto& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    pid_t pid = -1;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage u{};
        if (wait4(pid, &status, 0, &u) == pid) {
            r.wallMs = MsSince(t0);
            auto ms = [](const timeval& t) {
                return static_cast<double>(t.tv_sec) * 1000.0 +
                       static_cast<double>(t.tv_usec) / 1000.0;
            };
            r.cpuMs = ms(u.ru_utime) + ms(u.ru_stime);
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

// Bytes in a line log ("   0.412 TX 02 10 03"): three characters per byte after the
// direction.
long logBytes(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    long bytes = 0;
    while (std::getline(in, line)) {
        const std::size_t dir =
            line.find(" TX ") != std::string::npos ? line.find(" TX ") : line.find(" RX ");
        if (dir != std::string::npos) {
            bytes += static_cast<long>((line.size() - dir - 3) / 3);
        }
    }
    return bytes;
}

// The configuration pauses of one job's line on this device: open with the job's settings
// string, the line change of its step list, close.
int configurationPauses(const std::string& device, bool ts) {
    TComXprocess port;
    port.SetDevicePath(device);
    const int before = port.PausesTaken();
    port.OpenComPort(ts ? "Com1:19200,8,n,1" : "Com1:19200,8,e,1");
    port.ChangeBaudrate(ts ? "Com1:38400,8,o,1" : "Com1:19200,8,e,1");
    port.CloseComPort();
    return port.PausesTaken() - before;
}

struct Job {
    const char* name;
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
    char dirName[] = "/tmp/kvr4-bench-XXXXXX";
    if (mkdtemp(dirName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirName;
    const std::string tsSet = dir + "/ts.skf", rkSet = dir + "/rk.skf";
    const std::string out = dir + "/out.skf", log = dir + "/line.log";
    if (runProgram({kvr4::bench::BuiltProgram("kvr4"), "new", "--mode", "ts", "-o", tsSet})
                .status != 0 ||
        runProgram({kvr4::bench::BuiltProgram("kvr4"), "new", "--mode", "rk512", "-o", rkSet})
                .status != 0) {
        std::fprintf(stderr, "cannot run %s\n", kvr4::bench::BuiltProgram("kvr4").c_str());
        return 1;
    }
    const Job jobs[] = {
        {"DiruRurozev write", true, true},
        {"DiruRurozev read", true, false},
        {"RK512 write", false, true},
        {"RK512 read", false, false},
    };
    std::printf("%-18s %4s %8s %8s | %7s %6s %7s %5s | %6s %7s %6s  %s\n", "job", "runs", "wall ms",
                "floor ms", "config", "waits", "line", "chars", "ratio", "CPU ms", "CPU %",
                "target (<=1.05, <=2 %)");
    bool allOk = true;
    for (const Job& job : jobs) {
        test::SimProcess sim({"--mode", job.ts ? "ts" : "rk512", "--pace", "--char-bits",
                              std::to_string(kCharBits)});
        if (!sim.Ok()) {
            std::fprintf(stderr, "cannot start %s\n", test::SimProcess::Binary().c_str());
            return 1;
        }
        const double waits = 100 + (job.ts ? 4 * 100 : 0);
        const int exchanges = job.ts ? 5 : 1;
        const double charMs = kCharBits * 1000.0 / (job.ts ? 38400 : 19200);
        std::vector<std::string> args = {kvr4::bench::BuiltProgram("kvr4")};
        if (job.write) {
            args.insert(args.end(), {"write", job.ts ? tsSet : rkSet});
        } else {
            args.insert(args.end(), {"read", "--mode", job.ts ? "ts" : "rk512", "-o", out});
        }
        args.insert(args.end(), {"--device", sim.Path(), "--log", log});
        std::vector<double> wall, cpu, line, chars, config, floors, ratios;
        configurationPauses(sim.Path(), job.ts); // the line as a run leaves it
        for (int i = 0; i < runs; ++i) {
            std::remove(out.c_str());
            // Whether the pseudo-terminal takes a line setting depends on the settings it
            // holds, which the previous run left: counted right before each run.
            const double configMs = configurationPauses(sim.Path(), job.ts) * kPauseMs;
            Run r = runProgram(args);
            if (r.status != 0) {
                std::fprintf(stderr, "%s failed (exit status %d)\n", job.name, r.status);
                allOk = false;
                break;
            }
            const long bytes = logBytes(log);
            wall.push_back(r.wallMs);
            cpu.push_back(r.cpuMs);
            chars.push_back(static_cast<double>(bytes));
            line.push_back(static_cast<double>(bytes - exchanges) * charMs);
            config.push_back(configMs);
            floors.push_back(configMs + waits + line.back());
            ratios.push_back(r.wallMs / floors.back());
        }
        if (wall.empty()) {
            continue;
        }
        const double wallMed = Median(wall), cpuMed = Median(cpu), lineMed = Median(line);
        const double floor = Median(floors);
        const double ratio = Median(ratios);
        const double cpuPct = 100 * cpuMed / wallMed;
        const bool met = ratio <= 1.05 && cpuPct <= 2.0;
        std::printf("%-18s %4zu %8.1f %8.1f | %7.0f %6.0f %7.1f %5.0f | %6.3f %7.2f %6.2f  %s\n",
                    job.name, wall.size(), wallMed, floor, Median(config), waits, lineMed,
                    Median(chars), ratio, cpuMed, cpuPct, met ? "met" : "MISSED");
        std::fflush(stdout);
        allOk = allOk && met;
    }
    std::remove(tsSet.c_str());
    std::remove(rkSet.c_str());
    std::remove(out.c_str());
    std::remove(log.c_str());
    rmdir(dir.c_str());
    return allOk ? 0 : 1;
}
