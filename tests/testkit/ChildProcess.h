#pragma once
// Programs a test starts: the simulator, the command line, the desktop program. Every child
// gets SIGTERM when the test process dies, so a crashed test leaves no process behind, and its
// standard input is /dev/null.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvr4::test {

// Starts a program (argv[0] is its path) with stdout and stderr on the given descriptors.
// The child's pid, or -1.
inline pid_t SpawnProgram(const std::vector<std::string>& argv, int outFd, int errFd) {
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

// Waits for a child at most `limit`; kills it after that. The exit status, or -1 when it was
// killed or ended by a signal.
inline int WaitOrKill(pid_t pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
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

// Runs a program to its end with a time limit, its output collected in temporary files.
struct RunResult {
    int status = -1; // exit status, -1 when killed or failed to start
    std::string out, err;
};

inline std::string ReadAllOf(std::FILE* f) {
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, n);
    }
    return s;
}

inline RunResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
    RunResult r;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        return r;
    }
    int pid = SpawnProgram(argv, fileno(out), fileno(err));
    if (pid > 0) {
        r.status = WaitOrKill(pid, std::chrono::milliseconds(timeoutMs));
    }
    r.out = ReadAllOf(out);
    r.err = ReadAllOf(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

// A running program with its stdout and stderr on pipes, for a test that talks to it while it
// runs. Killed (SIGKILL) when the object goes, if it still runs.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        if (pipe2(err, O_CLOEXEC) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        pid_ = SpawnProgram(argv, out[1], err[1]);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
        if (err_ >= 0) {
            ::close(err_);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's pid while it runs; -1 when it could not be started or has been waited for.
    pid_t pid() const { return pid_; }

    // The first line on stdout (without its line end), as far as it came within the time.
    std::string firstLine(int timeoutMs) {
        std::string line;
        char c = 0;
        while (line.size() < 256) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0 || ::read(out_, &c, 1) != 1 || c == '\n') {
                break;
            }
            line += c;
        }
        return line;
    }
    // Waits for the end (at most timeoutMs); the exit status, or -1 when it did not end
    // normally in time (then it still runs).
    int wait(int timeoutMs) {
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    // Everything on stderr or stdout until the program closes it.
    std::string errors() { return drain(err_); }
    std::string output() { return drain(out_); }

private:
    static std::string drain(int fd) {
        std::string text;
        char buf[256];
        ssize_t n = 0;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            text.append(buf, static_cast<std::size_t>(n));
        }
        return text;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

} // namespace kvr4::test
