// Write with verification, the set as the adapter stores it, and the comparison of sets:
// the mapping and the field comparison on their own, then the verifying job end to end
// against the adapter simulator with the faults that make a verification fail.

#include "jobs/VerifyJob.h"
#include "jobs/Auftrag.h"
#include "jobs/AuftragMonitor.h"
#include "jobs/StepLists.h"
#include "language/TextLookup.h"
#include "params/Data.h"
#include "params/FieldTable.h"
#include "params/ParamFile.h"
#include "params/RecordDiff.h"

#include "SimProcess.h"
#include "testkit/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace kvr4 {
namespace {

using namespace std::chrono_literals;

// The values are picked to pass the telegram mappings unchanged: Repeats is below 256, baud 9600
// and bus 19200 both have codes, SoftMode is 1 and the password is upper-case hex. The adapter
// therefore holds this set as it is. The password is copied as 16 characters without a terminator.
ParamSetRecord tsSet() {
    ParamSetRecord r{};
    SetTsDefaults(r);
    r.Header.AdapterMode = HeaderModeValue(AdapterMode::Ts);
    std::strcpy(r.Ts.Init, "ATZ&C1");
    std::strcpy(r.Ts.HangUp, "+++ATH0+");
    std::strcpy(r.Ts.DialOut, "ATX4DP0815");
    r.Ts.Repeats = 7;
    r.Ts.RepeatTime = 3600;
    r.Ts.SoftMode = 1;
    r.Ts.Address = 3;
    r.Ts.BusBaudrate = 19200;
    r.Ts.HSA = 126;
    r.Ts.Baudrate = 9600;
    r.Ts.Parity = 24;
    std::strcpy(r.Ts.LoginTable[1].Name, "SERVICE");
    std::memcpy(r.Ts.LoginTable[1].Password, "0123456789ABCDEF", 16);
    std::strcpy(r.Ts.LoginTable[2].Ringback, "004912345678");
    return r;
}

// Starts from the RK512 defaults and changes four words, the four fields that keep-old reports
// below.
ParamSetRecord rkSet() {
    ParamSetRecord r{};
    SetRkDefaults(r);
    r.Header.AdapterMode = HeaderModeValue(AdapterMode::Rk512);
    r.Rk.AdrMPI = 9;
    r.Rk.AdrCPU = 4;
    r.Rk.AdrMax = 126;
    r.Rk.TimeEnd = 15000;
    return r;
}

// Keeps the order of the differences, which the tests compare.
std::vector<std::string> fieldNames(const std::vector<TFieldDifference>& d) {
    std::vector<std::string> out;
    for (const auto& x : d) {
        out.push_back(x.Field);
    }
    return out;
}

// ------------------------------------------------------------------- the set as stored

TEST(AsAdapterStores, AppliesTheMappingsOfTheTelegrams) {
    // The stored set is what the telegrams make of each field, as the cases below trace. Fields
    // the telegrams never carry, and the header, keep the record's values.
    ParamSetRecord r = tsSet();
    r.Ts.Repeats = 300;      // only the low byte travels
    r.Ts.Baudrate = 1234;    // no code: 0, which reads as 2400
    r.Ts.BusBaudrate = 9600; // code 0 reads as 187500
    r.Ts.SoftMode = 5;       // any non-zero value is 1
    std::memcpy(r.Ts.LoginTable[2].Password, "abcdef0123456789", 16); // a..f pack as 0
    r.Ts.NetType = 7;                                                 // never travels: stays
    r.Ts.TsVersion = 0x1234;                                          // never travels: stays
    const ParamSetRecord s = AsAdapterStores(r, AdapterMode::Ts);
    EXPECT_EQ(+s.Ts.Repeats, 300 & 0xFF);
    EXPECT_EQ(+s.Ts.Baudrate, 2400u);
    EXPECT_EQ(+s.Ts.BusBaudrate, 187500u);
    EXPECT_EQ(+s.Ts.SoftMode, 1);
    EXPECT_STREQ(s.Ts.LoginTable[2].Password, "0000000123456789");
    EXPECT_STREQ(s.Ts.HangUp, "+++ATH0+") << "the 7-bit hang-up characters come back as sent";
    EXPECT_STREQ(s.Ts.Init, "ATZ&C1");
    EXPECT_EQ(+s.Ts.NetType, 7);
    EXPECT_EQ(+s.Ts.TsVersion, 0x1234);
    EXPECT_EQ(std::memcmp(&s.Header, &r.Header, sizeof r.Header), 0);

    // A hang-up character with bit 7 set goes out unchanged and comes back without it.
    r.Ts.HangUp[0] = static_cast<char>(0xC1);
    // 0xC1 with bit 7 off is 0x41.
    EXPECT_EQ(static_cast<unsigned char>(AsAdapterStores(r, AdapterMode::Ts).Ts.HangUp[0]), 0x41);
}

TEST(AsAdapterStores, Rk512KeepsTheWordsAndPutsTheFixedMarker) {
    ParamSetRecord r = rkSet();
    r.Rk.RkMarker[0] = 0x1111;
    // Only the two marker words change, to 0x55AA and 0xAA55. Every byte of the RK part from
    // offset 4 on matches.
    const ParamSetRecord s = AsAdapterStores(r, AdapterMode::Rk512);
    EXPECT_EQ(+s.Rk.RkMarker[0], 0x55AA);
    EXPECT_EQ(+s.Rk.RkMarker[1], 0xAA55);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&s.Rk) + 4,
                          reinterpret_cast<const char*>(&r.Rk) + 4, sizeof r.Rk - 4),
              0);
}

