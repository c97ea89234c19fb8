// The file commands of the kvr4 program, run as a separate process on temporary folders.
#include "params/ParamFile.h"
#include "params/TapExport.h"

#include "../params/ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace kvr4 {
namespace {

using test::Image;
using test::RecordBytes;
using test::TempFolder;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Kvr4 : public ::testing::Test {
protected:
    Result run(const std::vector<std::string>& args) {
        std::string command = "cd " + ShellQuoted(dir.path()) + " && " +
                              ShellQuoted(std::string(KVR4_BIN_DIR) + "/kvr4");
        for (const std::string& a : args)
            command += " " + ShellQuoted(a);
        command += " >.out 2>.err </dev/null";
        const int raw = std::system(command.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = dir.read(".out");
        r.err = dir.read(".err");
        return r;
    }
    std::string file(const std::string& name) const { return dir.read(name); }
    bool exists(const std::string& name) const { return std::ifstream(dir.file(name)).good(); }

    TempFolder dir;
};

TEST_F(Kvr4, NewWritesTheDefaultsOfEachMode) {
    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "rk.skf"}).status, 0);
    ASSERT_EQ(run({"new", "--mode=ts", "--output", "ts.skf"}).status, 0);
    ParamSetRecord rk;
    SetRkDefaults(rk);
    std::string expected = RecordBytes(rk);
    expected.replace(0, 16, Image().header(0x0210, 1).bytes().substr(0, 16));
    EXPECT_EQ(file("rk.skf"), expected);
    ParamSetRecord ts;
    SetTsDefaults(ts);
    expected = RecordBytes(ts);
    expected.replace(0, 16, Image().header(0x0210, 2).bytes().substr(0, 16));
    EXPECT_EQ(file("ts.skf"), expected);
}

TEST_F(Kvr4, NewRefusesBadUseAndExistingFiles) {
    EXPECT_EQ(run({"new", "-o", "x.skf"}).status, 2);
    EXPECT_EQ(run({"new", "--mode", "rs232", "-o", "x.skf"}).status, 2);
    EXPECT_EQ(run({"new", "--mode", "ts", "-o", "x.skf", "--colour"}).status, 2);
    EXPECT_FALSE(exists("x.skf"));

    dir.write("keep.skf", "precious");
    const Result r = run({"new", "--mode", "ts", "-o", "keep.skf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("keep.skf"), std::string::npos);
    EXPECT_EQ(file("keep.skf"), "precious");
    EXPECT_EQ(run({"new", "--mode", "ts", "-o", "keep.skf", "--force"}).status, 0);
    EXPECT_EQ(file("keep.skf").size(), 295u);
}

TEST_F(Kvr4, ShowPrintsEveryFieldAndJsonUsesTheFieldNames) {
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "ts.skf"}).status, 0);
    ASSERT_EQ(run({"set", "ts.skf", "LoginTable[2].Ringback=07\"11", "Init=AT\xFC"}).status, 0);
    const Result text = run({"show", "ts.skf"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* line : {"FormatVersion            0x0210\n", "HSA                      31\n",
                             "LoginTable[0].Name       \"ADMIN\"\n"})
        EXPECT_NE(text.out.find(line), std::string::npos) << line;

    const Result json = run({"show", "ts.skf", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    for (const char* part :
         {"\"AdapterMode\": 2", "\"BusBaudrate\": 187500", "\"Init\": \"AT\xC3\xBC\"",
          "\"LoginTable\": [\n    {\"Name\": \"ADMIN\", \"Password\": \"0000000000000000\", "
          "\"Ringback\": \"\"}",
          "{\"Name\": \"\", \"Password\": \"0000000000000000\", \"Ringback\": \"07\\\"11\"}\n  ]"})
        EXPECT_NE(json.out.find(part), std::string::npos) << part << "\n" << json.out;
    EXPECT_EQ(json.out.find("AdrMPI"), std::string::npos);

    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "rk.skf"}).status, 0);
    const Result rk = run({"show", "--json", "rk.skf"});
    EXPECT_NE(rk.out.find("\"RkMarker\": [0, 0],\n  \"AdrMPI\": 5"), std::string::npos) << rk.out;
    EXPECT_EQ(rk.out.find("LoginTable"), std::string::npos);
}

TEST_F(Kvr4, ShowReportsUnreadableFilesWithTheReadCode) {
    dir.write("bad.skf", Image().header(0x0210, 2).text(0, "XRVC").bytes());
    Result r = run({"show", "bad.skf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Read7"), std::string::npos) << r.err;
    r = run({"show", "missing.skf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.skf"), std::string::npos) << r.err;
    dir.write("nomode.skf", Image().header(0x0210, 7).bytes());
    EXPECT_EQ(run({"show", "nomode.skf"}).status, 1);
    EXPECT_EQ(run({"show", "nomode.skf", "--mode", "ts"}).status, 0);
}

