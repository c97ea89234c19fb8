#pragma once
// The serial devices of this machine, found without opening any of them: the stable names
// under /dev/serial/by-id first, then USB and ACM adapters and the built-in ports that
// have a UART. For each, whether this user may open it, and if not, what would help.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kvr4 {

// Whose access is judged.
struct SerialUser {
    uid_t Uid = 0;
    // The groups this session runs with (effective group included).
    std::vector<gid_t> Groups;
    // The groups the account belongs to by the user database: a group joined after the
    // session began is listed here but missing from Groups until the user logs in again.
    std::vector<gid_t> ListedGroups;
};

// This process's user.
SerialUser CurrentSerialUser();

enum class SerialAccess : std::uint8_t {
    Allowed,    // may open it
    JoinGroup,  // the device's group may open it; the user is not a member
    LogInAgain, // a member of the device's group, but not yet in this session
    Denied,     // not even the device's group may open it
};

struct SerialDeviceInfo {
    std::string Path;   // the name to use: the by-id link, or the device itself
    std::string Target; // the device a by-id link stands for; empty for a device itself
    SerialAccess Access = SerialAccess::Denied;
    std::string Group; // the device's group (its name, or its number when it has none)
};

struct SerialDiscoveryOptions {
    // Where the device files and the kernel's device information live.
    std::string DevRoot = "/dev";
    std::string SysRoot = "/sys";
    // Whose access is judged. Unset: this process's, asked of the kernel (which also
    // knows access lists), with the file modes only telling why access is refused.
    std::optional<SerialUser> User;
};

std::vector<SerialDeviceInfo> DiscoverSerialDevices(const SerialDiscoveryOptions& options = {});

// The access of `user` to a device file of the given mode, owner and group.
SerialAccess JudgeSerialAccess(mode_t mode, uid_t owner, gid_t group, const SerialUser& user);

} // namespace kvr4
