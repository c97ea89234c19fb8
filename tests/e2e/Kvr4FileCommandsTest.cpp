// The file commands of the kvr4 program, run as a separate process on temporary folders.
#include "params/ParamFile.h"
#include "params/TapExport.h"

#include "../params/ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace kvr4 {
namespace {

using test::Image;
using test::RecordBytes;
using test::TempDir;

// status stays -1 when the process did not exit normally.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Wraps in single quotes and turns each quote into '\'' , so it's becomes 'it'\''s' and the shell
// passes any name unchanged.
std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class Kvr4 : public ::testing::Test {
protected:
    // Runs kvr4 in the folder with `env` (assignments for env(1), "-u NAME" to unset) in front,
    // its output going to `out`.
    Result run(const std::vector<std::string>& args, const std::string& env = "",
               const std::string& out = ".out") {
        // Runs in the temporary folder so relative file names in the arguments and the
        // redirections refer to it; env is put unquoted so several assignments or -u options split
        // into words.
        std::string command = "cd " + ShellQuoted(dir.path()) + " && env " + env + " " +
                              ShellQuoted(std::string(KVR4_BIN_DIR) + "/kvr4");
        for (const std::string& a : args)
            command += " " + ShellQuoted(a);
        // stdin from /dev/null so a program waiting for input ends instead of hanging the test.
        command += " >" + ShellQuoted(out) + " 2>.err </dev/null";
        const int raw = std::system(command.c_str());
        Result r;
        // A process ended by a signal reports -1, which no expected status matches.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // Always reads .out, even when output went elsewhere.
        r.out = dir.read(".out");
        r.err = dir.read(".err");
        return r;
    }
    std::string file(const std::string& name) const { return dir.read(name); }
    bool exists(const std::string& name) const { return std::ifstream(dir.file(name)).good(); }

    TempDir dir;
};

// Also covers both option spellings, separate -o/--mode and --mode=/--output.
TEST_F(Kvr4, NewWritesTheDefaultsOfEachMode) {
    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "rk.skf"}).status, 0);
    ASSERT_EQ(run({"new", "--mode=ts", "--output", "ts.skf"}).status, 0);
    ParamSetRecord rk;
    SetRkDefaults(rk);
    std::string expected = RecordBytes(rk);
    // The expected file is the defaults record with its first 16 bytes replaced by a header of
    // format 0x0210 and the mode: 1 for rk512, 2 for ts.
    expected.replace(0, 16, Image().header(0x0210, 1).bytes().substr(0, 16));
    EXPECT_EQ(file("rk.skf"), expected);
    ParamSetRecord ts;
    SetTsDefaults(ts);
    expected = RecordBytes(ts);
    expected.replace(0, 16, Image().header(0x0210, 2).bytes().substr(0, 16));
    EXPECT_EQ(file("ts.skf"), expected);
}

// A missing --mode, an unknown mode and an unknown option are usage errors (2), and none of them
// creates the file.
TEST_F(Kvr4, NewRefusesBadUseAndExistingFiles) {
    EXPECT_EQ(run({"new", "-o", "x.skf"}).status, 2);
    EXPECT_EQ(run({"new", "--mode", "rs232", "-o", "x.skf"}).status, 2);
    EXPECT_EQ(run({"new", "--mode", "ts", "-o", "x.skf", "--colour"}).status, 2);
    EXPECT_FALSE(exists("x.skf"));

    dir.write("keep.skf", "precious");
    const Result r = run({"new", "--mode", "ts", "-o", "keep.skf"});
    // An existing file without --force is a failure (1) that names the file and leaves its
    // contents.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("keep.skf"), std::string::npos);
    EXPECT_EQ(file("keep.skf"), "precious");
    EXPECT_EQ(run({"new", "--mode", "ts", "-o", "keep.skf", "--force"}).status, 0);
    // With --force the old content is replaced by a full set of this size.
    EXPECT_EQ(file("keep.skf").size(), 295u);
}

