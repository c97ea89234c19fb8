/*
 * Lists serial devices and judges the user's access to each without opening any. Valid by-id links
 * come first in name order, and their targets are remembered so the same device is not listed
 * again. The ttyUSB, ttyACM and UART-backed ttyS entries follow, ordered by prefix rank and
 * number. Judge turns each path into a SerialDeviceInfo: it asks the kernel first when no user is
 * given, and uses JudgeSerialAccess on the file mode to say why access fails.
 */
#include "platform/SerialDiscovery.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {

namespace fs = std::filesystem;

namespace {

bool contains(const std::vector<gid_t>& groups, gid_t g) {
    return std::find(groups.begin(), groups.end(), g) != groups.end();
}

// A class grants access only when both its read and write bits are set; one alone counts as none.
constexpr mode_t kOwnerRW = S_IRUSR | S_IWUSR;
constexpr mode_t kGroupRW = S_IRGRP | S_IWGRP;
constexpr mode_t kOtherRW = S_IROTH | S_IWOTH;

std::string groupName(gid_t g) {
    if (const group* gr = getgrgid(g)) {
        return gr->gr_name;
    }
    return std::to_string(g);
}

// Kernel names of the devices listed: the prefix's rank and the number after it, so that
// ttyS10 follows ttyS9. Nullopt for any other name.
std::optional<std::pair<int, long>> deviceKey(const std::string& name) {
    // Rank follows this order, so ttyUSB sorts before ttyACM and ttyS; ttyS10 gives (2, 10).
    static const char* const prefixes[] = {"ttyUSB", "ttyACM", "ttyS"};
    for (int rank = 0; rank < 3; ++rank) {
        const std::string p = prefixes[rank];
        // A bare prefix or any non-digit suffix fails; at most six digits keep stol within range.
        if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
            std::all_of(name.begin() + static_cast<long>(p.size()), name.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
            name.size() - p.size() <= 6) {
            return std::make_pair(rank, std::stol(name.substr(p.size())));
        }
    }
    return std::nullopt;
}

// A built-in port exists only when the kernel found a UART behind it: its sysfs "type" is
// the UART type, 0 meaning none. The device itself is never opened (a probe would disturb
// a line that is in use, such as a console).
bool hasUart(const fs::path& sysRoot, const std::string& name) {
    std::ifstream in(sysRoot / "class" / "tty" / name / "type");
    long type = 0;
    return static_cast<bool>(in >> type) && type != 0;
}

class Judge {
public:
    // Only an unset User lets the kernel be asked, since access() answers for this process and no
    // other.
    explicit Judge(const SerialDiscoveryOptions& o)
        : askKernel_(!o.User), user_(o.User ? *o.User : CurrentSerialUser()) {}

    SerialDeviceInfo info(const fs::path& path, const fs::path& target) const {
        SerialDeviceInfo d;
        d.Path = path.string();
        if (!target.empty()) {
            d.Target = target.string();
        }
        struct stat st {};
        // A path that cannot be stat'ed is Denied, with no group.
        if (::stat(path.c_str(), &st) != 0) {
            d.Access = SerialAccess::Denied;
            return d;
        }
        d.Group = groupName(st.st_gid);
        if (askKernel_ && ::access(path.c_str(), R_OK | W_OK) == 0) {
            d.Access = SerialAccess::Allowed;
            return d;
        }
        // Reached when the kernel refused or another user is judged; the mode bits then tell why.
        d.Access = JudgeSerialAccess(st.st_mode, st.st_uid, st.st_gid, user_);
        if (askKernel_ && d.Access == SerialAccess::Allowed) {
            d.Access =
                SerialAccess::Denied; // the kernel said no (an access list, a read-only mount)
        }
        return d;
    }

private:
    bool askKernel_;
    SerialUser user_;
};

} // namespace