// ------------------------------------------------------------------- field comparison

TEST(DiffRecords, IdenticalSetsHaveNoDifference) {
    EXPECT_TRUE(DiffRecords(tsSet(), tsSet()).empty());
    EXPECT_TRUE(DiffRecords(rkSet(), rkSet()).empty());
    // Bytes behind a terminator are neither shown nor sent.
    ParamSetRecord a = tsSet();
    ParamSetRecord b = a;
    // Index 30 lies past the terminator of "ATZ&C1".
    b.Ts.Init[30] = 'Q';
    EXPECT_TRUE(DiffRecords(a, b).empty());
}

TEST(DiffRecords, OneFieldInTheFormsOfShow) {
    struct Case {
        void (*change)(ParamSetRecord&);
        const char* field;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {[](ParamSetRecord& r) { r.Ts.Repeats = 8; }, "Repeats", "7", "8"},
        {[](ParamSetRecord& r) { std::strcpy(r.Ts.Init, "AT\"Q\\\x01\xE9"); }, "Init", "\"ATZ&C1\"",
         "\"AT\\\"Q\\\\\\x01\xC3\xA9\""},
        {[](ParamSetRecord& r) { std::strcpy(r.Ts.LoginTable[2].Name, "X"); }, "LoginTable[2].Name",
         "\"\"", "\"X\""},
        {[](ParamSetRecord& r) { r.Ts.TsVersion = 0x0501; }, "TsVersion", "1280", "1281"},
    };
    for (const Case& c : cases) {
        const ParamSetRecord left = tsSet();
        ParamSetRecord right = left;
        c.change(right);
        const auto d = DiffRecords(left, right);
        ASSERT_EQ(d.size(), 1u) << c.field;
        EXPECT_EQ(d[0].Field, c.field);
        EXPECT_EQ(d[0].Left, c.left);
        EXPECT_EQ(d[0].Right, c.right);
        const FieldInfo* f = FindField(c.field);
        ASSERT_NE(f, nullptr);
        // The Right text must equal ShownValue of the field that FindField finds under the
        // reported name.
        EXPECT_EQ(d[0].Right, ShownValue(right, *f));
    }
}

TEST(DiffRecords, EveryFieldOfTheBodyAndNothingOfTheHeader) {
    for (const AdapterMode mode : {AdapterMode::Ts, AdapterMode::Rk512}) {
        ParamSetRecord left = mode == AdapterMode::Ts ? tsSet() : rkSet();
        ParamSetRecord right = left;
        std::set<std::string> expected;
        for (const FieldInfo* f : FieldsOfMode(mode)) {
            if (f->group == FieldGroup::Header) {
                continue;
            }
            // Each body field changes at its first byte: numbers by adding one to it, and strings
            // by becoming the single character Z, or Y where Z was already first. The RkMarker
            // words change too but stay out of the expected names. The header values set below
            // must not appear at all.
            std::uint8_t* p = right.bytes() + f->offset;
            if (f->kind == FieldKind::U8 || f->kind == FieldKind::U16 ||
                f->kind == FieldKind::U32) {
                p[0] = static_cast<std::uint8_t>(p[0] + 1);
            } else {
                p[0] = p[0] == 'Z' ? 'Y' : 'Z';
                p[1] = 0;
            }
            if (f->name.rfind("RkMarker", 0) != 0) {
                expected.insert(std::string(f->name));
            }
        }
        right.Header.AdapterMode = 77;
        right.Header.FormatVersion = 1;
        const auto names = fieldNames(DiffRecords(left, right, mode));
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
        EXPECT_EQ(names.size(), expected.size());
        // Differences come in ascending record offset.
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& a, const auto& b) {
            return FindField(a)->offset < FindField(b)->offset;
        })) << "in record order";
    }
}