TEST_F(Kvr4, ShowPrintsEveryFieldAndJsonUsesTheFieldNames) {
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "ts.skf"}).status, 0);
    // The ringback holds a double quote and Init a UTF-8 ü, to check escaping and encoding in both
    // outputs.
    ASSERT_EQ(run({"set", "ts.skf", "LoginTable[2].Ringback=07\"11", "Init=AT\xC3\xBC"}).status, 0);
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
    // A ts set's JSON carries no rk512 fields, and below an rk512 set's carries no LoginTable.
    EXPECT_EQ(json.out.find("AdrMPI"), std::string::npos);

    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "rk.skf"}).status, 0);
    const Result rk = run({"show", "--json", "rk.skf"});
    // The default AdrMPI of 5 follows the marker field directly.
    EXPECT_NE(rk.out.find("\"RkMarker\": [0, 0],\n  \"AdrMPI\": 5"), std::string::npos) << rk.out;
    EXPECT_EQ(rk.out.find("LoginTable"), std::string::npos);
}

// A TAP export never replaces a parameter file, not even with --force; a file that is one by
// its contents is recognised whatever its name.
TEST_F(Kvr4, ExportNeverReplacesAParameterFile) {
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "ts.skf"}).status, 0);
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "other.skf"}).status, 0);
    // named.tap is a parameter file despite its extension; export must refuse it by content.
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "named.tap", "--force"}).status, 0);
    for (const char* target : {"other.skf", "named.tap"}) {
        const std::string before = file(target);
        // --force is given each time, so the refusal cannot come from the file merely existing.
        const Result r = run({"export", "ts.skf", target, "--force"});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find("parameter file"), std::string::npos) << r.err;
        EXPECT_EQ(file(target), before) << target;
    }
}

TEST_F(Kvr4, ShowReportsUnreadableFilesWithTheReadCode) {
    // The bytes after the header are overwritten, which show reports with the read code Read7 and
    // exit 1.
    dir.write("bad.skf", Image().header(0x0210, 2).text(0, "XRVC").bytes());
    Result r = run({"show", "bad.skf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Read7"), std::string::npos) << r.err;
    r = run({"show", "missing.skf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.skf"), std::string::npos) << r.err;
    // A header mode of 7 alone cannot be read; with --mode ts the same file shows.
    dir.write("nomode.skf", Image().header(0x0210, 7).bytes());
    EXPECT_EQ(run({"show", "nomode.skf"}).status, 1);
    EXPECT_EQ(run({"show", "nomode.skf", "--mode", "ts"}).status, 0);
}

TEST_F(Kvr4, SetChangesFieldsAndKeepsEverythingElse) {
    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "rk.skf"}).status, 0);
    // AdrMPI above the current AdrMax is fine when AdrMax rises in the same call.
    const Result r = run({"set", "rk.skf", "AdrMPI=100", "adrmax=126", "TimeEnd=15000"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole file is compared, so any byte changed besides the assigned 100, 126 and 15000
    // fails the test.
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

// A case may repeat an assignment to check another part of the same message.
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
        {"ts", {"Baudrate=1200"}, "2400, 4800, 9600, 19200, 38400, 57600, 115200"},
        {"ts", {"Parity=16"}, "Parity"},
        {"ts", {"Address=32"}, "0..31"},
        {"ts", {"HangUp=123456789012"}, "HangUp"},
        // The adapter keeps 7 bits of each hang-up character: 'ü' would come back as '|'.
        {"ts", {"HangUp=ATH0\xC3\xBC"}, "HangUp"},
        {"ts", {"HangUp=ATH0\xC3\xBC"}, "U+00FC"},
        {"ts", {"DialOut=ATX3DT12345678"}, "DialOut"},
        {"ts", {"LoginTable[0].Name=boss"}, "LoginTable[0].Name"},
        {"ts", {"LoginTable[1].Password=secret"}, "LoginTable[1].Password"},
        {"ts", {"AdapterMode=1"}, "AdapterMode"},
    };
    for (const RefusedCase& c : cases) {
        // --force gives every case a fresh default file, so no case depends on an earlier one.
        ASSERT_EQ(run({"new", "--mode", c.mode, "-o", "set.skf", "--force"}).status, 0);
        const std::string before = file("set.skf");
        std::vector<std::string> args = {"set", "set.skf"};
        args.insert(args.end(), c.assignments.begin(), c.assignments.end());
        const Result r = run(args);
        // The last assignment labels a failure, since a case may hold several.
        EXPECT_EQ(r.status, 1) << c.assignments.back();
        EXPECT_NE(r.err.find(c.named), std::string::npos) << c.named << " in: " << r.err;
        EXPECT_EQ(file("set.skf"), before) << c.assignments.back();
    }
    // An assignment without '=' and a set with no assignment at all are usage errors.
    EXPECT_EQ(run({"set", "set.skf", "Repeats"}).status, 2);
    EXPECT_EQ(run({"set", "set.skf"}).status, 2);
}

