/*
 * Starts the simulator binary as a child process, with its standard output on a pipe and its error
 * output sent to /dev/null. It then reads the first output line, within five seconds, as the
 * terminal path that Ok() and Path() report. Stop, which the destructor also runs, sends SIGTERM,
 * waits a bounded time and closes the pipe.
 */
#include "SimProcess.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kvr4::test {

std::string SimProcess::Binary() {
    return std::string(KVR4_BIN_DIR) + "/kvr4sim";
}

SimProcess::SimProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) {
        return;
    }
    std::vector<std::string> argv = {Binary(), "--pty"};
    argv.insert(argv.end(), args.begin(), args.end());
    // KVR4_SIM_LOG=FILE keeps the simulator's trace of a failing test (appended per run).
    if (const char* log = std::getenv("KVR4_SIM_LOG")) {
        argv.push_back("--log");
        argv.push_back(log);
    }
    int errFd = open("/dev/null", O_WRONLY);
    pid_ = SpawnProgram(argv, fds[1], errFd);
    close(errFd);
    close(fds[1]);
    out_ = fds[0];
    if (pid_ < 0) {
        return;
    }
    // Reads one byte at a time up to the newline. The 100 ms poll lets the deadline end the wait
    // when nothing comes, and a failed read or end of file leaves path_ empty, so Ok() is false.
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c = 0;
        if (read(out_, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            path_ = line;
            break;
        }
        line += c;
    }
}

SimProcess::~SimProcess() {
    Stop();
}

int SimProcess::Stop() {
    int status = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        status = WaitOrKill(pid_, std::chrono::milliseconds(3000));
        // Resetting the id makes a later Stop, such as the destructor's after an explicit call, do
        // nothing.
        pid_ = -1;
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    return status;
}

} // namespace kvr4::test
