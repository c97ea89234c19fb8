// The parameter file type's desktop association on a data folder and system folders of the
// test's own: an installed program writes nothing, one that is not installed registers under
// its own id with the packaged contents, and no registration outlives its program.

#include "platform/DesktopAssociation.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kvr4 {
namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string; a file that cannot be opened yields an empty string, so a
// missing file fails a content check instead of throwing.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates every missing parent folder first, so a test can place a file deep in a data layout in
// one call; an existing file is truncated and replaced.
void put(const std::string& path, const std::string& contents) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << contents;
}

// Plain substring search; callers put "\n" in front of a key so it matches only at the start of a
// line.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Fixture laid out under one temporary root: a user data home, a system data folder searched after
// a local one, and two executable stubs, one at the installed path and one in a build tree. Each
// test sets r.Program, may change other fields of r, then calls RegisterFileType and inspects the
// files left in the folders.
class DesktopAssociation : public ::testing::Test {
protected:
    void SetUp() override {
        // root is taken from tmp_ at construction, so a failed temporary folder stops the test
        // here before any path under it is used.
        ASSERT_TRUE(tmp_.ok());
        home = root + "/home/.local/share";
        system = root + "/usr/share";
        // Both stubs exist and are executable from the start; a test that needs a missing program
        // removes its folder.
        installed = program(root + "/usr/bin/KVR4par");
        built = program(root + "/work/build/bin/KVR4par");

        r.DataHome = home;
        // The package is put only into the second folder, so finding it takes a search past the
        // first entry.
        r.DataDirs = {root + "/usr/local/share", system};
        r.InstalledId = "kvr4par";
        r.UserId = "kvr4par-user";
        r.MimeType = "application/x-kvr4par-skf";
        r.Option = "LOAD";
        // KVR4_SOURCE_DIR is a string literal joined to the relative path, so the real packaged
        // template and MIME file are read.
        r.EntryTemplate = slurp(KVR4_SOURCE_DIR "/resources/desktop/kvr4par.desktop.in");
        r.MimePackage = slurp(KVR4_SOURCE_DIR "/resources/mime/kvr4par.xml");
        r.AppIconSvg = "<svg>app</svg>";
        r.TypeIconSvg = "<svg>type</svg>";
        // Without an Exec line in the template, every later check would fail for a reason
        // unrelated to the code under test.
        ASSERT_TRUE(has(r.EntryTemplate, "\nExec=")) << "the packaged entry is missing";
    }

