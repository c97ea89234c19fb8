// The desktop program's registration of *.skf with the contents compiled into it: the entry
// it writes for a program that is not installed is one that desktop-file-validate accepts,
// and an installed program writes nothing into the user's data folder.

#include "shell/FileTypeRegistration.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SkfRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.ok());
        fs::create_directories(root + "/system");
        fs::create_directories(root + "/opt/bin");
        program = root + "/opt/bin/KVR4par";
        std::ofstream(program) << "#!/bin/sh\n";
        ::chmod(program.c_str(), 0755);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root + "/system").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_DATA_DIRS");
    }
    // Registers with no cache tools on PATH: the test's folder is never refreshed behind its
    // back while it is being removed.
    bool registerProgram() {
        const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        ::setenv("PATH", (root + "/opt/bin").c_str(), 1);
        const bool ok = RegisterSkfFileType(program);
        ::setenv("PATH", path.c_str(), 1);
        return ok;
    }
    test::TempDir tmp_{"kvr4-skfreg"};
    const std::string root = tmp_.path();
    std::string program;
};

TEST_F(SkfRegistration, EntryOfAProgramNotInstalledIsValidAndCarriesThePackagedTexts) {
    ASSERT_TRUE(registerProgram());
    const std::string entry = root + "/data/applications/kvr4par-user.desktop";
    const std::string text = slurp(entry);
    EXPECT_NE(text.find("\nExec=" + program + " %f /LOAD\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nComment[de]="), std::string::npos) << text;
    EXPECT_NE(text.find("\nStartupWMClass=KVR4par\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(root + "/data/applications/kvr4par.desktop"));
    EXPECT_NE(slurp(root + "/data/mime/packages/kvr4par-user.xml").find("value=\"4RVC\""),
              std::string::npos);
    EXPECT_FALSE(slurp(root + "/data/icons/hicolor/scalable/apps/kvr4par-user.svg").empty());
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    }
    const std::string validate = "desktop-file-validate '" + entry + "' >'" + root + "/out' 2>&1";
    EXPECT_EQ(std::system(validate.c_str()), 0) << slurp(root + "/out");
    EXPECT_EQ(slurp(root + "/out"), "");
}

TEST_F(SkfRegistration, InstalledProgramLeavesTheUsersDataFolderAlone) {
    fs::create_directories(root + "/system/applications");
    std::ofstream(root + "/system/applications/kvr4par.desktop")
        << "[Desktop Entry]\nType=Application\nName=KVR4-Parameter\nExec=" << program
        << " %f /LOAD\n";
    ASSERT_TRUE(registerProgram());
    EXPECT_FALSE(fs::exists(root + "/data/applications/kvr4par-user.desktop"));
    EXPECT_FALSE(fs::exists(root + "/data/mime"));
}

} // namespace
} // namespace kvr4
