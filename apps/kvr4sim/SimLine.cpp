/*
 * Wraps the pty master the simulated adapter talks on. Every wait also watches a stop descriptor,
 * so a stop ends the wait with IoStatus::Stopped. fill takes whatever the program wrote into
 * input_ and stamps each byte with the time it would have arrived on a real line; when pacing is
 * on, readByte hands bytes out no earlier than that time. writeWithPause and writePaced feed
 * writeRaw one character time apart when pacing is on, and can insert a pause. waitForPartner
 * waits until a program holds the slave, using an inotify watch on the slave if watchPartner set
 * one.
 */
#include "kvr4sim/SimLine.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace kvr4::sim {

namespace {

// A write that the partner does not take within this time (its input queue full and
// nobody reading) is given up: 1 s is a whole block of 254 bytes at 2400 baud.
constexpr int kWriteStallMs = 1000;
// While nobody holds the pty slave, the master reports a hang-up at once on every poll.
// Without a watch on the slave the simulator looks again every 10 ms: well inside the
// 100 ms the program's job thread pauses between opening the port and its first telegram.
constexpr int kPartnerPollMs = 10;

// Unlisted speed codes, B0 among them, give 0, which charMicros turns into no pacing delay.
long baudOf(speed_t code) {
    switch (code) {
    case B50:
        return 50;
    case B75:
        return 75;
    case B110:
        return 110;
    case B134:
        return 134;
    case B150:
        return 150;
    case B200:
        return 200;
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B1800:
        return 1800;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B921600:
        return 921600;
    default:
        return 0;
    }
}

} // namespace

SimLine::SimLine(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

// Returns 0 when the settings cannot be read or the speed is unknown. A positive charBits_
// replaces the bit count taken from the settings.
double SimLine::charMicros() const {
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) {
        return 0.0;
    }
    const long baud = baudOf(cfgetospeed(&tio));
    if (baud <= 0) {
        return 0.0;
    }
    // Example: 9600 baud, 8 data bits, no parity and 1 stop bit give 10 bits, about 1042 us per
    // character.
    int bits = 1; // start bit
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        bits += 5;
        break;
    case CS6:
        bits += 6;
        break;
    case CS7:
        bits += 7;
        break;
    default:
        bits += 8;
        break;
    }
    if ((tio.c_cflag & PARENB) != 0) {
        ++bits;
    }
    bits += (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
    if (charBits_ > 0) {
        bits = charBits_;
    }
    // 38400 baud, 8 data bits, parity, 1 stop bit: 11 bits -> 286 us per character.
    return bits * 1e6 / static_cast<double>(baud);
}

