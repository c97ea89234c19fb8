/*
 * Reads total memory, the real user's account name and the host name from system calls; each gives
 * 0 or an empty string on failure.
 */
#include "platform/SystemFacts.h"

#include <climits>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

namespace kvr4 {

std::uint64_t TotalMemoryKb() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) {
        return 0;
    }
    // totalram counts mem_unit-sized units: 4000000 units of 4096 bytes give 16000000 kB.
    return static_cast<std::uint64_t>(info.totalram) * info.mem_unit / 1024u;
}

std::string LoggedOnUser() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384u);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return {};
}

std::string ComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less keeps the last zero, so a truncated name stays terminated.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

} // namespace kvr4
