// Start-up of the desktop program until its main window is shown, and its peak memory,
// beside a minimal Qt Widgets program built the same way, run alternately in one run.
//
//   bench_startup [RUNS]      (default 20; uses the display in DISPLAY, else offscreen)
//
// The desktop program runs from a folder of its own with a settings file whose ports are a
// pseudo-terminal and missing devices, so no real serial device is ever opened.
// Target: median start-up at most 1.3 x and peak memory at most 1.2 x the minimal program.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Sample {
    double ms = 0;
    long maxRssKb = 0;
    int status = -1;
};

Sample RunOnce(const std::string& program) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KVR4PAR_QUIT_WHEN_SHOWN", "1", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Sample s;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                   .count();
        s.maxRssKb = usage.ru_maxrss;
        s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v[v.size() / 2] + v[(v.size() - 1) / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    char tmpl[] = "/tmp/kvr4-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    const fs::path dir = tmpl;
    const fs::path bin = KVR4_BIN_DIR;
    fs::create_directories(dir / "app");
    fs::copy_file(bin / "KVR4par", dir / "app" / "KVR4par");
    for (const auto& e : fs::directory_iterator(bin)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".LTF" || ext == ".LTC") {
            fs::copy_file(e.path(), dir / "app" / e.path().filename());
        }
    }
    int leader = -1;
    int follower = -1;
    char pty[128] = {};
    if (::openpty(&leader, &follower, pty, nullptr, nullptr) != 0) {
        return 1;
    }
    std::ofstream(dir / "app" / "KVR4par.INI")
        << "[Application]\nLanguage=E\nStartup=TRUE\n[Ports]\nCOM1=" << pty
        << "\nCOM2=" << (dir / "none").string() << "\nCOM3=" << (dir / "none").string()
        << "\nCOM4=" << (dir / "none").string() << "\n";
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

    const std::string programs[2] = {(dir / "app" / "KVR4par").string(),
                                     (bin / "bench_minimal_qt").string()};
    RunOnce(programs[0]); // warm the caches for both
    RunOnce(programs[1]);
    std::vector<double> ms[2];
    long rss[2] = {0, 0};
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 2; ++p) {
            const Sample s = RunOnce(programs[p]);
            if (s.status != 0) {
                std::fprintf(stderr, "%s ended with %d\n", programs[p].c_str(), s.status);
                return 1;
            }
            ms[p].push_back(s.ms);
            rss[p] = std::max(rss[p], s.maxRssKb);
        }
    }
    const double t0 = Median(ms[0]);
    const double t1 = Median(ms[1]);
    std::printf("platform: %s, %d runs each\n",
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "display", runs);
    std::printf("%-12s median start-up %7.1f ms   peak memory %7ld kB\n", "KVR4par", t0, rss[0]);
    std::printf("%-12s median start-up %7.1f ms   peak memory %7ld kB\n", "minimal Qt", t1, rss[1]);
    const double tr = t0 / t1;
    const double mr = static_cast<double>(rss[0]) / static_cast<double>(rss[1]);
    std::printf("ratio        start-up %.2f (target <= 1.30)  %s\n", tr,
                tr <= 1.3 ? "met" : "MISSED");
    std::printf("ratio        memory   %.2f (target <= 1.20)  %s\n", mr,
                mr <= 1.2 ? "met" : "MISSED");
    ::close(leader);
    ::close(follower);
    fs::remove_all(dir);
    return 0;
}
