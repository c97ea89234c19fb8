#include "language/LanguageFile.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kvr4 {

namespace {

// One text (after labels were put in) may not grow beyond this: the message window cuts
// at 4094 bytes anyway, and a file of label references must not blow up the memory.
constexpr std::size_t kMaxTextLength = 64u << 10;
// Include files opened during one load. Nine levels alone bound the depth, not the count:
// a file that includes itself a thousand times would otherwise be read 1000^9 times.
constexpr std::size_t kMaxIncludeOpens = 1024;
constexpr std::size_t kMaxLevel = 9;

// The lines the program carries itself, appended after every load.
constexpr std::string_view kBuiltInLines[] = {
    "#!BeginRC,   #!BeginRC",
    "mgOk,        Ok",
    "mgClose,     Close",
    "mgAbort,     Abort",
    "mgYes,       Yes",
    "mgNo,        No",
    "mhStop,      System error message",
    "mhInfo,      Important note for user ...",
    "mhWarning,   Important note .. please read carefully",
    "mhQuestion,  Important question to user ...",
    "@w32_error,  **  Fatal error  **\\n\\n",
    "w32_8001,    @w32_error@No %s.INI file found !\\n",
    "w32_8002,    @w32_error@No language file *.LTF found !\\n",
    "w32_8003,    @w32_error@Wrong command found in line < %s > !\\n",
    "w32_8004,    @w32_error@Search key is emtpy in line < %s > !\\n",
    "w32_8005,    @w32_error@Not enough memory to load language modul !\\n",
    "w32_8006,    @w32_error@Label not found to plug in the line < %s > !\\n",
    "w32_8007,    @w32_error@Too many include files, see in line < %s > !\\n",
    "w32_8008,    @w32_error@Include file not found, see in line < %s > !\\n",
    "w32_8009,    @w32_error@Include file cannot open, see in line < %s > !\\n",
    "w32_8010,    @w32_error@Include file has a wrong header, see in line < %s > !\\n",
    "w32_8011,    @w32_error@Searchkey is too short, see in line < %s > !\\n",
    "w32_8012,    @w32_error@No text found after searchkey, see in line < %s > !\\n",
    "#!LastKey,   #!LastKey",
};

bool isLineBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Leading blanks and tabs, trailing characters up to code 32.
std::string_view trimLine(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isLineBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

void stripQuotes(std::string& s) {
    if (!s.empty() && s.front() == '"') {
        s.erase(0, 1);
    }
    if (!s.empty() && s.back() == '"') {
        s.pop_back();
    }
}

// "everything after the first comma", trimmed; empty without a comma.
std::string afterFirstComma(std::string_view line) {
    std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        return {};
    }
    return std::string(trimLine(line.substr(comma + 1)));
}

std::string_view withoutBom(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") {
        s.remove_prefix(3);
    }
    return s;
}

struct SourceFile {
    std::string content;
    std::size_t pos = 0;
    bool open = false;
    bool atEnd() const { return pos >= content.size(); }
    std::string_view readLine() {
        std::string_view all(content);
        std::size_t lf = all.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? all.size() : lf;
        std::string_view line = all.substr(pos, end - pos);
        pos = lf == std::string_view::npos ? all.size() : lf + 1;
        return line;
    }
};

class Loader {
public:
    Loader(TextTable& table, const LanguageLoadOptions& options)
        : table_(table), language_(options.Language), current_(options.Current),
          includeCode_(options.IncludeCode), includeDir_(options.IncludeDir),
          includeRoot_(ParentFolder(includeDir_)) {}

    // The language an "!LTF" line declared, if one was handled.
    std::optional<TAppSprache> declared() const { return declared_; }

    // The whole load of one language file's content; returns the packed result.
    std::uint32_t loadFile(std::string content) {
        labels_.reset(table_.capacity());
        files_[0].content = std::move(content);
        files_[0].pos = 0;
        files_[0].open = true;
        std::string_view first = files_[0].content;
        files_[0].pos = first.size() - withoutBom(first).size();
        run();
        appendBuiltIns();
        for (SourceFile& f : files_) {
            f = SourceFile{};
        }
        labels_.release();
        return error_;
    }

