/*
 * Tests reading and writing of 295-byte parameter set files. LoadParamFile and StoreParamFile
 * return numbered codes; ReadParamFile and WriteParamFile return a bool and show a warning through
 * the message layer, which MessageRecorder captures. Reading refuses empty, short, wrongly marked
 * or wrongly versioned files and leaves the caller's record untouched; the older 0x0200 version
 * loads only its first 54 bytes. Writing stamps the header and keeps the previous file as a .bak
 * only when the Backup setting is on. A failed write leaves the previous file and its backup as
 * they were. The last tests check how file errors are worded, with their path and cause, in the
 * loaded language.
 */
#include "params/ParamFile.h"

#include "params/FileMessages.h"

#include "language/TextLookup.h"
#include "language/Win32lib.h"

#include "ParamsTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {
namespace {

using test::BackupSetting;
using test::Image;
using test::MessageRecorder;
using test::NewTsSetImage;
using test::RecordBytes;
using test::TempDir;

// Fills every byte of the record with one value, so a test can tell afterwards whether a refused
// read touched any byte.
ParamSetRecord Filled(std::uint8_t value) {
    ParamSetRecord r;
    std::memset(r.bytes(), value, sizeof r);
    return r;
}

// Lists a folder's entries without "." and "..". The list is sorted so it compares directly with
// an expected list. A folder that cannot be opened gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct ReadCase {
    const char* name;
    std::string bytes;
    int code;
};

// Builds a header image with the given magic at offset 0, then cuts or zero-pads it to the given
// size. For example, V(0x0210, 7) keeps the 4 magic bytes, the two size bytes and only the low
// byte of the version.
std::string V(std::uint16_t version, std::size_t size, const char* magic = "4RVC") {
    std::string s = Image().header(version, 1).text(0, magic).bytes();
    s.resize(size, '\0');
    return s;
}

class ReadCodes : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCodes, RefuseTheFileWithOneWarningAndKeepTheRecord) {
    const ReadCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("set.skf", c.bytes);
    MessageRecorder messages;
    ParamSetRecord r = Filled(0x5A);
    const std::string before = RecordBytes(r);

    // The code form and the bool form are both run on the same file. The record must still hold
    // its 0x5A bytes after both.
    EXPECT_EQ(LoadParamFile(path, r), c.code);
    EXPECT_FALSE(ReadParamFile(path, r));
    EXPECT_EQ(RecordBytes(r), before);
    // Exactly one warning is expected although both forms ran, so only ReadParamFile shows one;
    // LoadParamFile just returns the code.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, dlgWarning);
    // The warning carries the code as "Read" followed by its number.
    EXPECT_NE(messages.shown[0].text.find("Read" + std::to_string(c.code)), std::string::npos);
}

// Five bytes are enough to judge the magic, so "XXXXX" is rcBadMagic, while "4RV" and "4RVC" alone
// are too short. VersionBigEndian holds the current version 0x0210 with its two bytes swapped, and
// is refused as a version. A 0x0210 file needs all 295 bytes, and a 0x0200 file needs 54.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadCodes,
    ::testing::Values(ReadCase{"Empty", "", rcEmpty}, ReadCase{"ThreeBytes", "4RV", rcShortRead},
                      ReadCase{"MagicOnly", "4RVC", rcShortRead},
                      ReadCase{"SevenBytes", V(0x0210, 7), rcShortRead},
                      ReadCase{"WrongMagic", V(0x0210, 295, "4RVD"), rcBadMagic},
                      ReadCase{"WrongMagicShort", "XXXXX", rcBadMagic},
                      ReadCase{"WrongMagicOldVersion", V(0x0200, 295, "CVR4"), rcBadMagic},
                      ReadCase{"Version0211", V(0x0211, 295), rcBadVersion},
                      ReadCase{"VersionBigEndian", V(0x1002, 295), rcBadVersion},
                      ReadCase{"CurrentVersionCut", V(0x0210, 294), rcShortRead},
                      ReadCase{"CurrentVersionHeaderOnly", V(0x0210, 54), rcShortRead},
                      ReadCase{"OldVersionCut", V(0x0200, 53), rcShortRead}),
    [](const auto& p) { return std::string(p.param.name); });

