// The desktop program as a process: a second start ends silently while the first runs (and
// hands its file over), SIGTERM ends the first through its clean-up at any moment, starts at
// the same moment leave one running, a file name that is not valid UTF-8 is loaded and
// written, and --help and --version need no display.
//
// The loops run KVR4_PROGRAM_ROUNDS times (default 3 for the double and eightfold starts, 6
// times that many signals); raise it to hunt for races.

#include "jobs/SimProcess.h"
#include "language/Settings.h"
#include "params/ParamFile.h"
#include "testkit/ChildProcess.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.ok());
        fs::create_directories(dir_ + "/app");
        const fs::path bin = KVR4_BIN_DIR;
        fs::copy_file(bin / "KVR4par", dir_ + "/app/KVR4par");
        for (const char* f :
             {"KVR4par_D.LTF", "KVR4par_E.LTF", "KVR4par_DM.LTC", "KVR4par_EM.LTC"}) {
            fs::copy_file(std::string(KVR4_SOURCE_DIR) + "/resources/lang/" + f,
                          dir_ + "/app/" + f);
        }
        // No port of the machine is ever probed: all four name missing devices.
        std::ofstream(ini()) << "[Application]\nLanguage=E\nStartup=TRUE\n[Ports]\nCOM1=" << dir_
                             << "/no1\nCOM2=" << dir_ << "/no2\nCOM3=" << dir_
                             << "/no3\nCOM4=" << dir_ << "/no4\n";
    }
    std::string ini() const { return dir_ + "/app/KVR4par.INI"; }
    std::string count() const { return ReadINIString(ini(), "Application", "Instance"); }

    pid_t Launch(const char* locale = "C") const {
        return Launch(std::vector<std::string>{}, locale);
    }
    // Starts the program with the arguments. With a gate (a pipe) the child waits until the
    // pipe's write end is closed, so that several start at the same moment.
    pid_t Launch(const std::vector<std::string>& args, const char* locale = "C",
                 const int* gate = nullptr) const {
        const std::string program = dir_ + "/app/KVR4par";
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("LC_ALL", locale, 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            if (gate != nullptr) {
                ::close(gate[1]);
                char c;
                while (::read(gate[0], &c, 1) > 0) {
                }
            }
            std::vector<char*> argv;
            for (std::string& a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }
    static int Rounds(int base) {
        const char* r = std::getenv("KVR4_PROGRAM_ROUNDS");
        return (r != nullptr && std::atoi(r) > 0 ? std::atoi(r) : 3) * base;
    }
    std::string Slurp(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // COM1 on the simulator, RK512 mode.
    void UseSimulator(const test::SimProcess& sim) const {
        std::ofstream(ini()) << "[Application]\nLanguage=E\nStartup=TRUE\nAdapter=1\n[Ports]\nCOM1="
                             << sim.Path() << "\nCOM2=" << dir_ << "/no2\nCOM3=" << dir_
                             << "/no3\nCOM4=" << dir_ << "/no4\n";
    }
    std::string RkSet(const std::string& name, std::uint16_t adrMpi) const {
        ParamSetRecord set{};
        SetRkDefaults(set);
        set.Rk.AdrMax = 31; // so that the bus address passes the check before the write
        set.Rk.AdrMPI = adrMpi;
        const std::string path = dir_ + "/" + name;
        EXPECT_EQ(StoreParamFile(path, AdapterMode::Rk512, set), 0);
        return path;
    }
    // Waits until the simulator's state holds the bus address.
    static bool WaitForAdapter(const std::string& state, std::uint16_t adrMpi) {
        for (int i = 0; i < 1500; ++i) {
            ParamSetRecord set{};
            if (LoadParamFile(state, set) == 0 && set.Rk.AdrMPI == adrMpi) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The exit status, or -1 when the process did not end within the time.
    static int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
        return test::WaitOrKill(pid, limit);
    }
    bool WaitForCount(const std::string& want) const {
        for (int i = 0; i < 500; ++i) {
            if (count() == want) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The mime database tool of a program just ended may still write: removed on a best effort.
    test::TempDir tmp_{"kvr4-prog"};
    const std::string dir_ = tmp_.path();
};

TEST_F(Program, ASecondStartEndsSilentlyAndSigtermCleansUp) {
    const pid_t first = Launch();
    ASSERT_TRUE(WaitForCount("1"));
    // The first instance's window is up once it stored the mode, the last settings write of
    // its start: instances share the settings file without a lock between their writes.
    for (int i = 0; i < 500 && ReadINIString(ini(), "Application", "Adapter").empty(); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(WaitFor(Launch(), 10s), 0); // the second instance leaves at once
    EXPECT_EQ(count(), "1");
    ::kill(first, SIGTERM);
    EXPECT_EQ(WaitFor(first, 10s), 0);
    EXPECT_EQ(count(), "");

    // A count left too high (a run that was killed) does not block the next start.
    WriteINIString(ini(), "Application", "Instance", "3");
    const pid_t again = Launch();
    ASSERT_TRUE(WaitForCount("1"));
    ::kill(again, SIGTERM);
    EXPECT_EQ(WaitFor(again, 10s), 0);
}

// A first start has no language in its settings: it takes the locale's and shows its window
// (the window's first showing stores the port).
TEST_F(Program, AFirstStartWithoutALanguageTakesTheLocales) {
    std::ofstream(ini()) << "[Ports]\nCOM1=" << dir_ << "/no1\nCOM2=" << dir_
                         << "/no2\nCOM3=" << dir_ << "/no3\nCOM4=" << dir_ << "/no4\n";
    const pid_t first = Launch("de_DE.UTF-8");
    ASSERT_TRUE(WaitForCount("1"));
    for (int i = 0; i < 500 && ReadINIString(ini(), "Application", "Communication").empty(); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(ReadINIString(ini(), "Application", "Language"), "D");
    EXPECT_EQ(ReadINIString(ini(), "Application", "Communication"), "Com1:19200,8,e,1");
    ::kill(first, SIGTERM);
    EXPECT_EQ(WaitFor(first, 10s), 0);
}

// Two, then eight programs started at the same moment: exactly one stays, whichever wrote its
// count first; the others end with status 0.
TEST_F(Program, StartsAtTheSameMomentLeaveOneRunning) {
    for (const int n : {2, 8}) {
        for (int round = 0; round < Rounds(n == 2 ? 4 : 1); ++round) {
            int gate[2];
            ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
            std::vector<pid_t> pids;
            for (int i = 0; i < n; ++i) {
                pids.push_back(Launch({}, "C", gate));
            }
            ::close(gate[0]);
            ::close(gate[1]); // all go
            // The later starts end once they have found the first (and handed over nothing).
            std::vector<pid_t> running = pids;
            const auto end = std::chrono::steady_clock::now() + 60s;
            while (running.size() > 1 && std::chrono::steady_clock::now() < end) {
                for (auto it = running.begin(); it != running.end();) {
                    int status = 0;
                    if (::waitpid(*it, &status, WNOHANG) == *it) {
                        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                        it = running.erase(it);
                    } else {
                        ++it;
                    }
                }
                std::this_thread::sleep_for(20ms);
            }
            EXPECT_EQ(running.size(), 1u) << n << " started at once, round " << round;
            EXPECT_TRUE(WaitForCount("1"));
            for (const pid_t pid : running) {
                ::kill(pid, SIGTERM);
                EXPECT_EQ(WaitFor(pid, 20s), 0);
            }
            EXPECT_EQ(count(), "");
            if (HasFailure()) {
                return;
            }
        }
    }
}

// SIGTERM at any moment of the start: once the program has written anything it ends through
// its clean-up (status 0, count cleared); only before its first write (while the system is
// still loading it) may the signal's default action end it, and then the settings are as
// they were. Half of the signals go at the first write to the settings file, half at a
// random moment of the first 600 ms.
TEST_F(Program, SigtermAtAnyMomentOfTheStartEndsThroughTheCleanUp) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMs(0, 600);
    const std::string before = Slurp(ini());
    int cleanEnds = 0;
    for (int round = 0; round < Rounds(6); ++round) {
        std::ofstream(ini()) << before;
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, (dir_ + "/app").c_str(), IN_MOVED_TO | IN_CLOSE_WRITE),
                  0);
        const bool atFirstWrite = round % 2 == 0;
        const pid_t pid = Launch();
        if (atFirstWrite) {
            alignas(inotify_event) char buf[4096];
            bool written = false;
            while (!written) {
                const ssize_t n = ::read(watch, buf, sizeof buf);
                ASSERT_GT(n, 0);
                for (char* p = buf; p < buf + n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(p);
                    written = written || (e->len > 0 && std::string(e->name) == "KVR4par.INI");
                    p += sizeof(inotify_event) + e->len;
                }
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        }
        ::kill(pid, SIGTERM);
        ::close(watch);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
            EXPECT_EQ(Slurp(ini()), before) << "ended by the signal after a write, round " << round;
        } else {
            ++cleanEnds;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
            EXPECT_EQ(count(), "") << "round " << round;
        }
        if (HasFailure()) {
            return;
        }
    }
    // Every signal at the first write meets the program's own handler.
    EXPECT_GE(cleanEnds, Rounds(3));
}

// A file name as old archives and Windows shares give it: Latin-1 bytes, not valid UTF-8.
TEST_F(Program, ALoadFileNamedInLatin1IsWrittenToTheAdapter) {
    ParamSetRecord start{};
    SetRkDefaults(start);
    const std::string state = dir_ + "/adapter.skf";
    ASSERT_EQ(StoreParamFile(state, AdapterMode::Rk512, start), 0);
    test::SimProcess sim({"--mode", "rk512", "--state", state});
    ASSERT_TRUE(sim.Ok());
    UseSimulator(sim);
    const std::string file = RkSet(std::string("Anlage_S") + char(0xFC) + "d.skf", 23);
    const pid_t pid = Launch({file, "/LOAD"});
    EXPECT_TRUE(WaitForAdapter(state, 23));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitFor(pid, 20s), 0);
}

// A second start with a file and /LOAD passes them to the running instance, which writes the
// file; the second ends at once.
TEST_F(Program, ASecondStartHandsItsFileToTheRunningInstance) {
    ParamSetRecord start{};
    SetRkDefaults(start);
    const std::string state = dir_ + "/adapter.skf";
    ASSERT_EQ(StoreParamFile(state, AdapterMode::Rk512, start), 0);
    test::SimProcess sim({"--mode", "rk512", "--state", state});
    ASSERT_TRUE(sim.Ok());
    UseSimulator(sim);
    const pid_t first = Launch();
    ASSERT_TRUE(WaitForCount("1"));
    EXPECT_EQ(WaitFor(Launch({RkSet("handed.skf", 29), "/LOAD"}), 20s), 0);
    EXPECT_TRUE(WaitForAdapter(state, 29));
    ::kill(first, SIGTERM);
    EXPECT_EQ(WaitFor(first, 20s), 0);
    EXPECT_FALSE(fs::exists(dir_ + "/Application_KVR4par.sock"));
}

// SIGTERM while a write runs: the job is aborted, the program ends with 0, and the mark of
// the write cut short is left for the next start.
TEST_F(Program, SigtermDuringAWriteAbortsItAndLeavesTheMark) {
    test::SimProcess sim({"--mode", "rk512", "--answer-delay", "3000"});
    ASSERT_TRUE(sim.Ok());
    UseSimulator(sim);
    const std::string mark = dir_ + "/state/KVR4par/write-in-progress.ini";
    const pid_t pid = Launch({RkSet("slow.skf", 31), "/LOAD"});
    for (int i = 0; i < 1500 && !fs::exists(mark); ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(fs::exists(mark));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(WaitFor(pid, 20s), 0);
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_EQ(count(), "");
}

// Answered before any window system is looked for: no display is needed.
TEST_F(Program, HelpAndVersionNeedNoDisplay) {
    for (const char* option : {"--help", "--version"}) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            const std::string program = dir_ + "/app/KVR4par";
            ::execl(program.c_str(), program.c_str(), option, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string text;
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) {
            text.append(buf, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        EXPECT_EQ(WaitFor(pid, 10s), 0) << option;
        EXPECT_NE(text.find("KVR4par"), std::string::npos) << option;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/Application_KVR4par.lock")); // no instance check either
}

} // namespace
} // namespace kvr4
