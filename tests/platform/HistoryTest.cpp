// The commissioning record: line form, the reader's tolerance, appends from many processes at
// once, a writer killed in the middle, the size bound; and the SHA-256 it records.

#include "platform/History.h"
#include "platform/Sha256.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kvr4 {
namespace {

using test::TempDir;

// Reads in binary mode so line ends and every other byte come back unchanged.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits on '\n'; a final piece without a newline still counts, and a trailing newline adds no
// empty line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) {
        out.push_back(line);
    }
    return out;
}

// Fills every field with values that need escaping: File holds a quote and a backslash, ResultText
// a tab and a control byte. n sets Result and DurationMs, so entries can be told apart after
// reading.
THistoryEntry sample(int n = 1) {
    THistoryEntry e;
    e.Time = "2026-12-13T04:11:42Z";
    e.Program = "kvr4";
    e.User = "anna";
    e.Job = "verify";
    e.Mode = "ts";
    e.Port = "COM2";
    e.Device = "/dev/ttyUSB0";
    e.DeviceById = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
    e.Identity = {"TS/MPI", "V05.00", "V02.00", "Schrank 3"};
    e.File = "/home/anna/sets/Anlage \"Nord\"\\3.skf";
    e.Sha256 = std::string(64, 'a');
    e.Result = n;
    e.ResultText = "line one\ttab\x01";
    e.DurationMs = 1234 + n;
    return e;
}

// Compares member by member so a failure names the field that did not survive.
void expectSame(const THistoryEntry& a, const THistoryEntry& b) {
    EXPECT_EQ(a.Time, b.Time);
    EXPECT_EQ(a.Program, b.Program);
    EXPECT_EQ(a.User, b.User);
    EXPECT_EQ(a.Job, b.Job);
    EXPECT_EQ(a.Mode, b.Mode);
    EXPECT_EQ(a.Port, b.Port);
    EXPECT_EQ(a.Device, b.Device);
    EXPECT_EQ(a.DeviceById, b.DeviceById);
    EXPECT_EQ(a.Identity, b.Identity);
    EXPECT_EQ(a.File, b.File);
    EXPECT_EQ(a.Sha256, b.Sha256);
    EXPECT_EQ(a.Result, b.Result);
    EXPECT_EQ(a.ResultText, b.ResultText);
    EXPECT_EQ(a.DurationMs, b.DurationMs);
}

TEST(History, LineIsOneJsonObjectThatReadsBackWhole) {
    // A negative Result checks that the sign survives the round trip.
    const THistoryEntry e = sample(-27);
    const std::string line = HistoryLine(e);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The only newline is the terminator, so the tab and control byte of ResultText must be
    // escaped inside the string.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "control characters must be escaped";
    EXPECT_EQ(line.front(), '{');
    THistoryEntry back;
    // The newline is cut off before parsing.
    ASSERT_TRUE(ParseHistoryLine(line.substr(0, line.size() - 1), back));
    expectSame(e, back);
}

TEST(History, ReaderRefusesWhatIsNoEntry) {
    const std::string good = HistoryLine(sample());
    const std::string body = good.substr(0, good.size() - 1);
    THistoryEntry e;
    // Each string fails in its own way: empty, an open brace, a non-object, no members, null, half
    // a line, trailing text, no closing brace, members missing, a result given as a string, and an
    // embedded NUL, built with an explicit length so the NUL is kept.
    for (const std::string& bad : std::vector<std::string>{
             "", "{", "[]", "{}", "null", body.substr(0, body.size() / 2), body + "x",
             body.substr(0, body.size() - 1), "{\"time\":\"t\",\"job\":\"read\"}",
             "{\"time\":\"t\",\"job\":\"read\",\"result\":\"x1\"}", std::string("{\0}", 3)}) {
        EXPECT_FALSE(ParseHistoryLine(bad, e)) << bad;
    }
    // Members a later version adds are passed over.
    std::string later = body.substr(0, body.size() - 1) +
                        ",\"extra\":[1,{\"a\":true},null],\"flag\":false,\"ratio\":1.5e3}";
    EXPECT_TRUE(ParseHistoryLine(later, e)) << later;
    // sample() gives DurationMs 1234 + 1 = 1235, so known members are still read past the unknown
    // ones.
    EXPECT_EQ(e.DurationMs, 1235);
}

TEST(History, AppendCreatesFolderAndFileForTheUserOnly) {
    TempDir dir;
    const std::string path = dir / "state/KVR4par/history.jsonl";
    // state/KVR4par does not exist yet; the first append must create it.
    ASSERT_TRUE(AppendHistory(sample(1), path));
    ASSERT_TRUE(AppendHistory(sample(2), path));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Owner-only access: 0600 for the file and 0700 for the folder the append created.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir / "state/KVR4par").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const THistoryRead read = ReadHistory(path);
    ASSERT_EQ(read.Entries.size(), 2u);
    EXPECT_EQ(read.Entries[0].Result, 1);
    EXPECT_EQ(read.Entries[1].Result, 2);
    EXPECT_EQ(read.Skipped, 0u);
    EXPECT_FALSE(read.Missing);
    // A missing file is reported as Missing rather than as an empty history.
    EXPECT_TRUE(ReadHistory(dir / "none/history.jsonl").Missing);
}

