#pragma once
// Shared helpers of the parameter tests: a settings file, language texts and byte
// images written out by offset.

#include "language/Settings.h"
#include "language/Win32msg.h"
#include "params/Data.h"
#include "testkit/MessageRecorder.h"
#include "testkit/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kvr4::test {

// A settings file with the given "Backup" value, made the current settings file.
class BackupSetting {
public:
    BackupSetting(const TempDir& folder, const std::string& value) {
        Open_INI(folder.write("KVR4par.INI", "[Application]\nBackup=" + value + "\n"));
    }
    ~BackupSetting() { Close_INI(); }
};

// A message file of the program without its header line, for LoadLanguageText.
inline std::string ReadLanguageFile(const std::string& name) {
    const std::string text =
        TempDir::ReadAll(std::string(KVR4_SOURCE_DIR) + "/resources/lang/" + name);
    return text.substr(text.find('\n') + 1);
}

inline std::string RecordBytes(const ParamSetRecord& r) {
    return std::string(reinterpret_cast<const char*>(r.bytes()), sizeof r);
}

// Little-endian numbers and texts placed at literal offsets of a 295-byte image.
class Image {
public:
    Image() : bytes_(295, '\0') {}
    Image& u16(std::size_t at, std::uint16_t v) {
        bytes_[at] = static_cast<char>(v & 0xFF);
        bytes_[at + 1] = static_cast<char>(v >> 8);
        return *this;
    }
    Image& u32(std::size_t at, std::uint32_t v) {
        for (std::size_t i = 0; i < 4; ++i)
            bytes_[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Image& text(std::size_t at, const std::string& s) {
        bytes_.replace(at, s.size(), s);
        return *this;
    }
    Image& header(std::uint16_t version, std::uint32_t mode) {
        text(0, "4RVC");
        u16(4, 295);
        u16(6, version);
        return u32(12, mode);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// The bytes of a new DiruRurozev set (header zero), written out offset by offset.
inline Image NewTsSetImage() {
    const std::string none(16, '0');
    return Image()
        .u16(32, 0x0500)
        .text(34, "AT&FE1L1M1Q0V1&C1S0=1")
        .text(74, "+++ATH")
        .text(86, "ATX3DT")
        .u16(100, 3)
        .u16(102, 10)
        .u32(109, 187500)
        .u16(113, 31)
        .u32(115, 38400)
        .text(121, "ADMIN")
        .text(130, none)
        .text(188, none)
        .text(246, none);
}

} // namespace kvr4::test
