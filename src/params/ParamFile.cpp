/*
 * Reads, checks, writes and reports on parameter files. LoadParamFile opens only regular files and
 * reads at most one record's bytes. It hands them to ParseParamImage, which checks magic, version
 * and length before copying. StoreParamFile stamps the header into the caller's record and writes
 * it atomically, under a backup name taken from the Backup setting. The Read and Write wrappers
 * turn a numeric code and a FileFailure into one warning through FileErrorText.
 */
#include "params/ParamFile.h"

#include "language/FieldReader.h"
#include "language/Settings.h"
#include "language/TextLookup.h"
#include "language/Win32msg.h"
#include "params/FileMessages.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {
namespace {

// Header fields tested when reading: the magic at 0..3 and the version at 6..7.
constexpr std::size_t kHeaderNeeded = 8;

// Stops when `wanted` bytes have arrived or the file ends, and retries reads cut by a signal. End
// of file is not an error here; the caller compares `got` with `wanted`.
int readUpTo(int fd, std::uint8_t* buffer, std::size_t wanted, std::size_t& got) {
    got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd, buffer + got, wanted - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return rcReadFailed;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return rcOk;
}

} // namespace

int LoadParamFile(const std::string& path, ParamSetRecord& record, FileFailure* failure) {
    FileFailure ignored;
    // `why` is always a valid target, so the code below sets reasons without testing `failure`.
    // Clearing it means refused contents leave no reason.
    FileFailure& why = failure != nullptr ? *failure : ignored;
    why = {};
    // Only regular files are opened: opening a device node (a serial port, say) has effects of
    // its own. O_NONBLOCK covers a FIFO put in place between the two looks.
    struct stat pre {};
    // If stat fails (a missing file, say), this check is skipped and open reports the errno.
    if (::stat(path.c_str(), &pre) == 0 && !S_ISREG(pre.st_mode)) {
        why = RegularFileFailure(path);
        return rcEmpty;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        why = FileFailureFromErrno(errno);
        return rcCannotOpen;
    }

    std::uint8_t buffer[sizeof(ParamSetRecord)] = {};
    std::size_t got = 0;
    int code = rcOk;
    struct stat st {};
    // A failed fstat leaves st zeroed, which is reported as frNotRegular. A regular file of size 0
    // gives rcEmpty with no reason.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        code = rcEmpty;
        if (!S_ISREG(st.st_mode))
            why = FileFailure{
                S_ISDIR(st.st_mode) ? eFileReason::frIsFolder : eFileReason::frNotRegular, 0};
    } else {
        // Only the record's bytes are read; what follows them in a longer file is ignored.
        const std::size_t wanted =
            std::min<std::size_t>(static_cast<std::size_t>(st.st_size), sizeof buffer);
        // Example: a 54-byte file reads 54 bytes, a 400-byte file only 295. A `got` below `wanted`
        // means the file ended before its reported size.
        code = readUpTo(fd, buffer, wanted, got);
        if (code != rcOk)
            why = FileFailureFromErrno(errno);
        else if (got < wanted)
            code = rcShortRead;
    }
    // A close failure counts only after full success, so an earlier code and its reason are kept.
    if (::close(fd) != 0 && code == rcOk) {
        code = rcCloseFailed;
        why = FileFailureFromErrno(errno);
    }
    if (code != rcOk)
        return code;

    // Only the bytes read are passed, not the zero-filled rest, so the length checks see the
    // file's true length.
    return ParseParamImage(std::span<const std::uint8_t>(buffer, got), record);
}