TEST(CompareWithAdapter, ComparesAsStoredAndShowsTheSetsOwnValue) {
    ParamSetRecord set = tsSet();
    set.Ts.Repeats = 300;
    set.Ts.NetType = 0;
    // held starts as the stored form. NetType and TsVersion then change there without showing up
    // as differences.
    ParamSetRecord held = AsAdapterStores(set, AdapterMode::Ts);
    held.Ts.NetType = 5;      // does not travel: no difference
    held.Ts.TsVersion = 0x77; // does not travel either
    EXPECT_TRUE(CompareWithAdapter(set, held, AdapterMode::Ts).empty())
        << "300 goes out as 44 and is held as 44: the adapter holds what was written";

    // Once held truly differs, Left shows the set's own 300 rather than its stored form. The
    // fields come in record order, Repeats before Parity.
    held.Ts.Repeats = 45;
    held.Ts.Parity = 8;
    const auto d = CompareWithAdapter(set, held, AdapterMode::Ts);
    ASSERT_EQ(fieldNames(d), (std::vector<std::string>{"Repeats", "Parity"}));
    EXPECT_EQ(d[0].Left, "300");
    EXPECT_EQ(d[0].Right, "45");
    EXPECT_EQ(d[1].Left, "24");
    EXPECT_EQ(d[1].Right, "8");

    ParamSetRecord rk = rkSet();
    ParamSetRecord rkHeld = AsAdapterStores(rk, AdapterMode::Rk512);
    rkHeld.Rk.RkMarker[0] = 1;
    EXPECT_TRUE(CompareWithAdapter(rk, rkHeld, AdapterMode::Rk512).empty())
        << "the markers are no parameter";
}

TEST(RecordSha256, IsTheDigestOfTheSavedFile) {
    char name[] = "/tmp/kvr4-sha-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    ParamSetRecord r = tsSet();
    // The header is cleared before both the digest and the save, so both work on the same record.
    r.Header = {};
    const std::string digest = RecordSha256(r, AdapterMode::Ts);
    ASSERT_EQ(StoreParamFile(name, AdapterMode::Ts, r), 0);
    // sha256sum prints the 64 hex digits first, then the file name.
    const test::RunResult sum = test::RunProgram({"/usr/bin/sha256sum", name}, 10000);
    unlink(name);
    ASSERT_EQ(sum.status, 0);
    EXPECT_EQ(sum.out.substr(0, 64), digest);
    EXPECT_NE(RecordSha256(r, AdapterMode::Rk512), digest) << "the mode is part of the image";
}

// ------------------------------------------------------------------- the step lists

// The status lines a list shows, in order, and its telegram steps.
struct ListShape {
    std::vector<int> status;
    std::vector<int> telegrams;
};
// Builds the verify list on a freshly reset engine and sorts its steps. A status-text step
// contributes its text number, and a step in the range soRkFetch to soVerify contributes its
// operation.
ListShape shapeOf(AdapterMode mode) {
    TAuftrag engine;
    engine.Reset();
    AppendVerifySteps(engine, mode);
    ListShape shape;
    for (int i = 0; i < engine.Rec().StepCount; ++i) {
        const int op = engine.Rec().StepOp[static_cast<std::size_t>(i)];
        const int arg = engine.Rec().StepArg[static_cast<std::size_t>(i)];
        if (op == soStatusText) {
            shape.status.push_back(arg);
        } else if (op >= soRkFetch && op <= soVerify) {
            shape.telegrams.push_back(op);
        }
    }
    return shape;
}

TEST(VerifySteps, WriteThenReadBackThenCompareEachWithItsStatusLine) {
    const ListShape ts = shapeOf(AdapterMode::Ts);
    // The TS list identifies the adapter, writes blocks 26 to 29, reads 22 to 25 back and
    // compares, in that order. The RK512 list sends, fetches and compares.
    EXPECT_EQ(ts.status,
              (std::vector<int>{2001, 2100, 2103, 2105, 2107, 2109, 2112, 2114, 2116, 2118, 2110}));
    EXPECT_EQ(ts.telegrams,
              (std::vector<int>{soTsIdent, 26, 27, 28, 29, 22, 23, 24, 25, soVerify}));
    const ListShape rk = shapeOf(AdapterMode::Rk512);
    EXPECT_EQ(rk.status, (std::vector<int>{2002, 2003, 2110}));
    EXPECT_EQ(rk.telegrams, (std::vector<int>{soRkSend, soRkFetch, soVerify}));
    // Every status line has its text in both languages.
    for (const int n : ts.status) {
        for (const char* file : {"KVR4par_EM.LTC", "KVR4par_DM.LTC"}) {
            // grep -c counts the lines beginning with bnInfo<n>, so each text must appear exactly
            // once in each file.
            const test::RunResult grep =
                test::RunProgram({"/bin/grep", "-c", "^bnInfo" + std::to_string(n) + ",",
                                  std::string(KVR4_SOURCE_DIR) + "/resources/lang/" + file},
                                 10000);
            EXPECT_EQ(grep.out, "1\n") << n << " in " << file;
        }
    }
}