// A folder, a FIFO and /dev/null all count as empty rather than unopenable. Only a path that does
// not exist gives rcCannotOpen.
TEST(ReadParamFile, MissingFilesFoldersFifosAndDevicesAreRefused) {
    TempDir dir;
    ParamSetRecord r = Filled(1);
    EXPECT_EQ(LoadParamFile(dir.file("missing.skf"), r), rcCannotOpen);
    EXPECT_EQ(LoadParamFile(dir.path(), r), rcEmpty);
    const std::string fifo = dir.file("pipe.skf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadParamFile(fifo, r), rcEmpty); // must not wait for a writer
    EXPECT_EQ(LoadParamFile("/dev/null", r), rcEmpty);
    // None of the refused loads may change the record.
    EXPECT_EQ(RecordBytes(r), RecordBytes(Filled(1)));
}

TEST(ReadParamFile, UnreadableFileCannotBeOpened) {
    // Root bypasses the mode-0 permission, so the test could not see rcCannotOpen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    TempDir dir;
    const std::string path = dir.write("set.skf", V(0x0210, 295));
    ::chmod(path.c_str(), 0);
    ParamSetRecord r{};
    EXPECT_EQ(LoadParamFile(path, r), rcCannotOpen);
}

// Values at offsets 36 and 52 lie inside the first 54 bytes and must be kept. Text from offset 54
// on must be dropped. The rest of the record becomes zero rather than keeping the 0xEE it held.
TEST(ReadParamFile, OldFormatLoadsItsFirst54BytesOverAZeroRecord) {
    TempDir dir;
    Image image = Image().header(0x0200, 1).u16(36, 7).u16(52, 1234).text(54, "junk after body");
    image.text(200, "more junk");
    // An old-version file of exactly 54 bytes and one of a full 295 bytes both load only their
    // first 54 bytes.
    for (std::size_t size : {std::size_t{54}, std::size_t{295}}) {
        std::string bytes = image.bytes();
        bytes.resize(size);
        const std::string path = dir.write("old.skf", bytes);
        ParamSetRecord r = Filled(0xEE);
        ASSERT_EQ(LoadParamFile(path, r), rcOk) << size;
        std::string expected = image.bytes().substr(0, 54);
        expected.resize(295, '\0');
        EXPECT_EQ(RecordBytes(r), expected) << size;
    }
}

// Reserved header bytes at offsets 8 and 16 are kept as read. Anything after byte 295 is ignored.
TEST(ReadParamFile, CurrentFormatLoadsAll295BytesAndIgnoresWhatFollows) {
    TempDir dir;
    Image image =
        Image().header(0x0210, 2).text(8, "RSV1").text(16, "reserved bytes!").u16(113, 63);
    const std::string path = dir.write("set.skf", image.bytes() + "trailing data");
    ParamSetRecord r{};
    ASSERT_TRUE(ReadParamFile(path, r));
    EXPECT_EQ(RecordBytes(r), image.bytes());
}

// A run of 263 'A's from offset 32 fills every string field with no zero byte. Reading must still
// give strings cut at their field lengths: 39 for Init, 11 for HangUp, 13 for DialOut, and 8, 16
// and 31 in each login entry.
TEST(ReadParamFile, StringsWithoutTerminatorEndInsideTheirField) {
    TempDir dir;
    Image image = Image().header(0x0210, 2).text(32, std::string(263, 'A'));
    const std::string path = dir.write("set.skf", image.bytes());
    ParamSetRecord r{};
    ASSERT_TRUE(ReadParamFile(path, r));
    EXPECT_EQ(FieldString(r.Ts.Init), std::string(39, 'A'));
    EXPECT_EQ(FieldString(r.Ts.HangUp), std::string(11, 'A'));
    EXPECT_EQ(FieldString(r.Ts.DialOut), std::string(13, 'A'));
    for (const LoginEntry& e : r.Ts.LoginTable) {
        EXPECT_EQ(std::strlen(e.Name), 8u);
        EXPECT_EQ(std::strlen(e.Password), 16u);
        EXPECT_EQ(std::strlen(e.Ringback), 31u);
    }
    // 0x4141 is two 'A' bytes read as a little-endian number, so numeric fields are neither
    // checked nor repaired on reading.
    EXPECT_EQ(+r.Ts.Repeats, 0x4141); // numbers are taken as they stand
}

// This set has mode word 1 (Rk512). Its body is all 'R' with no zero bytes, and it must still load
// unchanged.
TEST(ReadParamFile, AnRk512SetIsLoadedByteForByte) {
    TempDir dir;
    // Bytes after the RK512 body where a DiruRurozev set has its string terminators.
    const Image image = Image().header(0x0210, 1).u16(36, 5).text(54, std::string(241, 'R'));
    ParamSetRecord r{};
    ASSERT_TRUE(ReadParamFile(dir.write("rk.skf", image.bytes()), r));
    EXPECT_EQ(RecordBytes(r), image.bytes());
}

// With backups off, writing a new Ts default set must give exactly the expected image, with
// version 0x0210 and mode word 2. The same header is also stamped into the record passed in.
TEST(WriteParamFile, StampsTheHeaderAndWritesThe295Bytes) {
    TempDir dir;
    BackupSetting off(dir, "Nein");
    ParamSetRecord r;
    SetTsDefaults(r);
    ASSERT_TRUE(WriteParamFile(dir.file("ts.skf"), AdapterMode::Ts, r));
    const Image expected = NewTsSetImage().header(0x0210, 2);
    EXPECT_EQ(dir.read("ts.skf"), expected.bytes());
    EXPECT_EQ(RecordBytes(r), expected.bytes());
}

TEST(WriteParamFile, WithoutAModeTheHeaderKeepsItsOwnModeWord) {
    TempDir dir;
    BackupSetting off(dir, "Nein");
    ParamSetRecord r;
    SetTsDefaults(r);
    r.Header.AdapterMode = 0x00010302; // upper bytes a file may carry; low byte 2
    // With no mode given, the record's full 32-bit mode word is written unchanged. Passing
    // AdapterMode::Ts replaces it with 2.
    ASSERT_TRUE(WriteParamFile(dir.file("ts.skf"), std::nullopt, r));
    EXPECT_EQ(dir.read("ts.skf"), NewTsSetImage().header(0x0210, 0x00010302).bytes());
    ASSERT_TRUE(WriteParamFile(dir.file("ts.skf"), AdapterMode::Ts, r));
    EXPECT_EQ(dir.read("ts.skf"), NewTsSetImage().header(0x0210, 2).bytes());
}

// Only the low byte selects the mode: 1 is Rk512, 2 is Ts, and anything else is none, whatever the
// upper three bytes hold. So 0x0102 is Ts and 0x0100 is none.
TEST(AdapterModeOfHeader, LowByteNamesTheModeUpperBytesAreNotJudged) {
    const struct {
        std::uint32_t word;
        std::optional<AdapterMode> mode;
    } cases[] = {{1, AdapterMode::Rk512},          {2, AdapterMode::Ts}, {0x0102, AdapterMode::Ts},
                 {0xFFFFFF01, AdapterMode::Rk512}, {0, std::nullopt},    {3, std::nullopt},
                 {0x0100, std::nullopt},           {0xFF, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(AdapterModeOfHeader(c.word), c.mode) << c.word;
    }
    // HeaderModeValue and AdapterModeOfHeader must round-trip for both modes.
    for (const AdapterMode m : {AdapterMode::Rk512, AdapterMode::Ts}) {
        EXPECT_EQ(AdapterModeOfHeader(HeaderModeValue(m)), m);
    }
}

// Saving a set read from an old 54-byte file writes a full current-format file. Bytes 6 and 7 hold
// version 0x0210, and bytes 4 and 5 hold the size 295 (0x0127), both little-endian.
TEST(WriteParamFile, OldFileIsSavedInTheCurrentFormat) {
    TempDir dir;
    BackupSetting off(dir, "");
    const std::string path = dir.write("old.skf", V(0x0200, 54));
    ParamSetRecord r{};
    ASSERT_TRUE(ReadParamFile(path, r));
    ASSERT_TRUE(WriteParamFile(path, AdapterMode::Rk512, r));
    const std::string saved = dir.read("old.skf");
    ASSERT_EQ(saved.size(), 295u);
    EXPECT_EQ(saved.substr(6, 2), std::string("\x10\x02", 2));
    EXPECT_EQ(saved.substr(4, 2), std::string("\x27\x01", 2));
}

struct BackupCase {
    const char* name;
    const char* setting; // nullptr: no settings file at all
    bool keepsBackup;
};

class Backup : public ::testing::TestWithParam<BackupCase> {};

// The setting is judged by its value. "Ja", " yes" with a leading space and "True" turn backups
// on. "Nein", "0", an empty value and a missing settings file leave the older .bak untouched.
TEST_P(Backup, PreviousFileEndsAsBakOnlyWhenTheSettingIsOn) {
    const BackupCase& c = GetParam();
    TempDir dir;
    std::optional<BackupSetting> setting;
    if (c.setting != nullptr)
        setting.emplace(dir, c.setting);
    const std::string previous = V(0x0210, 295) + "previous";
    dir.write("set.skf", previous);
    dir.write("set.bak", "an older backup");
    ParamSetRecord r;
    SetRkDefaults(r);
    ASSERT_TRUE(WriteParamFile(dir.file("set.skf"), AdapterMode::Rk512, r));
    EXPECT_EQ(dir.read("set.skf"), RecordBytes(r));
    // With backups on, the old .bak is replaced by the previous content of set.skf, trailing bytes
    // included.
    EXPECT_EQ(dir.read("set.bak"), c.keepsBackup ? previous : "an older backup");
    std::vector<std::string> expected = {"set.bak", "set.skf"};
    if (c.setting != nullptr)
        expected.insert(expected.begin(), "KVR4par.INI");
    EXPECT_EQ(FilesIn(dir.path()), expected); // no temporary file left behind
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Backup,
    ::testing::Values(BackupCase{"Ja", "Ja", true}, BackupCase{"yes", " yes", true},
                      BackupCase{"True", "True", true}, BackupCase{"Nein", "Nein", false},
                      BackupCase{"Zero", "0", false}, BackupCase{"Empty", "", false},
                      BackupCase{"NoSettings", nullptr, false}),
    [](const auto& p) { return std::string(p.param.name); });

// With backups on ("J"), writing a file that did not exist yet creates no .bak.
TEST(Backup, NoBakIsMadeForANewFile) {
    TempDir dir;
    BackupSetting on(dir, "J");
    ParamSetRecord r;
    SetRkDefaults(r);
    ASSERT_TRUE(WriteParamFile(dir.file("new.skf"), AdapterMode::Rk512, r));
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"KVR4par.INI", "new.skf"}));
}

