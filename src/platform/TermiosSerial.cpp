#include "platform/TermiosSerial.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kvr4 {

namespace {

using Clock = std::chrono::steady_clock;

int PollTimeout(std::chrono::milliseconds timeout) {
    if (timeout < std::chrono::milliseconds::zero()) {
        return 0;
    }
    if (timeout.count() > 1'000'000'000) {
        return -1;
    }
    return static_cast<int>(timeout.count());
}

bool SpeedConstant(std::uint32_t baud, speed_t& speed) {
    switch (baud) {
    case 1200:
        speed = B1200;
        return true;
    case 2400:
        speed = B2400;
        return true;
    case 4800:
        speed = B4800;
        return true;
    case 9600:
        speed = B9600;
        return true;
    case 19200:
        speed = B19200;
        return true;
    case 38400:
        speed = B38400;
        return true;
    case 57600:
        speed = B57600;
        return true;
    case 115200:
        speed = B115200;
        return true;
    default:
        return false;
    }
}

// Lines without modem signals or break (pseudo-terminals, some USB adapters) refuse these
// calls; the procedure does not depend on them, so such a refusal counts as done.
int QuietRefusal(int err) {
    return err == ENOTTY || err == EINVAL || err == ENOTSUP ? 0 : err;
}

void DrainWake(int fd) {
    std::uint64_t n = 0;
    while (::read(fd, &n, sizeof n) > 0) {
    }
}

} // namespace

TermiosSerialDevice::TermiosSerialDevice() {
    WakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    CloseFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TermiosSerialDevice::~TermiosSerialDevice() {
    Close();
    if (WakeFd_ >= 0) {
        ::close(WakeFd_);
    }
    if (CloseFd_ >= 0) {
        ::close(CloseFd_);
    }
}

int TermiosSerialDevice::Open(const std::string& path) {
    Close();
    if (WakeFd_ < 0 || CloseFd_ < 0) {
        return EMFILE;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        int err = errno;
        ::close(fd);
        return err == EINVAL ? ENOTTY : err;
    }
    // TIOCEXCL keeps other users out but not root; the lock keeps out every cooperating
    // program, root included.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        return err == EWOULDBLOCK ? EBUSY : err;
    }
    ::ioctl(fd, TIOCEXCL);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        int err = errno;
        ::close(fd);
        return err;
    }
    std::unique_lock lock(FdLock_);
    Fd_ = fd;
    return 0;
}

void TermiosSerialDevice::Close() {
    if (!IsOpen()) {
        return;
    }
    // Pending writes and waits see the close request at once and give up the lock.
    std::uint64_t one = 1;
    ssize_t ignored = ::write(CloseFd_, &one, sizeof one);
    (void)ignored;
    {
        std::unique_lock lock(FdLock_);
        if (Fd_ >= 0) {
            // Discard rather than drain: a dead line would hold a draining close for ever.
            ::tcflush(Fd_, TCIOFLUSH);
            ::ioctl(Fd_, TIOCNXCL);
            // Released explicitly: a wait still inside poll keeps the open file (and with
            // it the lock) alive a moment after close, and a reopen would find it busy.
            ::flock(Fd_, LOCK_UN);
            ::close(Fd_);
            Fd_ = -1;
            ++Closes_;
        }
        DrainWake(CloseFd_);
    }
    Interrupt();
}

bool TermiosSerialDevice::IsOpen() const {
    std::shared_lock lock(FdLock_);
    return Fd_ >= 0;
}

int TermiosSerialDevice::Configure(const LineSettings& s) {
    std::shared_lock lock(FdLock_);
    if (Fd_ < 0) {
        return EBADF;
    }
    termios t{};
    if (::tcgetattr(Fd_, &t) != 0) {
        return errno;
    }
    speed_t speed = B0;
    const bool standard = SpeedConstant(s.Baudrate, speed);
    if (standard) {
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
    }
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.DataBits) {
    case 4: // no line driver offers fewer than 5
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    switch (s.ParityMode) {
    case Parity::None:
        break;
    case Parity::Odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        t.c_cflag |= PARENB;
        break;
    case Parity::Mark:
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case Parity::Space:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    }
    // 1.5 stop bits exist only for 5 data bits on a UART; termios knows one or two.
    if (s.Stop != StopBits::One) {
        t.c_cflag |= CSTOPB;
    }
    // Bytes with a parity error are passed on unchanged (no INPCK): the block check finds
    // them and the block is repeated, where a replaced or dropped byte would only shift
    // the failure to a time-out.
    t.c_iflag &= ~static_cast<tcflag_t>(INPCK | PARMRK | IGNPAR | ISTRIP);
    t.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(Fd_, TCSANOW, &t) != 0) {
        return errno;
    }
    if (!standard) {
        if (int err = SetCustomBaudrate(Fd_, s.Baudrate); err != 0) {
            return err;
        }
    }
    return 0;
}

