#pragma once
// Which device a port name COM1..COM4 stands for. The settings file maps them in its section
// "Ports" (keys COM1..COM4); a port without an entry uses /dev/ttyS0../dev/ttyS3.

#include <functional>
#include <string>
#include <string_view>

namespace kvr4 {

// Looks up a key of the section "Ports" (such as "COM2"); empty when there is none.
using PortLookup = std::function<std::string(std::string_view key)>;

inline constexpr const char* kPortsSection = "Ports";

// The device path of port 1 to 4; empty for any other number.
std::string ComDevicePath(int port, const PortLookup& lookup);

} // namespace kvr4
