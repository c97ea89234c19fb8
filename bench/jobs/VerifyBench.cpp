// The cost of a verified write: `kvr4 write FILE --verify` beside `kvr4 write FILE` and
// `kvr4 read`, each run several times through the command line against
// `kvr4sim --pace --char-bits 11`, for both adapter modes.
//
//   bench_verify [RUNS]      (default 5 runs per job)
//
// A verification is the write's steps, the read's steps and a comparison in one job on one
// port opening, so its wall time is expected near write + read less one opening, its first
// pause and the configuration of the line: the figure "verify - write" is compared with the
// read alone. Medians are printed. The commissioning record goes to a folder of the run's own.

#include "BenchSupport.h"
#include "SimProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using kvr4::bench::Clock;
using kvr4::bench::Median;
using kvr4::bench::MsSince;

// Runs a program to its end, output thrown away; its wall time in ms, or -1 when it failed.
double runProgram(const std::vector<std::string>& args) {
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    double ms = -1;
    pid_t pid = -1;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ms = MsSince(t0);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_verify [RUNS]\n");
        return 2;
    }
    char dirName[] = "/tmp/kvr4-bench-verify-XXXXXX";
    if (mkdtemp(dirName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirName;
    setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    std::printf("%-12s %4s %9s %9s %9s %9s %14s\n", "mode", "runs", "write ms", "read ms",
                "verify ms", "verify/wr", "verify-write");
    int failed = 0;
    for (const std::string mode : {"ts", "rk512"}) {
        const std::string set = dir + "/" + mode + ".skf", out = dir + "/out.skf";
        if (runProgram({kvr4::bench::BuiltProgram("kvr4"), "new", "--mode", mode, "-o", set}) < 0) {
            std::fprintf(stderr, "cannot run %s\n", kvr4::bench::BuiltProgram("kvr4").c_str());
            return 1;
        }
        kvr4::test::SimProcess sim({"--mode", mode, "--pace", "--char-bits", "11"});
        if (!sim.Ok()) {
            std::fprintf(stderr, "cannot start %s\n", kvr4::test::SimProcess::Binary().c_str());
            return 1;
        }
        std::vector<double> write, read, verify;
        for (int i = 0; i < runs; ++i) {
            // Interleaved, so that a slow moment of the machine spreads over all three.
            const double w = runProgram(
                {kvr4::bench::BuiltProgram("kvr4"), "write", set, "--device", sim.Path()});
            const double r = runProgram({kvr4::bench::BuiltProgram("kvr4"), "read", "--mode", mode,
                                         "--device", sim.Path(), "-o", out, "--force"});
            const double v = runProgram({kvr4::bench::BuiltProgram("kvr4"), "write", set,
                                         "--device", sim.Path(), "--verify"});
            if (w < 0 || r < 0 || v < 0) {
                std::fprintf(stderr, "%s: a job failed\n", mode.c_str());
                ++failed;
                break;
            }
            write.push_back(w);
            read.push_back(r);
            verify.push_back(v);
        }
        if (write.empty()) {
            continue;
        }
        const double mw = Median(write), mr = Median(read), mv = Median(verify);
        std::printf("%-12s %4zu %9.0f %9.0f %9.0f %9.2f %8.0f (read %.0f)\n",
                    mode == "ts" ? "DiruRurozev" : "RK512", write.size(), mw, mr, mv, mv / mw,
                    mv - mw, mr);
    }
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!std::system(cmd.c_str());
    return failed == 0 ? 0 : 1;
}
