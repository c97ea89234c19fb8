// kvr4 write --verify, kvr4 diff and kvr4 history as a user runs them, against the adapter
// simulator, with the commissioning record in a folder of the test's own.

#include "platform/History.h"

#include "SimProcess.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace kvr4 {
namespace {

using test::RunProgram;
using test::RunResult;
using test::SimProcess;
using test::TempDir;

// Runs kvr4 write --verify, diff and history against the adapter simulator, and checks both what
// the program prints and the commissioning record it appends to. cli adds --language E to every
// call, so the English texts the tests search for match. lines splits output into lines, and
// fieldsOf reduces it to the field names of the difference table. The fixture points
// XDG_STATE_HOME at a folder of its own before each test, so history() reads only the jobs that
// test ran. makeSet builds the parameter file most tests start from, and the field lists the tests
// expect are exactly the fields it changes.
RunResult cli(std::vector<std::string> args, int timeoutMs = 30000) {
    args.insert(args.begin(), std::string(KVR4_BIN_DIR) + "/kvr4");
    // The language option sits right after the program path, ahead of the subcommand.
    args.insert(args.begin() + 1, {"--language", "E"});
    return RunProgram(args, timeoutMs);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    std::string line;
    // getline drops each newline, and a final newline adds no empty last element.
    while (std::getline(s, line)) {
        out.push_back(line);
    }
    return out;
}

// The field names of the lines "Field   left | right".
std::vector<std::string> fieldsOf(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& line : lines(text)) {
        // Only table lines contain " | ", so when the stream holds messages but no table the list
        // is empty.
        if (line.find(" | ") != std::string::npos) {
            // The name is everything before the first space, so the padding after it is dropped:
            // "Repeats   9 | 3" gives "Repeats".
            out.push_back(line.substr(0, line.find(' ')));
        }
    }
    return out;
}

class CliVerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every job of kvr4 appends to the record: here, in the test's folder.
        setenv("XDG_STATE_HOME", state.path().c_str(), 1);
    }
    std::vector<THistoryEntry> history() const {
        // Entries come back in the order they were appended, and the tests index them by that
        // order.
        return ReadHistory(state / "KVR4par/history.jsonl").Entries;
    }
    // A parameter file of the mode with a few fields set away from the defaults.
    std::string makeSet(const std::string& name, const std::string& mode) {
        const std::string path = dir / name;
        EXPECT_EQ(cli({"new", "--mode", mode, "-o", path}).status, 0);
        // The ts branch changes five fields and the other branch three. Any mode other than "ts"
        // takes the rk512 branch.
        const RunResult r = mode == "ts"
                                ? cli({"set", path, "Init=ATZ", "HangUp=+++ATH0", "Repeats=9",
                                       "Baudrate=9600", "LoginTable[1].Name=BOB"})
                                : cli({"set", path, "AdrMPI=9", "AdrMax=31", "TimeEnd=2000"});
        // EXPECT is used rather than ASSERT, so the path is returned even if new or set failed,
        // and the test then fails on its later checks.
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }

    // dir holds the parameter files and state holds the record; each test gets fresh folders.
    TempDir dir;
    TempDir state;
};