// A command line that cannot be right exits 2 and says what is wrong; nothing is written.
TEST_F(Kvr4, MalformedCommandLinesExitTwoSayingWhatIsWrong) {
    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "set.skf"}).status, 0);
    const std::string before = file("set.skf");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"set", "set.skf", "Repeats=3", "NoSuchField=1"}, "'NoSuchField' is not a field"},
        {{"new", "--mode", "ts", "-o", ""}, "'--output' needs a value"},
        {{"new", "--mode", "ts", "--output="}, "'--output' needs a value"},
        {{"import", "x.tap", "-o="}, "unknown option"},
        {{"--settings=", "show", "set.skf"}, "'--settings' needs a value"},
        {{"--settings"}, "'--settings' needs a value"},
        {{"--settings", "nowhere.ini", "show", "set.skf"}, "nowhere.ini"},
        {{"--language", "F", "show", "set.skf"}, "--language must be D"},
        {{"--language=", "show", "set.skf"}, "'--language' needs a value"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.front() << " " << c.args.back();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << " in: " << r.err;
    }
    // None of the refused command lines may have touched the file.
    EXPECT_EQ(file("set.skf"), before);
}

// Texts arrive as UTF-8 and are kept as Latin-1, the record's encoding; show gives them back
// as UTF-8, as text and as JSON.
TEST_F(Kvr4, SetAndShowSpeakUtf8AndStoreLatin1) {
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "ts.skf"}).status, 0);
    const Result set =
        run({"set", "ts.skf", "LoginTable[1].Name=M\xC3\xBCllerin", "Init=Jos\xC3\xA9"});
    ASSERT_EQ(set.status, 0) << set.err;
    // ü arrives as two UTF-8 bytes and is stored as the single Latin-1 byte 0xFC, followed by the
    // terminating zero.
    EXPECT_EQ(file("ts.skf").substr(179, 9), std::string("M\xFCllerin\0", 9));
    EXPECT_EQ(file("ts.skf").substr(34, 5), std::string("Jos\xE9\0", 5));
    const Result text = run({"show", "ts.skf"});
    EXPECT_NE(text.out.find("\"M\xC3\xBCllerin\"\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\"Jos\xC3\xA9\"\n"), std::string::npos) << text.out;
    const Result json = run({"show", "--json", "ts.skf"});
    EXPECT_NE(json.out.find("\"Init\": \"Jos\xC3\xA9\""), std::string::npos) << json.out;

    const std::string before = file("ts.skf");
    const struct {
        const char* assignment;
        const char* says;
    } refused[] = {
        {"Init=5 \xE2\x82\xAC", "'\xE2\x82\xAC' (U+20AC)"},
        {"Init=AT\x7F", "U+007F"},
        {"HangUp=ATH\tX", "U+0009"},
        {"Init=AT\xFC", "UTF-8"},
        {"LoginTable[2].Name=M\xC3\xBCllerinn", "8"},
    };
    for (const auto& c : refused) {
        // English is forced so the checked texts do not depend on the test machine's locale.
        const Result r = run({"--language", "E", "set", "ts.skf", c.assignment});
        EXPECT_EQ(r.status, 1) << c.assignment;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << " in: " << r.err;
    }
    EXPECT_EQ(file("ts.skf"), before);
}