    std::uint32_t loadBuiltInsOnly() {
        labels_.reset(table_.capacity());
        appendBuiltIns();
        labels_.release();
        return error_;
    }

private:
    void run() {
        bool endMark = false;
        while (!endMark) {
            SourceFile& f = files_[level_];
            if (f.atEnd()) { // an empty file, or an include file with its header only
                if (level_ > 0) {
                    closeLevel();
                    continue;
                }
                break;
            }
            ++lines_[level_];
            // Errors name the place the line was read, also when it was the last line of
            // an include file, which is closed before the line is handled.
            atLevel_ = static_cast<std::uint32_t>(level_);
            atLine_ = lines_[level_];
            std::string line(trimLine(f.readLine()));
            // The language file ends when its last line has been handled and no include
            // is open: checked at the top of the loop, so that an include command on the
            // last line is followed like any other.
            if (f.atEnd() && level_ > 0) {
                closeLevel();
                if (line.compare(0, 4, "!EOF") == 0) {
                    line.clear();
                }
            }
            if (!line.empty()) {
                endMark = handle(line) || endMark;
            }
            if (error_ != 0) {
                endMark = true;
            }
        }
    }

    void closeLevel() {
        files_[level_] = SourceFile{};
        --level_;
    }

    void fail(std::uint32_t number) {
        if (error_ != 0) {
            return;
        }
        if (number == w32NoMemory) {
            error_ = number;
        } else {
            error_ = PackWin32libError(number, atLevel_, atLine_);
        }
    }

    // Handles one trimmed, non-empty line; true when it ends the language file.
    bool handle(const std::string& line) {
        switch (line.front()) {
        case ';':
            return false;
        case '!':
            return command(line);
        case '@':
            label(line);
            return false;
        case '"':
            continuation(line);
            return false;
        default:
            keyLine(line);
            return false;
        }
    }

    bool command(const std::string& line) {
        writePending();
        const std::string name = line.substr(1, 3);
        if (name == "LTF") {
            current_ = language_;
            declared_ = language_;
        } else if (name == "EOF") {
            if (level_ == 0) {
                return true;
            }
            closeLevel();
        } else if (name == "TAB" || name == "FNT") {
            // accepted, nothing to do on this platform
        } else if (name == "INC") {
            include(line);
        } else {
            fail(w32WrongCommand);
        }
        return false;
    }

    void label(const std::string& line) {
        writePending();
        std::string name(trimLine(LanguageFields(line).next()));
        if (!name.empty() && name.front() == '@') {
            name.erase(0, 1);
        }
        if (!name.empty() && name.back() == '@') {
            name.pop_back();
        }
        if (name.empty()) {
            return;
        }
        std::string text = afterFirstComma(line);
        stripQuotes(text);
        if (text.empty()) {
            fail(w32NoText);
            return;
        }
        if (substitute(text)) {
            labels_.appendIfFits(name, text); // a label that does not fit is dropped
        }
    }

    void continuation(const std::string& line) {
        if (!hasPending_) {
            fail(w32NoPendingKey);
            return;
        }
        std::string part = line;
        stripQuotes(part);
        std::string& t = pendingText_;
        const bool endsWithEscape = t.size() >= 2 && t[t.size() - 2] == '\\';
        if (!endsWithEscape && (t.empty() || t.back() != ' ')) {
            t += ' ';
        }
        t += part;
        if (!substitute(t)) {
            clearPending();
        }
    }

    void keyLine(const std::string& line) {
        writePending();
        std::string key(trimLine(LanguageFields(line).next()));
        std::string text = afterFirstComma(line);
        if (key.size() < 2) {
            fail(w32KeyTooShort);
            return;
        }
        if (text.empty()) {
            fail(w32NoText);
            return;
        }
        stripQuotes(text);
        if (!substitute(text)) {
            return;
        }
        pendingKey_ = std::move(key);
        pendingText_ = std::move(text);
        hasPending_ = true;
    }

