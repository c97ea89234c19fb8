#include "platform/History.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {

namespace {

namespace fs = std::filesystem;

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// A reader of the one object form the record holds: string, integer and nested object members;
// anything else (arrays, booleans, null, fractions) is accepted and ignored, so that a later
// version may add members. Members are handed to a sink as they are read (nested ones with
// the outer key as `outer`), without building a tree: a record of 100 000 lines reads in a
// fraction of a second.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // sink(outer, key, value, isString)
    template <typename Sink> bool Object(Sink& sink, std::string_view outer = {}, int depth = 0) {
        if (depth > 8) {
            return false;
        }
        Space();
        if (!Take('{')) {
            return false;
        }
        Space();
        if (Take('}')) {
            return true;
        }
        std::string key;
        for (;;) {
            Space();
            key.clear();
            if (!String(key)) {
                return false;
            }
            Space();
            if (!Take(':')) {
                return false;
            }
            Space();
            if (!Value(sink, outer, key, depth)) {
                return false;
            }
            Space();
            if (Take('}')) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }
    bool AtEnd() {
        Space();
        return i_ == s_.size();
    }

private:
    struct Ignore {
        void operator()(std::string_view, std::string_view, std::string_view, bool) const {}
    };

    template <typename Sink>
    bool Value(Sink& sink, std::string_view outer, const std::string& key, int depth) {
        if (i_ >= s_.size()) {
            return false;
        }
        const char c = s_[i_];
        if (c == '"') {
            value_.clear();
            if (!String(value_)) {
                return false;
            }
            sink(outer, key, value_, true);
            return true;
        }
        if (c == '{') {
            // Only members of the top level have their nested members handed on.
            if (!outer.empty()) {
                Ignore ignore;
                return Object(ignore, outer, depth + 1);
            }
            return Object(sink, key, depth + 1);
        }
        if (c == '[') {
            ++i_;
            Space();
            if (Take(']')) {
                return true;
            }
            Ignore ignore;
            for (;;) {
                Space();
                if (!Value(ignore, "[", key, depth + 1)) {
                    return false;
                }
                Space();
                if (Take(']')) {
                    return true;
                }
                if (!Take(',')) {
                    return false;
                }
            }
        }
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] != '\0' &&
               std::strchr("+-.0123456789eEtruefalsn", s_[i_]) != nullptr) {
            ++i_;
        }
        if (i_ == start) {
            return false;
        }
        sink(outer, key, s_.substr(start, i_ - start), false);
        return true;
    }
    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        // The common case first: a run without escapes, taken whole.
        const std::size_t plainEnd = s_.find_first_of("\"\\", i_);
        if (plainEnd == std::string_view::npos) {
            return false;
        }
        if (s_[plainEnd] == '"') {
            const std::string_view run = s_.substr(i_, plainEnd - i_);
            if (std::any_of(run.begin(), run.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x20; })) {
                return false;
            }
            out.append(run);
            i_ = plainEnd + 1;
            return true;
        }
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) {
                return false;
            }
            const char e = s_[i_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (i_ + 4 > s_.size()) {
                    return false;
                }
                unsigned v = 0;
                for (int k = 0; k < 4; ++k) {
                    const char h = s_[i_++];
                    v <<= 4;
                    if (h >= '0' && h <= '9') {
                        v |= static_cast<unsigned>(h - '0');
                    } else if (h >= 'a' && h <= 'f') {
                        v |= static_cast<unsigned>(h - 'a' + 10);
                    } else if (h >= 'A' && h <= 'F') {
                        v |= static_cast<unsigned>(h - 'A' + 10);
                    } else {
                        return false;
                    }
                }
                // As UTF-8; surrogates are not paired (the record writes none).
                if (v < 0x80) {
                    out += static_cast<char>(v);
                } else if (v < 0x800) {
                    out += static_cast<char>(0xC0 | (v >> 6));
                    out += static_cast<char>(0x80 | (v & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (v >> 12));
                    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (v & 0x3F));
                }
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    void Space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) {
            ++i_;
        }
    }
    bool Take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::string value_;
};