// Does not wait: a readable stop descriptor means a stop has been asked for.
bool SimLine::stopRequested() const {
    pollfd p{stopFd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// Waits of 2 ms or more poll the stop descriptor for the whole milliseconds left, then loop. The
// remainder below 2 ms is slept with nanosleep, where a stop is not seen. Example: with 3.5 ms
// left it polls 3 ms, then sleeps the last 0.5 ms.
IoStatus SimLine::sleepUntil(Clock::time_point when) {
    for (;;) {
        const auto now = Clock::now();
        if (now >= when) {
            return IoStatus::Ok;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(when - now);
        if (left.count() < 2000) {
            // Short waits (a paced character) need finer steps than poll's milliseconds.
            timespec ts{0, static_cast<long>(left.count()) * 1000};
            nanosleep(&ts, nullptr);
            continue;
        }
        pollfd p{stopFd_, POLLIN, 0};
        const int rc = poll(&p, 1, static_cast<int>(left.count() / 1000));
        if (rc > 0 && (p.revents & POLLIN) != 0) {
            return IoStatus::Stopped;
        }
    }
}

// The stop check comes first because sleepUntil never looks at the stop descriptor for waits of
// zero or under 2 ms.
IoStatus SimLine::sleepMs(int ms) {
    if (stopRequested()) {
        return IoStatus::Stopped;
    }
    return sleepUntil(Clock::now() + std::chrono::milliseconds(ms));
}

// Reads one burst of up to 512 bytes. The stop descriptor is checked before the line, so a stop
// wins even when data is waiting. A timeout of zero or less still looks once.
IoStatus SimLine::fill(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        std::array<pollfd, 2> p{{{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
        const int rc = poll(p.data(), p.size(), left > 0 ? static_cast<int>(left) : 0);
        if (rc < 0) {
            if (errno == EINTR) {
                continue;
            }
            lastError_ = std::string("poll: ") + std::strerror(errno);
            return IoStatus::Failed;
        }
        if ((p[1].revents & POLLIN) != 0) {
            return IoStatus::Stopped;
        }
        if (rc == 0) {
            return IoStatus::Timeout;
        }
        if ((p[0].revents & POLLNVAL) != 0) {
            lastError_ = "the line is not open";
            return IoStatus::Failed;
        }
        if ((p[0].revents & POLLIN) == 0) {
            return IoStatus::Closed; // POLLHUP or POLLERR without data
        }
        std::array<std::uint8_t, 512> buf{};
        const ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            // On a Linux pty master, EIO on read means no one holds the slave any more.
            if (errno == EIO) {
                return IoStatus::Closed;
            }
            lastError_ = std::string("read: ") + std::strerror(errno);
            return IoStatus::Failed;
        }
        if (n == 0) {
            return IoStatus::Closed;
        }
        const auto now = Clock::now();
        const std::span<const std::uint8_t> got(buf.data(), static_cast<std::size_t>(n));
        traceBurst("RX", got);
        const double micros = pace_ ? charMicros() : 0.0;
        const auto perChar = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double, std::micro>(micros));
        for (std::uint8_t b : got) {
            // The program wrote the burst at memory speed; a real line hands the bytes
            // over one character time after the other.
            lastArrival_ = std::max(now, lastArrival_) + perChar;
            input_.push_back({b, pace_ ? lastArrival_ : now});
        }
        return IoStatus::Ok;
    }
}

// timeoutMs applies only when the queue is empty. With pacing on, a queued byte is given out after
// waiting until its arrival stamp, however long that is.
IoStatus SimLine::readByte(std::uint8_t& byte, int timeoutMs) {
    if (input_.empty()) {
        const IoStatus st = fill(timeoutMs);
        if (st != IoStatus::Ok) {
            return st;
        }
    }
    const Pending next = input_.front();
    if (pace_) {
        if (sleepUntil(next.arrival) == IoStatus::Stopped) {
            return IoStatus::Stopped;
        }
    }
    input_.pop_front();
    byte = next.byte;
    return IoStatus::Ok;
}

// Drops both the bytes already queued here and those still in the terminal's input buffer.
void SimLine::discardInput() {
    input_.clear();
    tcflush(fd_, TCIFLUSH);
}

SimLine::~SimLine() {
    if (watchFd_ >= 0) {
        ::close(watchFd_);
    }
}

// The watch is non-blocking so that waitForPartner can empty the event queue without hanging. An
// earlier watch is replaced only once the new one is in place, and is kept if this call fails.
bool SimLine::watchPartner(const std::string& slavePath) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (::inotify_add_watch(fd, slavePath.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        ::close(fd);
        return false;
    }
    if (watchFd_ >= 0) {
        ::close(watchFd_);
    }
    watchFd_ = fd;
    return true;
}

// A hang-up on the master means no program holds the slave. The wait ends with Ok as soon as poll
// no longer reports one.
IoStatus SimLine::waitForPartner() {
    for (;;) {
        if (watchFd_ >= 0) {
            // Events read before the look at the line: an open after the look stays
            // queued and ends the wait below.
            std::array<char, 4096> events{};
            while (::read(watchFd_, events.data(), events.size()) > 0) {
            }
        }
        std::array<pollfd, 2> p{{{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
        const int rc = poll(p.data(), p.size(), 0);
        if (rc < 0 && errno != EINTR) {
            lastError_ = std::string("poll: ") + std::strerror(errno);
            return IoStatus::Failed;
        }
        if ((p[1].revents & POLLIN) != 0) {
            return IoStatus::Stopped;
        }
        if ((p[0].revents & POLLNVAL) != 0) {
            lastError_ = "the line is not open";
            return IoStatus::Failed;
        }
        if ((p[0].revents & POLLHUP) == 0) {
            return IoStatus::Ok;
        }
        // Whatever the last partner left unread is stale for the next one.
        input_.clear();
        if (watchFd_ >= 0) {
            std::array<pollfd, 2> w{{{watchFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}}};
            // Blocks until the slave is opened or closed, or a stop arrives, then looks at the
            // line again.
            const int wrc = poll(w.data(), w.size(), -1);
            if (wrc < 0 && errno != EINTR) {
                lastError_ = std::string("poll: ") + std::strerror(errno);
                return IoStatus::Failed;
            }
            continue;
        }
        if (sleepMs(kPartnerPollMs) == IoStatus::Stopped) {
            return IoStatus::Stopped;
        }
    }
}

// Loops over partial writes. When the pty's buffer is full it waits up to kWriteStallMs for room,
// and a wait that passes with no room ends in Timeout.
IoStatus SimLine::writeRaw(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            std::array<pollfd, 2> p{{{fd_, POLLOUT, 0}, {stopFd_, POLLIN, 0}}};
            const int rc = poll(p.data(), p.size(), kWriteStallMs);
            if (rc > 0 && (p[1].revents & POLLIN) != 0) {
                return IoStatus::Stopped;
            }
            if (rc == 0) {
                lastError_ = "write: the partner takes no more bytes";
                return IoStatus::Timeout;
            }
            continue;
        }
        // EIO on the master means the slave side is gone.
        if (n < 0 && errno == EIO) {
            return IoStatus::Closed;
        }
        lastError_ = std::string("write: ") + std::strerror(errno);
        return IoStatus::Failed;
    }
    return IoStatus::Ok;
}

// The loop runs to size inclusive, so the last bytes still pending are written when i == size.
// Without pacing, the bytes go out in at most two writes, split at pauseAt. With pacing, each byte
// is written on the next pass, after the sleep for its character time. write passes pauseAt ==
// size and pauseMs 0, so no pause happens.
IoStatus SimLine::writePaced(std::span<const std::uint8_t> bytes, std::size_t pauseAt,
                             int pauseMs) {
    const double micros = pace_ ? charMicros() : 0.0;
    const auto perChar = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::micro>(micros));
    if (pace_) {
        // Time the line stood idle is not credited: pacing starts from now at the latest.
        lineFreeAt_ = std::max(lineFreeAt_, Clock::now());
    }
    std::size_t done = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        const bool pauseHere = i == pauseAt && pauseMs > 0;
        if (pauseHere || (pace_ && i > done) || i == bytes.size()) {
            if (i > done) {
                const IoStatus st = writeRaw(bytes.data() + done, i - done);
                if (st != IoStatus::Ok) {
                    return st;
                }
                done = i;
            }
        }
        if (i == bytes.size()) {
            break;
        }
        if (pauseHere) {
            const IoStatus st = sleepMs(pauseMs);
            if (st != IoStatus::Ok) {
                return st;
            }
            // The pause counts as line time, so the next character is timed from its end.
            lineFreeAt_ = std::max(lineFreeAt_, Clock::now());
        }
        if (pace_) {
            // The character is complete at the far end one character time after the
            // line became free; it is handed over then, as a UART would.
            lineFreeAt_ += perChar;
            const IoStatus st = sleepUntil(lineFreeAt_);
            if (st != IoStatus::Ok) {
                return st;
            }
        }
    }
    return IoStatus::Ok;
}

IoStatus SimLine::write(std::span<const std::uint8_t> bytes) {
    return writeWithPause(bytes, bytes.size(), 0);
}

IoStatus SimLine::writeWithPause(std::span<const std::uint8_t> bytes, std::size_t pauseAt,
                                 int pauseMs) {
    // An empty write does nothing and leaves no trace line.
    if (bytes.empty()) {
        return IoStatus::Ok;
    }
    const IoStatus st = writePaced(bytes, pauseAt, pauseMs);
    // The burst is traced once, as a whole, after the write, whatever its status.
    traceBurst("TX", bytes);
    return st;
}

// Writes one line per burst, such as "1.234 TX 02 10 03". Each line is flushed at once, so the
// trace is current while the simulator runs.
void SimLine::traceBurst(const char* dir, std::span<const std::uint8_t> bytes) {
    if (trace_ == nullptr) {
        return;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start_).count();
    std::string line;
    line.reserve(16 + bytes.size() * 3);
    char head[32];
    std::snprintf(head, sizeof head, "%.3f %s", secs, dir);
    line += head;
    for (std::uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    line += '\n';
    std::fputs(line.c_str(), trace_);
    std::fflush(trace_);
}

// Notes share the trace's time base and are marked with "--" to set them apart from RX and TX
// bursts.
void SimLine::note(const std::string& text) {
    if (trace_ == nullptr) {
        return;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(trace_, "%.3f -- %s\n", secs, text.c_str());
    std::fflush(trace_);
}

} // namespace kvr4::sim
