/*
 * Opens the device without blocking or becoming its controlling terminal, checks that it is a
 * terminal and that its lock is free, then closes it and returns 0 or the errno.
 */
#include "platform/PortProbe.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace kvr4 {

int ProbeSerialPort(const std::string& path) {
    if (path.empty()) {
        return ENOENT;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int result = 0;
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        // EINVAL becomes ENOTTY so ClassifyPortError reports NotSerial.
        result = errno == EINVAL ? ENOTTY : errno;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        result = errno == EWOULDBLOCK ? EBUSY : errno;
    } else {
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return result;
}

} // namespace kvr4
