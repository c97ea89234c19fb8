/*
 * A second instance hands its arguments to the running one over a Unix stream socket whose path is
 * derived from the lock file path. A message is a fixed header line followed by each argument
 * ending in a NUL byte. The sender retries connecting until its deadline, checks that the peer has
 * the same user, writes, half-closes and waits for a one-byte receipt. THandOverServer listens on
 * a non-blocking socket whose QSocketNotifier calls Accept. Accept drains the waiting connections,
 * reads each to its end within a deadline, decodes it, answers with the receipt and emits
 * Received.
 */
#include "shell/HandOver.h"

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace kvr4 {

namespace {

// Any message that does not begin with exactly this line is rejected by DecodeHandOver.
constexpr const char* kHeader = "KVR4par hand-over 1\n";
// A command line of a few paths; anything longer is no hand-over of ours.
constexpr std::size_t kMaxMessage = 64 * 1024;
// A sender of our own user writes its few hundred bytes at once; one that stalls must not
// freeze the window for long.
constexpr int kReadDeadlineMs = 2000;

// The path must leave room for the terminating NUL, which the zeroing supplies; with Linux's
// 108-byte sun_path, at most 107 characters fit.
bool makeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// SO_PEERCRED gives the uid of the process at the other end; both sender and receiver compare it
// with their own.
bool sameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Waits until fd is readable (or writable) or the deadline passes.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    // Each pass recomputes the remaining time, so an EINTR restart never waits past the deadline;
    // a poll timeout loops back and ends at the check above.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc > 0) {
            return true;
        }
        if (rc < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte send counts as failure so the loop cannot spin.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// For example, "/run/x.lock" gives "/run/x.sock", "x" gives "x.sock", and a bare ".lock" gives
// ".lock.sock" because the suffix must be shorter than the path.
std::string HandOverSocketPath(const std::string& lockPath) {
    const std::string suffix = ".lock";
    if (lockPath.size() > suffix.size() &&
        lockPath.compare(lockPath.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return lockPath.substr(0, lockPath.size() - suffix.size()) + ".sock";
    }
    return lockPath + ".sock";
}

// For example, {"a", "b"} gives the header followed by "a\0b\0"; an empty list gives the header
// alone, which decodes to no arguments.
std::string EncodeHandOver(const std::vector<std::string>& args) {
    std::string message = kHeader;
    for (const std::string& a : args) {
        message += a;
        message += '\0';
    }
    return message;
}

bool DecodeHandOver(const std::string& message, std::vector<std::string>& args) {
    const std::string header = kHeader;
    if (message.compare(0, header.size(), header) != 0 || message.size() > kMaxMessage) {
        return false;
    }
    std::vector<std::string> out;
    std::size_t pos = header.size();
    while (pos < message.size()) {
        const std::size_t end = message.find('\0', pos);
        // Trailing bytes with no closing NUL reject the whole message, and args is left unchanged.
        if (end == std::string::npos) {
            return false; // cut short
        }
        out.push_back(message.substr(pos, end - pos));
        pos = end + 1;
    }
    args = std::move(out);
    return true;
}

bool HandOverToRunningInstance(const std::string& path, const std::vector<std::string>& args,
                               int waitMs) {
    sockaddr_un addr{};
    if (!makeAddress(path, addr)) {
        return false;
    }
    // One deadline covers both the connection retries and the wait for the receipt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            // Even when the check or write fails, the socket is still shut down and closed below.
            bool ok = sameUser(fd) && writeAll(fd, EncodeHandOver(args));
            ::shutdown(fd, SHUT_WR);
            // The receipt: one byte once the running instance has taken the message.
            char receipt = 0;
            // The receipt is awaited only after the half-close, because the receiver treats a
            // message as complete only at end of stream.
            ok = ok && waitFor(fd, POLLIN, deadline) && ::read(fd, &receipt, 1) == 1;
            ::close(fd);
            return ok;
        }
        ::close(fd);
        // The first instance holds the lock but may not listen yet: it is still starting.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

THandOverServer::THandOverServer(QObject* parent) : QObject(parent) {}

THandOverServer::~THandOverServer() {
    Close();
}

void THandOverServer::Close() {
    delete Notifier_;
    Notifier_ = nullptr;
    // Only a listening server unlinks its path, so one that never bound cannot remove another
    // instance's socket.
    if (Fd_ >= 0) {
        ::close(Fd_);
        ::unlink(Path_.c_str());
    }
    Fd_ = -1;
}

bool THandOverServer::Listen(const std::string& path) {
    sockaddr_un addr{};
    // A second Listen while one is open fails.
    if (Fd_ >= 0 || !makeAddress(path, addr)) {
        return false;
    }
    // The listening socket is non-blocking, so accept4 in Accept returns an error instead of
    // blocking once the queue is empty.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    ::unlink(path.c_str()); // left by an instance that was killed; we hold the lock
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    Fd_ = fd;
    Path_ = path;
    // The notifier is owned by this object and is deleted in Close.
    Notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(Notifier_, &QSocketNotifier::activated, this, &THandOverServer::Accept);
    return true;
}

void THandOverServer::Accept() {
    for (;;) {
        const int fd = ::accept4(Fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Any failure of accept4 ends the draining.
            return; // EAGAIN: nobody else waits
        }
        if (!sameUser(fd)) {
            ::close(fd);
            continue;
        }
        std::string message;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadDeadlineMs);
        char buf[4096];
        bool complete = false;
        // Once the message grows past kMaxMessage, the loop stops with complete false, so an
        // oversized message is dropped without being read to its end.
        while (message.size() <= kMaxMessage && waitFor(fd, POLLIN, deadline)) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // Only end of stream marks the message complete; a read error or a timeout drops
                // it without a receipt.
                complete = n == 0;
                break;
            }
            message.append(buf, static_cast<std::size_t>(n));
        }
        std::vector<std::string> args;
        if (complete && DecodeHandOver(message, args)) {
            const char receipt = 1;
            // The receipt is written and the socket closed before Received is emitted, so the
            // sender does not wait while the slots run.
            writeAll(fd, std::string(1, receipt));
            ::close(fd);
            emit Received(args);
        } else {
            ::close(fd);
        }
    }
}

} // namespace kvr4
