#include "platform/AtomicFile.h"

#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {
namespace {

// A regular file reached through a link is replaced where it lies, so the link survives.
std::string resolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}

int openTemporary(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = target + ".tmp" + std::to_string(::getpid()) + "_" +
                   std::to_string(counter.fetch_add(1));
        // 0666 with the umask applied, as for any newly created file.
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes, int& code, FileFailure& failure) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = errno == ENOSPC || errno == EDQUOT ? wcShortWrite : wcWriteFailed;
            failure = FileFailureFromErrno(errno);
            return false;
        }
        if (n == 0) {
            code = wcShortWrite;
            failure = FileFailure{eFileReason::frDiskFull, ENOSPC};
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Keeps the current target under the backup name. A hard link keeps the target in place until
// the rename; where links are not possible the old contents are copied.
void keepBackup(const std::string& target, const std::string& backupPath) {
    ::unlink(backupPath.c_str());
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (::link(target.c_str(), backupPath.c_str()) == 0)
        return;
    const int in = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return;
    std::string old;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        old.append(buf, static_cast<std::size_t>(n));
    }
    ::close(in);
    ReplaceFileAtomically(backupPath, old);
}

} // namespace

int ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                          const std::string& backupPath, FileFailure* failure) {
    FileFailure ignored;
    FileFailure& why = failure != nullptr ? *failure : ignored;
    why = {};
    const std::string target = resolveTarget(path);
    // Only a regular file is ever replaced: renaming over a device node, a FIFO or a folder
    // would put a file in its place. A file the user may not write stays as it is, as it
    // would if it were opened for writing.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        why = FileFailure{eFileReason::frIsFolder, EISDIR};
        return wcCannotCreate;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        why = FileFailure{eFileReason::frNotRegular, 0};
        return wcCannotCreate;
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        why = FileFailureFromErrno(errno);
        return wcCannotCreate;
    }
    std::string tempPath;
    const int fd = openTemporary(target, tempPath);
    if (fd < 0) {
        const int err = errno;
        why = FileFailureFromErrno(err);
        if (err == ENOENT || err == ENOTDIR) // the temporary file goes where the target goes
            why.reason = eFileReason::frFolderMissing;
        return wcCannotCreate;
    }
    // A file being replaced keeps its permissions; a new one gets 0666 less the umask.
    if (exists)
        ::fchmod(fd, st.st_mode & 07777);

    int code = wcOk;
    if (writeAll(fd, bytes, code, why) && ::fsync(fd) != 0) {
        code = wcWriteFailed;
        why = FileFailureFromErrno(errno);
    }
    if (::close(fd) != 0 && code == wcOk) {
        code = wcCloseFailed;
        why = FileFailureFromErrno(errno);
    }
    if (code != wcOk) {
        ::unlink(tempPath.c_str());
        return code;
    }

    if (!backupPath.empty())
        keepBackup(target, backupPath);
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        why = FileFailureFromErrno(errno);
        ::unlink(tempPath.c_str());
        return wcCannotCreate;
    }
    syncFolder(FolderOf(target));
    return wcOk;
}

} // namespace kvr4