int ParseParamImage(std::span<const std::uint8_t> bytes, ParamSetRecord& record) {
    const std::size_t got = bytes.size();
    // With fewer than four bytes the magic is not compared, so the result is rcShortRead rather
    // than rcBadMagic.
    if (got >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return rcBadMagic;
    if (got < kHeaderNeeded)
        return rcShortRead;
    std::uint16_t version = 0;
    std::memcpy(&version, bytes.data() + offsetof(ParamHeader, FormatVersion), sizeof version);
    if (version == kFormatVersionOld) {
        if (got < kOldSignificantBytes)
            return rcShortRead;
        // The bytes beyond the old format's significant part are zeroed, not kept from before.
        std::memset(record.bytes(), 0, sizeof record);
        std::memcpy(record.bytes(), bytes.data(), kOldSignificantBytes);
        return rcOk;
    }
    if (version != kFormatVersion)
        return rcBadVersion;
    if (got < sizeof(ParamSetRecord))
        return rcShortRead;
    std::memcpy(record.bytes(), bytes.data(), sizeof record);
    // The strings belong to the DiruRurozev body only; in an RK512 set these bytes are
    // carried as they are.
    if (AdapterModeOfHeader(record.Header.AdapterMode) != AdapterMode::Rk512)
        TerminateStringFields(record);
    return rcOk;
}

bool ReadParamFile(const std::string& path, ParamSetRecord& record) {
    FileFailure failure;
    const int code = LoadParamFile(path, record, &failure);
    ReportFileError(code, foRead, path, failure);
    return code == rcOk;
}

bool ReadParamFile(const std::string& path) {
    return ReadParamFile(path, CurrentDocument().Record);
}

int StoreParamFile(const std::string& path, std::optional<AdapterMode> adapterMode,
                   ParamSetRecord& record, FileFailure* failure) {
    const std::string backup = BackupParamFile(path);
    // The stamp changes the caller's record itself, whether or not the write succeeds.
    std::memcpy(record.Header.Magic, kMagic, sizeof kMagic);
    record.Header.RecordSize = kRecordSize;
    record.Header.FormatVersion = kFormatVersion;
    if (adapterMode) {
        record.Header.AdapterMode = HeaderModeValue(*adapterMode);
    }
    const std::string_view image(reinterpret_cast<const char*>(record.bytes()), sizeof record);
    return ReplaceFileAtomically(path, image, backup, failure);
}

bool WriteParamFile(const std::string& path, std::optional<AdapterMode> adapterMode,
                    ParamSetRecord& record) {
    FileFailure failure;
    const int code = StoreParamFile(path, adapterMode, record, &failure);
    ReportFileError(code, foWrite, path, failure);
    return code == wcOk;
}

bool WriteParamFile(const std::string& path, AdapterMode adapterMode) {
    return WriteParamFile(path, adapterMode, CurrentDocument().Record);
}

bool BackupEnabled() {
    // GetINI's result is not used; the answer comes from the NextBoolean that follows.
    GetINI("Application", "Backup");
    return NextBoolean();
}

std::string BackupFileName(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot inside a folder name is no extension: "/data.v1/set" gives "/data.v1/set.bak", and
    // "/data/set.skf" gives "/data/set.bak".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".bak";
    return path.substr(0, dot) + ".bak";
}

std::string BackupParamFile(const std::string& path) {
    return BackupEnabled() ? BackupFileName(path) : std::string();
}

std::string FileErrorText(int code, FileOperation operation) {
    if (code == 0)
        return {};
    const char* head = "ReadError";
    const char* prefix = "Read";
    if (operation == foWrite) {
        head = "WriteError";
        prefix = "Write";
    } else if (operation == foExport) {
        head = "ExportError";
        prefix = "Write";
    }
    // Example: code 7 when reading gives LanguageStr("ReadError") + "Read7" +
    // LanguageStr("ErrorEnd"). Export shares the "Write" prefix but has its own head.
    return LanguageStr(head) + prefix + std::to_string(code) + LanguageStr("ErrorEnd");
}

std::string FileErrorText(int code, FileOperation operation, const std::string& path,
                          const FileFailure& failure) {
    if (code == 0)
        return {};
    return FileErrorText(code, operation) + FileErrorDetail(path, failure);
}

void ReportFileError(int code, FileOperation operation) {
    if (code != 0)
        Warning(FileErrorText(code, operation));
}

void ReportFileError(int code, FileOperation operation, const std::string& path,
                     const FileFailure& failure) {
    if (code != 0)
        Warning(FileErrorText(code, operation, path, failure));
}

void TerminateStringFields(ParamSetRecord& record) {
    TsParamSet& ts = record.Ts;
    // The last byte of each field becomes NUL whatever it held. A text that filled its field loses
    // its last character; a shorter text is unchanged.
    ts.Init[sizeof ts.Init - 1] = '\0';
    ts.HangUp[sizeof ts.HangUp - 1] = '\0';
    ts.DialOut[sizeof ts.DialOut - 1] = '\0';
    for (LoginEntry& entry : ts.LoginTable) {
        entry.Name[sizeof entry.Name - 1] = '\0';
        entry.Password[sizeof entry.Password - 1] = '\0';
        entry.Ringback[sizeof entry.Ringback - 1] = '\0';
    }
}

} // namespace kvr4
