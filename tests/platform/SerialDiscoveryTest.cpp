// Serial device discovery on a device tree of the test's own: the order, which built-in
// ports count, and what a user lacking permission is told.

#include "platform/SerialDiscovery.h"

#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;

// A fake /dev and /sys: device files are plain files with the modes given.
class FakeTree {
public:
    // Creates the by-id and class/tty folders up front so that every test starts with the folders
    // discovery reads, even when they hold nothing.
    FakeTree() {
        fs::create_directories(dev() / "serial" / "by-id");
        fs::create_directories(sys() / "class" / "tty");
    }
    fs::path dev() const { return fs::path(dir_.path()) / "dev"; }
    fs::path sys() const { return fs::path(dir_.path()) / "sys"; }

    // Writes one zero byte so the plain file exists, then chmod sets the mode that the access
    // judgement reads. The default 0660 gives read-write to the owner and the group only.
    void device(const std::string& name, mode_t mode = 0660) const {
        std::ofstream(dev() / name).put('\0');
        ::chmod((dev() / name).c_str(), mode);
    }
    // A built-in port with its UART type (0: no UART behind it).
    void builtIn(const std::string& name, int uartType) const {
        device(name);
        // The sysfs folder plus its type file is what marks a ttyS name as built in. The number
        // written there is the UART type that decides whether the port is listed.
        fs::create_directories(sys() / "class" / "tty" / name);
        std::ofstream(sys() / "class" / "tty" / name / "type") << uartType << "\n";
    }
    // The target is relative to the by-id folder, so "../../ttyUSB1" resolves to dev/ttyUSB1.
    void byId(const std::string& name, const std::string& target) const {
        fs::create_symlink(target, dev() / "serial" / "by-id" / name);
    }
    // Points discovery at the fake roots instead of the system's /dev and /sys.
    SerialDiscoveryOptions options(const SerialUser& user) const {
        SerialDiscoveryOptions o;
        o.DevRoot = dev().string();
        o.SysRoot = sys().string();
        o.User = user;
        return o;
    }

private:
    test::TempDir dir_;
};

// A user who owns nothing and belongs to no group of the files.
SerialUser stranger() {
    // The uid and only group, 54321, match none of the fake files. Groups stands for the groups in
    // effect, while ListedGroups stands for the groups recorded for the user; the cases below add
    // a group to ListedGroups alone to stand for a membership that is not yet in effect.
    SerialUser u;
    u.Uid = 54321;
    u.Groups = {54321};
    u.ListedGroups = {54321};
    return u;
}

// ttyUSB1 appears only through its by-id link, not a second time under its own name. The dangling
// link to ttyUSB7 is dropped, and tty0 and ttyUSBx are not serial names. ttyS ports are ordered by
// number, so ttyS2 comes before ttyS10.
TEST(SerialDiscovery, ByIdNamesFirstThenAdaptersThenBuiltInPortsWithAUart) {
    FakeTree t;
    t.device("ttyUSB0");
    t.device("ttyUSB1");
    t.device("ttyACM0");
    t.builtIn("ttyS0", 4);
    t.builtIn("ttyS1", 0); // no UART: left out
    t.builtIn("ttyS10", 4);
    t.builtIn("ttyS2", 4);
    t.device("ttyS3"); // no sysfs entry: left out
    t.device("tty0");
    t.device("ttyUSBx");
    t.byId("usb-FTDI_FT232R-if00-port0", "../../ttyUSB1");
    t.byId("usb-gone-if00", "../../ttyUSB7"); // the adapter was unplugged

    SerialUser root;
    const auto found = DiscoverSerialDevices(t.options(root));
    std::vector<std::string> paths;
    for (const auto& d : found) {
        paths.push_back(fs::path(d.Path).lexically_relative(t.dev()).string());
    }
    const std::vector<std::string> expected = {"serial/by-id/usb-FTDI_FT232R-if00-port0",
                                               "ttyUSB0",
                                               "ttyACM0",
                                               "ttyS0",
                                               "ttyS2",
                                               "ttyS10"};
    EXPECT_EQ(paths, expected);
    ASSERT_FALSE(found.empty());
    // A by-id entry carries the device its link resolves to, while a device listed under its own
    // name has an empty Target.
    EXPECT_EQ(found[0].Target, (t.dev() / "ttyUSB1").string());
    EXPECT_TRUE(found[1].Target.empty());
    for (const auto& d : found) {
        EXPECT_EQ(d.Access, SerialAccess::Allowed) << d.Path; // root may open everything
    }
}

// The three modes give three outcomes. With 0666 the others bits allow anyone. With 0600 only the
// owner may open, so a group member is still Denied. With 0660 the group decides: Allowed for a
// member in effect, LogInAgain for a member only listed, and JoinGroup for everyone else.
TEST(SerialDiscovery, TellsWhatAUserWithoutPermissionCanDo) {
    FakeTree t;
    t.device("ttyUSB0", 0660);
    t.device("ttyUSB1", 0666);
    t.device("ttyUSB2", 0600);
    struct stat st {};
    ASSERT_EQ(::stat((t.dev() / "ttyUSB0").c_str(), &st), 0);
    // The group is read from the file itself, because a plain file gets its creator's group, not
    // one chosen by the test.
    const gid_t group = st.st_gid;

    struct Case {
        const char* what;
        SerialUser user;
        SerialAccess usb0, usb1, usb2;
    };
    SerialUser member = stranger();
    member.Groups.push_back(group);
    member.ListedGroups.push_back(group);
    SerialUser joinedLater = stranger();
    joinedLater.ListedGroups.push_back(group);
    const Case cases[] = {
        {"stranger", stranger(), SerialAccess::JoinGroup, SerialAccess::Allowed,
         SerialAccess::Denied},
        {"member", member, SerialAccess::Allowed, SerialAccess::Allowed, SerialAccess::Denied},
        {"joined after logging in", joinedLater, SerialAccess::LogInAgain, SerialAccess::Allowed,
         SerialAccess::Denied},
    };
    for (const Case& c : cases) {
        const auto found = DiscoverSerialDevices(t.options(c.user));
        ASSERT_EQ(found.size(), 3u) << c.what;
        EXPECT_EQ(found[0].Access, c.usb0) << c.what;
        EXPECT_EQ(found[1].Access, c.usb1) << c.what;
        EXPECT_EQ(found[2].Access, c.usb2) << c.what;
        EXPECT_FALSE(found[0].Group.empty()) << c.what;
    }
    // For the owner only the owner's bits count, whatever the group's and others' say.
    EXPECT_EQ(JudgeSerialAccess(0600, 77, group,
                                [] {
                                    SerialUser u = stranger();
                                    u.Uid = 77;
                                    return u;
                                }()),
              SerialAccess::Allowed);
    // Mode 0066 gives the owner no bits. uid 77 owns the file, so it is Denied even though its
    // group has read-write.
    EXPECT_EQ(JudgeSerialAccess(0066, 77, group,
                                [&] {
                                    SerialUser u = stranger();
                                    u.Uid = 77;
                                    u.Groups.push_back(group);
                                    return u;
                                }()),
              SerialAccess::Denied);
}

// Roots that do not exist give an empty list, not a failure.
TEST(SerialDiscovery, NoDeviceTreeFindsNothing) {
    SerialDiscoveryOptions o;
    o.DevRoot = "/nonexistent/dev";
    o.SysRoot = "/nonexistent/sys";
    o.User = stranger();
    EXPECT_TRUE(DiscoverSerialDevices(o).empty());
}

} // namespace
} // namespace kvr4
