// The kvr4sim program itself: its command line, the pty it prints, a round trip through
// it, and a clean end on SIGTERM.
#include "PtyClient.h"
#include "testkit/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvr4::sim {
namespace {

using simtest::Bytes;
using simtest::kNAK;
using simtest::kSTX;
using simtest::PtyClient;

// KVR4_BIN_DIR must expand to a string naming the directory that holds kvr4sim; every test here
// runs that binary.
const std::string kSim = std::string(KVR4_BIN_DIR) + "/kvr4sim";

// A running kvr4sim with its stdout and stderr on pipes.
class SimProcess : public test::ChildProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args) : ChildProcess(withSim(args)) {}

private:
    // The program path goes first, ahead of the options, so callers list only the options.
    static std::vector<std::string> withSim(const std::vector<std::string>& args) {
        std::vector<std::string> all{kSim};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

// O_NOCTTY keeps the pty from becoming the test's controlling terminal. Raw mode stops echo and
// line editing from altering bytes such as 0x03 or 0x10. Returns the descriptor, or a negative
// value if open fails.
int openRaw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
        termios tio{};
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

TEST(SimBinary, ServesARoundTripOnItsPtyAndEndsOnSigterm) {
    // The directory name carries the test's pid, so runs at the same time do not share files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("kvr4sim-bin-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string state = (dir / "rk.skf").string();
    const std::string log = (dir / "line.log").string();
    // nak-stx:1 refuses the first STX, which is why the client starts with a lone STX before any
    // block.
    SimProcess sim({"--pty", "--mode", "rk512", "--state", state, "--fault", "nak-stx:1",
                    "--ack-time", "150", "--char-time", "60", "--log", log});
    ASSERT_GT(sim.pid(), 0);
    // The simulator's first printed line names the slave side of its pty. rfind with position 0
    // below is a starts-with test.
    const std::string slave = sim.firstLine(5000);
    ASSERT_EQ(slave.rfind("/dev/pts/", 0), 0u) << slave;

    const int fd = openRaw(slave);
    ASSERT_GE(fd, 0);
    PtyClient client(fd);
    client.sendByte(kSTX);
    EXPECT_EQ(client.readByte(1000), kNAK); // the one injected refusal

    // 22 bytes make the 11 words named by the length byte 0x0B in the send header.
    const Bytes image{0x55, 0xAA, 0xAA, 0x55, 0x00, 0x07, 0x00, 0x03, 0x00, 0x3F, 0x01,
                      0x2C, 0x0F, 0xA0, 0x02, 0x58, 0x02, 0x58, 0x07, 0xD0, 0x07, 0xD0};
    Bytes send{0x00, 0x00, 'A', 'D', 0x00, 0x00, 0x00, 0x0B, 0xFF, 0xFF};
    send.insert(send.end(), image.begin(), image.end());
    ASSERT_TRUE(client.sendBlockAccepted(send, 1000));
    // The send is answered with four zero reaction bytes. The fetch after it returns those bytes
    // followed by the image just sent.
    EXPECT_EQ(client.receiveBlock(1000).data, (Bytes{0, 0, 0, 0}));
    ASSERT_TRUE(
        client.sendBlockAccepted({0x00, 0x00, 'E', 'D', 0x00, 0x00, 0x00, 0x0B, 0xFF, 0xFF}, 1000));
    Bytes expected{0, 0, 0, 0};
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(client.receiveBlock(1000).data, expected);
    ::close(fd);

    // The state file is read only after the simulator has exited with status 0 on SIGTERM.
    ASSERT_EQ(::kill(sim.pid(), SIGTERM), 0);
    EXPECT_EQ(sim.wait(2000), 0);

    std::ifstream in(state, std::ios::binary);
    const Bytes saved((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(saved.size(), 295u);
    EXPECT_EQ(saved[12], 1); // RK512
    // Little-endian words in the file: AdrMPI 7 at offset 36.
    EXPECT_EQ(saved[36], 0x07);
    EXPECT_EQ(saved[37], 0x00);

    // The trace: a line per burst, seconds, direction, hex bytes; and the simulator's notes.
    std::ifstream logIn(log);
    const std::string trace((std::istreambuf_iterator<char>(logIn)), {});
    // 02 is the STX the simulator received, and 15 is the NAK it sent back for the nak-stx fault.
    EXPECT_NE(trace.find(" RX 02\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" TX 15\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" -- fault nak-stx"), std::string::npos) << trace;
    std::filesystem::remove_all(dir);
}

TEST(SimBinary, ServesAGivenDeviceAtTheGivenSpeed) {
    simtest::PtyPair pty; // the simulator takes the slave as its device, we the master
    SimProcess sim({"--device", pty.slaveName, "--baud", "19200", "--mode", "rk512"});
    // The first printed line echoes the given device path. The loop below then reads the settings
    // through the master until 19200 is on the line, for about a second at most.
    EXPECT_EQ(sim.firstLine(5000), pty.slaveName);
    termios tio{};
    for (int i = 0; i < 100 && cfgetospeed(&tio) != B19200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        tcgetattr(pty.master, &tio);
    }
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    PtyClient client(pty.master);
    ASSERT_TRUE(
        client.sendBlockAccepted({0x00, 0x00, 'E', 'D', 0x00, 0x00, 0x00, 0x0B, 0xFF, 0xFF}, 1000));
    // 26 bytes: four reaction bytes followed by 11 words.
    EXPECT_EQ(client.receiveBlock(1000).data.size(), 26u);
    ASSERT_EQ(::kill(sim.pid(), SIGTERM), 0);
    EXPECT_EQ(sim.wait(2000), 0);
}

TEST(SimBinary, EndsCleanlyOnSignalsWhileIdle) {
    // Each signal gets its own simulator, and each must end with status 0.
    for (int sig : {SIGTERM, SIGINT}) {
        SimProcess sim({"--pty"});
        ASSERT_FALSE(sim.firstLine(5000).empty());
        // The pause lets the simulator reach its idle wait, so the signal does not arrive during
        // start-up.
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // waiting for a partner
        ASSERT_EQ(::kill(sim.pid(), sig), 0);
        EXPECT_EQ(sim.wait(2000), 0) << sig;
    }
}

TEST(SimBinary, HangUpClosesThePtyUnderTheProgram) {
    SimProcess sim({"--pty", "--mode", "ts", "--fault", "hangup"});
    const int fd = openRaw(sim.firstLine(5000));
    ASSERT_GE(fd, 0);
    PtyClient client(fd);
    // A DiruRurozev modem read, 03 02 00 00 00. With the hangup fault, the simulator then closes
    // the line, ends with status 0 and reports "line closed" in its error output.
    ASSERT_TRUE(client.sendBlockAccepted({0x03, 0x02, 0x00, 0x00, 0x00}, 1000));
    EXPECT_EQ(sim.wait(2000), 0);
    EXPECT_NE(sim.errors().find("line closed"), std::string::npos);
    // The program's side of the line is dead: a hang-up, and reads fail.
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    std::uint8_t b = 0;
    // read returns 0 or -1 here; both count as a failed read.
    EXPECT_LE(::read(fd, &b, 1), 0);
    ::close(fd);
}

TEST(SimBinary, BadCommandLinesFailWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Option errors end with status 2, while an unusable device or state path ends with 1 and
    // names the path or reason. /dev/null opens but is no terminal.
    const Case cases[] = {
        {{}, 2, "--pty or --device"},
        {{"--pty", "--device", "/tmp/x"}, 2, "--pty or --device"},
        {{"--pty", "--mode", "mpi"}, 2, "neither rk512 nor ts"},
        {{"--pty", "--fault", "nak"}, 2, "unknown fault"},
        {{"--pty", "--fault", "nak-stx:0"}, 2, "COUNT"},
        {{"--pty", "--ack-time", "-5"}, 2, "--ack-time"},
        {{"--pty", "--state"}, 2, "needs a value"},
        {{"--pty", "--bogus"}, 2, "unknown option"},
        {{"--device", "/nonexistent/ttyX"}, 1, "/nonexistent/ttyX"},
        {{"--device", "/dev/null"}, 1, "not a serial line"},
        {{"--pty", "--state", "/nonexistent/dir/x.skf"}, 1, "/nonexistent/dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SimProcess sim(c.args);
        ASSERT_GT(sim.pid(), 0);
        // Each case must end within the wait with its status and print its text in the error
        // output.
        EXPECT_EQ(sim.wait(5000), c.status);
        EXPECT_NE(sim.errors().find(c.message), std::string::npos);
    }
}

TEST(SimBinary, VersionIsPrinted) {
    SimProcess sim({"--version"});
    // The whole standard output must be exactly "kvr4sim ", then the KVR4_VERSION string, then a
    // newline.
    EXPECT_EQ(sim.output(), std::string("kvr4sim ") + KVR4_VERSION + "\n");
    EXPECT_EQ(sim.wait(2000), 0);
}

// Times the process has gone to sleep and woken again: a simulator that waits for the line
// adds almost none while idle, one that polls adds one per look.
long voluntarySwitches(pid_t pid) {
    // Reads the voluntary_ctxt_switches count from Linux's /proc/<pid>/status, and gives -1 when
    // the file or the line is missing. std::stol skips the spaces after the colon.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

TEST(SimBinary, IdleSimulatorSleepsWithAndWithoutAPartner) {
    SimProcess sim({"--pty"});
    const std::string path = sim.firstLine(5000);
    ASSERT_FALSE(path.empty());
    // Counts the simulator's wake-ups over the given time. More than 5 in a second would show it
    // looking at the line repeatedly instead of blocking.
    auto wakeUps = [&](int ms) {
        const long before = voluntarySwitches(sim.pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return voluntarySwitches(sim.pid()) - before;
    };
    EXPECT_LE(wakeUps(1000), 5) << "nobody on the line";
    const int fd = openRaw(path);
    ASSERT_GE(fd, 0);
    // The pauses let the simulator notice the partner arriving or leaving before the count starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(wakeUps(1000), 5) << "a partner that sends nothing";
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(wakeUps(1000), 5) << "the partner has gone";
}

// The help text must appear on standard output with status 0 and contain each of these 17 fault
// names.
TEST(SimBinary, HelpNamesEveryFault) {
    SimProcess sim({"--help"});
    const std::string text = sim.output();
    EXPECT_EQ(sim.wait(2000), 0);
    for (const char* name :
         {"nak-stx", "nak-block", "no-ack", "silence", "conflict", "bad-bcc", "slow", "no-answer",
          "wrong-ident", "other-cmd", "unknown-cmd", "no-bit7", "rk-error", "rk-length", "hangup",
          "keep-old", "store-wrong"}) {
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
}

} // namespace
} // namespace kvr4::sim