// Uid is the effective user, Groups the session's supplementary groups plus the effective group,
// and ListedGroups the account's groups from the user database.
SerialUser CurrentSerialUser() {
    SerialUser u;
    u.Uid = geteuid();
    int n = getgroups(0, nullptr);
    if (n > 0) {
        u.Groups.resize(static_cast<std::size_t>(n));
        n = getgroups(n, u.Groups.data());
        // getgroups may return -1; max keeps the size at zero then.
        u.Groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    }
    u.Groups.push_back(getegid());
    if (const passwd* pw = getpwuid(u.Uid)) {
        int count = 64;
        std::vector<gid_t> listed(static_cast<std::size_t>(count));
        // A first call with room for 64 fails when there are more, setting count to the number
        // needed for the retry.
        if (getgrouplist(pw->pw_name, pw->pw_gid, listed.data(), &count) < 0 && count > 64) {
            listed.resize(static_cast<std::size_t>(count));
            getgrouplist(pw->pw_name, pw->pw_gid, listed.data(), &count);
        }
        listed.resize(static_cast<std::size_t>(std::max(count, 0)));
        u.ListedGroups = std::move(listed);
    }
    return u;
}

SerialAccess JudgeSerialAccess(mode_t mode, uid_t owner, gid_t group, const SerialUser& user) {
    if (user.Uid == 0) {
        return SerialAccess::Allowed;
    }
    // The kernel checks owner, then group, then others, and takes the first class that fits.
    if (user.Uid == owner) {
        return (mode & kOwnerRW) == kOwnerRW ? SerialAccess::Allowed : SerialAccess::Denied;
    }
    if (contains(user.Groups, group)) {
        return (mode & kGroupRW) == kGroupRW ? SerialAccess::Allowed : SerialAccess::Denied;
    }
    if ((mode & kOtherRW) == kOtherRW) {
        return SerialAccess::Allowed;
    }
    // Only the others class failed here, so the group is the way in: mode 0660 with the user
    // outside the group gives LogInAgain when the database lists them, else JoinGroup.
    if ((mode & kGroupRW) == kGroupRW) {
        return contains(user.ListedGroups, group) ? SerialAccess::LogInAgain
                                                  : SerialAccess::JoinGroup;
    }
    return SerialAccess::Denied;
}

std::vector<SerialDeviceInfo> DiscoverSerialDevices(const SerialDiscoveryOptions& options) {
    const Judge judge(options);
    const fs::path dev(options.DevRoot);
    const fs::path sys(options.SysRoot);
    std::vector<SerialDeviceInfo> found;
    std::vector<fs::path> linked; // devices a by-id name stands for
    std::error_code ec;

    std::vector<fs::path> ids;
    // A missing by-id directory leaves ids empty; the error is not reported.
    for (const auto& entry : fs::directory_iterator(dev / "serial" / "by-id", ec)) {
        ids.push_back(entry.path());
    }
    std::sort(ids.begin(), ids.end());
    for (const fs::path& link : ids) {
        fs::path target = fs::read_symlink(link, ec);
        if (ec) {
            continue; // not a link
        }
        if (target.is_relative()) {
            // A relative link such as ../../ttyUSB0 resolves against /dev/serial/by-id to
            // /dev/ttyUSB0.
            target = (link.parent_path() / target).lexically_normal();
        }
        if (!fs::exists(target, ec)) {
            continue; // a link left behind by an adapter unplugged
        }
        linked.push_back(target);
        found.push_back(judge.info(link, target));
    }

    std::vector<std::pair<std::pair<int, long>, fs::path>> devices;
    for (const auto& entry : fs::directory_iterator(dev, ec)) {
        const std::string name = entry.path().filename().string();
        const auto key = deviceKey(name);
        const fs::path path = entry.path().lexically_normal();
        // Both paths are lexically normal, so a by-id target and its device entry compare equal.
        if (!key || std::find(linked.begin(), linked.end(), path) != linked.end()) {
            continue;
        }
        // Rank 2 is ttyS; those without a UART are left out.
        if (key->first == 2 && !hasUart(sys, name)) {
            continue;
        }
        devices.emplace_back(*key, path);
    }
    // Pairs sort by rank, then number, then path.
    std::sort(devices.begin(), devices.end());
    for (const auto& d : devices) {
        found.push_back(judge.info(d.second, {}));
    }
    return found;
}

} // namespace kvr4
