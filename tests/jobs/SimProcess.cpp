#include "SimProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kvr4::test {

namespace {

// Starts a program with stdout and stderr on the given descriptors. The child gets SIGTERM
// when the test process dies, so a crashed test leaves no simulator behind.
int spawn(const std::vector<std::string>& argv, int outFd, int errFd) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Waits for a child at most timeoutMs; kills it after that. Returns the exit status or -1.
int reap(int pid, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, n);
    }
    return s;
}

} // namespace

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
    pid_ = spawn(argv, fds[1], errFd);
    close(errFd);
    close(fds[1]);
    out_ = fds[0];
    if (pid_ < 0) {
        return;
    }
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
        status = reap(pid_, 3000);
        pid_ = -1;
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    return status;
}

RunResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
    RunResult r;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        return r;
    }
    int pid = spawn(argv, fileno(out), fileno(err));
    if (pid > 0) {
        r.status = reap(pid, timeoutMs);
    }
    r.out = readAll(out);
    r.err = readAll(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

} // namespace kvr4::test
