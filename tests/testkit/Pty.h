#pragma once
// One pseudo-terminal pair for a test: the program under test opens the follower side by its
// path, the test plays the line partner on the leader side. Both ends are closed with it;
// closing the leader early is how a test unplugs the line (the follower then sees POLLHUP/EIO).

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kvr4::test {

struct Pty {
    struct Options {
        bool rawLeader = false;         // no line discipline on the leader side (cfmakeraw)
        bool nonBlockingLeader = false; // reads on the leader return at once (O_NONBLOCK)
    };

    Pty() : Pty(Options{}) {}
    explicit Pty(Options options) {
        char name[256] = {};
        if (::openpty(&leader, &follower, name, nullptr, nullptr) != 0) {
            leader = follower = -1;
            return;
        }
        path = name;
        if (options.rawLeader) {
            termios t{};
            ::tcgetattr(leader, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(leader, TCSANOW, &t);
        }
        if (options.nonBlockingLeader) {
            ::fcntl(leader, F_SETFL, ::fcntl(leader, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty() {
        closeLeader();
        closeFollower();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // False when no pair could be made (both descriptors -1, path empty).
    bool ok() const { return !path.empty(); }
    void closeLeader() {
        if (leader >= 0) {
            ::close(leader);
            leader = -1;
        }
    }
    void closeFollower() {
        if (follower >= 0) {
            ::close(follower);
            follower = -1;
        }
    }

    int leader = -1;
    int follower = -1;
    std::string path; // the follower's device, e.g. /dev/pts/3
};

} // namespace kvr4::test
