// Opening a large commissioning record: a history of 100 000 entries (about 45 MB over the
// two generations as written here, far beyond the rotation bound a real record keeps) is
// read with ReadHistory, and `kvr4 history --last 20` is run over it.
//
//   bench_history_read [LINES] [RUNS]     (default 100000 lines, 5 runs)
//
// Target: the whole record read in under 1 s (the desktop's history window needs this before
// its first paint).

#include "BenchSupport.h"
#include "platform/History.h"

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

// The environment passed on to the spawned kvr4, including the XDG_STATE_HOME set below.
extern char** environ;

namespace {

using kvr4::bench::Clock;
using kvr4::bench::Median;
using kvr4::bench::MsSince;

} // namespace

int main(int argc, char** argv) {
    // atol and atoi give 0 for non-numeric text, so a bad argument lands in the usage message
    // below.
    const long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (lines < 1 || runs < 1) {
        std::fprintf(stderr, "usage: bench_history_read [LINES] [RUNS]\n");
        return 2;
    }
    // mkdtemp replaces the trailing XXXXXX in place, so dirName holds the created directory.
    char dirName[] = "/tmp/kvr4-bench-history-XXXXXX";
    if (mkdtemp(dirName) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = dirName;
    // The history is written to KVR4par under dir. The same dir becomes XDG_STATE_HOME for the
    // spawned kvr4.
    const std::string path = dir + "/KVR4par/history.jsonl";
    std::string mkdir = "mkdir -p '" + dir + "/KVR4par'";
    (void)!std::system(mkdir.c_str());

    // Written as one file (as if never rotated), entries of realistic length.
    kvr4::THistoryEntry e;
    e.Program = "KVR4par";
    e.User = "commissioning";
    e.Mode = "ts";
    e.Port = "COM2";
    e.Device = "/dev/ttyUSB0";
    e.DeviceById = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    e.Identity = {"TS/MPI", "V05.00", "V02.00", "Kandorvell V5.0"};
    e.Sha256 = std::string(64, 'c');
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        if (f == nullptr) {
            std::perror(path.c_str());
            return 1;
        }
        for (long i = 0; i < lines; ++i) {
            // Minutes cycle through 10..59, for example i = 7 gives "04:17:42Z", so each time has
            // two digits.
            e.Time = "2026-12-13T04:" + std::to_string(10 + i % 50) + ":42Z";
            e.Job = i % 3 == 0 ? "read" : i % 3 == 1 ? "write" : "verify";
            // Forty line numbers combined with twelve cabinets; the pair repeats every 120
            // entries.
            e.File = "/home/commissioning/plant/line" + std::to_string(i % 40) + "/cabinet" +
                     std::to_string(i % 12) + ".skf";
            // Every 17th entry (i = 0, 17, 34, …) is a failure with the long result text, which
            // varies the line length.
            e.Result = i % 17 == 0 ? 1033 : 0;
            e.ResultText = e.Result == 0 ? "OK"
                                         : "The data exchange with the adapter failed: no "
                                           "answer to the start of a block (d33)";
            // Durations run from 1200 to 1499 ms.
            e.DurationMs = 1200 + i % 300;
            // Each line is written as HistoryLine formats it, with no extra separator added here.
            const std::string line = kvr4::HistoryLine(e);
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fclose(f);
    }

    std::vector<double> readMs;
    std::size_t entries = 0;
    // The file is read once per run. entries keeps the count from the last read and is checked at
    // exit.
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        const kvr4::THistoryRead read = kvr4::ReadHistory(path);
        readMs.push_back(MsSince(t0));
        entries = read.Entries.size();
    }

    std::vector<double> cliMs;
    const std::string kvr4 = std::string(KVR4_BIN_DIR) + "/kvr4";
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    for (int i = 0; i < runs; ++i) {
        std::vector<std::string> args = {kvr4, "history", "--last", "20"};
        std::vector<char*> argv2;
        for (auto& a : args) {
            argv2.push_back(a.data());
        }
        argv2.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // kvr4's stdout goes to /dev/null, so its printing costs nothing in the timing. The
        // measured time still includes process start.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const auto t0 = Clock::now();
        // A spawn that fails adds no sample, and the exit status read by waitpid is not checked.
        if (posix_spawn(&pid, argv2[0], &actions, nullptr, argv2.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            cliMs.push_back(MsSince(t0));
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    std::printf("history of %ld lines (%zu entries read)\n", lines, entries);
    std::printf("  ReadHistory            median %7.1f ms  (target < 1000 ms: %s)\n",
                Median(readMs), Median(readMs) < 1000 ? "met" : "MISSED");
    // Printed only when at least one spawn succeeded; Median would otherwise report 0.
    if (!cliMs.empty()) {
        std::printf("  kvr4 history --last 20 median %7.1f ms\n", Median(cliMs));
    }
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!std::system(cmd.c_str());
    // Exit status 1 when the number of entries read differs from the number of lines written.
    return entries == static_cast<std::size_t>(lines) ? 0 : 1;
}