// Output that cannot be written is a failure, never a silent success.
TEST_F(Kvr4, OutputThatCannotBeWrittenFails) {
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "ts.skf"}).status, 0);
    const std::vector<std::string> commands[] = {{"show", "ts.skf"},
                                                 {"show", "--json", "ts.skf"},
                                                 {"--help"},
                                                 {"--version"},
                                                 {"show", "--help"}};
    for (const auto& args : commands) {
        // Every write to /dev/full fails for lack of space, so each of these outputs must turn
        // into exit 1 and a message.
        const Result r = run(args, "", "/dev/full");
        EXPECT_EQ(r.status, 1) << args.front() << " " << args.back();
        EXPECT_NE(r.err.find("the disk is full"), std::string::npos) << r.err;
    }
    const Result german = run({"--language", "D", "show", "ts.skf"}, "", "/dev/full");
    EXPECT_NE(
        german.err.find("die Ausgabe kann nicht geschrieben werden: der Datenträger ist voll"),
        std::string::npos)
        << german.err;
}

// A file error names the file and why, in the user's language, after the code.
TEST_F(Kvr4, FileErrorsNameTheFileAndTheCause) {
    ::mkdir(dir.file("folder.skf").c_str(), 0700);
    // A FIFO gives import a file that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(dir.file("pipe.tap").c_str(), 0600), 0);
    {
        std::ofstream big(dir.file("big.tap"), std::ios::binary);
        big << "[TS Adapter Parametration]\r\nVersion=V5.0\r\n";
        // Seeking past 17 MiB before the last write leaves a large file while writing little, big
        // enough to be refused as too big.
        big.seekp(17 * 1024 * 1024);
        big << "\n";
    }
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "ts.skf"}).status, 0);
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> says;
    } cases[] = {
        {{"show", "folder.skf"},
         {"Die Parameterdatei kann nicht gelesen werden.", "Read3", "Datei: folder.skf",
          "Ursache: es ist ein Ordner"}},
        {{"new", "--mode", "ts", "-o", "folder.skf", "--force"},
         {"Die Parameterdatei kann nicht geschrieben werden.", "Write2", "Datei: folder.skf",
          "Ursache: es ist ein Ordner"}},
        {{"new", "--mode", "ts", "-o", "no/such/x.skf"},
         {"Write2", "Datei: no/such/x.skf", "Ursache: ihr Ordner existiert nicht"}},
        {{"convert", "ts.skf", "-o", "/dev/full", "--force"},
         {"Write2", "Datei: /dev/full", "Ursache: es ist keine gewöhnliche Datei"}},
        {{"export", "ts.skf", "folder.skf", "--force"},
         {"Die TAP-Datei kann nicht geschrieben werden.", "Write2", "Ursache: es ist ein Ordner"}},
        {{"import", "folder.skf", "-o", "x.skf"},
         {"Die TAP-Datei kann nicht gelesen werden.", "Datei: folder.skf",
          "Ursache: es ist ein Ordner"}},
        {{"import", "pipe.tap", "-o", "x.skf"},
         {"Die TAP-Datei kann nicht gelesen werden.", "Ursache: es ist keine gewöhnliche Datei"}},
        {{"import", "big.tap", "-o", "x.skf"},
         {"Die TAP-Datei kann nicht gelesen werden.", "Ursache: die Datei ist zu groß"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--language", "D"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(args);
        // The second argument labels the case, as the first is the command.
        EXPECT_EQ(r.status, 1) << c.args[1];
        for (const std::string& part : c.says)
            EXPECT_NE(r.err.find(part), std::string::npos) << part << " in: " << r.err;
        // The system's own English texts never appear.
        EXPECT_EQ(r.err.find("directory"), std::string::npos) << r.err;
        // Import reads only TAP files, so its errors must name the TAP file.
        if (c.args[0] == "import") { // a TAP failure is never reported as the parameter file's
            EXPECT_EQ(r.err.find("Parameterdatei"), std::string::npos) << r.err;
        }
    }
    // No failed import may leave a partial output.
    EXPECT_FALSE(exists("x.skf"));
    // The same in English.
    const Result english = run({"--language", "E", "show", "folder.skf"});
    EXPECT_NE(english.err.find("File: folder.skf"), std::string::npos) << english.err;
    EXPECT_NE(english.err.find("Cause: it is a folder"), std::string::npos) << english.err;
}

// The set read from an adapter must never be thrown away: the output is checked before the
// adapter is spoken to (the device here does not exist, so getting as far as the job would
// show its port error instead).
TEST_F(Kvr4, ReadChecksItsOutputBeforeTheJob) {
    // keep.skf must survive every case; folder.skf is a directory standing in the output's way.
    dir.write("keep.skf", "precious");
    ::mkdir(dir.file("folder.skf").c_str(), 0700);
    const struct {
        std::string output;
        std::vector<std::string> extra;
        const char* says;
    } cases[] = {
        {"keep.skf", {}, "--force"},
        {"no/such/folder/x.skf", {}, "Write2"},
        {"no/such/folder/x.skf", {"--force"}, "folder does not exist"},
        {"folder.skf", {"--force"}, "it is a folder"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {
            "--language", "E",     "read", "--mode", "ts", "--device", dir.file("no-such-tty"),
            "-o",         c.output};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 1) << c.output;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << " in: " << r.err;
        // The missing device never appears, which shows each refusal came before the adapter job
        // was started.
        EXPECT_EQ(r.err.find("no-such-tty"), std::string::npos) << "the job ran: " << r.err;
    }
    EXPECT_EQ(file("keep.skf"), "precious");
    // The write command with --force is a usage error.
    EXPECT_EQ(run({"write", "keep.skf", "--device", "x", "--force"}).status, 2);
}

// Messages follow --language, then the settings file's "Language", then the locale, then German.
TEST_F(Kvr4, LanguageFollowsOptionSettingsAndLocale) {
    dir.write("english.ini", "[Application]\nLanguage=E\n");
    // The long name Deutsch is taken as German, like --language=Deutsch below.
    dir.write("german.ini", "[Application]\nLanguage=Deutsch\n");
    const char* german = "existiert nicht";
    const char* english = "does not exist";
    const struct {
        std::vector<std::string> global;
        std::string env;
        const char* says;
    } cases[] = {
        {{}, "LC_ALL=C", english},
        {{}, "-u LC_ALL LC_MESSAGES=de_DE.UTF-8 LANG=en_US", german},
        {{}, "-u LC_ALL -u LC_MESSAGES LANG=de_AT", german},
        {{}, "-u LC_ALL -u LC_MESSAGES LANG=en_GB.UTF-8", english},
        {{}, "-u LC_ALL -u LC_MESSAGES -u LANG", german},
        {{"--settings", "english.ini"}, "LC_ALL=de_DE", english},
        {{"--settings=german.ini"}, "LC_ALL=C", german},
        {{"--language", "E", "--settings", "german.ini"}, "LC_ALL=de_DE", english},
        {{"--language=Deutsch"}, "LC_ALL=C", german},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.global;
        args.insert(args.end(), {"show", "missing.skf"});
        // Each case shows the missing-file message, whose wording reveals the language chosen.
        const Result r = run(args, c.env);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.env << " " << r.err;
    }
}

// Even when new creates a file that did not exist, a stale .bak of that name is removed rather
// than kept beside the new set.
TEST_F(Kvr4, BackupRemovesAnOlderBakAlsoForANewFile) {
    dir.write("on.ini", "[Application]\nBackup=Ja\n");
    dir.write("set.bak", "of another set");
    ASSERT_EQ(run({"--settings", "on.ini", "new", "--mode", "ts", "-o", "set.skf"}).status, 0);
    EXPECT_FALSE(exists("set.bak"));
}

// A crafted field cannot add lines to the TAP text: the control characters go out as blanks,
// with a warning naming the field, and the import sees no key of its own.
TEST_F(Kvr4, ExportNeverLetsAFieldBreakItsLine) {
    ParamSetRecord crafted;
    SetTsDefaults(crafted);
    // CR LF pairs in Init would, written out unchanged, start a new section and key in the TAP
    // text.
    StoreFieldString(crafted.Ts.Init, "AT\r\n[Login Table]\r\nAdmin=EVIL");
    std::string bytes = RecordBytes(crafted);
    bytes.replace(0, 16, Image().header(0x0210, 2).bytes().substr(0, 16));
    dir.write("crafted.skf", bytes);
    const Result r = run({"--language", "E", "export", "crafted.skf", "out.tap"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Init"), std::string::npos) << r.err;
    // CR and LF each become one blank, so the whole value stays on its Init line.
    EXPECT_NE(file("out.tap").find("Init    =AT  [Login Table]  Admin=EVIL\r\n"),
              std::string::npos);
    ASSERT_EQ(run({"import", "out.tap", "-o", "back.skf"}).status, 0);
    // The bytes at offset 121 still hold ADMIN with its terminator, not EVIL, so the re-import saw
    // no injected key.
    EXPECT_EQ(file("back.skf").substr(121, 6), std::string("ADMIN\0", 6));
}

TEST_F(Kvr4, SetWithModeOnTheOlderLayoutStampsThatMode) {
    // A set in the older 0x0200 layout with mode 0, cut to 54 bytes.
    dir.write("old.skf", Image().header(0x0200, 0).u16(36, 9).bytes().substr(0, 54));
    ASSERT_EQ(run({"set", "old.skf", "--mode", "ts", "Repeats=4"}).status, 0);
    const std::string saved = file("old.skf");
    ASSERT_EQ(saved.size(), 295u);
    // The file grows to a full set, and the mode in bytes 12 to 15 becomes 2 (ts) from --mode.
    EXPECT_EQ(saved.substr(12, 4), std::string("\x02\0\0\0", 4));
    // Byte 100 holds Repeats, as the backup test below also reads it.
    EXPECT_EQ(saved[100], 4);
    dir.write("old.skf", Image().header(0x0200, 0).u16(36, 9).bytes().substr(0, 54));
    // Without --mode, TimeChar, an rk512 field, makes set stamp mode 1.
    ASSERT_EQ(run({"set", "old.skf", "TimeChar=300"}).status, 0);
    EXPECT_EQ(file("old.skf").substr(12, 4), std::string("\x01\0\0\0", 4));
}

// An RK512 set keeps every byte of its file, also where a DiruRurozev set has terminators.
TEST_F(Kvr4, Rk512SetsAreCopiedByteForByte) {
    // 54 header and field bytes plus 241 filler bytes make the 295 of a full set, so every byte is
    // checked by the copy.
    const std::string image =
        Image().header(0x0210, 1).u16(36, 5).text(54, std::string(241, 'R')).bytes();
    dir.write("rk.skf", image);
    ASSERT_EQ(run({"convert", "rk.skf", "-o", "copy.skf"}).status, 0);
    EXPECT_EQ(file("copy.skf"), image);
}

// Backup=Nein leaves no .bak; Backup=Ja keeps the file as it was before this set.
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
    // The exported text must equal what ComposeTapText gives for the saved record.
    EXPECT_EQ(file("ts.tap"), ComposeTapText(record));
    EXPECT_EQ(run({"export", "ts.skf", "ts.tap"}).status, 1); // exists, no --force

    ASSERT_EQ(run({"import", "ts.tap", "-o", "back.skf"}).status, 0);
    // Import of the export rebuilds the set byte for byte.
    EXPECT_EQ(file("back.skf"), file("ts.skf"));

    dir.write("bad.tap", "[TS Adapter Parametration]\nVersion=V5.0\n[Bus Parameter]\nHSA=x1\n");
    Result r = run({"import", "bad.tap", "-o", "bad.skf"});
    EXPECT_EQ(r.status, 1);
    // A bad value is quoted in the message, and the failed import writes no file.
    EXPECT_NE(r.err.find("'x1'"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("bad.skf"));
    // A lower-case v in the version line is refused.
    dir.write("old.tap", "[TS Adapter Parametration]\nVersion=v5.0\n");
    EXPECT_EQ(run({"import", "old.tap", "-o", "bad.skf"}).status, 1);
    EXPECT_FALSE(exists("bad.skf"));

    ASSERT_EQ(run({"new", "--mode", "rk512", "-o", "rk.skf"}).status, 0);
    // An rk512 set cannot be exported to TAP, and no file is left.
    EXPECT_EQ(run({"export", "rk.skf", "rk.tap"}).status, 1);
    EXPECT_FALSE(exists("rk.tap"));

    // The text at offset 60 of the older layout is not carried into the converted file, whose
    // header gets format 0x0210 and mode 1.
    dir.write("old.skf", Image().header(0x0200, 0).u16(36, 9).text(60, "ignored").bytes());
    ASSERT_EQ(run({"convert", "old.skf", "-o", "new.skf"}).status, 0);
    EXPECT_EQ(file("new.skf"), Image().header(0x0210, 1).u16(36, 9).bytes());
}

// export names its TAP file with -o, as import and convert name theirs; the older form with
// the TAP file as second argument keeps working, and both at once is a usage error.
TEST_F(Kvr4, ExportTakesItsOutputWithOptionOrAsSecondArgument) {
    ASSERT_EQ(run({"new", "--mode", "ts", "-o", "ts.skf"}).status, 0);
    ParamSetRecord record{};
    ASSERT_EQ(LoadParamFile(dir.file("ts.skf"), record), 0);
    const std::string tap = ComposeTapText(record);
    // The four accepted spellings must all write the same TAP text.
    const struct {
        std::vector<std::string> args;
        const char* written;
    } cases[] = {
        {{"export", "ts.skf", "-o", "a.tap"}, "a.tap"},
        {{"export", "-o", "b.tap", "ts.skf"}, "b.tap"},
        {{"export", "ts.skf", "--output=c.tap"}, "c.tap"},
        {{"export", "ts.skf", "d.tap"}, "d.tap"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.written << ": " << r.err;
        EXPECT_EQ(file(c.written), tap) << c.written;
    }
    EXPECT_EQ(run({"export", "ts.skf", "-o", "a.tap"}).status, 1); // exists, no --force
    EXPECT_EQ(run({"export", "ts.skf", "-o", "a.tap", "--force"}).status, 0);
    // A second argument together with -o is a usage error that points to the -o TAPFILE form and
    // writes neither file.
    const Result both = run({"export", "ts.skf", "e.tap", "-o", "f.tap"});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("-o TAPFILE"), std::string::npos) << both.err;
    EXPECT_FALSE(exists("e.tap") || exists("f.tap"));
    // export with no output named at all is a usage error.
    EXPECT_EQ(run({"export", "ts.skf"}).status, 2);
}

TEST_F(Kvr4, EveryCommandExplainsItselfWithHelp) {
    const Result overview = run({"--help"});
    ASSERT_EQ(overview.status, 0);
    for (const char* name : {"new", "show", "set", "export", "import", "convert"}) {
        // The overview lists each command indented by two blanks and followed by a blank.
        EXPECT_NE(overview.out.find(std::string("  ") + name + " "), std::string::npos) << name;
        const Result r = run({name, "--help"});
        EXPECT_EQ(r.status, 0) << name;
        // rfind at position 0 checks that the help text starts with the usage line of that
        // command.
        EXPECT_EQ(r.out.rfind(std::string("Usage: kvr4 ") + name, 0), 0u) << r.out;
    }
    // No command at all and an unknown command are usage errors; --version succeeds.
    EXPECT_EQ(run({}).status, 2);
    EXPECT_EQ(run({"frobnicate"}).status, 2);
    EXPECT_EQ(run({"--version"}).status, 0);
}

} // namespace
} // namespace kvr4