// ------------------------------------------------------------------- against the simulator

class TempFile {
public:
    // Keeps only a unique name: the file mkstemp creates is removed at once, holdSet writes it
    // again, and the destructor removes whatever is there then.
    TempFile() {
        char name[] = "/tmp/kvr4-verify-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            path = name;
            unlink(name);
        }
    }
    ~TempFile() {
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    std::string path;
};

class VerifySimTest : public ::testing::Test {
protected:
    // A shorter answer timeout keeps the cases that wait for a missing answer short. TearDown sets
    // it to 5000 ms for the tests that follow.
    void SetUp() override { Auftrag().SetAnswerTimeout(1500ms); }
    void TearDown() override { Auftrag().SetAnswerTimeout(5000ms); }

    TJobOutcome run(TJobKind kind, AdapterMode mode, const test::SimProcess& sim,
                    ParamSetRecord& record) {
        AuftragTarget target;
        target.DevicePath = sim.Path();
        recorder.shown.clear();
        const auto start = std::chrono::steady_clock::now();
        // The recorder is cleared above so that shown holds only this job's messages. The window's
        // predicate turns true after 30 s.
        TLoopWindow window([&] { return std::chrono::steady_clock::now() - start > 30s; }, {});
        return RunJob(kind, mode, record, target, window);
    }

    test::MessageRecorder recorder;
};

// A state file holding `held` for a simulator of the mode.
void holdSet(const std::string& path, AdapterMode mode, ParamSetRecord held) {
    // A failing ASSERT here returns only from this helper, and the test goes on.
    ASSERT_EQ(StoreParamFile(path, mode, held), 0);
}

TEST_F(VerifySimTest, GoodWriteVerifiesInBothModes) {
    struct Case {
        const char* mode;
        AdapterMode jobMode;
        ParamSetRecord set;
    };
    const Case cases[] = {
        {"ts", AdapterMode::Ts, tsSet()},
        {"rk512", AdapterMode::Rk512, rkSet()},
    };
    for (const Case& c : cases) {
        // Each case runs a fresh simulator. The verify job writes, reads back and compares, and
        // the record passed in must come back unchanged.
        test::SimProcess sim({"--mode", c.mode});
        ASSERT_TRUE(sim.Ok());
        ParamSetRecord record = c.set;
        const TJobOutcome out = run(TJobKind::Verify, c.jobMode, sim, record);
        EXPECT_TRUE(out.Ok) << c.mode << ": result " << out.Result;
        EXPECT_TRUE(out.Differences.empty()) << c.mode;
        EXPECT_EQ(std::memcmp(&record, &c.set, sizeof record), 0) << "the set written stays";
        // Only TS has an identification telegram, and its fields are what the simulator reports.
        // RK512 shows a single bnReady message and no identity.
        if (c.jobMode == AdapterMode::Ts) {
            EXPECT_EQ(out.Identity.Type, "TS/MPI");
            EXPECT_EQ(out.Identity.Version1, "V05.00");
            EXPECT_EQ(out.Identity.Version2, "V02.00");
            EXPECT_EQ(out.Identity.Name, "KVR4 simulator");
            EXPECT_TRUE(recorder.shown.empty());
            EXPECT_EQ(std::string(out.ReadBack.Ts.Init), "ATZ&C1");
        } else {
            EXPECT_TRUE(out.Identity.Empty());
            ASSERT_EQ(recorder.shown.size(), 1u);
            EXPECT_EQ(recorder.shown[0].key, "bnReady");
            EXPECT_EQ(+out.ReadBack.Rk.AdrMPI, 9);
        }
    }
}

