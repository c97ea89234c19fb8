/*
 * Tests TermiosSerialDevice against a pseudo-terminal from test::Pty. Open returns an errno value,
 * and WaitForInput reports time-out, readable input, interrupt and hang-up. Close must not wait
 * for output nobody reads, and ComDevicePath maps COM numbers to device paths.
 */
#include "platform/TermiosSerial.h"
#include "platform/PortMap.h"
#include "testkit/Deadlines.h"
#include "testkit/Pty.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace kvr4 {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

using test::Pty;

// A failed Open returns its errno and leaves the device closed. The final Open succeeds only
// because first.Close released the hold that made the busy case fail.
TEST(TermiosSerial, OpenFailuresKeepTheReason) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TermiosSerialDevice first;
    ASSERT_EQ(first.Open(pty.path), 0);
    struct Case {
        const char* Name;
        std::string Path;
        int Err;
    };
    const Case cases[] = {
        {"missing", "/nonexistent/ttyX", ENOENT},
        {"busy", pty.path, EBUSY}, // held by `first`, also against root (flock)
        {"not a serial line", "/dev/null", ENOTTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TermiosSerialDevice d;
        EXPECT_EQ(d.Open(c.Path), c.Err);
        EXPECT_FALSE(d.IsOpen());
    }
    first.Close();
    TermiosSerialDevice again;
    EXPECT_EQ(again.Open(pty.path), 0);
}

TEST(TermiosSerial, NoPermission) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may open any device";
    }
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Mode 0 clears every permission bit. The check is skipped above for root, since root would
    // open the device anyway.
    ASSERT_EQ(::chmod(pty.path.c_str(), 0), 0);
    TermiosSerialDevice d;
    EXPECT_EQ(d.Open(pty.path), EACCES);
}

TEST(TermiosSerial, WaitEndsOnInputInterruptHangUpAndClose) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TermiosSerialDevice d;
    ASSERT_EQ(d.Open(pty.path), 0);
    EXPECT_EQ(d.WaitForInput(milliseconds{20}), LineWait::TimedOut);
    ASSERT_EQ(::write(pty.leader, "A", 1), 1);
    EXPECT_EQ(d.WaitForInput(milliseconds{1000}), LineWait::Readable);
    int waiting = 0;
    EXPECT_EQ(d.InputWaiting(waiting), 0);
    EXPECT_EQ(waiting, 1);
    std::uint8_t b = 0;
    EXPECT_EQ(d.Read(&b, 1), 1);
    // Read returns 0 at once when no byte is waiting.
    EXPECT_EQ(d.Read(&b, 1), 0); // never blocks

    std::thread t([&] {
        std::this_thread::sleep_for(milliseconds{50});
        d.Interrupt();
    });
    auto t0 = Clock::now();
    // Interrupt comes from another thread after 50 ms; the wait must end well before its 5000 ms
    // limit.
    EXPECT_EQ(d.WaitForInput(milliseconds{5000}), LineWait::Interrupted);
    EXPECT_LT(Clock::now() - t0, milliseconds{2000});
    t.join();

    // Closing from another thread ends a wait at once.
    std::thread closer([&] {
        std::this_thread::sleep_for(milliseconds{50});
        d.Close();
    });
    t0 = Clock::now();
    EXPECT_EQ(d.WaitForInput(milliseconds{5000}), LineWait::Interrupted);
    EXPECT_LT(Clock::now() - t0, milliseconds{2000});
    closer.join();
    EXPECT_FALSE(d.IsOpen());
    // Once closed, Read returns the negative errno rather than -1.
    EXPECT_EQ(d.Read(&b, 1), -EBADF);

    ASSERT_EQ(d.Open(pty.path), 0);
    pty.closeLeader();
    // The interrupt left by the close is still pending once; then the hang-up shows.
    LineWait w = d.WaitForInput(milliseconds{1000});
    // Retries once to use up that pending interrupt before checking for the hang-up.
    if (w == LineWait::Interrupted) {
        w = d.WaitForInput(milliseconds{1000});
    }
    EXPECT_EQ(w, LineWait::HangUp);
}

TEST(TermiosSerial, CloseDoesNotWaitForUnsentBytes) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    TermiosSerialDevice d;
    ASSERT_EQ(d.Open(pty.path), 0);
    // Nobody reads the other end: fill the line until a write no longer fits.
    std::vector<std::uint8_t> big(1 << 20, 0x55);
    d.Write(big.data(), big.size(), milliseconds{50});
    auto t0 = Clock::now();
    d.Close();
    EXPECT_LT(Clock::now() - t0, test::kPromptly);
}

// The looked-up setting is trimmed of blanks. A COM number without a setting falls back to
// /dev/ttyS with the number minus one, and so does a nullptr lookup. Numbers 0 and 5 give an empty
// path.
TEST(PortMap, SettingsEntriesAndDefaults) {
    auto lookup = [](std::string_view key) -> std::string {
        if (key == "COM2") {
            return "  /dev/ttyUSB0 ";
        }
        return {};
    };
    EXPECT_EQ(ComDevicePath(1, lookup), "/dev/ttyS0");
    EXPECT_EQ(ComDevicePath(2, lookup), "/dev/ttyUSB0");
    EXPECT_EQ(ComDevicePath(4, nullptr), "/dev/ttyS3");
    EXPECT_EQ(ComDevicePath(0, lookup), "");
    EXPECT_EQ(ComDevicePath(5, lookup), "");
}

} // namespace
} // namespace kvr4
