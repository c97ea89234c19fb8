/*
 * Maps COM1..COM4 to a device path: a lookup entry trimmed of blanks wins, and an absent or blank
 * one gives /dev/ttyS(port-1), so COM2 becomes /dev/ttyS1.
 */
#include "platform/PortMap.h"

namespace kvr4 {

std::string ComDevicePath(int port, const PortLookup& lookup) {
    if (port < 1 || port > 4) {
        return {};
    }
    if (lookup) {
        std::string mapped = lookup("COM" + std::to_string(port));
        std::size_t b = mapped.find_first_not_of(" \t");
        std::size_t e = mapped.find_last_not_of(" \t\r\n");
        if (b != std::string::npos) {
            return mapped.substr(b, e - b + 1);
        }
    }
    return "/dev/ttyS" + std::to_string(port - 1);
}

} // namespace kvr4