bool parseInt(std::string_view text, std::int64_t& out) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    out = v;
    return true;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/tmp";
}

std::string errnoText(int err) {
    return std::strerror(err);
}

// Creates the folders of `path` that are missing, each with mode 0700.
void makeFolders(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) {
        return;
    }
    makeFolders(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

bool writeAll(int fd, const std::string& data) {
    // One write() for the whole line: the kernel appends it in one piece. A short write
    // (a full disk) is reported, never continued, so no other line can land inside it.
    const ssize_t n = ::write(fd, data.data(), data.size());
    return n == static_cast<ssize_t>(data.size());
}

// Takes the file's lock, waiting a bounded time for another process that rotates right now:
// it holds the lock only for a stat and a rename, but may be preempted in between. A writer
// that gave up at once would append to the full file for as long as the holder sleeps.
bool lockBriefly(int fd) {
    constexpr int kTries = 2000; // 2 s in steps of 1 ms; a holder never needs this long
    for (int i = 0; i < kTries; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        const struct timespec pause { 0, 1000000 };
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

// Renames a file grown past the bound to the older generation. Only the process that holds
// the file's lock renames, and only while the name still means the file it opened, so two
// processes never rotate the same generation twice. A writer that waited for the lock finds
// the name moved on and appends to the new generation. Only when the lock stays taken (a
// holder stopped by a signal) does the caller write into the file it has open, which keeps a
// job from waiting on the record.
void rotate(int fd, const std::string& path) {
    if (!lockBriefly(fd)) {
        return;
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
        ::rename(path.c_str(), HistoryRotatedPath(path).c_str());
    }
    ::flock(fd, LOCK_UN);
}

int openForAppend(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void readFile(const std::string& path, THistoryRead& out, bool& found) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        if (errno != ENOENT) {
            out.Error = path + ": " + errnoText(errno);
        }
        return;
    }
    found = true;
    std::string text;
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
    }
    if (std::ferror(f)) {
        out.Error = path + ": " + errnoText(errno);
    }
    std::fclose(f);
    out.Entries.reserve(out.Entries.size() +
                        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            THistoryEntry e;
            if (ParseHistoryLine(std::string_view(text).substr(start, end - start), e)) {
                out.Entries.push_back(std::move(e));
            } else {
                ++out.Skipped;
            }
        }
        start = end + 1;
    }
}

} // namespace

std::string HistoryPath() {
    fs::path base;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        base = state;
    } else {
        base = fs::path(homeFolder()) / ".local" / "state";
    }
    return (base / "KVR4par" / "history.jsonl").string();
}

std::string HistoryRotatedPath(const std::string& path) {
    fs::path p(path);
    return (p.parent_path() / (p.stem().string() + ".1" + p.extension().string())).string();
}

std::string HistoryLine(const THistoryEntry& e) {
    std::string out = "{";
    auto member = [&](std::string_view key, const std::string& value) {
        if (out.size() > 1) {
            out += ",";
        }
        out += jsonString(key) + ":" + value;
    };
    member("time", jsonString(e.Time));
    member("program", jsonString(e.Program));
    member("user", jsonString(e.User));
    member("job", jsonString(e.Job));
    member("mode", jsonString(e.Mode));
    member("port", jsonString(e.Port));
    member("device", jsonString(e.Device));
    member("device_by_id", jsonString(e.DeviceById));
    member("adapter", "{\"type\":" + jsonString(e.Identity.Type) +
                          ",\"version1\":" + jsonString(e.Identity.Version1) +
                          ",\"version2\":" + jsonString(e.Identity.Version2) +
                          ",\"name\":" + jsonString(e.Identity.Name) + "}");
    member("file", jsonString(e.File));
    member("sha256", jsonString(e.Sha256));
    member("result", std::to_string(e.Result));
    member("result_text", jsonString(e.ResultText));
    member("duration_ms", std::to_string(e.DurationMs));
    return out + "}\n";
}

