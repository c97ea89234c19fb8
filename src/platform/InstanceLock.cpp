/*
 * Takes a per-user single-instance lock with flock. Acquire opens or creates the lock file and
 * tries a non-blocking exclusive lock, while Release and the destructor unlock and close it.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kvr4 {

std::string TInstanceLock::DefaultPath(const std::string& appName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A runtime folder that is relative or not writable falls back to /tmp.
    if (runtime != nullptr && runtime[0] == '/' && ::access(runtime, W_OK) == 0) {
        return std::string(runtime) + "/Application_" + appName + ".lock";
    }
    return "/tmp/Application_" + appName + "-" + std::to_string(::getuid()) + ".lock";
}

TInstanceLock::~TInstanceLock() {
    Release();
}

TInstanceLock::State TInstanceLock::Acquire(const std::string& path) {
    // Dropping any earlier descriptor first lets Acquire be called again without leaking it.
    Release();
    // O_NOFOLLOW: in a shared /tmp a link planted under our name must not redirect us.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return State::Failed;
    }
    Fd_ = fd;
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        Held_ = true;
        return State::First;
    }
    // Another process holds the lock: the descriptor stays open but Held_ stays false, so Held()
    // reports false.
    if (errno == EWOULDBLOCK) {
        return State::Other;
    }
    Release();
    return State::Failed;
}

void TInstanceLock::Release() {
    if (Fd_ >= 0) {
        if (Held_) {
            ::flock(Fd_, LOCK_UN);
        }
        ::close(Fd_);
    }
    Fd_ = -1;
    Held_ = false;
}

} // namespace kvr4
