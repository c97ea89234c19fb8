// kvr4 read, write and ports as a user runs them, against the adapter simulator.

#include "SimProcess.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kvr4 {
namespace {

using test::RunProgram;
using test::RunResult;
using test::SimProcess;
using test::TempDir;

// Runs the kvr4 program as a child process against the adapter simulator and checks its exit
// status, its two output streams and the files it leaves behind. cli puts the built program's path
// in front of the arguments and hands them to RunProgram. Each test chains new, set, write, read
// and show the way a user would, so the file one job writes is the next job's input. isLogLine,
// shown, exists and readText inspect the results afterwards. The tests expect exit status 0 for
// success, 1 for a failed job or an unreadable file, and 2 for a command-line mistake.
std::string kvr4() {
    return std::string(KVR4_BIN_DIR) + "/kvr4";
}

// Args holds only what a user would type, because the program path is inserted in front here. The
// default 30 s limit stops a job that hangs instead of letting it block the suite.
RunResult cli(std::vector<std::string> args, int timeoutMs = 30000) {
    args.insert(args.begin(), kvr4());
    return RunProgram(args, timeoutMs);
}

// "   1.234 TX 02 10 AB": seconds with milliseconds, the direction, at least one byte.
bool isLogLine(const std::string& line, const char* direction = nullptr) {
    // i is the first non-space character and dot is the first '.' in the line. For "   1.234 TX 02
    // 10 AB" i is 3 and dot is 4. The number of leading spaces is not limited.
    std::size_t i = line.find_first_not_of(' ');
    std::size_t dot = line.find('.');
    // The line needs at least one character before the dot and three after it. The dot + 4 > size
    // test also keeps the substr at dot + 4 inside the string.
    if (i == std::string::npos || dot == std::string::npos || dot == i || dot + 4 > line.size()) {
        return false;
    }
    auto digits = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            if (line[k] < '0' || line[k] > '9') {
                return false;
            }
        }
        return true;
    };
    // These are the four characters after the three decimals: " TX " in the example. A tail
    // shorter than four characters fails the comparison with either direction.
    std::string dir = line.substr(dot + 4, 4);
    // When a direction is given, only that direction passes, so isLogLine(line, "RX") rejects a TX
    // line.
    if (!digits(i, dot) || !digits(dot + 1, dot + 4) || (dir != " TX " && dir != " RX ") ||
        (direction != nullptr && dir != std::string(" ") + direction + " ")) {
        return false;
    }
    // This is everything after the direction's closing space: " 02 10 AB" in the example, which is
    // nine characters, three per byte.
    std::string bytes = line.substr(dot + 7);
    if (bytes.size() % 3 != 0 || bytes.empty()) {
        return false;
    }
    // Each byte must be a space followed by two hex digits. Lower-case digits fail, so " ab" is
    // rejected where " AB" passes.
    for (std::size_t k = 0; k < bytes.size(); k += 3) {
        if (bytes[k] != ' ' || !std::isxdigit(static_cast<unsigned char>(bytes[k + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(bytes[k + 2])) ||
            std::islower(static_cast<unsigned char>(bytes[k + 1])) ||
            std::islower(static_cast<unsigned char>(bytes[k + 2]))) {
            return false;
        }
    }
    return true;
}

// The value column of a field in the output of kvr4 show.
std::string shown(const std::string& out, const std::string& field) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind from position 0 is a prefix test. The trailing space stops "AdrMPI" from matching
        // a line that starts with a longer name such as "AdrMPIx".
        if (line.rfind(field + " ", 0) == 0) {
            // This returns the rest of the line from the first non-space after the name, so the
            // column padding is dropped: "AdrMPI      9" gives "9".
            return line.substr(line.find_first_not_of(' ', field.size()));
        }
    }
    // A marker is returned instead of an empty string, so a failed EXPECT_EQ shows which field was
    // missing.
    return "<no " + field + ">";
}

bool exists(const std::string& path) {
    struct stat st {};
    // This is true for anything stat can find, a file or a folder alike.
    return stat(path.c_str(), &st) == 0;
}

