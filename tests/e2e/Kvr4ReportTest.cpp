// kvr4 report as a separate process: the report of a file, with the writes of that set the
// commissioning record holds (made by kvr4 write against the simulator), and its refusals.
#include "jobs/SimProcess.h"

#include "../params/ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace kvr4 {
namespace {

using test::RunProgram;
using test::SimProcess;
using test::TempDir;

class Kvr4Report : public ::testing::Test {
protected:
    // XDG_STATE_HOME is set inside the test's own temporary directory, so the record of writes
    // that kvr4 write keeps and kvr4 report reads belongs to this test alone.
    void SetUp() override { ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1); }

    // Runs the built kvr4 binary as a child process, with the program path and "--language E" put
    // in front of the arguments so every message and report comes in one language, and with a
    // limit of 60000 passed to RunProgram.
    test::RunResult kvr4(std::vector<std::string> args) {
        args.insert(args.begin(), {std::string(KVR4_BIN_DIR) + "/kvr4", "--language", "E"});
        return RunProgram(args, 60000);
    }
    TempDir dir;
};

// Two sets are written to the same simulator, only one of them with --verify; the report of that
// one must show its own write and nothing of the other.
TEST_F(Kvr4Report, ListsTheVerifiedWritesOfThisSetOnly) {
    const std::string set = dir.file("cabinet3.skf");
    const std::string other = dir.file("other.skf");
    ASSERT_EQ(kvr4({"new", "--mode", "ts", "-o", set}).status, 0);
    // The init string holds &, < and >, so the HTML check at the next assertions proves that the
    // report escapes them.
    ASSERT_EQ(kvr4({"set", set, "Init=AT&F<3>"}).status, 0);
    ASSERT_EQ(kvr4({"new", "--mode", "ts", "-o", other}).status, 0);
    SimProcess sim({"--mode", "ts"});
    ASSERT_TRUE(sim.Ok());
    ASSERT_EQ(kvr4({"write", set, "--device", sim.Path(), "--verify"}).status, 0);
    // Written without --verify and from another file; if the report mixed sets or ignored
    // verification, the row count or the "yes" cell below would differ.
    ASSERT_EQ(kvr4({"write", other, "--device", sim.Path()}).status, 0);

    ASSERT_EQ(kvr4({"report", set, "-o", dir.file("r.html")}).status, 0);
    const std::string html = dir.read("r.html");
    EXPECT_NE(html.find("AT&amp;F&lt;3&gt;"), std::string::npos);
    EXPECT_NE(html.find("cabinet3.skf"), std::string::npos);
    // One write, verified, through the simulator's device, to an adapter that named itself.
    std::size_t rows = 0;
    // Counts the table cells that begin with the simulator's device path, searching on from p + 1
    // so the same match is not found twice; both writes used that device, so one row means only
    // this set's write is listed.
    for (std::size_t p = html.find("<td>" + sim.Path()); p != std::string::npos;
         p = html.find("<td>" + sim.Path(), p + 1))
        ++rows;
    EXPECT_EQ(rows, 1u);
    EXPECT_NE(html.find("TS/MPI"), std::string::npos);
    EXPECT_NE(html.find("<td>yes</td></tr>"), std::string::npos);

    // The upper-case ".PDF" extension still yields a PDF, so the format is chosen from the
    // extension without regard to letter case.
    ASSERT_EQ(kvr4({"report", set, "-o", dir.file("r.PDF")}).status, 0);
    const std::string pdf = dir.read("r.PDF");
    // rfind at position 0 only matches at the very start, so this checks that the file begins with
    // the PDF header.
    EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
    // In PDF, /Count in the page tree gives the number of pages, so the report has exactly two.
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    EXPECT_EQ(pdf.compare(pdf.size() - 6, 6, "%%EOF\n"), 0);
}

// Usage mistakes end with status 2, failures while running with status 1; every case must also
// write something to stderr.
TEST_F(Kvr4Report, RefusesWhatItCannotDoAndLeavesFilesAlone) {
    const std::string set = dir.file("a.skf");
    ASSERT_EQ(kvr4({"new", "--mode", "rk512", "-o", set}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // A file that exists beforehand must come through the refused runs unchanged.
    std::ofstream(dir.file("old.html")) << "keep";
    const Case cases[] = {
        {{"report", set}, 2},                          // no -o
        {{"report", set, "-o", dir.file("r.txt")}, 2}, // no report format
        {{"report", "-o", dir.file("r.html")}, 2},     // no file
        {{"report", dir.file("none.skf"), "-o", dir.file("n.html")}, 1},
        {{"report", set, "-o", dir.file("old.html")}, 1},          // exists, no --force
        {{"report", set, "-o", dir.file("no/such/dir/r.pdf")}, 1}, // cannot be written
    };
    for (const Case& c : cases) {
        const test::RunResult r = kvr4(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(dir.read("old.html"), "keep");
    EXPECT_FALSE(std::ifstream(dir.file("n.html")).good());
    // With --force the same target is overwritten and now holds an HTML report.
    EXPECT_EQ(kvr4({"report", set, "-o", dir.file("old.html"), "--force"}).status, 0);
    EXPECT_NE(dir.read("old.html").find("<!DOCTYPE html>"), std::string::npos);
}

} // namespace
} // namespace kvr4