// A stale .bak of the same name is removed even when there is no previous file to back up.
TEST(Backup, AnOlderBakGoesAlsoWhenTheFileIsNew) {
    TempDir dir;
    BackupSetting on(dir, "J");
    dir.write("new.bak", "belongs to a file long gone");
    ParamSetRecord r;
    SetRkDefaults(r);
    ASSERT_TRUE(WriteParamFile(dir.file("new.skf"), AdapterMode::Rk512, r));
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"KVR4par.INI", "new.skf"}));
}

TEST(Backup, NameReplacesOnlyTheFileNamesExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/d/set.skf", "/d/set.bak"}, {"/d/set", "/d/set.bak"}, {"/d.x/set", "/d.x/set.bak"},
        {"/d/a.b.SKF", "/d/a.b.bak"}, {"set.skf", "set.bak"},   {"/d/set.bak", "/d/set.bak"},
    };
    for (const auto& [path, bak] : cases)
        EXPECT_EQ(BackupFileName(path), bak) << path;
}

// A write that stops half-way (here: the file size limit of the process) must leave the
// previous file and its backup as they were.
TEST(WriteParamFile, FailedWriteLeavesThePreviousFileUntouched) {
    TempDir dir;
    BackupSetting on(dir, "Yes");
    const std::string previous = V(0x0210, 295) + "previous";
    dir.write("set.skf", previous);
    dir.write("set.bak", "older");
    ParamSetRecord r;
    SetRkDefaults(r);

    // Lowers the soft file size limit to 100 bytes, below the 295 to be written, so the write
    // stops partway.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail with an error instead of
    // ending the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    MessageRecorder messages;
    const bool ok = WriteParamFile(dir.file("set.skf"), AdapterMode::Rk512, r);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // The failure gives exactly one message containing "Write". The previous file, the older
    // backup and the folder listing must all stay unchanged.
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("Write"), std::string::npos);
    EXPECT_EQ(dir.read("set.skf"), previous);
    EXPECT_EQ(dir.read("set.bak"), "older");
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"KVR4par.INI", "set.bak", "set.skf"}));
}