TEST_F(VerifySimTest, AdapterThatKeepsItsOldSetOrStoresAFieldWrongFailsNamingTheFields) {
    struct Case {
        const char* mode;
        AdapterMode jobMode;
        const char* fault;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        // The simulator starts from the defaults; the set written differs in these fields.
        {"ts",
         AdapterMode::Ts,
         "keep-old",
         {"Init", "HangUp", "DialOut", "Repeats", "RepeatTime", "SoftMode", "Address",
          "BusBaudrate", "HSA", "Baudrate", "Parity", "LoginTable[1].Name",
          "LoginTable[1].Password", "LoginTable[2].Ringback"}},
        {"ts", AdapterMode::Ts, "store-wrong", {"Repeats"}},
        {"rk512", AdapterMode::Rk512, "keep-old", {"AdrMPI", "AdrCPU", "AdrMax", "TimeEnd"}},
        {"rk512", AdapterMode::Rk512, "store-wrong", {"TimeAnswer"}},
    };
    for (const Case& c : cases) {
        TempFile state;
        // The state file makes the simulator begin from the defaults of the mode.
        ParamSetRecord defaults{};
        if (c.jobMode == AdapterMode::Ts) {
            SetTsDefaults(defaults);
        } else {
            SetRkDefaults(defaults);
        }
        holdSet(state.path, c.jobMode, defaults);
        test::SimProcess sim({"--mode", c.mode, "--state", state.path, "--fault", c.fault});
        ASSERT_TRUE(sim.Ok());
        ParamSetRecord record = c.jobMode == AdapterMode::Ts ? tsSet() : rkSet();
        const TJobOutcome out = run(TJobKind::Verify, c.jobMode, sim, record);
        EXPECT_FALSE(out.Ok) << c.mode << " " << c.fault;
        EXPECT_EQ(out.Result, kResultVerifyDiffers) << c.mode << " " << c.fault;
        // keep-old lists every field where the test set differs from the defaults, in record
        // order. store-wrong lists the one field the simulator alters.
        EXPECT_EQ(fieldNames(out.Differences), c.fields) << c.mode << " " << c.fault;
        ASSERT_EQ(recorder.shown.size(), 1u) << c.mode << " " << c.fault;
        EXPECT_EQ(recorder.shown[0].text, AuftragErrorMessage(kResultVerifyDiffers, Auftrag()));
        // Left is the set's value and Right what the simulator stored: Repeats 7 became 8, and
        // TimeAnswer 1000 became 1100.
        if (std::string(c.fault) == "store-wrong") {
            const TFieldDifference& d = out.Differences[0];
            EXPECT_EQ(d.Left, c.jobMode == AdapterMode::Ts ? "7" : "1000");
            EXPECT_EQ(d.Right, c.jobMode == AdapterMode::Ts ? "8" : "1100");
        }
    }
}

// A verification whose read-back breaks off fails with the read's own error, as a plain read
// against the same fault does, and reports no differences.
TEST_F(VerifySimTest, ReadBackThatFailsGivesTheReadsErrorNotADifference) {
    struct Case {
        const char* mode;
        AdapterMode jobMode;
        const char* readFault;   // the fault on the plain read's first request
        const char* verifyFault; // the same fault on the first read-back request
    };
    const Case cases[] = {
        {"ts", AdapterMode::Ts, "no-answer@1", "no-answer@5"},
        {"ts", AdapterMode::Ts, "hangup@1", "hangup@5"},
        {"rk512", AdapterMode::Rk512, "rk-error", "rk-error@1"},
        {"rk512", AdapterMode::Rk512, "hangup", "hangup@1"},
    };
    for (const Case& c : cases) {
        // The inner block stops the first simulator before the second starts. The plain read's
        // result is the error the verification must report.
        int readResult = 0;
        {
            test::SimProcess sim({"--mode", c.mode, "--fault", c.readFault});
            ASSERT_TRUE(sim.Ok());
            ParamSetRecord record{};
            const TJobOutcome out = run(TJobKind::Read, c.jobMode, sim, record);
            ASSERT_FALSE(out.Ok) << c.readFault;
            readResult = out.Result;
        }
        test::SimProcess sim({"--mode", c.mode, "--fault", c.verifyFault});
        ASSERT_TRUE(sim.Ok());
        ParamSetRecord record = c.jobMode == AdapterMode::Ts ? tsSet() : rkSet();
        const TJobOutcome out = run(TJobKind::Verify, c.jobMode, sim, record);
        EXPECT_FALSE(out.Ok) << c.verifyFault;
        // The read-back error is passed through as it is, not turned into kResultVerifyDiffers,
        // and no differences are reported.
        EXPECT_NE(out.Result, kResultVerifyDiffers) << c.verifyFault;
        EXPECT_EQ(out.Result, readResult) << c.mode << " " << c.verifyFault;
        EXPECT_TRUE(out.Differences.empty()) << c.verifyFault;
    }
}

} // namespace
} // namespace kvr4