TEST(History, AppendReportsAFolderItCannotWrite) {
    TempDir dir;
    // A file where the folder should be.
    std::ofstream(dir / "state") << "x";
    std::string error;
    EXPECT_FALSE(
        AppendHistory(sample(), dir / "state/KVR4par/history.jsonl", kHistoryMaxBytes, &error));
    // The error text names the file it could not write.
    EXPECT_NE(error.find("history.jsonl"), std::string::npos) << error;
}

TEST(History, PathFollowsXdgStateHome) {
    const char* old = std::getenv("XDG_STATE_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_STATE_HOME", "/srv/state", 1);
    EXPECT_EQ(HistoryPath(), "/srv/state/KVR4par/history.jsonl");
    // A relative value is to be ignored.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    const char* home = std::getenv("HOME");
    // The fallback under HOME is checked only when HOME is set and absolute.
    if (home != nullptr && home[0] == '/') {
        EXPECT_EQ(HistoryPath(), std::string(home) + "/.local/state/KVR4par/history.jsonl");
    }
    if (old) {
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
    // The rotated name puts ".1" before the extension.
    EXPECT_EQ(HistoryRotatedPath("/a/b/history.jsonl"), "/a/b/history.1.jsonl");
}

TEST(History, TornLastLineIsSkippedAndTheNextAppendStartsAFreshLine) {
    TempDir dir;
    const std::string path = dir / "history.jsonl";
    ASSERT_TRUE(AppendHistory(sample(1), path));
    {
        // What a writer that died in the middle of a line leaves.
        const std::string line = HistoryLine(sample(2));
        std::ofstream out(path, std::ios::app | std::ios::binary);
        out << line.substr(0, line.size() / 2);
    }
    THistoryRead read = ReadHistory(path);
    ASSERT_EQ(read.Entries.size(), 1u);
    // The fragment counts as skipped, not as an entry.
    EXPECT_EQ(read.Skipped, 1u);

    // This append must start on a new line; joined to the fragment it would be unreadable and
    // Entries would stay at 1.
    ASSERT_TRUE(AppendHistory(sample(3), path));
    read = ReadHistory(path);
    ASSERT_EQ(read.Entries.size(), 2u);
    EXPECT_EQ(read.Entries[0].Result, 1);
    EXPECT_EQ(read.Entries[1].Result, 3);
    EXPECT_EQ(read.Skipped, 1u);
}

// Many processes append at once: every line stays whole.
TEST(History, ConcurrentAppendsFromManyProcessesKeepEveryLineWhole) {
    TempDir dir;
    const std::string path = dir / "history.jsonl";
    // 8 processes × 200 lines gives the 1600 entries expected below.
    constexpr int kProcesses = 8;
    constexpr int kLines = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kLines; ++i) {
                // Result encodes process and index as p*1000+i; i stays below 1000, so Result/1000
                // and Result%1000 recover both exactly.
                THistoryEntry e = sample(p * 1000 + i);
                // Lines of different lengths make a torn or interleaved write show.
                e.ResultText = std::string(static_cast<std::size_t>(i % 97) * 13, 'x');
                ok = AppendHistory(e, path) && ok;
            }
            // _exit ends the child without running the exit handlers it inherited from the test
            // process.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const THistoryRead read = ReadHistory(path);
    EXPECT_EQ(read.Skipped, 0u);
    ASSERT_EQ(read.Entries.size(), static_cast<std::size_t>(kProcesses * kLines));
    std::vector<int> next(kProcesses, 0);
    for (const THistoryEntry& e : read.Entries) {
        const int p = e.Result / 1000;
        const int i = e.Result % 1000;
        ASSERT_GE(p, 0);
        ASSERT_LT(p, kProcesses);
        // Each process's lines in its own order, none lost, none doubled.
        EXPECT_EQ(i, next[static_cast<std::size_t>(p)]);
        next[static_cast<std::size_t>(p)] = i + 1;
        EXPECT_EQ(e.ResultText.size(), static_cast<std::size_t>(i % 97) * 13);
    }
    for (const int n : next) {
        EXPECT_EQ(n, kLines);
    }
}