// Every case gives code 2: a missing parent folder, an existing folder, a FIFO and, for a non-root
// user, a read-only folder.
TEST(WriteParamFile, UncreatableOrNonRegularTargetsReportWrite2AndStayAsTheyAre) {
    TempDir dir;
    ParamSetRecord r;
    SetRkDefaults(r);
    ::mkdir(dir.file("folder.skf").c_str(), 0700);
    EXPECT_EQ(StoreParamFile(dir.file("no/such/folder/set.skf"), AdapterMode::Rk512, r), 2);
    EXPECT_EQ(StoreParamFile(dir.file("folder.skf"), AdapterMode::Rk512, r), 2);
    const std::string fifo = dir.file("pipe.skf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(StoreParamFile(fifo, AdapterMode::Rk512, r), 2);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    // The FIFO must remain a FIFO; writing must not replace it with a regular file.
    EXPECT_TRUE(S_ISFIFO(st.st_mode)); // still the FIFO, not replaced by a file
    // Root can write into a read-only folder, so that case runs only for other users.
    if (::geteuid() != 0) {
        ::mkdir(dir.file("ro").c_str(), 0500);
        EXPECT_EQ(StoreParamFile(dir.file("ro/set.skf"), AdapterMode::Rk512, r), 2);
    }
}

// Writing through a symbolic link replaces the content of the file it points to and leaves the
// link itself in place.
TEST(WriteParamFile, SavingThroughALinkReplacesTheLinkedFile) {
    TempDir dir;
    dir.write("real.skf", "old");
    ASSERT_EQ(::symlink("real.skf", dir.file("link.skf").c_str()), 0);
    ParamSetRecord r;
    SetRkDefaults(r);
    ASSERT_EQ(StoreParamFile(dir.file("link.skf"), AdapterMode::Rk512, r), 0);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("link.skf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.read("real.skf"), RecordBytes(r));
}

// The message names the file and says why, besides the code.
TEST(FileErrorDetails, NameThePathAndTheReason) {
    TempDir dir;
    ::mkdir(dir.file("folder.skf").c_str(), 0700);
    const std::string fifo = dir.file("pipe.skf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ParamSetRecord r;
    SetRkDefaults(r);
    // Each case pairs a failing call with the path, code and cause that its single message must
    // contain. Reading a folder or a FIFO is Read3 and a missing file is Read4. All write refusals
    // are Write2, told apart by their causes.
    const struct {
        std::function<bool()> run;
        std::string path;
        const char* code;
        const char* reason;
    } cases[] = {
        {[&] { return ReadParamFile(dir.file("missing.skf"), r); }, dir.file("missing.skf"),
         "Read4", "it does not exist"},
        {[&] { return ReadParamFile(dir.file("folder.skf"), r); }, dir.file("folder.skf"), "Read3",
         "it is a folder"},
        {[&] { return ReadParamFile(fifo, r); }, fifo, "Read3", "it is not an ordinary file"},
        {[&] { return WriteParamFile(dir.file("folder.skf"), AdapterMode::Rk512, r); },
         dir.file("folder.skf"), "Write2", "it is a folder"},
        {[&] { return WriteParamFile(dir.file("no/such/set.skf"), AdapterMode::Rk512, r); },
         dir.file("no/such/set.skf"), "Write2", "its folder does not exist"},
        {[&] { return WriteParamFile("/dev/full", AdapterMode::Rk512, r); }, "/dev/full", "Write2",
         "it is not an ordinary file"},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case, so each case's messages are counted on their own.
        MessageRecorder messages;
        EXPECT_FALSE(c.run());
        ASSERT_EQ(messages.shown.size(), 1u) << c.path;
        const std::string& text = messages.shown[0].text;
        EXPECT_NE(text.find(c.code), std::string::npos) << text;
        EXPECT_NE(text.find("File: " + c.path), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("Cause: ") + c.reason), std::string::npos) << text;
    }
    // A refused content names the file, but there is no cause to add.
    MessageRecorder messages;
    // Version 0x0211 is refused as Read8.
    EXPECT_FALSE(ReadParamFile(dir.write("bad.skf", V(0x0211, 295)), r));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("Read8"), std::string::npos);
    EXPECT_NE(messages.shown[0].text.find(dir.file("bad.skf")), std::string::npos);
    EXPECT_EQ(messages.shown[0].text.find("Cause"), std::string::npos);
}

// Every reason has its own text, in the language loaded.
TEST(FileErrorDetails, ReasonsSpeakTheUsersLanguage) {
    const eFileReason reasons[] = {eFileReason::frNoPermission,  eFileReason::frReadOnly,
                                   eFileReason::frIsFolder,      eFileReason::frNotExist,
                                   eFileReason::frFolderMissing, eFileReason::frDiskFull,
                                   eFileReason::frTooLarge,      eFileReason::frNotRegular};
    TempDir dir;
    // Loads the program's German message texts; the test requires a result of 0.
    ASSERT_EQ(LoadLanguageText(test::ReadLanguageFile("KVR4par_DM.LTC"), spDeutsch, dir.path()),
              0u);
    std::set<std::string> texts;
    // Each reason must have non-empty text that is not the raw lookup key. All eight texts must
    // differ.
    for (const eFileReason reason : reasons) {
        const std::string text = FileReasonText(FileFailure{reason, 0});
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("FileReason"), std::string::npos) << text; // a key of its own
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), std::size(reasons));
    EXPECT_EQ(FileReasonText(FileFailure{eFileReason::frDiskFull, ENOSPC}),
              "der Datenträger ist voll");
    // frOther falls back to a generic system-error text with the errno number appended.
    EXPECT_EQ(FileReasonText(FileFailure{eFileReason::frOther, EIO}),
              "Systemfehler " + std::to_string(EIO));
    // The detail starts with two line breaks, each written as the two characters backslash and n,
    // then the file line and the cause line. An empty path gives an empty detail.
    EXPECT_EQ(FileErrorDetail("/x/set.skf", FileFailureFromErrno(EACCES)),
              "\\n\\nDatei: /x/set.skf\\nUrsache: keine Berechtigung");
    EXPECT_EQ(FileErrorDetail("", FileFailureFromErrno(EACCES)), "");
    // Unloads the language so that later tests start without these texts.
    Done_Language();
}

class FileErrorMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // Loads only the four keys the messages are built from, so the exact joined text can be
        // checked.
        ASSERT_EQ(LoadLanguageText("ReadError,Lesefehler (\nWriteError,Schreibfehler (\n"
                                   "ExportError,Exportfehler (\nErrorEnd,) !\n",
                                   spDeutsch, dir_.path()),
                  0u);
    }
    void TearDown() override { Done_Language(); }
    TempDir dir_;
};

TEST_F(FileErrorMessages, HeadPrefixCodeAndEndAreJoinedWithoutSeparators) {
    MessageRecorder messages;
    // A code of 0 shows no message at all.
    ReportFileError(0, foRead);
    EXPECT_TRUE(messages.shown.empty());
    ReportFileError(7, foRead);
    ReportFileError(2, foWrite);
    ReportFileError(3, foExport);
    ASSERT_EQ(messages.shown.size(), 3u);
    const std::string end = LanguageStr("ErrorEnd");
    EXPECT_EQ(messages.shown[0].text, LanguageStr("ReadError") + "Read7" + end);
    EXPECT_EQ(messages.shown[1].text, LanguageStr("WriteError") + "Write2" + end);
    // An export error has its own head text but uses the "Write" prefix for its code.
    EXPECT_EQ(messages.shown[2].text, LanguageStr("ExportError") + "Write3" + end);
    EXPECT_EQ(messages.shown[0].text.substr(0, 10), "Lesefehler");
    for (const MessageRequest& m : messages.shown)
        EXPECT_EQ(m.kind, dlgWarning);
}

} // namespace
} // namespace kvr4
