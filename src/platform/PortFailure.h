#pragma once
// Why a serial port cannot be opened, as the operating system tells it, and who holds a port
// that is busy. The job engine names the reason in its message; the main window uses the same
// classification to tell a missing port from one that is there but cannot be used now.

#include <cstdint>
#include <string>

namespace kvr4 {

// Why a port could not be opened; each has a text key of its own.
enum class PortFailure : std::uint8_t { None, Missing, Busy, NoPermission, NotSerial, Settings };

// The failure an errno of opening a port stands for; None for any other error.
PortFailure ClassifyPortError(int err);

// The programs that hold `device` open, from /proc/PID/fd: "name (pid N)", comma-separated;
// empty when none is found or the device does not exist. Processes of other users are not
// visible to an ordinary user; then nothing is said of them.
std::string PortHolders(const std::string& device);

} // namespace kvr4
