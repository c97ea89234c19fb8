#pragma once
// A program folder of its own for each test: settings file, language and include files,
// and InitWin32lib pointed at it.

#include "language/Settings.h"
#include "language/Win32lib.h"

#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace kvr4::test {

inline std::string Header(const std::string& language = "Deutsch",
                          const std::string& menu = "Deutsch") {
    return "!LTF,KVR4par210," + language + "," + menu + "\n";
}

class LanguageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(programDir().c_str(), 0700);
        // A program without a settings file beside it looks in the user's configuration:
        // the test's own, never the user's.
        ::setenv("XDG_CONFIG_HOME", configDir().c_str(), 1);
    }
    void TearDown() override {
        Done_Language();
        DoneWin32lib();
    }

    // The program lives in <tmp>/bin/, so that AppRoot is <tmp>/.
    std::string programDir() const { return root_.path() + "/bin"; }
    std::string configDir() const { return root_.path() + "/config"; }
    std::string write(const std::string& name, const std::string& bytes) const {
        return root_.write("bin/" + name, bytes);
    }
    std::string writeRoot(const std::string& name, const std::string& bytes) const {
        return root_.write(name, bytes);
    }
    std::string read(const std::string& name) const { return root_.read("bin/" + name); }
    void settings(const std::string& language) const {
        write("KVR4par.INI", "[Application]\nLanguage=" + language + "\n");
    }

    std::uint32_t init(TWin32init mode = wiLanguageSeeINI) {
        Win32libOptions o;
        o.programDir = programDir();
        o.appName = "KVR4par";
        o.dataDirs = std::vector<std::string>{};
        return InitWin32lib("KVR4par210", "KVR4par210", mode, o);
    }

    // Settings naming German, one German file with the body after its header.
    std::uint32_t loadGerman(const std::string& body) {
        settings("D");
        write("KVR4par_D.LTF", Header() + body);
        return init();
    }

    TempDir root_;
};

} // namespace kvr4::test