bool ParseHistoryLine(std::string_view line, THistoryEntry& out) {
    THistoryEntry e;
    bool time = false, job = false, result = false, resultOk = false;
    std::int64_t number = 0;
    auto sink = [&](std::string_view outer, std::string_view key, std::string_view value,
                    bool isString) {
        if (outer == "adapter") {
            std::string* field = key == "type"       ? &e.Identity.Type
                                 : key == "version1" ? &e.Identity.Version1
                                 : key == "version2" ? &e.Identity.Version2
                                 : key == "name"     ? &e.Identity.Name
                                                     : nullptr;
            if (field != nullptr && isString) {
                field->assign(value);
            }
            return;
        }
        if (!outer.empty()) {
            return;
        }
        if (key == "result") {
            result = true;
            resultOk =
                !isString && parseInt(value, number) && number >= INT32_MIN && number <= INT32_MAX;
            e.Result = resultOk ? static_cast<int>(number) : 0;
            return;
        }
        if (key == "duration_ms") {
            if (!isString && parseInt(value, number)) {
                e.DurationMs = number;
            }
            return;
        }
        if (!isString) {
            return;
        }
        std::string* field = key == "time"           ? &e.Time
                             : key == "program"      ? &e.Program
                             : key == "user"         ? &e.User
                             : key == "job"          ? &e.Job
                             : key == "mode"         ? &e.Mode
                             : key == "port"         ? &e.Port
                             : key == "device"       ? &e.Device
                             : key == "device_by_id" ? &e.DeviceById
                             : key == "file"         ? &e.File
                             : key == "sha256"       ? &e.Sha256
                             : key == "result_text"  ? &e.ResultText
                                                     : nullptr;
        if (field != nullptr) {
            field->assign(value);
        }
        time = time || key == "time";
        job = job || key == "job";
    };
    JsonReader reader(line);
    // The members every writer gives; an object without them is no entry.
    if (!reader.Object(sink) || !reader.AtEnd() || !time || !job || !result || !resultOk) {
        return false;
    }
    out = std::move(e);
    return true;
}

bool AppendHistory(const THistoryEntry& entry, const std::string& pathIn, std::size_t maxBytes,
                   std::string* error) {
    const std::string path = pathIn.empty() ? HistoryPath() : pathIn;
    auto fail = [&](int err) {
        if (error != nullptr) {
            *error = path + ": " + errnoText(err);
        }
        return false;
    };
    try {
        makeFolders(fs::path(path).parent_path());
        std::string line = HistoryLine(entry);
        int fd = openForAppend(path);
        if (fd < 0) {
            return fail(errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0 &&
            static_cast<std::size_t>(st.st_size) + line.size() > maxBytes) {
            rotate(fd, path);
            ::close(fd);
            fd = openForAppend(path);
            if (fd < 0) {
                return fail(errno);
            }
            if (::fstat(fd, &st) != 0) {
                st.st_size = 0;
            }
        }
        // A writer that died in the middle of a line (a full disk, a crash of the machine)
        // left no line end: the new line starts on a line of its own, and the torn one stays
        // a single unreadable line. A concurrent writer may have closed it meanwhile; an empty
        // line is all that costs.
        if (st.st_size > 0) {
            char last = '\n';
            if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') {
                line.insert(line.begin(), '\n');
            }
        }
        const bool ok = writeAll(fd, line);
        const int err = errno;
        ::close(fd);
        return ok ? true : fail(err == 0 ? EIO : err);
    } catch (const std::exception&) {
        return fail(ENOMEM);
    }
}

THistoryRead ReadHistory(const std::string& pathIn) {
    const std::string path = pathIn.empty() ? HistoryPath() : pathIn;
    THistoryRead out;
    bool found = false;
    readFile(HistoryRotatedPath(path), out, found);
    readFile(path, out, found);
    out.Missing = !found;
    return out;
}

std::string UtcTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string CurrentUserName() {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) {
        return pw->pw_name;
    }
    if (const char* user = std::getenv("USER"); user != nullptr) {
        return user;
    }
    return std::to_string(getuid());
}

std::string SerialByIdName(const std::string& device) {
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (ec) {
        return {};
    }
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec)) {
        std::error_code linkEc;
        if (fs::canonical(entry.path(), linkEc) == target && !linkEc) {
            return entry.path().string();
        }
    }
    return {};
}

} // namespace kvr4
