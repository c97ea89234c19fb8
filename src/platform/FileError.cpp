/*
 * Maps errno values onto the small eFileReason vocabulary and runs the stat, access and
 * file-creation probes behind the readable-file and writable-target checks. FileReasonFromErrno is
 * the single mapping. The other functions either pass it an errno or return a fixed reason with a
 * representative errno.
 */
#include "platform/FileError.h"

#include "platform/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {

// 0 means no failure; any errno not listed becomes frOther, and FileFailureFromErrno keeps the
// number beside it.
eFileReason FileReasonFromErrno(int errorNumber) {
    switch (errorNumber) {
    case 0:
        return eFileReason::frNone;
    case EACCES:
    case EPERM:
        return eFileReason::frNoPermission;
    case EROFS:
        return eFileReason::frReadOnly;
    case EISDIR:
        return eFileReason::frIsFolder;
    case ENOENT:
        return eFileReason::frNotExist;
    case ENOTDIR:
        return eFileReason::frFolderMissing;
    case ENOSPC:
    case EDQUOT:
        return eFileReason::frDiskFull;
    case EFBIG:
    case EOVERFLOW:
        return eFileReason::frTooLarge;
    case ENXIO:
    case ENODEV:
        return eFileReason::frNotRegular;
    default:
        return eFileReason::frOther;
    }
}

FileFailure FileFailureFromErrno(int errorNumber) {
    return FileFailure{FileReasonFromErrno(errorNumber), errorNumber};
}

FileFailure RegularFileFailure(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return FileFailureFromErrno(errno);
    // stat follows links, so a link to a regular file passes.
    if (S_ISDIR(st.st_mode))
        return FileFailure{eFileReason::frIsFolder, EISDIR};
    // FIFOs, devices and sockets carry errorNumber 0 because no system call failed.
    if (!S_ISREG(st.st_mode))
        return FileFailure{eFileReason::frNotRegular, 0};
    return {};
}

FileFailure CheckWritableTarget(const std::string& path) {
    if (path.empty())
        return FileFailure{eFileReason::frNotExist, ENOENT};
    struct stat st {};
    // A target that does not exist yet is acceptable; only its folder is checked after this.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return FileFailure{eFileReason::frIsFolder, EISDIR};
        if (!S_ISREG(st.st_mode))
            return FileFailure{eFileReason::frNotRegular, 0};
        if (::access(path.c_str(), W_OK) != 0)
            return FileFailureFromErrno(errno);
    }
    const std::string folder = FolderOf(path);
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0) {
        const int err = errno;
        // ENOENT or ENOTDIR on the folder means a path component is missing, so it is reported as
        // frFolderMissing rather than frNotExist.
        return err == ENOENT || err == ENOTDIR ? FileFailure{eFileReason::frFolderMissing, err}
                                               : FileFailureFromErrno(err);
    }
    if (!S_ISDIR(fst.st_mode))
        return FileFailure{eFileReason::frFolderMissing, ENOTDIR};
    // Shared by all threads; together with the process id it keeps probe names apart, and O_EXCL
    // ensures a probe never replaces an existing file.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probe = folder + "/.kvr4-probe" + std::to_string(::getpid()) + "_" +
                                  std::to_string(counter.fetch_add(1));
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return {};
        }
        // Only a name collision retries; after 100 collisions the result is frOther with EEXIST.
        if (errno != EEXIST)
            return FileFailureFromErrno(errno);
    }
    return FileFailure{eFileReason::frOther, EEXIST};
}

} // namespace kvr4
