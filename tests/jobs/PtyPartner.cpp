/*
 * Plays an adapter on the leader side of a pseudo-terminal with a background thread. run waits for
 * STX, grants it with DLE, then reads one DLE-framed block through receiveBlock. It acknowledges
 * the block with DLE or refuses it with NAK. It records each accepted block and, when the script
 * returns an answer, sends that with sendBlock. readByte polls the leader together with the wake
 * pipe, so the destructor can end any wait by setting stop_ and writing one byte. mutex_ guards
 * the leader descriptor and the received list, so Hangup and Received can be called from the test
 * thread.
 */
#include "PtyPartner.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace kvr4::test {

namespace {
constexpr std::uint8_t STX = 0x02, ETX = 0x03, DLE = 0x10, NAK = 0x15;
}

PtyPartner::PtyPartner(Script script) : script_(std::move(script)), pty_({.rawLeader = true}) {
    if (!pty_.ok() || pipe(wake_) != 0) {
        throw std::runtime_error("openpty failed");
    }
    thread_ = std::thread([this] { run(); });
}

PtyPartner::~PtyPartner() {
    // stop_ is set before the wake byte, so readByte returns false and run's loop ends; the thread
    // is joined before Hangup closes the leader.
    stop_ = true;
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    Hangup();
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void PtyPartner::Hangup() {
    std::lock_guard lock(mutex_);
    pty_.closeLeader();
}

std::vector<Bytes> PtyPartner::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

bool PtyPartner::readByte(std::uint8_t& c, int timeoutMs) {
    int fd;
    {
        std::lock_guard lock(mutex_);
        fd = pty_.leader;
    }
    if (fd < 0 || stop_) {
        return false;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A wake byte, a timeout, a poll failure or a leader event without readable data, such as a
    // hang-up, each count as no byte.
    if (poll(p, 2, timeoutMs) <= 0 || (p[1].revents & POLLIN) || !(p[0].revents & POLLIN)) {
        return false;
    }
    return ::read(fd, &c, 1) == 1;
}

void PtyPartner::write(const Bytes& b) {
    std::lock_guard lock(mutex_);
    if (pty_.leader >= 0) {
        (void)!::write(pty_.leader, b.data(), b.size());
    }
}

bool PtyPartner::receiveBlock(Bytes& block) {
    block.clear();
    std::uint8_t bcc = 0;
    std::uint8_t c = 0;
    bool dle = false;
    while (readByte(c, 1000)) {
        // The check covers every byte after STX up to and including DLE ETX, as sendBlock builds
        // it: data 10 gives body 10 10 10 03 and BCC 13.
        bcc ^= c;
        if (dle) {
            dle = false;
            if (c == ETX) {
                std::uint8_t check = 0;
                return readByte(check, 1000) && check == bcc;
            }
            block.push_back(c); // doubled DLE
        } else if (c == DLE) {
            dle = true;
        } else {
            block.push_back(c);
        }
    }
    return false;
}

void PtyPartner::sendBlock(const Bytes& data) {
    write({STX});
    std::uint8_t c = 0;
    // The program must grant this STX with DLE within 2 s; otherwise the answer is dropped without
    // a retry.
    if (!readByte(c, 2000) || c != DLE) {
        return;
    }
    Bytes body;
    std::uint8_t bcc = 0;
    for (std::uint8_t b : data) {
        body.push_back(b);
        if (b == DLE) {
            body.push_back(b);
        }
    }
    body.push_back(DLE);
    body.push_back(ETX);
    for (std::uint8_t b : body) {
        bcc ^= b;
    }
    body.push_back(bcc);
    write(body);
    readByte(c, 2000); // the closing acknowledgement
}

void PtyPartner::run() {
    std::uint8_t c = 0;
    while (!stop_) {
        if (!readByte(c, 200)) {
            continue;
        }
        if (c != STX) {
            continue;
        }
        write({DLE});
        Bytes block;
        if (!receiveBlock(block)) {
            write({NAK});
            continue;
        }
        write({DLE});
        {
            std::lock_guard lock(mutex_);
            received_.push_back(block);
        }
        if (auto answer = script_(block)) {
            // An adapter needs a moment before it answers; starting at once would put our
            // STX on the line before the program has taken the closing DLE.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sendBlock(*answer);
        }
    }
}

} // namespace kvr4::test
