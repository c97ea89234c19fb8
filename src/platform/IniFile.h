#pragma once
// INI-style text files: sections in square brackets, lines key=value.
//
// One reader/writer for the settings file and the TAP import. Reading follows the
// profile-file rules the stored files were written for: the first occurrence of a section
// or key counts, names are compared without regard to case, blanks around keys and values
// are ignored, lines of other forms (and comment lines beginning with ";") are ignored.
// Writing a key changes only that key's line; every other byte of the file stays.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvr4 {

class IniDocument {
public:
    // Any bytes are accepted; lines end with LF or CR LF.
    static IniDocument fromText(std::string text);
    // nullopt: the file is missing, not a regular file, too large or cannot be read.
    static std::optional<IniDocument> load(const std::string& path);

    // The value of the key in the first section of that name, without the blanks around
    // it and cut to maxLen characters; nullopt when the section or the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key,
                                     std::size_t maxLen = 127) const;

    // Sets the first occurrence of the key (or adds the key at the end of the section, or
    // the section at the end of the text). Line breaks in the arguments become blanks, so a
    // value can never add lines of its own.
    void set(std::string_view section, std::string_view key, std::string_view value);

    const std::string& text() const { return text_; }

    // Writes a temporary file in the same folder, flushes it to disk and renames it over
    // the target, so a crash leaves either the old or the new file, never half of one.
    bool save(const std::string& path) const;

    // Files larger than this are refused by load(): a settings or TAP file is a few
    // hundred bytes, anything near this size is not one.
    static constexpr std::size_t kMaxFileSize = 16u * 1024u * 1024u;

private:
    explicit IniDocument(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

} // namespace kvr4