long TermiosSerialDevice::Read(std::uint8_t* data, std::size_t size) {
    std::shared_lock lock(FdLock_);
    if (Fd_ < 0) {
        return -EBADF;
    }
    for (;;) {
        ssize_t n = ::read(Fd_, data, size);
        if (n >= 0) {
            return static_cast<long>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN ? 0 : -errno;
    }
}

long TermiosSerialDevice::Write(const std::uint8_t* data, std::size_t size,
                                std::chrono::milliseconds timeout) {
    std::lock_guard writeLock(WriteLock_);
    std::shared_lock lock(FdLock_);
    if (Fd_ < 0) {
        return -EBADF;
    }
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(Fd_, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return -errno;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            break;
        }
        pollfd fds[2] = {{Fd_, POLLOUT, 0}, {CloseFd_, POLLIN, 0}};
        int r = ::poll(fds, 2, PollTimeout(left));
        if (r < 0 && errno != EINTR) {
            return -errno;
        }
        if (fds[1].revents & POLLIN) {
            break;
        }
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLOUT)) {
            return -EIO;
        }
    }
    return static_cast<long>(done);
}

LineWait TermiosSerialDevice::WaitForInput(std::chrono::milliseconds timeout) {
    int fd = -1;
    std::uint64_t closes = 0;
    {
        std::shared_lock lock(FdLock_);
        fd = Fd_;
        closes = Closes_;
    }
    // The wait runs without the lock, so that Close never waits for it; Close interrupts it
    // after closing, and until then the open file stays alive for this poll.
    pollfd fds[3] = {{WakeFd_, POLLIN, 0}, {CloseFd_, POLLIN, 0}, {fd, POLLIN, 0}};
    const nfds_t count = fd >= 0 ? 3 : 1;
    for (;;) {
        int r = ::poll(fds, count, PollTimeout(timeout));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return LineWait::Failed;
        }
        if (r == 0) {
            return LineWait::TimedOut;
        }
        break;
    }
    if (fds[0].revents & POLLIN) {
        DrainWake(WakeFd_);
        return LineWait::Interrupted;
    }
    // Closed (and perhaps opened again) while waiting: what poll saw of the old descriptor,
    // a hang-up above all, belongs to no line any more.
    if ((count > 1 && (fds[1].revents & POLLIN)) || Closes_ != closes) {
        return LineWait::Interrupted;
    }
    if (count > 2) {
        // A hang-up may come with bytes still to read: the caller drains them, then stops
        // waiting on this line.
        if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            return LineWait::HangUp;
        }
        if (fds[2].revents & POLLIN) {
            return LineWait::Readable;
        }
    }
    return LineWait::Interrupted;
}

void TermiosSerialDevice::Interrupt() {
    std::uint64_t one = 1;
    ssize_t ignored = ::write(WakeFd_, &one, sizeof one);
    (void)ignored;
}

int TermiosSerialDevice::InputWaiting(int& count) {
    std::shared_lock lock(FdLock_);
    count = 0;
    if (Fd_ < 0) {
        return EBADF;
    }
    return ::ioctl(Fd_, FIONREAD, &count) == 0 ? 0 : errno;
}

int TermiosSerialDevice::OutputWaiting(int& count) {
    std::shared_lock lock(FdLock_);
    count = 0;
    if (Fd_ < 0) {
        return EBADF;
    }
    return ::ioctl(Fd_, TIOCOUTQ, &count) == 0 ? 0 : errno;
}

int TermiosSerialDevice::Purge(bool output, bool input) {
    std::shared_lock lock(FdLock_);
    if (Fd_ < 0) {
        return EBADF;
    }
    if (!output && !input) {
        return 0;
    }
    int which = output && input ? TCIOFLUSH : (output ? TCOFLUSH : TCIFLUSH);
    return ::tcflush(Fd_, which) == 0 ? 0 : errno;
}

int TermiosSerialDevice::ModemLine(int bit, bool on) {
    std::shared_lock lock(FdLock_);
    if (Fd_ < 0) {
        return EBADF;
    }
    return ::ioctl(Fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0 ? 0 : QuietRefusal(errno);
}

int TermiosSerialDevice::SetRTS(bool on) {
    return ModemLine(TIOCM_RTS, on);
}
int TermiosSerialDevice::SetDTR(bool on) {
    return ModemLine(TIOCM_DTR, on);
}

int TermiosSerialDevice::ModemStatus(std::uint32_t& bits) {
    std::shared_lock lock(FdLock_);
    bits = 0;
    if (Fd_ < 0) {
        return EBADF;
    }
    int m = 0;
    if (::ioctl(Fd_, TIOCMGET, &m) != 0) {
        return QuietRefusal(errno);
    }
    if (m & TIOCM_CTS) {
        bits |= kModemCTS;
    }
    if (m & TIOCM_DSR) {
        bits |= kModemDSR;
    }
    if (m & TIOCM_RNG) {
        bits |= kModemRing;
    }
    if (m & TIOCM_CAR) {
        bits |= kModemRLSD;
    }
    return 0;
}

int TermiosSerialDevice::SetBreak(bool on) {
    std::shared_lock lock(FdLock_);
    if (Fd_ < 0) {
        return EBADF;
    }
    return ::ioctl(Fd_, on ? TIOCSBRK : TIOCCBRK) == 0 ? 0 : QuietRefusal(errno);
}

} // namespace kvr4
