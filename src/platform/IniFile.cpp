#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

#include <vector>

namespace kvr4 {

namespace {

bool isBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') {
            x = static_cast<unsigned char>(x - 32);
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<unsigned char>(y - 32);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

struct Line {
    std::size_t begin; // first byte
    std::size_t end;   // end of the content (before CR LF / LF)
    std::size_t next;  // first byte of the next line
    std::string_view content;
};

std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    // A UTF-8 byte-order mark (editors on other systems write one) is no part of the first
    // line; it stays in the file as it was.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    std::size_t pos = std::string_view(text).substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t next = lf == std::string::npos ? text.size() : lf + 1;
        std::size_t end = lf == std::string::npos ? text.size() : lf;
        if (end > pos && text[end - 1] == '\r') {
            --end;
        }
        lines.push_back({pos, end, next, std::string_view(text).substr(pos, end - pos)});
        pos = next;
    }
    return lines;
}

// A section header "[name]": the name without blanks; nullopt for other lines.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return trim(line.substr(1, close - 1));
}

// A key line "key=value": the key without blanks; nullopt for comments and other lines.
std::optional<std::string_view> keyName(std::string_view line, std::size_t* eq) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[') {
        return std::nullopt;
    }
    std::size_t pos = line.find('=');
    if (pos == std::string_view::npos) {
        return std::nullopt;
    }
    if (eq != nullptr) {
        *eq = pos;
    }
    return trim(line.substr(0, pos));
}

// Where a section lies: the index of its header line and the index past its last line.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionSpan> findSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = sectionName(lines[i].content);
        if (name && equalNoCase(*name, section)) {
            std::size_t j = i + 1;
            while (j < lines.size() && !sectionName(lines[j].content)) {
                ++j;
            }
            return SectionSpan{i, j};
        }
    }
    return std::nullopt;
}

std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

} // namespace

IniDocument IniDocument::fromText(std::string text) {
    return IniDocument(std::move(text));
}

std::optional<IniDocument> IniDocument::load(const std::string& path) {
    auto bytes = ReadFileBytes(path, kMaxFileSize);
    if (!bytes) {
        return std::nullopt;
    }
    return IniDocument(std::move(*bytes));
}

std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key,
                                              std::size_t maxLen) const {
    std::vector<Line> lines = splitLines(text_);
    auto span = findSection(lines, section);
    if (!span) {
        return std::nullopt;
    }
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        std::size_t eq = 0;
        auto name = keyName(lines[i].content, &eq);
        if (name && equalNoCase(*name, key)) {
            std::string_view v = trim(lines[i].content.substr(eq + 1));
            return std::string(v.substr(0, std::min(maxLen, v.size())));
        }
    }
    return std::nullopt;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value) {
    const std::string sec = oneLine(section);
    const std::string k = oneLine(key);
    const std::string v = oneLine(value);
    std::vector<Line> lines = splitLines(text_);
    // New lines take the file's own line end.
    const std::string eol = text_.find("\r\n") != std::string::npos ? "\r\n" : "\n";

    auto span = findSection(lines, sec);
    if (!span) {
        std::string add;
        if (!text_.empty() && text_.back() != '\n') {
            add += eol;
        }
        add += "[" + sec + "]" + eol + k + "=" + v + eol;
        text_ += add;
        return;
    }
    std::size_t last = span->header; // the last non-empty line of the section
    for (std::size_t i = span->header + 1; i < span->end; ++i) {
        std::size_t eq = 0;
        auto name = keyName(lines[i].content, &eq);
        if (name && equalNoCase(*name, k)) {
            const Line& l = lines[i];
            text_.replace(l.begin + eq + 1, l.end - (l.begin + eq + 1), v);
            return;
        }
        if (!trim(lines[i].content).empty()) {
            last = i;
        }
    }
    const Line& after = lines[last];
    std::string add = k + "=" + v + eol;
    if (after.next == after.end) { // the last line of the text has no line end
        add = eol + add;
    }
    text_.insert(after.next, add);
}

bool IniDocument::save(const std::string& path) const {
    return ReplaceFileAtomically(path, text_) == wcOk;
}

} // namespace kvr4