std::string readText(const std::string& path) {
    // A missing file yields an empty string rather than an error.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes a DiruRurozev set with several non-default fields to the simulator, reads it back into a
// second file, and compares the two through show --json. The write also records its line log for
// checking.
TEST(CliJobTest, DiruRurozevRoundTrip) {
    TempDir dir;
    SimProcess sim({"--mode", "ts"});
    ASSERT_TRUE(sim.Ok());
    const std::string set = dir / "set.skf", back = dir / "back.skf", log = dir / "line.log";
    ASSERT_EQ(cli({"new", "--mode", "ts", "-o", set}).status, 0);
    RunResult r = cli({"set", set, "Init=ATZ", "HangUp=+++ATH0", "HSA=63", "Baudrate=9600",
                       "LoginTable[1].Name=BOB", "LoginTable[1].Password=0123456789ABCDEF"});
    ASSERT_EQ(r.status, 0) << r.err;

    // --log names the file the write's line traffic goes to, and that file is checked line by line
    // below.
    r = cli({"write", set, "--device", sim.Path(), "--log", log});
    ASSERT_EQ(r.status, 0) << r.err;
    // A DiruRurozev write leaves stderr empty, whereas the RK512 write in the next test does not.
    EXPECT_EQ(r.err, "") << "no message after a DiruRurozev write";
    r = cli({"read", "--mode", "ts", "--device", sim.Path(), "-o", back});
    ASSERT_EQ(r.status, 0) << r.err;

    // Every field of the set travels, so the two files show alike.
    RunResult a = cli({"show", set, "--json"}), b = cli({"show", back, "--json"});
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.out, b.out);
    // Besides the whole JSON being equal, this checks that HangUp's value survived the trip
    // through the adapter.
    EXPECT_NE(b.out.find("+++ATH0"), std::string::npos) << b.out;

    // The line log: one line per burst, the first the program's STX.
    std::istringstream lines(readText(log));
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(isLogLine(line)) << line;
        all.push_back(line);
    }
    // A full write produces more than 20 lines, so fewer lines means the log stopped early.
    ASSERT_GT(all.size(), 20u);
    EXPECT_TRUE(isLogLine(all.front(), "TX")) << all.front();
    EXPECT_EQ(all.front().substr(all.front().size() - 3), " 02") << "the program's STX first";
}

