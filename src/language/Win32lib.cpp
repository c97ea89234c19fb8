/*
 * Loads a program's language texts into one process-wide text table. `InitWin32lib` or
 * `InitLanguageForCommandLine` first fix the program folder, name, codes and data folders. They
 * then scan for language files whose first line carries `AppCode`, pick a language and call
 * `Open_Language`. That call reads the file whole and hands it to a `Loader`, which parses it line
 * by line, follows "!INC" includes up to nine levels deep, puts label texts in place of "@name@"
 * and writes each key with its text to the table. After every load the built-in lines are added.
 * Parse errors are packed with the include level and line where they occurred, and only the first
 * error of a load is returned.
 */
#include "language/Win32lib.h"

#include "language/Settings.h"
#include "language/TextTable.h"
#include "platform/FileSystem.h"

#include <array>
#include <cstdlib>

#ifndef KVR4_DATA_DIR
// Used as the first data folder by `setContext` when the options name no folders.
#define KVR4_DATA_DIR "/usr/local/share/kvr4par"
#endif

namespace kvr4 {

std::string AppPath;
std::string AppRoot;
std::string AppName;
std::string AppCode;
std::string AppIncCode;
// Set by the loader when it meets a "!LTF" command; include headers are checked against it.
TAppSprache AppSprache = spNone;
std::vector<TAppLTF> AppLTF;

// Zero after `Done_Language`, or when the last scan found no usable file.
std::size_t AppSpracheCount() {
    return AppLTF.size();
}

// The text table of the current language; TextLookup.cpp searches it.
TextTable& LanguageTextTable() {
    // A function-local static, built on first use; every load resets it and `Close_Language`
    // releases it.
    static TextTable table;
    return table;
}

namespace {

// A language file, its includes and a label's text are read whole; files beyond this size
// are no language files and are refused.
constexpr std::size_t kMaxLanguageFileSize = 16u << 20;
// One text (after labels were put in) may not grow beyond this: the message window cuts
// at 4094 bytes anyway, and a file of label references must not blow up the memory.
constexpr std::size_t kMaxTextLength = 64u << 10;
// Include files opened during one load. Nine levels alone bound the depth, not the count:
// a file that includes itself a thousand times would otherwise be read 1000^9 times.
constexpr std::size_t kMaxIncludeOpens = 1024;
// `files_` and `lines_` hold kMaxLevel + 1 slots: slot 0 is the language file itself, slots 1 to 9
// the nested includes.
constexpr std::size_t kMaxLevel = 9;

// Both are set only at the end of the two init functions; `g_dataDirs` is filled by `setContext`.
TWin32init g_mode = wiLanguageNone;
bool g_initialised = false;
std::vector<std::string> g_dataDirs;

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

// The cast keeps bytes above 127 from turning negative, so they count as text, while every control
// byte, CR included, counts as blank.
bool isLineBlank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// Leading blanks and tabs, trailing characters up to code 32.
std::string_view trimLine(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    // The tail drops every byte up to 32, so the CR of a CRLF line ending goes, while the front
    // keeps anything but blanks and tabs.
    while (!s.empty() && isLineBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Removes at most one quote from each end: "\"abc\"" gives "abc", and a lone "\"" becomes empty,
// because the second check then finds nothing.
void stripQuotes(std::string& s) {
    if (!s.empty() && s.front() == '"') {
        s.erase(0, 1);
    }
    if (!s.empty() && s.back() == '"') {
        s.pop_back();
    }
}

// Comma-separated fields as the field reader takes them (leading blanks and tabs skipped,
// at most 255 characters), without touching the process-wide field reader.
class Fields {
public:
    explicit Fields(std::string_view text) : text_(text) {}
    // Trailing blanks stay in the field, so callers trim. The 255-character cut applies only to
    // the result, and the position still moves past the whole field. Once the text is used up,
    // every call returns "". Example: "a, b,c" gives "a", "b", "c", then "".
    std::string next() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
        std::size_t comma = text_.find(',', pos_);
        std::size_t end = comma == std::string_view::npos ? text_.size() : comma;
        std::string field(text_.substr(pos_, std::min<std::size_t>(end - pos_, 255)));
        pos_ = comma == std::string_view::npos ? text_.size() : comma + 1;
        return field;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// "everything after the first comma", trimmed; empty without a comma.
std::string afterFirstComma(std::string_view line) {
    // Later commas stay in the text: "key, one, two" gives "one, two".
    std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        return {};
    }
    return std::string(trimLine(line.substr(comma + 1)));
}

// Drops a leading UTF-8 byte order mark, so the first field compares cleanly.
std::string_view withoutBom(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") {
        s.remove_prefix(3);
    }
    return s;
}

std::string parentFolder(std::string path) {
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

// Keeps the trailing slash: "/x/y.LTF" gives "/x/", and a bare file name gives "./".
std::string folderOf(const std::string& file) {
    std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
}

// A file held whole in memory, with the read position of the next line.
struct SourceFile {
    std::string content;
    std::size_t pos = 0;
    bool open = false;
    bool atEnd() const { return pos >= content.size(); }
    // The returned view points into `content` and holds until `content` changes. The newline is
    // not part of the line, and a last line without one is returned whole.
    std::string_view readLine() {
        std::string_view all(content);
        std::size_t lf = all.find('\n', pos);
        std::size_t end = lf == std::string_view::npos ? all.size() : lf;
        std::string_view line = all.substr(pos, end - pos);
        pos = lf == std::string_view::npos ? all.size() : lf + 1;
        return line;
    }
};

// One load pass over a language file and its includes. Labels live in `labels_` only while the
// load runs. A key line waits as pending until the next line that is not a continuation, so lines
// starting with a quote can extend its text before `writePending` puts it in the table.
class Loader {
public:
    // `includeRoot_` is the parent of `includeDir_`; include names starting with "../" are
    // resolved against it.
    Loader(TextTable& table, TAppSprache language, std::string includeDir)
        : table_(table), language_(language), includeDir_(std::move(includeDir)),
          includeRoot_(parentFolder(includeDir_)) {}

    // The whole load of one language file's content; returns the packed result.
    std::uint32_t loadFile(std::string content) {
        // The label table gets the same capacity as the text table and is released before the
        // result is returned.
        labels_.reset(table_.capacity());
        files_[0].content = std::move(content);
        files_[0].pos = 0;
        files_[0].open = true;
        std::string_view first = files_[0].content;
        // Starts reading after a byte order mark, if there is one.
        files_[0].pos = first.size() - withoutBom(first).size();
        run();
        appendBuiltIns();
        // Frees the contents of any files still open after an error or an early "!EOF".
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
    // Each pass reads from `files_[level_]`; `include` raises `level_`, so the next pass reads the
    // included file. The loop ends at the end of the level-0 content, at "!EOF" on level 0, or at
    // the first error.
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
                // The include's last line is already in hand, so its level is closed before
                // handling. A "!EOF" on that line is dropped, because `command` would otherwise
                // close the including file as well.
                closeLevel();
                if (line.compare(0, 4, "!EOF") == 0) {
                    line.clear();
                }
            }
            if (!line.empty()) {
                // Only "!EOF" on level 0 makes `handle` return true.
                endMark = handle(line) || endMark;
            }
            if (error_ != 0) {
                endMark = true;
            }
        }
    }

    // The line counter of the closed level is left as it is; `include` sets it to 0 when the slot
    // is used again.
    void closeLevel() {
        files_[level_] = SourceFile{};
        --level_;
    }

    // Keeps only the first error. w32NoMemory is stored bare, while all others are packed with the
    // level and line that `run` or `headerError` recorded.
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
        // Dispatches on the first character: ';' marks a comment, '!' a command, '@' a label, '"'
        // a continuation; anything else is a key line.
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

    // Each command first writes the pending key. Only the three characters after '!' count, so for
    // example "!INCLUDE" acts as "!INC".
    bool command(const std::string& line) {
        writePending();
        const std::string name = line.substr(1, 3);
        if (name == "LTF") {
            AppSprache = language_;
        } else if (name == "EOF") {
            if (level_ == 0) {
                return true;
            }
            // "!EOF" in an include closes only that include, and reading goes on in the file that
            // included it.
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

    // "@hdr@, Title" defines the label hdr with the text "Title". One '@' is taken from each end
    // of the name, and a nameless label is skipped without error.
    void label(const std::string& line) {
        writePending();
        std::string name(trimLine(Fields(line).next()));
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

    // Continuing is only possible right after a key line or another continuation, because labels
    // and commands clear the pending key.
    void continuation(const std::string& line) {
        if (!hasPending_) {
            fail(w32NoPendingKey);
            return;
        }
        std::string part = line;
        stripQuotes(part);
        std::string& t = pendingText_;
        // No space is put in when the text already ends in a blank or in a backslash pair: pending
        // "one\\n" plus "\"two\"" gives "one\\ntwo".
        const bool endsWithEscape = t.size() >= 2 && t[t.size() - 2] == '\\';
        if (!endsWithEscape && (t.empty() || t.back() != ' ')) {
            t += ' ';
        }
        t += part;
        // Earlier parts hold no '@' any more, so this pass only resolves references in the new
        // part. On failure the key is dropped and never written.
        if (!substitute(t)) {
            clearPending();
        }
    }

    // The key length is checked before the text. A text of just "\"\"" passes the empty check and
    // is stored as an empty text.
    void keyLine(const std::string& line) {
        writePending();
        std::string key(trimLine(Fields(line).next()));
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
        // Without an '@' only the length needs checking.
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
            // With no closing '@', the name runs to the end of the text. Example: with hdr =
            // "Title: ", "@hdr@Save %s" becomes "Title: Save %s", "a@@b" becomes "ab", and "x@"
            // becomes "x".
            std::size_t nameEnd = close == std::string::npos ? text.size() : close;
            std::string_view name(text.data() + at + 1, nameEnd - at - 1);
            if (!name.empty()) {
                if (auto found = labels_.find(name)) {
                    out.append(*found);
                } else {
                    // An unknown label leaves a marker and records the error, but the rest of the
                    // text is still processed; false is returned at the end.
                    out.append("<unknown label>");
                    fail(w32UnknownLabel);
                    ok = false;
                }
            }
            // Checked after each reference, so a line of many references stops as soon as the
            // output grows past the limit.
            if (out.size() > kMaxTextLength) {
                return tooLong();
            }
            i = close == std::string::npos ? text.size() : close + 1;
        }
        text = std::move(out);
        return ok && (text.size() <= kMaxTextLength || tooLong());
    }

    // A text that grows too long is reported like a full table, as w32NoMemory.
    bool tooLong() {
        fail(w32NoMemory);
        return false;
    }

    // The name is the second field of the line. Example: with `includeDir_` "/d/lang/",
    // "..\\common" becomes "/d/common.LTC", and "sub" becomes "/d/lang/sub.LTC".
    void include(const std::string& line) {
        if (level_ >= kMaxLevel) {
            fail(w32TooManyIncludes);
            return;
        }
        Fields fields(line);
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
        // Only files that exist count, and the count runs over the whole load, closed includes
        // included.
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
        Fields h(header);
        std::string tag = h.next();
        std::string code = h.next();
        std::string lang = h.next();
        // The header must read "!LTC, <AppIncCode>, <language>". The tag is compared exactly, so a
        // blank before its comma fails.
        if (tag != "!LTC" || code != AppIncCode || LanguageFromName(lang) != AppSprache) {
            headerError(next);
            return;
        }
        // The read position is already past the header, so `run` goes on with the include's second
        // line.
        files_[next] = std::move(file);
        level_ = next;
    }

    // A header error is reported at the include's own level, not at the line that holds the
    // "!INC".
    void headerError(std::size_t level) {
        atLevel_ = static_cast<std::uint32_t>(level);
        atLine_ = lines_[level];
        fail(w32IncludeBadHeader);
    }

    // This is the only place a key reaches the table. A full table becomes w32NoMemory, and the
    // pending key is cleared either way.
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

    // The built-in lines pass through `handle` like file lines. Lines starting with '#' are keys,
    // "@w32_error" defines a label, and the "w32_80xx" texts reference it. The file's error is set
    // aside, so each line runs with `error_` at 0, and the result is the file's error or else the
    // first built-in one.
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
    std::string includeDir_;
    std::string includeRoot_;
    // Indexed by include level.
    std::array<SourceFile, kMaxLevel + 1> files_{};
    std::array<std::uint32_t, kMaxLevel + 1> lines_{};
    std::size_t level_ = 0;
    // Where the line being handled was read; `fail` packs it into errors.
    std::uint32_t atLevel_ = 0;
    std::uint32_t atLine_ = 0;
    std::size_t includeOpens_ = 0;
    std::string pendingKey_;
    std::string pendingText_;
    bool hasPending_ = false;
    // The first error of the load; 0 while none has occurred.
    std::uint32_t error_ = 0;
    std::uint32_t builtInError_ = 0;
};

// Fills the table with the built-in lines alone, in the language of `AppSprache`.
std::uint32_t loadBuiltIns() {
    TextTable& table = LanguageTextTable();
    table.reset(TextTable::kGrowStep);
    Loader loader(table, AppSprache, AppPath);
    return loader.loadBuiltInsOnly();
}

// Example: `AppPath` "/opt/k/bin/" gives `AppRoot` "/opt/k/" and the second default data folder
// "/opt/k/share/kvr4par".
void setContext(const Win32libOptions& options) {
    const TProgramContext context = ProgramContext(options);
    AppPath = context.Path;
    AppRoot = parentFolder(AppPath);
    AppName = context.Name;
    if (options.dataDirs) {
        g_dataDirs = *options.dataDirs;
    } else {
        g_dataDirs = {KVR4_DATA_DIR, AppRoot + "share/kvr4par"};
    }
}

// Registers the language files of one folder whose headers fit this program: at most the
// first 16 files of the scan are examined.
void examineLanguageFiles(const std::string& folder) {
    // A usable file's first line, after any byte order mark, reads "!LTF, <AppCode>, <language>,
    // <menu text>". The language must be recognised and the menu text must not be empty.
    std::vector<std::string> files = ListFiles(folder, ".LTF");
    if (files.size() > kMaxLanguageFiles) {
        files.resize(kMaxLanguageFiles);
    }
    for (const std::string& file : files) {
        auto content = ReadFileBytes(file, kMaxLanguageFileSize);
        // `AppLTF` grows across folders, so this caps the total at kMaxLanguageFiles; files that
        // cannot be read are skipped.
        if (!content || AppLTF.size() >= kMaxLanguageFiles) {
            continue;
        }
        std::string_view all = withoutBom(*content);
        std::string_view first = all.substr(0, all.find('\n'));
        Fields f(trimLine(first));
        std::string tag = f.next();
        std::string code = f.next();
        TAppSprache lang = LanguageFromName(f.next());
        std::string menu = f.next();
        if (tag == "!LTF" && code == AppCode && lang != spNone && !menu.empty()) {
            AppLTF.push_back({file, menu, lang});
        }
    }
}

// Fills AppLTF from the program folder, or else from the first data folder that holds
// language files for this program.
void scanLanguageFiles() {
    // Clears the previous list and releases the text table, so each scan starts empty.
    Done_Language();
    examineLanguageFiles(AppPath);
    // Data folders are tried only while nothing has been found, and the first folder that yields
    // an entry ends the search.
    for (std::size_t i = 0; AppLTF.empty() && i < g_dataDirs.size(); ++i) {
        examineLanguageFiles(g_dataDirs[i]);
    }
}

// The first entry in scan order wins; later files for the same language are never chosen.
const TAppLTF* entryFor(TAppSprache language) {
    for (const TAppLTF& e : AppLTF) {
        if (e.Sprache == language) {
            return &e;
        }
    }
    return nullptr;
}

// Only the first field of the setting is used, and of it only the first non-blank letter.
TAppSprache languageOfSettings() {
    const std::string value = GetINI("Application", "Language");
    Fields f(value);
    return LanguageFromName(f.next());
}

} // namespace

// Only the first non-blank character decides, in either case: "english" and "E" give spEnglish,
// and "x" gives spNone.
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

// The letter that `LanguageFromName` maps back to the same language, for each of the five.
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

// Example: "/opt/k/KVR4par.bin" gives the folder "/opt/k/" and the name "KVR4par", cut at the
// first '.'. With no program file path, the folder is "./" and the name is empty.
TProgramContext ProgramContext(const Win32libOptions& options) {
    std::string programDir = options.programDir;
    std::string name = options.appName;
    const std::string exe = ProgramFilePath();
    if (programDir.empty()) {
        programDir = exe.empty() ? std::string("./") : folderOf(exe);
    }
    if (name.empty()) {
        std::size_t slash = exe.rfind('/');
        name = slash == std::string::npos ? exe : exe.substr(slash + 1);
        name = name.substr(0, name.find('.'));
    }
    return {WithTrailingSlash(programDir), name};
}

// The codes are set before the scan runs, because file headers are compared with them. With mode
// wiLanguageNone nothing is loaded. A missing settings file or language file falls back to the
// built-in lines alone, while other loader errors keep what was loaded.
std::uint32_t InitWin32lib(const std::string& appCode, const std::string& incCode, TWin32init mode,
                           const Win32libOptions& options) {
    setContext(options);
    AppCode = appCode;
    AppIncCode = incCode;
    std::uint32_t result = 0;
    if (!Open_INI("")) {
        result = w32NoSettingsFile;
    } else if (mode == wiLanguageResource || mode == wiLanguageSeeINI) {
        result = Init_Language(spNone);
    }
    if (result == w32NoSettingsFile || result == w32NoLanguageFile) {
        Close_Language();
        Open_Language(spNone, true);
    }
    g_mode = mode;
    g_initialised = true;
    return result;
}

TAppSprache LanguageOfLocale(std::string_view locale) {
    if (locale.empty()) {
        return spNone;
    }
    // "de", "de_DE.UTF-8", "de.utf8" and "de@euro" give German; "deu", "en_US" and "C" give
    // English.
    if (locale.size() >= 2 && locale[0] == 'd' && locale[1] == 'e' &&
        (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@')) {
        return spDeutsch;
    }
    return spEnglish;
}

TAppSprache LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    // The first non-empty value decides, even when it maps to English: LC_MESSAGES "C" beats LANG
    // "de_DE".
    for (const char* value : {lcAll, lcMessages, lang}) {
        if (value != nullptr && *value != '\0') {
            return LanguageOfLocale(value);
        }
    }
    return spNone;
}

TAppSprache LocaleLanguage() {
    return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                              std::getenv("LANG"));
}

std::uint32_t InitLanguageForCommandLine(const Win32libOptions& options,
                                         const CommandLineLanguage& choice) {
    Win32libOptions o = options;
    if (o.appName.empty()) {
        o.appName = "KVR4par";
    }
    setContext(o);
    AppCode = "KVR4par210";
    AppIncCode = "KVR4par210";
    // The settings are read before the scan; a settings file that does not open contributes no
    // language.
    const TAppSprache ofSettings = Open_INI(choice.settingsFile) ? languageOfSettings() : spNone;
    const TAppSprache ofLocale = choice.locale ? *choice.locale : LocaleLanguage();
    scanLanguageFiles();
    TAppSprache wanted = spNone;
    for (TAppSprache candidate : {choice.chosen, ofSettings, ofLocale, spDeutsch}) {
        if (candidate != spNone && entryFor(candidate) != nullptr) {
            wanted = candidate;
            break;
        }
    }
    // With none of the candidates available, the first file found is used.
    if (wanted == spNone && !AppLTF.empty()) {
        wanted = AppLTF.front().Sprache;
    }
    Close_Language();
    // With no file at all, only the built-in lines are loaded, and a result of 0 becomes
    // w32NoLanguageFile.
    std::uint32_t result = Open_Language(wanted, wanted == spNone);
    if (wanted == spNone && result == 0) {
        result = w32NoLanguageFile;
    }
    g_mode = wiLanguageResource; // the command line never writes the desktop's settings
    g_initialised = true;
    return result;
}

void DoneWin32lib() {
    Close_INI();
    g_initialised = false;
}

bool Win32libInitialised() {
    return g_initialised;
}
TWin32init Win32libMode() {
    return g_mode;
}

// The scan runs even when no language is known; since it releases the table, the table is left
// empty and w32NoLanguageFile is returned.
std::uint32_t Init_Language(TAppSprache language) {
    if (language == spNone) {
        language = languageOfSettings();
    }
    scanLanguageFiles();
    if (language != spNone) {
        Close_Language();
        return Open_Language(language, false);
    }
    return w32NoLanguageFile;
}

std::uint32_t Init_Language(std::string_view languageName) {
    return Init_Language(LanguageFromName(languageName));
}

// Does not release the old table itself, which is why callers call `Close_Language` first.
// Includes are looked for beside the language file.
std::uint32_t Open_Language(TAppSprache language, bool resourceOnly) {
    if (resourceOnly) {
        return loadBuiltIns();
    }
    const TAppLTF* entry = entryFor(language);
    std::optional<std::string> content;
    if (entry != nullptr) {
        content = ReadFileBytes(entry->FileName, kMaxLanguageFileSize);
    }
    if (!content) {
        // No file for the language, or it went away since the scan: the built-in entries
        // still give the error texts.
        loadBuiltIns();
        return w32NoLanguageFile;
    }
    TextTable& table = LanguageTextTable();
    // Reserved to the file size plus one growth step.
    table.reset(content->size() + TextTable::kGrowStep);
    Loader loader(table, language, folderOf(entry->FileName));
    return loader.loadFile(std::move(*content));
}

std::uint32_t LoadLanguageText(std::string_view content, TAppSprache language,
                               const std::string& includeDir) {
    // The same size bound as for files read from disk; too large a text leaves the built-in lines
    // alone.
    if (content.size() > kMaxLanguageFileSize) {
        loadBuiltIns();
        return w32NoMemory;
    }
    TextTable& table = LanguageTextTable();
    table.reset(content.size() + TextTable::kGrowStep);
    Loader loader(table, language, WithTrailingSlash(includeDir));
    return loader.loadFile(std::string(content));
}

void Close_Language() {
    LanguageTextTable().release();
}

void Done_Language() {
    Close_Language();
    AppLTF.clear();
}

std::uint32_t Change_Language(TAppSprache language) {
    Close_Language();
    // On a non-zero result the settings are not touched; when no file exists, the table then holds
    // only the built-in lines.
    std::uint32_t result = Open_Language(language, false);
    // A choice that cannot be kept (a settings file that is read-only, or gone) is said: the
    // next start would come up in the old language.
    if (result == 0 && g_mode == wiLanguageSeeINI &&
        !SetINI("Application", "Language", LanguageLetter(language))) {
        Warning("LanguageNotKept", MsgArgs{AppINIname()});
    }
    return result;
}

std::uint32_t Change_Language(std::string_view languageName) {
    return Change_Language(LanguageFromName(languageName));
}

// The index runs over `AppLTF` in scan order, as in the two functions below.
std::string LanguageMenuStr(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= AppLTF.size()) {
        return {};
    }
    return AppLTF[static_cast<std::size_t>(index)].MenuText;
}

TAppSprache LanguageMenuSprache(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= AppLTF.size()) {
        return spNone;
    }
    return AppLTF[static_cast<std::size_t>(index)].Sprache;
}

int LanguageMenuBitmap(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= AppLTF.size()) {
        return -1;
    }
    // The language's numeric enum value.
    return static_cast<int>(AppLTF[static_cast<std::size_t>(index)].Sprache);
}

// These pass straight through to the current text table.
std::size_t GetLanguageKeyCount() {
    return LanguageTextTable().count();
}
std::string GetLanguageKey(std::size_t index) {
    return LanguageTextTable().key(index);
}
std::string GetLanguageText(std::size_t index) {
    return LanguageTextTable().text(index);
}

} // namespace kvr4

namespace kvr4 {
// Empty until `setContext` has run.
const std::vector<std::string>& LanguageDataDirs() {
    return g_dataDirs;
}
} // namespace kvr4
