#pragma once
// Loads the program's own German or English language file (with its message include)
// from the source tree, without settings or a program folder.

#include "language/Win32lib.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace kvr4::test {

// The loader's result (0: loaded); a missing file gives w32NoLanguageFile.
inline std::uint32_t LoadProgramLanguage(TAppSprache language) {
    const std::string dir = std::string(KVR4_SOURCE_DIR) + "/resources/lang";
    const std::string file = dir + (language == spEnglish ? "/KVR4par_E.LTF" : "/KVR4par_D.LTF");
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    if (content.empty()) {
        return w32NoLanguageFile;
    }
    AppIncCode = "KVR4par210"; // what the program's include files carry
    return LoadLanguageText(content, language, dir);
}

} // namespace kvr4::test