    // Writes a shell stub and makes it executable, returning the path so the call can feed
    // r.Program directly.
    static std::string program(const std::string& path) {
        put(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // What a package puts into the system data folder.
    void installPackage() {
        // Puts the installed path in place of the placeholder; 19 is the length of
        // "@KVR4_DESKTOP_EXEC@", and a template without it makes find return npos and replace
        // throw.
        std::string entry = r.EntryTemplate;
        entry.replace(entry.find("@KVR4_DESKTOP_EXEC@"), 19, installed);
        put(system + "/applications/kvr4par.desktop", entry);
        put(system + "/mime/packages/kvr4par.xml", r.MimePackage);
    }
    // The user registration uses UserId; the legacy entry uses InstalledId but in the user's
    // folder, where it would shadow the system entry of the same name.
    std::string userEntry() const { return home + "/applications/kvr4par-user.desktop"; }
    std::string userPackage() const { return home + "/mime/packages/kvr4par-user.xml"; }
    std::string legacyEntry() const { return home + "/applications/kvr4par.desktop"; }

    // tmp_ is declared before root because members are initialised in declaration order and root
    // reads tmp_.path().
    test::TempDir tmp_{"kvr4-assoc"};
    const std::string root = tmp_.path();
    std::string home, system, installed, built;
    TFileTypeRegistration r;
};

TEST_F(DesktopAssociation, ProgramNotInstalledRegistersUnderItsOwnIdWithThePackagedContents) {
    // No package is installed in this test, so the build counts as not installed.
    r.Program = built;
    TFileTypeResult result = RegisterFileType(r);
    EXPECT_TRUE(result.Ok);
    EXPECT_FALSE(result.Installed);
    // A first registration writes both the entry and the type, so both caches need refreshing.
    EXPECT_TRUE(result.DesktopChanged && result.MimeChanged);

    const std::string entry = slurp(userEntry());
    // Each line is checked at a line start; the plain Exec form expects the build path to need no
    // quoting. Categories, the translated keys and StartupWMClass are not carried by r, so they
    // must come from the template.
    for (const std::string& line :
         {"Exec=" + built + " %f /LOAD", "TryExec=" + built, std::string("Icon=kvr4par-user"),
          std::string("Categories=Science;Electronics;"), std::string("Comment[de]="),
          std::string("Keywords="), std::string("Keywords[de]="),
          std::string("MimeType=application/x-kvr4par-skf;"),
          std::string("StartupWMClass=KVR4par")}) {
        EXPECT_TRUE(has(entry, "\n" + line)) << line << " in:\n" << entry;
    }
    EXPECT_FALSE(has(entry, "@KVR4_DESKTOP_EXEC@"));
    // Nothing under the packaged id, which would shadow the package's entry.
    EXPECT_FALSE(fs::exists(legacyEntry()));
    EXPECT_FALSE(fs::exists(home + "/mime/packages/kvr4par.xml"));
    // The type as packaged: the header's magic, one glob (globs ignore case).
    const std::string mime = slurp(userPackage());
    // The type file is written exactly as given, so the match and glob checks below test the
    // packaged file itself.
    EXPECT_EQ(mime, r.MimePackage);
    EXPECT_TRUE(has(mime, "<match type=\"string\" offset=\"0\" value=\"4RVC\"/>"));
    EXPECT_TRUE(has(mime, "<glob pattern=\"*.skf\"/>"));
    EXPECT_FALSE(has(mime, "*.SKF"));
    // Icons are stored under the user id; the type icon's name is the MIME type with '/' turned
    // into '-'.
    EXPECT_EQ(slurp(home + "/icons/hicolor/scalable/apps/kvr4par-user.svg"), r.AppIconSvg);
    EXPECT_EQ(slurp(home + "/icons/hicolor/scalable/mimetypes/application-x-kvr4par-skf.svg"),
              r.TypeIconSvg);

    // Unchanged: nothing rewritten. Moved program: the entry follows it.
    result = RegisterFileType(r);
    // Same inputs again: both change flags stay false, so a caller can skip refreshing caches.
    EXPECT_TRUE(result.Ok);
    EXPECT_FALSE(result.MimeChanged || result.DesktopChanged);
    // A folder name with a space forces quoting in Exec, while TryExec holds the bare path.
    r.Program = program(root + "/home/my tools/KVR4par");
    result = RegisterFileType(r);
    EXPECT_TRUE(result.DesktopChanged);
    // The trailing "\n" makes the match cover the whole line, so nothing may follow the arguments.
    EXPECT_TRUE(has(slurp(userEntry()), "\nExec=\"" + r.Program + "\" %f /LOAD\n"));
    EXPECT_TRUE(has(slurp(userEntry()), "\nTryExec=" + r.Program + "\n"));
}

TEST_F(DesktopAssociation, InstalledProgramWritesNothingAndRemovesItsOwnUserRegistration) {
    installPackage();
    // Run once before the package was there (say, from an unpacked folder at the same path).
    r.Program = installed;
    // With no system folders to search, the package is not found and the program registers as not
    // installed, leaving a user registration to be cleaned up.
    r.DataDirs = {};
    ASSERT_TRUE(RegisterFileType(r).Ok);
    ASSERT_TRUE(fs::exists(userEntry()));

    // Restoring the search folders makes the same program count as installed.
    r.DataDirs = {root + "/usr/local/share", system};
    const TFileTypeResult result = RegisterFileType(r);
    EXPECT_TRUE(result.Ok);
    EXPECT_TRUE(result.Installed);
    EXPECT_TRUE(result.DesktopChanged && result.MimeChanged); // removed: caches to refresh
    EXPECT_FALSE(fs::exists(userEntry()));
    EXPECT_FALSE(fs::exists(userPackage()));
    // The app icon under the user id goes together with the entry.
    EXPECT_FALSE(fs::exists(home + "/icons/hicolor/scalable/apps/kvr4par-user.svg"));
    EXPECT_FALSE(fs::exists(legacyEntry()));

    // Started through a link to it (as /usr/bin/KVR4par may be): the same program.
    const std::string link = root + "/usr/local/bin/KVR4par";
    fs::create_directories(root + "/usr/local/bin");
    // The link lies in a folder named by no entry; the test expects it to be resolved to the
    // installed target.
    fs::create_symlink(installed, link);
    r.Program = link;
    EXPECT_TRUE(RegisterFileType(r).Installed);
    // The applications folder exists from the first run, so is_empty checks that nothing was
    // written back into it.
    EXPECT_TRUE(fs::is_empty(home + "/applications"));
}

TEST_F(DesktopAssociation, BuildBesideAnInstalledPackageKeepsTheTypeOfThePackage) {
    installPackage();
    r.Program = built;
    const TFileTypeResult result = RegisterFileType(r);
    EXPECT_TRUE(result.Ok);
    EXPECT_FALSE(result.Installed);
    // The build still gets an entry of its own although the package defines the type.
    EXPECT_TRUE(has(slurp(userEntry()), "\nExec=" + built + " %f /LOAD\n"));
    EXPECT_FALSE(fs::exists(userPackage())); // the package defines the type already

    // The installed program leaves the build's registration alone while the build exists...
    r.Program = installed;
    // While the build stub exists, its entry is kept even though the installed program runs.
    EXPECT_TRUE(RegisterFileType(r).Installed);
    EXPECT_TRUE(fs::exists(userEntry()));
    // ...and removes it once the build is gone: no entry names a program that is not there.
    fs::remove_all(root + "/work");
    const TFileTypeResult after = RegisterFileType(r);
    EXPECT_TRUE(after.Ok && after.DesktopChanged);
    EXPECT_FALSE(fs::exists(userEntry()));
}

TEST_F(DesktopAssociation, RegistrationOfAProgramThatIsGoneIsReplaced) {
    // Registers from a folder that is then deleted, leaving an entry whose TryExec names nothing.
    const std::string gone = program(root + "/old/KVR4par");
    r.Program = gone;
    ASSERT_TRUE(RegisterFileType(r).Ok);
    fs::remove_all(root + "/old");
    r.Program = built;
    // A program that is not installed replaces the stale entry rather than keeping it.
    ASSERT_TRUE(RegisterFileType(r).Ok);
    EXPECT_TRUE(has(slurp(userEntry()), "\nTryExec=" + built + "\n"));
    // An entry without TryExec cannot tell whether its program exists: it goes as well.
    put(userEntry(), "[Desktop Entry]\nType=Application\nName=x\nExec=/nowhere %f\n");
    r.Program = installed;
    // Calling this after setting r.Program changes nothing: both happen before the registration
    // call.
    installPackage();
    EXPECT_TRUE(RegisterFileType(r).Installed);
    EXPECT_FALSE(fs::exists(userEntry()));
}

// Earlier versions wrote their entry under the packaged id into the user's folder, where it
// shadowed the package and outlived it. It is removed; an entry of the user's own is kept.
TEST_F(DesktopAssociation, EarlierRegistrationUnderThePackagedIdIsRemovedTheUsersOwnKept) {
    // The form earlier versions wrote: the packaged id, another Name and Categories, and no
    // TryExec.
    const std::string earlierEntry = "[Desktop Entry]\nType=Application\nName=KVR4-Parameter\n"
                                     "Comment=SKF file\nExec=/usr/bin/KVR4par %f /LOAD\n"
                                     "Icon=kvr4par\nMimeType=application/x-kvr4par-skf;\n"
                                     "Terminal=false\nCategories=Utility;Electronics;\n";
    // This older type definition also lists an upper-case glob, which the packaged one no longer
    // has.
    const std::string earlierMime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mime-info "
        "xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n  <mime-type "
        "type=\"application/x-kvr4par-skf\">\n    <comment>SKF file</comment>\n    <glob "
        "pattern=\"*.skf\"/>\n    <glob pattern=\"*.SKF\"/>\n  </mime-type>\n</mime-info>\n";
    const std::string usersIcon = "<svg>drawn by the user</svg>";
    put(legacyEntry(), earlierEntry);
    put(home + "/mime/packages/kvr4par.xml", earlierMime);
    // These icons hold exactly the current SVG contents; the user's icon written later differs
    // from them.
    put(home + "/icons/hicolor/scalable/apps/kvr4par.svg", r.AppIconSvg);
    put(home + "/icons/hicolor/scalable/mimetypes/application-x-kvr4par-skf.svg", r.TypeIconSvg);
    installPackage();
    r.Program = installed;
    TFileTypeResult result = RegisterFileType(r);
    // All four earlier files are removed, so both change flags are set.
    EXPECT_TRUE(result.Ok && result.Installed && result.DesktopChanged && result.MimeChanged);
    EXPECT_FALSE(fs::exists(legacyEntry()));
    EXPECT_FALSE(fs::exists(home + "/mime/packages/kvr4par.xml"));
    EXPECT_FALSE(fs::exists(home + "/icons/hicolor/scalable/apps/kvr4par.svg"));
    EXPECT_FALSE(
        fs::exists(home + "/icons/hicolor/scalable/mimetypes/application-x-kvr4par-skf.svg"));

    // An entry of the user's own under the same id: same Exec and type, but its own Name and
    // Categories and no Comment or Terminal keys.
    const std::string usersEntry = "[Desktop Entry]\nType=Application\nName=My KVR4\n"
                                   "Exec=/usr/bin/KVR4par %f /LOAD\nIcon=kvr4par\n"
                                   "MimeType=application/x-kvr4par-skf;\n"
                                   "Categories=Science;\n";
    put(legacyEntry(), usersEntry);
    put(home + "/icons/hicolor/scalable/apps/kvr4par.svg", usersIcon);
    // Nothing is removed this time, so DesktopChanged stays false and both files remain byte for
    // byte.
    result = RegisterFileType(r);
    EXPECT_TRUE(result.Ok);
    EXPECT_FALSE(result.DesktopChanged);
    EXPECT_EQ(slurp(legacyEntry()), usersEntry);
    EXPECT_EQ(slurp(home + "/icons/hicolor/scalable/apps/kvr4par.svg"), usersIcon);
}

TEST_F(DesktopAssociation, DataFolderThatCannotHoldTheFilesFails) {
    // A regular file where the data home should be, so no folder can be created below it.
    put(root + "/blocked", "a file, not a folder");
    r.DataHome = root + "/blocked";
    r.Program = built;
    EXPECT_FALSE(RegisterFileType(r).Ok);
    r.DataHome = home;
    // A template without an Exec line also makes registration fail, though the folder is usable.
    r.EntryTemplate = "[Desktop Entry]\nName=no command\n";
    EXPECT_FALSE(RegisterFileType(r).Ok);
}

TEST(DesktopExec, QuotesWhatTheRulesReserveAndReadsTheProgramBack) {
    // Each case pairs a path with the Exec value as stored in the entry file, where every
    // backslash is itself doubled.
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/opt/kvr4/bin/KVR4par", "/opt/kvr4/bin/KVR4par %f /LOAD"},
        {"/home/user/my tools/KVR4par", "\"/home/user/my tools/KVR4par\" %f /LOAD"},
        {"/home/u/$x/KVR4par", "\"/home/u/\\\\$x/KVR4par\" %f /LOAD"},
        {"/home/u/a\"b/KVR4par", "\"/home/u/a\\\\\"b/KVR4par\" %f /LOAD"},
    };
    for (const auto& c : cases) {
        const std::string exec = DesktopExecLine(c.program, "LOAD");
        EXPECT_EQ(exec, c.exec);
        // The value as a desktop reads it: the entry's backslash escapes undone first.
        std::string value;
        // Undoes the file-level escape by collapsing each doubled backslash to one: for the "$"
        // case the stored two backslashes before "$" become one, leaving the quoted argument that
        // DesktopExecProgram must turn back into the path.
        for (std::size_t i = 0; i < exec.size(); ++i) {
            value += exec[i];
            // The bounds check keeps a lone backslash at the end from reading past the string.
            if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') {
                ++i;
            }
        }
        EXPECT_EQ(DesktopExecProgram(value), c.program) << exec;
    }
    // An opening quote without its closing one yields no program at all.
    EXPECT_EQ(DesktopExecProgram("\"/unterminated %f"), "");
}

TEST(DesktopDataDirs, FollowTheEnvironmentAndSkipRelativeFolders) {
    // The old value is copied into keep before setenv, which may invalidate the pointer getenv
    // returned.
    const char* saved = std::getenv("XDG_DATA_DIRS");
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("XDG_DATA_DIRS", "/opt/share/:relative:/usr/share", 1);
    // The trailing slash is dropped, the relative entry skipped, and the order kept.
    EXPECT_EQ(SystemDataDirs(), (std::vector<std::string>{"/opt/share", "/usr/share"}));
    ::setenv("XDG_DATA_DIRS", "", 1);
    // An empty value falls back to the default pair of folders.
    EXPECT_EQ(SystemDataDirs(), (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
    // Restores the environment as found, so later tests see the same XDG_DATA_DIRS.
    if (saved != nullptr) {
        ::setenv("XDG_DATA_DIRS", keep.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_DIRS");
    }
}

} // namespace
} // namespace kvr4
