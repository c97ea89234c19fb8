#pragma once
// The parameter file (".skf"): exactly the 295 bytes of the record. Loading checks the magic
// "4RVC" and the format version (0x0210, or 0x0200 whose first 54 bytes are significant);
// saving stamps the header and replaces the file atomically, keeping the previous file as
// ".bak" when the settings ask for it.
//
// Every failure ends in one warning: the head text of the operation, the literal prefix and
// the code ("Read7"), and the text "ErrorEnd", followed by the file's path and the reason in
// the user's language (params/FileMessages.h).

#include "params/Data.h"
#include "platform/FileError.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kvr4 {

enum FileOperation : int { foRead = 0, foWrite = 1, foExport = 2 };

// Codes of reading a parameter file (0 = success).
enum eReadCode : int {
    rcOk = 0,
    rcShortRead = 1, // fewer bytes than the file's size, or than its version needs
    rcNoMemory = 2,  // kept for the stored meaning of the code; never produced
    rcEmpty = 3,     // the size is 0 or cannot be determined (not a regular file)
    rcCannotOpen = 4,
    rcReadFailed = 5,
    rcCloseFailed = 6,
    rcBadMagic = 7,
    rcBadVersion = 8,
};

// Loads the file into `record` without showing anything; the record changes only on success.
// A string field of a DiruRurozev set that lacks its terminator is cut to its width - 1
// characters; an RK512 set is taken byte for byte. `failure`, when given, receives why the
// file could not be opened or read (nothing for a file whose contents are refused).
int LoadParamFile(const std::string& path, ParamSetRecord& record, FileFailure* failure = nullptr);

// The checks and the copy of LoadParamFile on the first bytes of a file (at most 295 of them
// are looked at): rcBadMagic, rcShortRead, rcBadVersion or rcOk.
int ParseParamImage(std::span<const std::uint8_t> bytes, ParamSetRecord& record);

// LoadParamFile with the error shown through ReportFileError.
bool ReadParamFile(const std::string& path, ParamSetRecord& record);
bool ReadParamFile(const std::string& path);

// Stamps the header (magic, size 295, version 0x0210, the mode) into the record and writes it.
// Without a mode the header keeps the mode word it holds, as a file gave it.
// The code of the write (eWriteCode), nothing shown; `failure`, when given, receives the reason.
int StoreParamFile(const std::string& path, std::optional<AdapterMode> adapterMode,
                   ParamSetRecord& record, FileFailure* failure = nullptr);

// StoreParamFile with the error shown.
bool WriteParamFile(const std::string& path, std::optional<AdapterMode> adapterMode,
                    ParamSetRecord& record);
bool WriteParamFile(const std::string& path, AdapterMode adapterMode);

// Setting "Backup" of section "Application": J, T or Y (either case) as first character.
bool BackupEnabled();
// The backup name: the extension of the file name replaced by ".bak", or ".bak" appended.
std::string BackupFileName(const std::string& path);
// The name the previous file is kept under by the next save of `path`: empty when the
// setting is off.
std::string BackupParamFile(const std::string& path);

// The message of a failed operation, composed as described above; empty for code 0.
std::string FileErrorText(int code, FileOperation operation);
// The same with the file's path and the reason below it (FileErrorDetail).
std::string FileErrorText(int code, FileOperation operation, const std::string& path,
                          const FileFailure& failure);
// Shows FileErrorText as a warning; nothing for code 0.
void ReportFileError(int code, FileOperation operation);
void ReportFileError(int code, FileOperation operation, const std::string& path,
                     const FileFailure& failure);

// Makes every string field of the DiruRurozev body end inside its field. The bytes of a set
// read from a file or an adapter are not trusted to hold the terminator.
void TerminateStringFields(ParamSetRecord& record);

} // namespace kvr4