    // Puts the labels' texts in place of "@name@" (or of "@name" at the end of the text).
    // An empty name ("@@", a lone "@" at the end) is no reference: those characters are
    // removed. So no text ever keeps an "@", and a label's text never holds a reference.
    // False on an error (unknown label, text too long).
    bool substitute(std::string& text) {
        if (text.find('@') == std::string::npos) {
            return text.size() <= kMaxTextLength || tooLong();
        }
        std::string out;
        std::size_t i = 0;
        bool ok = true;
        while (i < text.size()) {
            std::size_t at = text.find('@', i);
            if (at == std::string::npos) {
                out.append(text, i, std::string::npos);
                break;
            }
            out.append(text, i, at - i);
            std::size_t close = text.find('@', at + 1);
            std::size_t nameEnd = close == std::string::npos ? text.size() : close;
            std::string_view name(text.data() + at + 1, nameEnd - at - 1);
            if (!name.empty()) {
                if (auto found = labels_.find(name)) {
                    out.append(*found);
                } else {
                    out.append("<unknown label>");
                    fail(w32UnknownLabel);
                    ok = false;
                }
            }
            if (out.size() > kMaxTextLength) {
                return tooLong();
            }
            i = close == std::string::npos ? text.size() : close + 1;
        }
        text = std::move(out);
        return ok && (text.size() <= kMaxTextLength || tooLong());
    }

    bool tooLong() {
        fail(w32NoMemory);
        return false;
    }

    void include(const std::string& line) {
        if (level_ >= kMaxLevel) {
            fail(w32TooManyIncludes);
            return;
        }
        LanguageFields fields(line);
        fields.next();
        std::string name(trimLine(fields.next()));
        stripQuotes(name);
        if (name.empty()) {
            fail(w32IncludeMissing);
            return;
        }
        for (char& c : name) {
            if (c == '\\') {
                c = '/';
            }
        }
        std::string path =
            name.compare(0, 3, "../") == 0 ? includeRoot_ + name.substr(3) : includeDir_ + name;
        path += ".LTC";
        if (!PathExists(path)) {
            fail(w32IncludeMissing);
            return;
        }
        if (++includeOpens_ > kMaxIncludeOpens) {
            fail(w32TooManyIncludes);
            return;
        }
        auto content = ReadFileBytes(path, kMaxLanguageFileSize);
        if (!content) {
            fail(w32IncludeCannotOpen);
            return;
        }
        const std::size_t next = level_ + 1;
        SourceFile file;
        file.content = std::move(*content);
        file.open = true;
        file.pos = file.content.size() - withoutBom(file.content).size();
        lines_[next] = 0; // line numbers count from the top of each include file
        if (file.atEnd()) {
            headerError(next);
            return;
        }
        std::string header(trimLine(file.readLine()));
        if (header.empty()) {
            return; // not included, by rule no error
        }
        LanguageFields h(header);
        std::string tag = h.next();
        std::string code = h.next();
        std::string lang = h.next();
        if (tag != "!LTC" || code != includeCode_ || LanguageFromName(lang) != current_) {
            headerError(next);
            return;
        }
        files_[next] = std::move(file);
        level_ = next;
    }

    void headerError(std::size_t level) {
        atLevel_ = static_cast<std::uint32_t>(level);
        atLine_ = lines_[level];
        fail(w32IncludeBadHeader);
    }

    void writePending() {
        if (hasPending_ && !pendingKey_.empty()) {
            if (!table_.append(pendingKey_, pendingText_)) {
                fail(w32NoMemory);
            }
        }
        clearPending();
    }

    void clearPending() {
        pendingKey_.clear();
        pendingText_.clear();
        hasPending_ = false;
    }

    void appendBuiltIns() {
        const std::uint32_t aside = error_;
        error_ = 0;
        atLevel_ = 0;
        atLine_ = 0;
        for (std::string_view l : kBuiltInLines) {
            std::string line(trimLine(l));
            if (!line.empty()) {
                const std::uint32_t before = error_;
                handle(line);
                if (before == 0 && error_ != 0 && builtInError_ == 0) {
                    builtInError_ = error_;
                }
                error_ = 0; // the built-in lines are all handled, whatever one of them gave
            }
        }
        writePending();
        if (error_ != 0 && builtInError_ == 0) {
            builtInError_ = error_;
        }
        error_ = aside != 0 ? aside : builtInError_;
    }

