/*
 * Drives the 3964R link from the client side of a pseudo-terminal. PtyPair opens a raw 38400-baud
 * pty with a non-blocking master, and PtyClient reads and writes one end's descriptor. frame
 * builds the block body, and sendBlock and receiveBlock run the STX/DLE handshakes around it. All
 * reads go through readByte's poll, so every wait ends at its time-out instead of blocking.
 */
#include "PtyClient.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace kvr4::simtest {

PtyPair::PtyPair() {
    termios tio{};
    cfmakeraw(&tio);
    // CLOCAL ignores modem status lines and CREAD enables the receiver, so the raw line can read
    // without a carrier.
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetspeed(&tio, B38400);
    char name[128] = {};
    if (openpty(&master, &slave, name, &tio, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    slaveName = name;
    // Only the master is made non-blocking; the client end relies on poll in readByte instead.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    closeSlave();
    if (master >= 0) {
        ::close(master);
    }
}

void PtyPair::closeSlave() {
    if (slave >= 0) {
        ::close(slave);
        // Reset to -1 so the destructor's call does not close the descriptor a second time.
        slave = -1;
    }
}

Bytes frame(const Bytes& data) {
    Bytes out;
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == kDLE) {
            out.push_back(kDLE);
        }
    }
    out.push_back(kDLE);
    out.push_back(kETX);
    // The check is the XOR of everything after STX, doubled DLEs and DLE ETX included: data {0x10}
    // goes out as 10 10 10 03 with check 0x13.
    std::uint8_t bcc = 0;
    for (std::uint8_t b : out) {
        bcc = static_cast<std::uint8_t>(bcc ^ b);
    }
    out.push_back(bcc);
    return out;
}

void PtyClient::send(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried from the same offset.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return; // the line is gone; the reads that follow will show it
        }
        done += static_cast<std::size_t>(n);
    }
}

std::optional<std::uint8_t> PtyClient::readByte(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    // A time-out, a poll error or a hang-up without data all give nothing.
    if (poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) {
        return std::nullopt;
    }
    std::uint8_t b = 0;
    if (::read(fd_, &b, 1) != 1) {
        return std::nullopt;
    }
    return b;
}

Bytes PtyClient::readUntilQuiet(int quietMs) {
    Bytes out;
    while (auto b = readByte(quietMs)) {
        out.push_back(*b);
    }
    return out;
}

PtyClient::SendOutcome PtyClient::sendBlock(const Bytes& data, int timeoutMs) {
    SendOutcome outcome;
    sendByte(kSTX);
    // No reply becomes 0, which matches no control byte, so the block is not sent.
    outcome.afterStx = readByte(timeoutMs).value_or(0);
    if (outcome.afterStx != kDLE) {
        return outcome;
    }
    send(frame(data));
    outcome.afterBlock = readByte(timeoutMs).value_or(0);
    return outcome;
}

bool PtyClient::sendBlockAccepted(const Bytes& data, int timeoutMs, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        // Each attempt starts again from STX; a refused STX leaves afterBlock at 0 and uses up an
        // attempt.
        if (sendBlock(data, timeoutMs).afterBlock == kDLE) {
            return true;
        }
    }
    return false;
}

PtyClient::Received PtyClient::receiveBlock(int timeoutMs, bool acknowledge) {
    Received r;
    for (;;) {
        auto b = readByte(timeoutMs);
        if (!b) {
            return r;
        }
        // Bytes before the STX are dropped.
        if (*b == kSTX) {
            break;
        }
    }
    r.started = true;
    sendByte(kDLE);
    std::uint8_t bcc = 0;
    bool dle = false;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        auto b = readByte(timeoutMs);
        if (!b) {
            return r;
        }
        const auto now = std::chrono::steady_clock::now();
        r.longestGap = std::max(r.longestGap,
                                std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
        last = now;
        r.wire.push_back(*b);
        bcc = static_cast<std::uint8_t>(bcc ^ *b);
        // After a DLE, ETX ends the block; any other byte, such as the second of a doubled DLE, is
        // kept once as data.
        if (dle) {
            dle = false;
            if (*b == kETX) {
                auto check = readByte(timeoutMs);
                if (!check) {
                    return r;
                }
                r.wire.push_back(*check);
                r.complete = true;
                r.checkOk = *check == bcc;
                // NAK goes out when the check is wrong or acknowledge is false.
                sendByte(r.checkOk && acknowledge ? kDLE : kNAK);
                return r;
            }
            r.data.push_back(*b);
        } else if (*b == kDLE) {
            dle = true;
        } else {
            r.data.push_back(*b);
        }
    }
}

} // namespace kvr4::simtest
