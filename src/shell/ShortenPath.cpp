#include "shell/ShortenPath.h"

namespace kvr4 {

// The folder's last component is kept; anything above it becomes "..". POSIX paths have
// no drive, so a relative path keeps its relative start: "a/b/set.skf" gives "../b/set.skf".
std::string ShortenPath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return path;
    }
    const std::string name = path.substr(slash + 1);
    const std::string folder = path.substr(0, slash + 1); // with its trailing "/"
    const bool absolute = folder[0] == '/';
    // Components of the folder, without empty ones.
    std::string last;
    int components = 0;
    std::size_t i = 0;
    while (i < folder.size()) {
        const std::size_t next = folder.find('/', i);
        const std::string part = folder.substr(i, next - i);
        if (!part.empty()) {
            last = part;
            ++components;
        }
        i = next + 1;
    }
    const std::string root = absolute ? "/" : "";
    if (components == 0) {
        return root + name;
    }
    if (components == 1) {
        return root + last + "/" + name;
    }
    return root + "../" + last + "/" + name;
}

} // namespace kvr4