    TextTable& table_;
    TextTable labels_;
    TAppSprache language_;
    TAppSprache current_; // include headers must name it
    std::optional<TAppSprache> declared_;
    std::string includeCode_;
    std::string includeDir_;
    std::string includeRoot_;
    std::array<SourceFile, kMaxLevel + 1> files_{};
    std::array<std::uint32_t, kMaxLevel + 1> lines_{};
    std::size_t level_ = 0;
    std::uint32_t atLevel_ = 0;
    std::uint32_t atLine_ = 0;
    std::size_t includeOpens_ = 0;
    std::string pendingKey_;
    std::string pendingText_;
    bool hasPending_ = false;
    std::uint32_t error_ = 0;
    std::uint32_t builtInError_ = 0;
};

LanguageLoadResult builtInsWithError(std::uint32_t error) {
    LanguageLoadResult result = BuiltInLanguageTable();
    result.Error = error;
    return result;
}

} // namespace

std::string LanguageFields::next() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
        ++pos_;
    }
    std::size_t comma = text_.find(',', pos_);
    std::size_t end = comma == std::string_view::npos ? text_.size() : comma;
    std::string field(text_.substr(pos_, std::min<std::size_t>(end - pos_, 255)));
    pos_ = comma == std::string_view::npos ? text_.size() : comma + 1;
    return field;
}

std::string ParentFolder(std::string path) {
    // "/a/b/" -> "/a/"; "/" stays "/".
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    std::size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (path.empty()) {
        path = "/";
    }
    return path;
}

LanguageFileHeader ReadLanguageFileHeader(std::string_view content) {
    std::string_view all = withoutBom(content);
    std::string_view first = all.substr(0, all.find('\n'));
    LanguageFields f(trimLine(first));
    LanguageFileHeader header;
    header.Tag = f.next();
    header.Code = f.next();
    header.Sprache = LanguageFromName(f.next());
    header.MenuText = f.next();
    return header;
}

LanguageLoadResult ParseLanguageFile(std::string content, const LanguageLoadOptions& options) {
    if (content.size() > kMaxLanguageFileSize) {
        return builtInsWithError(w32NoMemory);
    }
    LanguageLoadResult result;
    result.Table.reset(content.size() + TextTable::kGrowStep);
    Loader loader(result.Table, options);
    result.Error = loader.loadFile(std::move(content));
    result.Declared = loader.declared();
    return result;
}

LanguageLoadResult LoadLanguageFile(const std::string& path, const LanguageLoadOptions& options) {
    std::optional<std::string> content = ReadFileBytes(path, kMaxLanguageFileSize);
    if (!content) {
        // Gone since the scan, or no longer readable: the built-in entries still give the
        // error texts.
        return builtInsWithError(w32NoLanguageFile);
    }
    return ParseLanguageFile(std::move(*content), options);
}

LanguageLoadResult BuiltInLanguageTable() {
    LanguageLoadResult result;
    result.Table.reset(TextTable::kGrowStep);
    Loader loader(result.Table, LanguageLoadOptions{});
    result.Error = loader.loadBuiltInsOnly();
    return result;
}

TAppSprache LanguageFromName(std::string_view name) {
    while (!name.empty() && isLineBlank(name.front())) {
        name.remove_prefix(1);
    }
    if (name.empty()) {
        return spNone;
    }
    switch (name.front()) {
    case 'D':
    case 'd':
        return spDeutsch;
    case 'E':
    case 'e':
        return spEnglish;
    case 'F':
    case 'f':
        return spFrench;
    case 'I':
    case 'i':
        return spItalian;
    case 'S':
    case 's':
        return spSpain;
    default:
        return spNone;
    }
}

std::string LanguageLetter(TAppSprache language) {
    switch (language) {
    case spDeutsch:
        return "D";
    case spEnglish:
        return "E";
    case spFrench:
        return "F";
    case spItalian:
        return "I";
    case spSpain:
        return "S";
    default:
        return {};
    }
}

} // namespace kvr4
