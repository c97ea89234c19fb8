#pragma once
// A desktop program's world for one test: a program folder with the language files, its own
// settings file and data folder, COM1..COM4 mapped to pseudo-terminals of the test's own (or
// to nothing), a message recorder, and the application object.

#include "language/Settings.h"
#include "language/Win32lib.h"
#include "params/Data.h"
#include "testkit/GuiApplication.h"
#include "testkit/MessageRecorder.h"
#include "testkit/Pty.h"
#include "testkit/TempDir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvr4::test {

namespace fs = std::filesystem;

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        ASSERT_TRUE(tmp_.ok());
        programDir_ = root_ + "/bin/";
        fs::create_directories(programDir_);
        for (const char* f :
             {"KVR4par_D.LTF", "KVR4par_E.LTF", "KVR4par_DM.LTC", "KVR4par_EM.LTC"}) {
            fs::copy_file(std::string(KVR4_SOURCE_DIR) + "/resources/lang/" + f, programDir_ + f);
        }
        ::setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        // What a run keeps for the next (a kept set, a write cut short) stays in the test.
        ::setenv("XDG_STATE_HOME", (root_ + "/state").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        CurrentDocument() = ParamDocument{};
    }

    void TearDown() override {
        Done_Language();
        Close_INI();
        CurrentDocument() = ParamDocument{};
    }

    // Writes the settings file (before Start), then starts the language as the program does.
    void Start(const std::string& settings = "[Application]\nLanguage=E\n") {
        std::ofstream(programDir_ + "KVR4par.INI") << settings;
        Win32libOptions options;
        options.programDir = programDir_;
        options.appName = "KVR4par";
        options.dataDirs = std::vector<std::string>{};
        ASSERT_EQ(InitWin32lib("KVR4par210", "KVR4par210", wiLanguageSeeINI, options), 0u);
    }

    std::string Ini() const { return programDir_ + "KVR4par.INI"; }
    std::string Read(const char* section, const char* key) const {
        return ReadINIString(Ini(), section, key);
    }
    // A [Ports] section mapping COM1..COM(n) to fresh pseudo-terminals, the rest to nothing.
    std::string PortsSection(int n) {
        std::string s = "[Ports]\n";
        for (int i = 1; i <= 4; ++i) {
            if (i <= n) {
                ptys_.push_back(std::make_unique<Pty>());
                s += "COM" + std::to_string(i) + "=" + ptys_.back()->path + "\n";
            } else {
                s += "COM" + std::to_string(i) + "=" + root_ + "/none" + std::to_string(i) + "\n";
            }
        }
        return s;
    }

    TempDir tmp_{"kvr4-shell"};
    const std::string root_ = tmp_.path();
    std::string programDir_;
    std::vector<std::unique_ptr<Pty>> ptys_;
    MessageRecorder messages_;
};

} // namespace kvr4::test