TEST_F(CliVerifyTest, VerifiedWriteInBothModes) {
    for (const std::string mode : {"ts", "rk512"}) {
        // Each mode gets its own simulator for its pass, so the rk512 pass never sees the ts
        // writes.
        SimProcess sim({"--mode", mode});
        ASSERT_TRUE(sim.Ok());
        const std::string set = makeSet(mode + ".skf", mode);
        RunResult r = cli({"write", set, "--device", sim.Path(), "--verify"});
        EXPECT_EQ(r.status, 0) << mode << ": " << r.err;
        // A verification that finds nothing prints no difference table.
        EXPECT_TRUE(fieldsOf(r.err).empty()) << r.err;
        r = cli({"write", set, "--device", sim.Path(), "--verify", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"verified\": true"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\"differences\": []"), std::string::npos) << r.out;
        // What the adapter holds now equals the file.
        r = cli({"diff", set, "--device", sim.Path()});
        EXPECT_EQ(r.status, 0) << mode << ": " << r.out << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliVerifyTest, VerifyFailsNamingTheFieldsTheAdapterHoldsOtherwise) {
    struct Case {
        std::string mode, fault;
        std::vector<std::string> fields;
    };
    // With keep-old, every field makeSet changed is reported. With store-wrong, only one field is
    // reported, and for rk512 it is one that makeSet never touches.
    const Case cases[] = {
        {"ts", "keep-old", {"Init", "HangUp", "Repeats", "Baudrate", "LoginTable[1].Name"}},
        {"ts", "store-wrong", {"Repeats"}},
        {"rk512", "keep-old", {"AdrMPI", "AdrMax", "TimeEnd"}},
        {"rk512", "store-wrong", {"TimeAnswer"}},
    };
    for (const Case& c : cases) {
        SimProcess sim({"--mode", c.mode, "--fault", c.fault});
        ASSERT_TRUE(sim.Ok());
        // The file name joins mode and fault, so each case writes a file of its own.
        const std::string set = makeSet(c.mode + c.fault + ".skf", c.mode);
        RunResult r = cli({"write", set, "--device", sim.Path(), "--verify"});
        EXPECT_EQ(r.status, 1) << c.mode << " " << c.fault;
        // The lists are compared as vectors, so the order of the table lines must match as well.
        EXPECT_EQ(fieldsOf(r.err), c.fields) << c.mode << " " << c.fault << ":\n" << r.err;
        EXPECT_NE(r.err.find("does not hold the values that were written"), std::string::npos)
            << r.err;

        r = cli({"write", set, "--device", sim.Path(), "--verify", "--json"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("\"verified\": false"), std::string::npos) << r.out;
        // 28 is the result these tests expect from a verification that finds differences, in the
        // JSON and in the record alike.
        EXPECT_NE(r.out.find("\"result\": 28"), std::string::npos) << r.out;
        for (const std::string& f : c.fields) {
            EXPECT_NE(r.out.find("{\"field\": \"" + f + "\""), std::string::npos) << f << r.out;
        }
    }
    // Every verification went into the record with its outcome and the adapter's identity.
    const auto entries = history();
    int verifies = 0;
    for (const THistoryEntry& e : entries) {
        if (e.Job == "verify") {
            ++verifies;
            EXPECT_EQ(e.Result, 28);
            EXPECT_EQ(e.Program, "kvr4");
            EXPECT_EQ(e.Sha256.size(), 64u);
            // Identity.Type is "TS/MPI" against a ts simulator and empty against an rk512 one.
            EXPECT_EQ(e.Identity.Type, e.Mode == "ts" ? "TS/MPI" : "");
        }
    }
    EXPECT_EQ(verifies, 8);
}

TEST_F(CliVerifyTest, VerifyThatCannotReadBackFailsWithTheReadsError) {
    // The simulator hangs up at the first read-back request (the identification and four
    // writes came before).
    SimProcess sim({"--mode", "ts", "--fault", "hangup@5"});
    ASSERT_TRUE(sim.Ok());
    const std::string set = makeSet("hang.skf", "ts");
    // A --json run still reports on stdout although the job fails.
    const RunResult r = cli({"write", set, "--device", sim.Path(), "--verify", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fieldsOf(r.err).empty()) << r.err;
    EXPECT_EQ(r.err.find("does not hold the values"), std::string::npos) << r.err;
    // An empty differences list and no 28: the failure comes from the read, not from a difference.
    EXPECT_NE(r.out.find("\"differences\": []"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"result\": 28"), std::string::npos) << r.out;
    const auto entries = history();
    ASSERT_FALSE(entries.empty());
    // The failed verification is still recorded, as the last entry, with a result that is neither
    // 0 nor 28.
    EXPECT_EQ(entries.back().Job, "verify");
    EXPECT_NE(entries.back().Result, 0);
    EXPECT_NE(entries.back().Result, 28);
}

TEST_F(CliVerifyTest, DiffOfTwoFiles) {
    for (const std::string mode : {"ts", "rk512"}) {
        const std::string a = makeSet(mode + "a.skf", mode);
        // a is makeSet's set and b the plain defaults. a2 is a byte copy of a made with cp,
        // outside kvr4.
        const std::string b = dir / (mode + "b.skf");
        ASSERT_EQ(cli({"new", "--mode", mode, "-o", b}).status, 0);
        const std::string a2 = dir / (mode + "a2.skf");
        ASSERT_EQ(RunProgram({"/bin/cp", a, a2}, 10000).status, 0);

        // Identical files give status 0 and no output at all.
        RunResult r = cli({"diff", a, a2});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        r = cli({"diff", a, a2, "--json"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("\"equal\": true"), std::string::npos) << r.out;

        // The set against the defaults: the fields makeSet changed.
        r = cli({"diff", a, b});
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> expected =
            mode == "ts" ? std::vector<std::string>{"Init", "HangUp", "Repeats", "Baudrate",
                                                    "LoginTable[1].Name"}
                         : std::vector<std::string>{"AdrMPI", "AdrMax", "TimeEnd"};
        EXPECT_EQ(fieldsOf(r.out), expected) << r.out;

        // One field.
        ASSERT_EQ(cli({"set", a2, mode == "ts" ? "Parity=8" : "TimeChar=300"}).status, 0);
        r = cli({"diff", a, a2});
        EXPECT_EQ(r.status, 1);
        ASSERT_EQ(lines(r.out).size(), 1u) << r.out;
        // The whole line is compared, so the padding before the left value is checked too.
        EXPECT_EQ(r.out, mode == "ts" ? "Parity                   0 | 8\n"
                                      : "TimeChar                 220 | 300\n");
    }
    // Every field of a DiruRurozev set but the fixed ones.
    const std::string x = dir / "x.skf", y = dir / "y.skf";
    ASSERT_EQ(cli({"new", "--mode", "ts", "-o", x}).status, 0);
    ASSERT_EQ(cli({"new", "--mode", "ts", "-o", y}).status, 0);
    RunResult r = cli({"set",
                       y,
                       "Init=ATZ",
                       "HangUp=ATH",
                       "DialOut=ATX4DP1",
                       "Repeats=1",
                       "RepeatTime=2",
                       "SoftMode=1",
                       "Address=4",
                       "BusBaudrate=19200",
                       "HSA=15",
                       "Baudrate=2400",
                       "Parity=24",
                       "LoginTable[1].Name=A",
                       "LoginTable[2].Name=B",
                       "LoginTable[0].Password=0123456789ABCDEF",
                       "LoginTable[1].Password=0123456789ABCDEF",
                       "LoginTable[2].Password=0123456789ABCDEF",
                       "LoginTable[0].Ringback=1",
                       "LoginTable[1].Ringback=2",
                       "LoginTable[2].Ringback=3"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = cli({"diff", x, y, "--json"});
    EXPECT_EQ(r.status, 1);
    // This is a sample of the changed fields. Each must appear as a JSON object with a "field"
    // key.
    for (const char* f :
         {"Init", "HangUp", "DialOut", "Repeats", "RepeatTime", "SoftMode", "Address",
          "BusBaudrate", "HSA", "Baudrate", "Parity", "LoginTable[1].Name", "LoginTable[2].Name",
          "LoginTable[0].Password", "LoginTable[2].Ringback"}) {
        EXPECT_NE(r.out.find(std::string("{\"field\": \"") + f + "\""), std::string::npos) << f;
    }
    // For a string field, the JSON quotes both values, with x's default on the left.
    EXPECT_NE(r.out.find("{\"field\": \"Init\", \"left\": \"AT&FE1L1M1Q0V1&C1S0=1\", "
                         "\"right\": \"ATZ\"}"),
              std::string::npos)
        << r.out;
    // LoginTable[0].Name was never set, so the text diff must not mention it.
    EXPECT_EQ(cli({"diff", x, y}).out.find("LoginTable[0].Name"), std::string::npos);
}

TEST_F(CliVerifyTest, DiffRefusesSetsOfDifferentModesAndWrongCommandLines) {
    const std::string ts = makeSet("t.skf", "ts");
    const std::string rk = makeSet("r.skf", "rk512");
    // Sets of different modes give status 1, nothing on stdout, and a message naming both files.
    RunResult r = cli({"diff", ts, rk});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(ts), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(rk), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("different adapter modes"), std::string::npos) << r.err;

    // A missing second file is a job failure, 1.
    r = cli({"diff", ts, dir / "missing.skf"});
    EXPECT_EQ(r.status, 1);

    // Each of these must give status 2 and the diff usage text. The cases are: no file, one file
    // with no line, three files, a line beside two files, --port with one file, both --port and
    // --device, --log, and an unknown option.
    const std::vector<std::vector<std::string>> usage = {
        {"diff"},
        {"diff", ts},
        {"diff", ts, rk, ts},
        {"diff", ts, rk, "--device", "/dev/null"},
        {"diff", ts, "--port", "COM9"},
        {"diff", ts, "--port", "COM1", "--device", "/dev/null"},
        {"diff", ts, rk, "--log", dir / "x.log"},
        {"diff", ts, rk, "--bogus"},
    };
    for (const auto& args : usage) {
        r = cli(args);
        // The argument count and the last argument tell the cases apart in a failure message.
        EXPECT_EQ(r.status, 2) << args.size() << " " << args.back();
        EXPECT_NE(r.err.find("Usage: kvr4 diff"), std::string::npos);
    }
}

TEST_F(CliVerifyTest, DiffWithTheAdapterReadsInTheFilesMode) {
    SimProcess sim({"--mode", "ts"});
    ASSERT_TRUE(sim.Ok());
    const std::string set = makeSet("s.skf", "ts");
    // The simulator holds the defaults.
    RunResult r = cli({"diff", set, "--device", sim.Path()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(fieldsOf(r.out), (std::vector<std::string>{"Init", "HangUp", "Repeats", "Baudrate",
                                                         "LoginTable[1].Name"}));
    EXPECT_NE(r.out.find("Repeats                  9 | 3\n"), std::string::npos) << r.out;
    r = cli({"diff", set, "--device", sim.Path(), "--json"});
    // In JSON the right side is labelled "adapter", and a numeric field's values are unquoted.
    EXPECT_NE(r.out.find("\"right\": \"adapter\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"field\": \"Repeats\", \"left\": 9, \"right\": 3}"), std::string::npos)
        << r.out;
    // After the set is written, the adapter matches it and diff gives 0.
    ASSERT_EQ(cli({"write", set, "--device", sim.Path()}).status, 0);
    r = cli({"diff", set, "--device", sim.Path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;

    // An RK512 file against a DiruRurozev adapter: the read in the file's mode fails.
    const std::string rk = makeSet("r.skf", "rk512");
    // A 500 ms answer timeout shortens the failing read, and the run limit is raised to 60 s.
    r = cli({"diff", rk, "--device", sim.Path(), "--answer-timeout", "500"}, 60000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");

    const auto entries = history();
    std::vector<std::string> jobs;
    for (const auto& e : entries) {
        // to_string of the comparison gives "1" for a job that ended with result 0 and "0" for any
        // other result.
        jobs.push_back(e.Job + ":" + std::to_string(e.Result == 0));
    }
    // The five jobs in order are: the text and JSON compares that found differences, the write,
    // the compare that matched, and the failed rk512 compare. Every diff against the adapter is
    // recorded as compare.
    EXPECT_EQ(jobs, (std::vector<std::string>{"compare:0", "compare:0", "write:1", "compare:1",
                                              "compare:0"}));
    // A compare that finds differences records 28, the same result as a verification that found
    // some.
    EXPECT_EQ(entries[0].Result, 28);
    EXPECT_EQ(entries[0].File, set);
    EXPECT_EQ(entries[0].Device, sim.Path());
    // Both hashes are taken from the same file, so they must match.
    EXPECT_EQ(entries[2].Sha256, entries[3].Sha256) << "the same set written and compared";
}

TEST_F(CliVerifyTest, HistoryListsFiltersAndTakesTheLast) {
    // Two simulators are used, so the device filter below has entries to drop.
    SimProcess one({"--mode", "ts"});
    SimProcess two({"--mode", "ts"});
    ASSERT_TRUE(one.Ok());
    ASSERT_TRUE(two.Ok());
    const std::string set = makeSet("h.skf", "ts");
    ASSERT_EQ(cli({"write", set, "--device", one.Path()}).status, 0);
    ASSERT_EQ(cli({"read", "--mode", "ts", "--device", two.Path(), "-o", dir / "r.skf"}).status, 0);
    ASSERT_EQ(cli({"write", set, "--device", two.Path(), "--verify"}).status, 0);
    // A failed job goes in as well.
    EXPECT_EQ(cli({"write", set, "--device", dir / "no-such-device"}).status, 1);

    RunResult r = cli({"history"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Four jobs give four lines. The write with --verify counts as one, as the filtered listing
    // below shows.
    ASSERT_EQ(lines(r.out).size(), 4u) << r.out;
    // A text line joins job, mode, device and outcome with two spaces. The first line is the write
    // to one.
    EXPECT_NE(lines(r.out)[0].find("  write  ts  " + one.Path() + "  OK"), std::string::npos)
        << r.out;
    EXPECT_NE(lines(r.out)[3].find("no-such-device"), std::string::npos);

    // Filtering by two's device leaves its read and its verified write, and the write is recorded
    // as verify.
    r = cli({"history", "--json", "--device", two.Path()});
    ASSERT_EQ(r.status, 0);
    const auto json = lines(r.out);
    ASSERT_EQ(json.size(), 2u) << r.out;
    THistoryEntry e;
    ASSERT_TRUE(ParseHistoryLine(json[0], e)) << json[0];
    EXPECT_EQ(e.Job, "read");
    EXPECT_EQ(e.File, dir / "r.skf");
    // The read entry stores the identity the simulator reported.
    EXPECT_EQ(e.Identity.Name, "KVR4 simulator");
    ASSERT_TRUE(ParseHistoryLine(json[1], e));
    EXPECT_EQ(e.Job, "verify");
    EXPECT_EQ(e.Result, 0);

    // --last 1 keeps only the newest entry, the failed write.
    r = cli({"history", "--last", "1", "--json"});
    ASSERT_EQ(lines(r.out).size(), 1u);
    ASSERT_TRUE(ParseHistoryLine(lines(r.out)[0], e));
    EXPECT_NE(e.Result, 0);
    EXPECT_EQ(e.Job, "write");

    // A count of 0, a non-numeric count and a stray argument are each usage errors, 2.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"history", "--last", "0"}, {"history", "--last", "x"}, {"history", "extra"}}) {
        EXPECT_EQ(cli(bad).status, 2) << bad.back();
    }
}

} // namespace
} // namespace kvr4
