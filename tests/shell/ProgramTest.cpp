// The desktop program as a process: a second start ends silently while the first runs,
// SIGTERM ends the first through its clean-up, and a start after that works again.

#include "language/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kvr4-prog-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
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
    void TearDown() override {
        std::error_code ec; // the mime database tool of a program just ended may still write
        fs::remove_all(dir_, ec);
    }

    std::string ini() const { return dir_ + "/app/KVR4par.INI"; }
    std::string count() const { return ReadINIString(ini(), "Application", "Instance"); }

    pid_t Launch(const char* locale = "C") const {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("LC_ALL", locale, 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            const std::string program = dir_ + "/app/KVR4par";
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    }
    // The exit status, or -1 when the process did not end within the time.
    static int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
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

    std::string dir_;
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

} // namespace
} // namespace kvr4
