/*
 * Wraps POSIX stat, mkdir, open/read, opendir and readlink for existence checks, folder creation,
 * size-bounded reads and extension-filtered listings, and adds two path string helpers. Failures
 * come back as false, empty or nullopt; only ReadFileBytes also says why, through a FileFailure.
 * ListFiles builds on FileExists and WithTrailingSlash. FolderOf and WithTrailingSlash work on
 * strings alone and touch no file system.
 */
#include "platform/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// lstat is used, so a dangling symbolic link still counts, unlike FileExists and DirectoryExists,
// which follow links.
bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DirectoryWritable(const std::string& path) {
    // X_OK as well, because creating an entry needs search permission on the folder.
    return DirectoryExists(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::string part;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Visits each prefix that ends before a '/', then the whole path when find returns npos.
        // For "/a/b" that is "/a", then "/a/b". Starting the search at pos + 1 skips a leading
        // slash.
        pos = path.find('/', pos + 1);
        part = path.substr(0, pos);
        if (!part.empty() && !DirectoryExists(part)) {
            // EEXIST is accepted because another process may create the folder between the check
            // and mkdir; the final DirectoryExists decides the result.
            if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return DirectoryExists(path);
}

std::optional<std::string> ReadFileBytes(const std::string& path, std::size_t maxSize,
                                         FileFailure* failure) {
    FileFailure ignored;
    // why always refers to something assignable, so the body can set it unconditionally; it is
    // reset first so that a success reports frNone.
    FileFailure& why = failure != nullptr ? *failure : ignored;
    why = {};
    // O_NONBLOCK: opening a FIFO by mistake must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = FileFailureFromErrno(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = FileFailureFromErrno(errno);
        ::close(fd);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? FileFailure{eFileReason::frIsFolder, EISDIR}
                                  : FileFailure{eFileReason::frNotRegular, 0};
        ::close(fd);
        return std::nullopt;
    }
    // Checked before reading, so an oversized file is refused without allocating; a size equal to
    // maxSize is accepted.
    if (static_cast<std::uint64_t>(st.st_size) > maxSize) {
        why = FileFailure{eFileReason::frTooLarge, EFBIG};
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            why = FileFailureFromErrno(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        // Example: with maxSize 100 and 80 bytes held, a read of 30 more gives 110 and refuses the
        // whole file rather than truncating it.
        if (out.size() + static_cast<std::size_t>(n) > maxSize) { // grew since fstat
            why = FileFailure{eFileReason::frTooLarge, EFBIG};
            ::close(fd);
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::vector<std::string> ListFiles(const std::string& directory, const std::string& extension) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return names;
    }
    auto endsWithNoCase = [&](const std::string& name) {
        // A name that is only the extension, such as ".ltf" alone, is excluded; at least one more
        // character is required.
        if (name.size() <= extension.size()) {
            return false;
        }
        return std::equal(extension.rbegin(), extension.rend(), name.rbegin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    };
    const std::string base = WithTrailingSlash(directory);
    while (const dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // FileExists follows links, so a link to a regular file is listed, while a matching
        // subfolder is not.
        if (endsWithNoCase(name) && FileExists(base + name)) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    // Byte-wise order of the bare names, independent of readdir's order.
    std::sort(names.begin(), names.end());
    for (std::string& n : names) {
        n = base + n;
    }
    return names;
}

std::string ProgramFilePath() {
    std::string buf(4096, '\0');
    // readlink writes no terminator; the string is cut to the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) {
        return {};
    }
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::string WithTrailingSlash(std::string path) {
    // Collapses a run of trailing slashes to one: "a//" becomes "a/", "/" stays "/", and an empty
    // path becomes "/".
    while (path.size() > 1 && path.back() == '/' && path[path.size() - 2] == '/') {
        path.pop_back();
    }
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string FolderOf(const std::string& path) {
    // Examples: "a.ltf" gives ".", "/a.ltf" gives "/", "/x/y/a.ltf" gives "/x/y"; a path ending in
    // '/' gives the path without that slash.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace kvr4