TEST_F(Kvr4, SetChangesFieldsAndKeepsEverythingElse) {
    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "rk.skf"}).status, 0);
    // AdrMPI above the current AdrMax is fine when AdrMax rises in the same call.
    const Result r = run({"set", "rk.skf", "AdrMPI=100", "adrmax=126", "TimeEnd=15000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image expected = Image()
                               .header(0x0210, 1)
                               .u16(36, 100)
                               .u16(38, 2)
                               .u16(40, 126)
                               .u16(42, 220)
                               .u16(44, 15000)
                               .u16(46, 550)
                               .u16(48, 550)
                               .u16(50, 1000)
                               .u16(52, 1000);
    EXPECT_EQ(file("rk.skf"), expected.bytes());
}

struct RefusedCase {
    const char* mode;
    std::vector<std::string> assignments;
    const char* named; // what the message must name
};

TEST_F(Kvr4, SetRefusesBadValuesNamingFieldAndAllowedValuesAndLeavesTheFile) {
    const RefusedCase cases[] = {
        {"rk512", {"TimeChar=2001"}, "TimeChar"},
        {"rk512", {"TimeChar=2001"}, "160..2000"},
        {"rk512", {"AdrMax=64"}, "15, 31, 63, 126"},
        {"rk512", {"AdrMPI=16"}, "0..15"},
        {"rk512", {"AdrCPU=5"}, "AdrCPU"},
        {"rk512", {"TimeEnd=3000", "TimeAnswer=x"}, "TimeAnswer"},
        {"rk512", {"Init=ATZ"}, "Init"},
        {"rk512", {"NoSuchField=1"}, "NoSuchField"},
        {"ts", {"Baudrate=1200"}, "2400, 4800, 9600, 19200, 38400, 57600, 115200"},
        {"ts", {"Parity=16"}, "Parity"},
        {"ts", {"Address=32"}, "0..31"},
        {"ts", {"HangUp=123456789012"}, "HangUp"},
        {"ts", {"DialOut=ATX3DT12345678"}, "DialOut"},
        {"ts", {"LoginTable[0].Name=boss"}, "LoginTable[0].Name"},
        {"ts", {"LoginTable[1].Password=secret"}, "LoginTable[1].Password"},
        {"ts", {"AdapterMode=1"}, "AdapterMode"},
    };
    for (const RefusedCase& c : cases) {
        ASSERT_EQ(run({"new", "--mode", c.mode, "-o", "set.skf", "--force"}).status, 0);
        const std::string before = file("set.skf");
        std::vector<std::string> args = {"set", "set.skf"};
        args.insert(args.end(), c.assignments.begin(), c.assignments.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 1) << c.assignments.back();
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.named << " in: " << r.err;
        EXPECT_EQ(file("set.skf"), before) << c.assignments.back();
    }
    EXPECT_EQ(run({"set", "set.skf", "Repeats"}).status, 2);
    EXPECT_EQ(run({"set", "set.skf"}).status, 2);
}

TEST_F(Kvr4, SetKeepsTheOldFileAsBakWhenTheSettingsAskForIt) {
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "set.skf"}).status, 0);
    const std::string first = file("set.skf");
    dir.write("on.ini", "[Application]\nBackup=Ja\n");
    dir.write("off.ini", "[Application]\nBackup=Nein\n");
    ASSERT_EQ(run({"--settings", "off.ini", "set", "set.skf", "Repeats=7"}).status, 0);
    EXPECT_FALSE(exists("set.bak"));
    const std::string second = file("set.skf");
    ASSERT_EQ(run({"--settings", "on.ini", "set", "set.skf", "Repeats=8"}).status, 0);
    EXPECT_EQ(file("set.bak"), second);
    EXPECT_NE(second, first);
    EXPECT_EQ(static_cast<unsigned char>(file("set.skf")[100]), 8);
}

TEST_F(Kvr4, ExportImportAndConvert) {
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "ts.skf"}).status, 0);
    ASSERT_EQ(run({"set", "ts.skf", "SoftMode=yes", "LoginTable[1].Name=anna"}).status, 0);
    ASSERT_EQ(run({"export", "ts.skf", "ts.tap"}).status, 0);
    ParamSetRecord record{};
    ASSERT_EQ(LoadParamFile(dir.file("ts.skf"), record), 0);
    EXPECT_EQ(file("ts.tap"), ComposeTapText(record));
    EXPECT_EQ(run({"export", "ts.skf", "ts.tap"}).status, 1); // exists, no --force

    ASSERT_EQ(run({"import", "ts.tap", "-o", "back.skf"}).status, 0);
    EXPECT_EQ(file("back.skf"), file("ts.skf"));

    dir.write("bad.tap", "[TS Adapter Parametration]\nVersion=V5.0\n[Bus Parameter]\nHSA=x1\n");
    Result r = run({"import", "bad.tap", "-o", "bad.skf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'x1'"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("bad.skf"));
    dir.write("old.tap", "[TS Adapter Parametration]\nVersion=v5.0\n");
    EXPECT_EQ(run({"import", "old.tap", "-o", "bad.skf"}).status, 1);
    EXPECT_FALSE(exists("bad.skf"));

    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "rk.skf"}).status, 0);
    EXPECT_EQ(run({"export", "rk.skf", "rk.tap"}).status, 1);
    EXPECT_FALSE(exists("rk.tap"));

    dir.write("old.skf", Image().header(0x0200, 0).u16(36, 9).text(60, "ignored").bytes());
    ASSERT_EQ(run({"convert", "old.skf", "-o", "new.skf"}).status, 0);
    EXPECT_EQ(file("new.skf"), Image().header(0x0210, 1).u16(36, 9).bytes());
}

TEST_F(Kvr4, EveryCommandExplainsItselfWithHelp) {
    const Result overview = run({"--help"});
    ASSERT_EQ(overview.status, 0);
    for (const char* name : {"new", "show", "set", "export", "import", "convert"}) {
        EXPECT_NE(overview.out.find(std::string("  ") + name + " "), std::string::npos) << name;
        const Result r = run({name, "--help"});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out.rfind(std::string("Usage: kvr4 ") + name, 0), 0u) << r.out;
    }
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"frobnicate"}).status, 2);
    EXPECT_EQ(run({"--version"}).status, 0);
}

} // namespace
} // namespace kvr4
