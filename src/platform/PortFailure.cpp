/*
 * Turns an errno from opening a port into a PortFailure, and names the processes that hold a
 * device open by scanning each numeric /proc entry for an fd link to the device's canonical path.
 */
#include "platform/PortFailure.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace kvr4 {

PortFailure ClassifyPortError(int err) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return PortFailure::Missing;
    case EBUSY:
    case EWOULDBLOCK:
        return PortFailure::Busy;
    case EACCES:
    case EPERM:
    case EROFS:
        return PortFailure::NoPermission;
    case ENOTTY:
        return PortFailure::NotSerial;
    // Any other errno, EIO for one, gives None.
    default:
        return PortFailure::None;
    }
}

std::string PortHolders(const std::string& device) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Resolving links first lets a /dev/serial/by-id name match the plain device path that the fd
    // links point to.
    const fs::path target = fs::canonical(device, ec);
    if (ec) {
        return {};
    }
    std::string holders;
    for (const auto& proc : fs::directory_iterator("/proc", ec)) {
        const std::string pid = proc.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code fdEc;
        // A process whose fd directory cannot be read sets fdEc and is skipped instead of
        // throwing.
        for (const auto& fd : fs::directory_iterator(proc.path() / "fd", fdEc)) {
            std::error_code linkEc;
            if (fs::read_symlink(fd.path(), linkEc) != target || linkEc) {
                continue;
            }
            std::string name;
            std::ifstream comm(proc.path() / "comm");
            std::getline(comm, name);
            if (!holders.empty()) {
                holders += ", ";
            }
            holders += (name.empty() ? std::string("?") : name) + " (pid " + pid + ")";
            break;
        }
    }
    return holders;
}

} // namespace kvr4
