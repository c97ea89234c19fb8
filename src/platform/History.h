#pragma once
// The commissioning record: one JSON line per finished adapter job (read, write, verify,
// compare) of either program, in $XDG_STATE_HOME/KVR4par/history.jsonl (default
// ~/.local/state/KVR4par/history.jsonl).
//
// A line is appended with a single write() on a descriptor opened with O_APPEND, so lines of
// several processes writing at once never interleave, and a writer that dies leaves at most
// one torn last line, which the reader skips and the next append closes off. Past a size bound
// the file is renamed to history.1.jsonl (one older generation is kept) and a new one begun.

#include "platform/AdapterIdentity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvr4 {

struct THistoryEntry {
    std::string Time;       // UTC, ISO 8601: "2026-12-13T04:11:42Z"
    std::string Program;    // "kvr4" or "KVR4par"
    std::string User;       // the login name
    std::string Job;        // "read", "write", "verify" or "compare"
    std::string Mode;       // "rk512" or "ts"
    std::string Port;       // "COM1".."COM4"; empty when a device path was given
    std::string Device;     // the device path the job opened
    std::string DeviceById; // its /dev/serial/by-id name, when there is one
    TAdapterIdentity Identity;
    std::string File;   // the parameter file written, read into, or compared; may be empty
    std::string Sha256; // of the 295-byte record written (write, verify) or read (read, compare)
    int Result = 0;     // 0 success; -1 aborted; otherwise the job's result code (28: differences)
    std::string ResultText;
    std::int64_t DurationMs = 0;
};

// Where the record lives: $XDG_STATE_HOME/KVR4par/history.jsonl when XDG_STATE_HOME is an
// absolute path, else $HOME/.local/state/KVR4par/history.jsonl.
std::string HistoryPath();
// The older generation beside `path`: history.1.jsonl.
std::string HistoryRotatedPath(const std::string& path);

// Size at which the file is rotated.
inline constexpr std::size_t kHistoryMaxBytes = 8u << 20;

// The entry as one JSON object on one line, with the line end.
std::string HistoryLine(const THistoryEntry& entry);
// Parses one line; false for anything that is not a complete entry object (a torn line).
bool ParseHistoryLine(std::string_view line, THistoryEntry& out);

// Appends the entry to `path` (HistoryPath() when empty), creating the folder (mode 0700) and
// the file (0600) as needed, rotating it once it would grow past `maxBytes`. Never throws;
// returns false (with errno's text in `error` when given) when the line could not be written.
// Fast and without waiting on locks, so it may run right after a job.
bool AppendHistory(const THistoryEntry& entry, const std::string& path = {},
                   std::size_t maxBytes = kHistoryMaxBytes, std::string* error = nullptr);

struct THistoryRead {
    std::vector<THistoryEntry> Entries; // oldest first: the rotated file, then the current one
    std::size_t Skipped = 0;            // lines that were no entry (torn or foreign)
    bool Missing = false;               // neither file exists
    std::string Error;                  // a file exists but cannot be read
};
// Reads both generations of the record at `path` (HistoryPath() when empty).
THistoryRead ReadHistory(const std::string& path = {});

// The time now as UTC ISO 8601 ("2026-12-13T04:11:42Z").
std::string UtcTimestamp();
// The login name of the user running the program.
std::string CurrentUserName();
// The /dev/serial/by-id name of a device, or empty.
std::string SerialByIdName(const std::string& device);

} // namespace kvr4
