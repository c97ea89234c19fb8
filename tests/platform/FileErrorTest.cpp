// Why a file operation failed: errno values, files that are no files, and the check that a
// file can be created before work that would otherwise be lost begins.
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {
namespace {

// The machine runs the tests as root, where missing rights cannot be produced with chmod;
// the mapping itself is therefore checked here value by value.
TEST(FileReason, FromErrno) {
    const std::pair<int, eFileReason> cases[] = {
        {0, eFileReason::frNone},
        {EACCES, eFileReason::frNoPermission},
        {EPERM, eFileReason::frNoPermission},
        {EROFS, eFileReason::frReadOnly},
        {EISDIR, eFileReason::frIsFolder},
        {ENOENT, eFileReason::frNotExist},
        {ENOTDIR, eFileReason::frFolderMissing},
        {ENOSPC, eFileReason::frDiskFull},
        {EDQUOT, eFileReason::frDiskFull},
        {EFBIG, eFileReason::frTooLarge},
        {ENXIO, eFileReason::frNotRegular},
        {EIO, eFileReason::frOther},
    };
    for (const auto& [err, reason] : cases) {
        EXPECT_EQ(FileReasonFromErrno(err), reason) << err;
        EXPECT_EQ(FileFailureFromErrno(err).errorNumber, err);
    }
}

class FileErrors : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.ok());
        ::mkdir((dir_ + "/folder").c_str(), 0700);
        ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
        std::ofstream(dir_ + "/file") << "0123456789";
    }
    test::TempDir tmp_{"kvr4-fileerror"};
    const std::string dir_ = tmp_.path();
};

TEST_F(FileErrors, ReadingSaysWhyNothingCameBack) {
    const std::pair<std::string, eFileReason> cases[] = {
        {dir_ + "/missing", eFileReason::frNotExist},
        {dir_ + "/folder", eFileReason::frIsFolder},
        {dir_ + "/pipe", eFileReason::frNotRegular}, // and does not wait for a writer
        {dir_ + "/file/below", eFileReason::frFolderMissing},
    };
    for (const auto& [path, reason] : cases) {
        FileFailure failure;
        EXPECT_FALSE(ReadFileBytes(path, 100, &failure).has_value()) << path;
        EXPECT_EQ(failure.reason, reason) << path;
    }
    FileFailure failure;
    EXPECT_FALSE(ReadFileBytes(dir_ + "/file", 9, &failure).has_value());
    EXPECT_EQ(failure.reason, eFileReason::frTooLarge);
    EXPECT_EQ(ReadFileBytes(dir_ + "/file", 10, &failure), "0123456789");
    EXPECT_FALSE(failure);
}

TEST_F(FileErrors, WritableTargetIsCheckedWithoutLeavingAnything) {
    const std::pair<std::string, eFileReason> cases[] = {
        {dir_ + "/new.skf", eFileReason::frNone},
        {dir_ + "/file", eFileReason::frNone}, // an existing file may be replaced
        {dir_ + "/folder", eFileReason::frIsFolder},
        {dir_ + "/pipe", eFileReason::frNotRegular},
        {"/dev/full", eFileReason::frNotRegular},
        {dir_ + "/no/such/x.skf", eFileReason::frFolderMissing},
        {dir_ + "/file/x.skf", eFileReason::frFolderMissing},
        {"", eFileReason::frNotExist},
    };
    for (const auto& [path, reason] : cases)
        EXPECT_EQ(CheckWritableTarget(path).reason, reason) << path;
    // No probe file is left behind, and nothing was created.
    EXPECT_EQ(ListFiles(dir_, ""), std::vector<std::string>{dir_ + "/file"});
}

} // namespace
} // namespace kvr4
