// kvr4 history: the commissioning record, which set went into which adapter when.
#include "Cli.h"

#include "platform/History.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kvr4::cli {
namespace {

// Lists finished adapter jobs from the record file at HistoryPath. Options are parsed and --last
// is checked, and --device is canonicalised once. ReadHistory loads all entries; sameDevice
// filters them, the list is trimmed to the last N, and each entry is printed as the record's JSON
// line or as a text line. A read error ends the command with kExitFailed. Skipped lines are
// reported on stderr only after all output.
int runHistory(std::span<const std::string> raw);
const Command kHistory{
    "history", "list the commissioning record of adapter jobs",
    "Usage: kvr4 history [--json] [--last N] [--device PATH]\n\n"
    "Lists the finished adapter jobs of both programs (read, write, verify, compare),\n"
    "oldest first: time (UTC), job, mode, port and device, result, file, the set's\n"
    "SHA-256 (first 12 digits) and the adapter's identity.\n"
    "  --json            one JSON object per line, as the record holds them\n"
    "  --last N          only the last N entries\n"
    "  --device PATH     only the jobs on this device (its path or /dev/serial/by-id name)\n"
    "The record is $XDG_STATE_HOME/KVR4par/history.jsonl (default\n"
    "~/.local/state/KVR4par/history.jsonl) and the older history.1.jsonl beside it.\n",
    runHistory};

// An exact match on Device or DeviceById is tried first. Otherwise, when the wanted path could be
// canonicalised, the entry's Device is canonicalised and compared, which matches for instance a
// symlink to the same port. Any filesystem error counts as no match.
bool sameDevice(const THistoryEntry& e, const std::string& wanted, const std::string& canonical) {
    if (e.Device == wanted || e.DeviceById == wanted) {
        return true;
    }
    if (canonical.empty()) {
        return false;
    }
    std::error_code ec;
    const auto c = std::filesystem::weakly_canonical(e.Device, ec);
    return !ec && c == canonical;
}

std::string textLine(const THistoryEntry& e) {
    // Prints "port (device)" when a port is known, otherwise just the device, with the by-id name
    // appended when present.
    std::string where = e.Port.empty() ? e.Device : e.Port + " (" + e.Device + ")";
    if (!e.DeviceById.empty()) {
        where += " " + e.DeviceById;
    }
    // A result of 0 prints OK; any other result prints its code followed by its text.
    std::string result = e.Result == 0 ? "OK" : std::to_string(e.Result) + " " + e.ResultText;
    std::string out = e.Time + "  " + e.Job + "  " + e.Mode + "  " + where + "  " + result;
    out += "  file " + (e.File.empty() ? std::string("-") : e.File);
    if (!e.Sha256.empty()) {
        // Only the first 12 hex digits of the hash are shown.
        out += "  sha256 " + e.Sha256.substr(0, 12);
    }
    if (!e.Identity.Empty()) {
        out += "  adapter " + e.Identity.Text();
    }
    out += "  " + e.Program + " " + e.User + " " + std::to_string(e.DurationMs) + " ms";
    return out + "\n";
}

int runHistory(std::span<const std::string> raw) {
    const OptionSpec options[] = {{"json", 0, false}, {"last", 0, true}, {"device", 0, true}};
    const auto args = ParseArgs(raw, options, kHistory);
    if (const auto exit = ExitAfterParsing(args, kHistory)) {
        return *exit;
    }
    if (!args->positional.empty()) {
        return UsageError(kHistory, "unexpected argument '" + args->positional.front() + "'");
    }
    std::size_t last = 0;
    if (const auto text = args->value("last")) {
        // The number must use the whole text and be above 0. "5x", "-1" and "0" are all refused,
        // since from_chars into an unsigned type takes no sign.
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), last);
        if (ec != std::errc() || end != text->data() + text->size() || last == 0) {
            return UsageError(kHistory, "--last must be a whole number above 0");
        }
    }
    const std::string device = args->value("device").value_or("");
    std::string canonical;
    if (!device.empty()) {
        std::error_code ec;
        // On error canonical stays empty, and sameDevice then uses only exact matches.
        canonical = std::filesystem::weakly_canonical(device, ec).string();
        if (ec) {
            canonical.clear();
        }
    }
    const std::string path = HistoryPath();
    THistoryRead read = ReadHistory(path);
    if (!read.Error.empty()) {
        std::fprintf(stderr, "kvr4 history: %s\n", read.Error.c_str());
        return kExitFailed;
    }
    std::vector<const THistoryEntry*> shown;
    for (const THistoryEntry& e : read.Entries) {
        if (device.empty() || sameDevice(e, device, canonical)) {
            shown.push_back(&e);
        }
    }
    // Drops the oldest entries and keeps the order. For example, 10 matches with --last 3 erase
    // the first 7.
    if (last != 0 && shown.size() > last) {
        shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(last));
    }
    for (const THistoryEntry* e : shown) {
        if (args->has("json")) {
            std::fputs(HistoryLine(*e).c_str(), stdout);
        } else {
            std::fputs(textLine(*e).c_str(), stdout);
        }
    }
    // Goes to stderr after the entries, so stdout holds only entry lines, even with --json.
    if (read.Skipped > 0) {
        std::fprintf(stderr, "kvr4 history: %zu line(s) of %s were no entry and are left out\n",
                     read.Skipped, path.c_str());
    }
    return kExitOk;
}

const CommandRegistrar registerHistory{kHistory};

} // namespace
} // namespace kvr4::cli
