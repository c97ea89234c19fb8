#pragma once
// Whether a serial device can be opened now: open, check that it is a terminal and that no
// other program holds its lock, close again at once. Nothing is written and the line
// settings are left as they are.

#include <string>

namespace kvr4 {

// 0 when the device could be opened, else the reason as an errno value (ENOENT: missing,
// EACCES: no permission, EBUSY: another program holds it, ENOTTY: not a serial device,
// EIO: a port without a UART behind it).
int ProbeSerialPort(const std::string& path);

} // namespace kvr4
