// Start-up pieces without a window: the command-line scan, the instance check and its count,
// the shortened path of the caption and the issue line of the about window. (The desktop
// association files have their tests in tests/platform.)

#include "shell/Startup.h"
#include "language/Settings.h"
#include "shell/Aboutdialog.h"
#include "shell/ShortenPath.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;

struct ScanCase {
    std::vector<std::string> args;
    std::vector<std::string> options;
    std::string file;
};

TEST(CommandLine, KeepsEightOptionsCutToFifteenAndTheFirstOtherArgument) {
    const ScanCase cases[] = {
        {{"/home/u/a.skf", "/LOAD"}, {"LOAD"}, "/home/u/a.skf"},
        {{"-LOAD", "a.skf", "b.skf"}, {"LOAD"}, "a.skf"},
        {{"/load", "a.skf"}, {"load"}, "a.skf"},
        {{"/ABCDEFGHIJKLMNOPQRS"}, {"ABCDEFGHIJKLMNO"}, ""},
        // A ninth option is no option; with no file before it, it is the file argument.
        {{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"},
         {"1", "2", "3", "4", "5", "6", "7", "8"},
         "/9"},
        {{"x.skf", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"},
         {"1", "2", "3", "4", "5", "6", "7", "8"},
         "x.skf"},
    };
    for (const ScanCase& c : cases) {
        const TCommandLine cmd = ScanCommandLine(c.args);
        EXPECT_EQ(cmd.Options, c.options) << c.args.front();
        EXPECT_EQ(cmd.FileArg, c.file) << c.args.front();
    }
    EXPECT_TRUE(ScanCommandLine({"-LOAD"}).Has("LOAD"));
    EXPECT_FALSE(ScanCommandLine({"/load"}).Has("LOAD"));
}

class Instance : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp_.ok()); }
    std::string ini() const { return dir_ + "/KVR4par.INI"; }
    std::string lockPath() const { return dir_ + "/Application_KVR4par.lock"; }
    std::string count() const { return ReadINIString(ini(), "Application", "Instance"); }
    test::TempDir tmp_{"kvr4-inst"};
    const std::string dir_ = tmp_.path();
};

TEST_F(Instance, OnlyTheFirstGoesOnAndAStaleCountNeverBlocksALaterStart) {
    TInstanceLock first;
    EXPECT_EQ(InstanceCheck(first, lockPath(), ini()), 1); // also creates the settings file
    EXPECT_EQ(count(), "1");
    {
        TInstanceLock second;
        EXPECT_EQ(InstanceCheck(second, lockPath(), ini()), 2); // and leaves at once
    }
    EXPECT_EQ(count(), "1"); // a second start writes nothing
    InstanceEnd(ini());
    first.Release();
    EXPECT_EQ(count(), "");

    // A run that was killed left its count behind: the next first instance resets it.
    std::ofstream(ini()) << "[Application]\nInstance=5\n";
    TInstanceLock again;
    EXPECT_EQ(InstanceCheck(again, lockPath(), ini()), 1);
}

// The first instance holds the lock but has not written its count yet (it was just started,
// or it was killed and a count of 0 was left): the lock alone decides, the later start does
// not go on and writes nothing.
TEST_F(Instance, TheLockAloneDecidesWhoIsFirst) {
    for (const char* stored : {"", "0", "-3"}) {
        std::ofstream(ini()) << "[Application]\nInstance=" << stored << "\n";
        TInstanceLock first;
        ASSERT_EQ(first.Acquire(lockPath()), TInstanceLock::State::First);
        TInstanceLock second;
        EXPECT_GE(InstanceCheck(second, lockPath(), ini()), 2) << stored;
        EXPECT_EQ(count(), stored);
    }
}

TEST_F(Instance, ALockFileThatCannotBeCreatedEndsTheStart) {
    TInstanceLock lock;
    EXPECT_EQ(InstanceCheck(lock, dir_ + "/missing/folder/x.lock", ini()), -1);
}

TEST(ShortenPathTest, KeepsTheLastFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"/a/b/c/set.skf", "/../c/set.skf"},
        {"/c/set.skf", "/c/set.skf"},
        {"/set.skf", "/set.skf"},
        {"set.skf", "set.skf"},
        {"a/b/set.skf", "../b/set.skf"},
        {"/home//user/set.skf", "/../user/set.skf"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ShortenPath(in), out) << in;
    }
}

TEST(AboutIssueLine, KeepsTheDateAndItsBlank) {
    EXPECT_EQ(IssueLine("01.07.2000 10:00:00", "1.0.0.1"), "Ausgabe: 01.07.2000 - Build 1.0.0.1");
    EXPECT_EQ(IssueLine("01.07.2000", "2.1.0"), "Ausgabe: 0- Build 2.1.0");
}

} // namespace
} // namespace kvr4