// Only AdrMPI and TimeAnswer are changed from the defaults, and only those two are checked after
// the read-back.
TEST(CliJobTest, Rk512RoundTrip) {
    TempDir dir;
    SimProcess sim({"--mode", "rk512"});
    ASSERT_TRUE(sim.Ok());
    const std::string set = dir / "rk.skf", back = dir / "back.skf";
    ASSERT_EQ(cli({"new", "--mode", "rk512", "-o", set}).status, 0);
    ASSERT_EQ(cli({"set", set, "AdrMPI=9", "TimeAnswer=2500"}).status, 0);
    RunResult r = cli({"write", set, "--device", sim.Path()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Unlike a DiruRurozev write, this write's stderr must carry text.
    EXPECT_NE(r.err, "") << "an RK512 write ends with its completion message";
    r = cli({"read", "--mode", "rk512", "--device", sim.Path(), "-o", back});
    ASSERT_EQ(r.status, 0) << r.err;
    RunResult show = cli({"show", back});
    EXPECT_EQ(shown(show.out, "AdrMPI"), "9");
    EXPECT_EQ(shown(show.out, "TimeAnswer"), "2500");

    // A file of the older RK512-only layout (version 0x0200, 54 bytes) names no mode: it
    // is written as RK512.
    const std::string old = dir / "old.skf";
    {
        // The file is built from a 12-byte header, 20 zero bytes and eleven 16-bit words: 12 + 20
        // + 22 = 54 bytes, the size named in the comment above. Header bytes that are not listed
        // stay zero.
        const unsigned char header[12] = {'4', 'R', 'V', 'C', 54, 0, 0x00, 0x02};
        const unsigned short words[11] = {0, 0, 17, 2, 15, 220, 3000, 550, 550, 1000, 1000};
        std::ofstream f(old, std::ios::binary);
        f.write(reinterpret_cast<const char*>(header), sizeof header);
        f.write(std::string(20, '\0').data(), 20);
        f.write(reinterpret_cast<const char*>(words), sizeof words);
    }
    r = cli({"write", old, "--device", sim.Path()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(
        cli({"read", "--mode", "rk512", "--device", sim.Path(), "-o", back, "--force"}).status, 0);
    show = cli({"show", back});
    // Reading 17 shows that the adapter now holds the old file's values, not the 9 written
    // earlier.
    EXPECT_EQ(shown(show.out, "AdrMPI"), "17");
}

// A failed job must exit with 1 and show its code in parentheses in the message. A failed read
// must leave no output file.
TEST(CliJobTest, FailuresGiveTheJobsMessageAndStatus) {
    TempDir dir;
    const std::string out = dir / "out.skf";
    {
        SimProcess sim({"--mode", "ts", "--fault", "nak-stx"});
        ASSERT_TRUE(sim.Ok());
        RunResult r = cli({"read", "--mode", "ts", "--device", sim.Path(), "-o", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("(d34)"), std::string::npos) << r.err;
        EXPECT_FALSE(exists(out)) << "a failed read writes no file";
    }
    {
        SimProcess sim({"--mode", "ts", "--fault", "wrong-ident"});
        ASSERT_TRUE(sim.Ok());
        RunResult r = cli({"read", "--mode", "ts", "--device", sim.Path(), "-o", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("(22)"), std::string::npos) << r.err;
    }
    // With no simulator, the device path does not exist, and the message must name that path.
    RunResult r = cli({"read", "--mode", "rk512", "--device", dir / "no-such-tty", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir / "no-such-tty"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(41)"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(out));

    // A port name mapped to a missing device in the settings.
    const std::string ini = dir / "kvr4.ini";
    {
        std::ofstream f(ini);
        // The INI maps COM3 to a missing path, and the error must name that mapped path rather
        // than only the port name.
        f << "[Ports]\nCOM3=" << dir / "gone"
          << "\n";
    }
    // --settings comes before the subcommand.
    r = cli({"--settings", ini, "read", "--mode", "ts", "--port", "COM3", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(dir / "gone"), std::string::npos) << r.err;
}

// --answer-timeout serves an adapter slower than the default, and bounds a fast one.
TEST(CliJobTest, AnswerTimeoutOption) {
    TempDir dir;
    const std::string out = dir / "out.skf";
    // The simulator answers 600 ms late. A 300 ms timeout therefore fails with (25), while a 2000
    // ms timeout waits long enough to succeed.
    SimProcess sim({"--mode", "ts", "--answer-delay", "600"});
    ASSERT_TRUE(sim.Ok());
    RunResult r =
        cli({"read", "--mode", "ts", "--device", sim.Path(), "-o", out, "--answer-timeout", "300"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(25)"), std::string::npos) << r.err;
    r = cli(
        {"read", "--mode", "ts", "--device", sim.Path(), "-o", out, "--answer-timeout", "2000"});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(CliJobTest, CommandLineMistakes) {
    TempDir dir;
    const std::string set = dir / "set.skf";
    ASSERT_EQ(cli({"new", "--mode", "ts", "-o", set}).status, 0);
    // Every case must be refused as a usage error, status 2, with a message. The cases include: no
    // line given, both --port and --device, mode "rk", read without -o, write without a file or
    // with two files, write with --mode, an extra argument to ports, an unknown option, and answer
    // timeouts of "50" and "5s".
    const std::vector<std::vector<std::string>> cases = {
        {"read", "--mode", "ts", "-o", dir / "x.skf"},                           // no line
        {"read", "--mode", "ts", "--port", "COM1", "--device", "/x", "-o", "y"}, // both
        {"read", "--mode", "ts", "--port", "COM5", "-o", dir / "x.skf"},
        {"read", "--mode", "rk", "--device", "/x", "-o", dir / "x.skf"},
        {"read", "--mode", "ts", "--device", "/x"},
        {"write", "--device", "/x"},
        {"write", set, set, "--device", "/x"},
        {"write", set, "--device", "/x", "--mode", "ts"},
        {"ports", "extra"},
        {"read", "--bogus"},
        {"read", "--mode", "ts", "--device", "/x", "-o", "y", "--answer-timeout", "50"},
        {"write", set, "--device", "/x", "--answer-timeout", "5s"},
    };
    for (const auto& c : cases) {
        RunResult r = cli(c);
        // Every case has at least two arguments, so c[0] and c[1] exist for the failure message.
        EXPECT_EQ(r.status, 2) << c[0] << " " << c[1] << ": " << r.err;
        EXPECT_NE(r.err, "");
    }
    // A file that cannot be read is a job failure, 1, not a usage error.
    RunResult r = cli({"write", dir / "missing.skf", "--device", "/x"});
    EXPECT_EQ(r.status, 1) << "a file that cannot be read";
}

TEST(CliJobTest, PortsListsTheMapping) {
    TempDir dir;
    const std::string ini = dir / "kvr4.ini";
    {
        std::ofstream f(ini);
        // Only COM2 is mapped here, so COM1 and COM4 must still list devices that this file does
        // not give.
        f << "[Ports]\nCOM2=/dev/ttyUSB7\n";
    }
    RunResult r = cli({"--settings", ini, "ports"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The port name and the device are separated by two spaces, one pair per line.
    EXPECT_NE(r.out.find("COM1  /dev/ttyS0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("COM2  /dev/ttyUSB7\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("COM4  /dev/ttyS3\n"), std::string::npos) << r.out;
    // The listing also carries this heading.
    EXPECT_NE(r.out.find("Serial devices found:"), std::string::npos);
}

} // namespace
} // namespace kvr4