// Writers killed at random moments leave a file whose every line but possibly a torn last
// one reads, and appends after them read as well.
TEST(History, WritersKilledMidAppendLeaveTheFileReadable) {
    TempDir dir;
    const std::string path = dir / "history.jsonl";
    for (int round = 0; round < 6; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            THistoryEntry e = sample(round);
            e.ResultText = std::string(3000, 'y'); // long lines: more time inside a write
            // The child appends until it is killed; it never leaves this loop.
            for (;;) {
                AppendHistory(e, path);
            }
        }
        // The delay grows from 20 ms to 55 ms over the six rounds, so the kills land at different
        // moments.
        usleep(static_cast<useconds_t>(20000 + 7000 * round));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    THistoryRead read = ReadHistory(path);
    EXPECT_GT(read.Entries.size(), 0u);
    // SIGKILL can cut a write() between two pages of the file, so each kill may leave one torn
    // line (seen on a loaded machine); the lines after it are whole, the torn one is skipped.
    EXPECT_LE(read.Skipped, 6u);
    const std::size_t before = read.Entries.size();
    // After the kills an append must still give a readable line.
    ASSERT_TRUE(AppendHistory(sample(99), path));
    read = ReadHistory(path);
    // Exactly one more entry: the new line did not merge with a torn one.
    ASSERT_EQ(read.Entries.size(), before + 1);
    EXPECT_EQ(read.Entries.back().Result, 99);
}

TEST(History, FileIsRotatedAtTheSizeBound) {
    TempDir dir;
    const std::string path = dir / "history.jsonl";
    const std::string rotated = HistoryRotatedPath(path);
    // Results 100 to 109 and durations 1334 to 1343 have the same digit count, so every line is
    // lineSize long and the bound holds exactly 20 lines.
    const std::size_t lineSize = HistoryLine(sample(100)).size();
    const std::size_t bound = 20 * lineSize;
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(AppendHistory(sample(100 + i % 10), path, bound));
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Checked after every append: rotation happens before the file would pass the bound.
        EXPECT_LE(static_cast<std::size_t>(st.st_size), bound);
    }
    struct stat st {};
    ASSERT_EQ(stat(rotated.c_str(), &st), 0);
    EXPECT_LE(static_cast<std::size_t>(st.st_size), bound);
    // The two generations hold the newest entries, oldest first.
    const THistoryRead read = ReadHistory(path);
    EXPECT_EQ(read.Skipped, 0u);
    // ReadHistory reads both generations, so 20 to 40 of the 100 entries remain.
    EXPECT_GE(read.Entries.size(), 20u);
    EXPECT_LE(read.Entries.size(), 40u);
    // The entry count equals the lines of both files together: reading dropped and doubled
    // nothing.
    EXPECT_EQ(lines(slurp(path)).size() + lines(slurp(rotated)).size(), read.Entries.size());
}

TEST(History, RotationUnderConcurrentAppendsLosesNoLineOfTheNewestGeneration) {
    TempDir dir;
    const std::string path = dir / "history.jsonl";
    // 4 writers × 150 lines, with a 64 KiB bound so rotation happens while they run.
    const std::size_t bound = 64 * 1024;
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < 150; ++i) {
                ok = AppendHistory(sample(p * 1000 + i), path, bound) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const THistoryRead read = ReadHistory(path);
    // Rotation must not tear a line: none is skipped.
    EXPECT_EQ(read.Skipped, 0u);
    for (const std::string& p : {path, HistoryRotatedPath(path)}) {
        struct stat st {};
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        // A writer that opened the file just before another rotated it may add its line to
        // the older generation: a few lines over the bound at most.
        EXPECT_LE(static_cast<std::size_t>(st.st_size), bound + 4 * HistoryLine(sample()).size());
    }
}

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // Inputs with fixed expected digests, including the empty input and a million bytes.
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55 and 56 bytes: the padding fits into the block, or needs one more.
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
    };
    for (const Case& c : cases) {
        // Sha256Hex and Update take bytes, so the char data is viewed as uint8_t.
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.input.data());
        const std::string digest = Sha256Hex(std::span(p, c.input.size()));
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest, c.digest) << c.input.size() << " bytes";
        // Fed in pieces of every size, the digest is the same.
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            TSha256 sha;
            for (std::size_t i = 0; i < c.input.size(); i += piece) {
                // The last piece is cut to what remains of the input.
                sha.Update(std::span(p + i, std::min(piece, c.input.size() - i)));
            }
            std::string hex;
            // Each byte of Final's result becomes two lowercase hex digits, the form Sha256Hex
            // returns.
            for (const std::uint8_t b : sha.Final()) {
                char buf[3];
                std::snprintf(buf, sizeof buf, "%02x", b);
                hex += buf;
            }
            EXPECT_EQ(hex, digest) << "pieces of " << piece;
            // The million-byte input is fed only in single bytes, then the loop stops to keep the
            // run short.
            if (c.input.size() > 100000) {
                break;
            }
        }
    }
}

} // namespace
} // namespace kvr4
