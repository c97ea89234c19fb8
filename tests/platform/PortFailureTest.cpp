#include "platform/PortFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kvr4 {
namespace {

TEST(PortFailureTest, ErrnoOfOpeningAPort) {
    struct Case {
        int err;
        PortFailure failure;
    } cases[] = {
        {ENOENT, PortFailure::Missing},     {ENODEV, PortFailure::Missing},
        {ENXIO, PortFailure::Missing},      {EBUSY, PortFailure::Busy},
        {EWOULDBLOCK, PortFailure::Busy},   {EACCES, PortFailure::NoPermission},
        {EPERM, PortFailure::NoPermission}, {EROFS, PortFailure::NoPermission},
        {ENOTTY, PortFailure::NotSerial},   {0, PortFailure::None},
        {EIO, PortFailure::None},           {EINVAL, PortFailure::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyPortError(c.err), c.failure) << c.err;
    }
}

// The holders are found through the links of /proc/PID/fd, also when the device is named by a
// path that is not canonical.
TEST(PortFailureTest, HoldersOfADevice) {
    char path[] = "/tmp/kvr4-holder-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string self = "(pid " + std::to_string(getpid()) + ")";
    const std::string holders = PortHolders(path);
    EXPECT_NE(holders.find(self), std::string::npos) << holders;
    EXPECT_NE(PortHolders(std::string("/tmp/../tmp/") + (path + 5)).find(self), std::string::npos);
    // Exactly one entry: a process that holds the device twice is named once.
    const int again = dup(fd);
    ASSERT_GE(again, 0);
    EXPECT_EQ(PortHolders(path), holders);
    close(again);
    close(fd);
    EXPECT_EQ(PortHolders(path).find(self), std::string::npos) << "closed, no longer held";
    unlink(path);
    EXPECT_EQ(PortHolders(path), "") << "a device that does not exist has no holders";
    EXPECT_EQ(PortHolders(""), "");
}

} // namespace
} // namespace kvr4
