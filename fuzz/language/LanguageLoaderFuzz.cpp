// Feeds any bytes to the language file loader (with include files at hand), then reads
// the table back through every access path; the same bytes also go through the INI
// reader/writer and the field reader.

#include "language/FieldReader.h"
#include "language/TextLookup.h"
#include "language/Win32lib.h"
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// A folder with include files the input may name: a good one, one with a wrong header,
// an empty one and one whose first line is empty. Removed when the program ends, so that the
// corpus runs of the test suite leave nothing behind.
class IncludeFolder {
public:
    IncludeFolder() {
        char tmpl[] = "/tmp/kvr4-fuzz-lang-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::abort(); // without its folder the harness would write into /tmp itself
        }
        dir_ = tmpl;
        put("a.LTC", "!LTC,KVR4par210,Deutsch\n@L,label text\nka,@L@ a\n!INC,a\n\"more\"\n");
        put("b.LTC", "!LTC,KVR4par210,English\nkb,b\n");
        put("c.LTC", "");
        put("d.LTC", "\nkd,d\n");
    }
    ~IncludeFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    IncludeFolder(const IncludeFolder&) = delete;
    IncludeFolder& operator=(const IncludeFolder&) = delete;

    std::string path() const { return dir_ + "/"; }

private:
    void put(const char* name, const char* text) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }

    std::string dir_;
};

const std::string& IncludeDir() {
    static const IncludeFolder folder;
    static const std::string dir = folder.path();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr4;
    const std::string input(reinterpret_cast<const char*>(data), size);

    AppIncCode = "KVR4par210";
    AppSprache = spDeutsch;
    const std::uint32_t code = LoadLanguageText(input, spDeutsch, IncludeDir());
    const std::uint32_t number = Win32libErrorNumber(code);
    if (code != 0 && (number < 0x8001 || number > 0x8012)) {
        std::abort(); // a result that is no loader error code
    }
    const std::size_t count = GetLanguageKeyCount();
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key = GetLanguageKey(i);
        total += key.size() + GetLanguageText(i).size();
        if (key.size() > 128) {
            std::abort();
        }
        total += LanguageStr(key, true).size();
    }
    total += ConvertStr(input.substr(0, 300)).size();

    IniDocument ini = IniDocument::fromText(input);
    total += ini.value("Application", "Language").value_or("").size();
    ini.set("Application", "Language", input.substr(0, 20));
    if (ini.value("Application", "Language").has_value() == false) {
        std::abort(); // a key just set must be found again
    }

    SetNextPtr(input);
    total +=
        NextString().size() + static_cast<std::size_t>(NextInteger()) + NextByte() + NextBoolean();
    total += static_cast<std::size_t>(NextDouble() != 0.0);
    Close_Language();
    return total == static_cast<std::size_t>(-1) ? 1 : 0;
}
