#include "language/Settings.h"
#include "language/FieldReader.h"
#include "language/TextLookup.h"
#include "platform/FileSystem.h"

#include "LanguageFixture.h"
#include "testkit/MessageRecorder.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kvr4 {
namespace {

using test::TempDir;

class SettingsFile : public ::testing::Test {
protected:
    void TearDown() override { Close_INI(); }
    TempDir dir_;
};

// 1100 'a' come back cut to 1023; blanks and tabs are trimmed at both ends but the inner blank of
// "x y" stays; section and key names match regardless of case.
TEST_F(SettingsFile, GetINITrimsCutsAndFeedsTheFieldReader) {
    const std::string ini =
        dir_.write("K.INI", "[Application]\nLong=" + std::string(1100, 'a') +
                                "\nPadded= \t x y \t\nLanguage=English,E\nBackup=ja\n");
    ASSERT_TRUE(Open_INI(ini));
    EXPECT_EQ(GetINI("Application", "Long"), std::string(1023, 'a'));
    EXPECT_EQ(GetINI("Application", "Padded"), "x y");
    EXPECT_EQ(GetINI("application", "LANGUAGE"), "English,E");
    // NextString takes the comma-separated fields of the value the last GetINI read.
    EXPECT_EQ(NextString(), "English");
    EXPECT_EQ(NextString(), "E");
    // The return value is not used; the call only loads "ja" into the field reader, which
    // NextBoolean reads as true.
    GetINI("Application", "Backup");
    EXPECT_TRUE(NextBoolean());
    EXPECT_EQ(GetINI("Application", "Missing"), "");
    // A missing key still resets the reader, so the "E" left over from before is not returned.
    EXPECT_EQ(NextString(), ""); // the reader points at the empty value, not the last one
}

// The expected file shows the rules: existing lines and the comment stay, new keys follow under
// [Application] in call order, and an unknown section is added at the end. Strings are trimmed ("
// padded\t" becomes "padded") and bools become TRUE and FALSE.
TEST_F(SettingsFile, SetINIWritesEveryValueKind) {
    const std::string ini = dir_.write("K.INI", "; kept\n[Application]\nLanguage=D\n");
    ASSERT_TRUE(Open_INI(ini));
    EXPECT_TRUE(SetINI("Application", "Str", "  padded\t"));
    EXPECT_TRUE(SetINI("Application", "U8", std::uint8_t{255}));
    EXPECT_TRUE(SetINI("Application", "U16", std::uint16_t{7}));
    EXPECT_TRUE(SetINI("Application", "U32", std::uint32_t{4294967295u}));
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    EXPECT_TRUE(SetINI("Application", "I32", std::int32_t{-2147483647 - 1}));
    EXPECT_TRUE(SetINI("Application", "Dbl", 2.5));
    EXPECT_TRUE(SetINI("Application", "Yes", true));
    EXPECT_TRUE(SetINI("Application", "No", false));
    EXPECT_TRUE(
        SetINI("Application", "Fmt", "%s:%d", MsgArgs{std::string("Com2"), std::int64_t{19200}}));
    EXPECT_TRUE(SetINI("Ports", "COM1", std::string("/dev/pts/9")));
    EXPECT_EQ(dir_.read("K.INI"), "; kept\n[Application]\nLanguage=D\nStr=padded\nU8=255\nU16=7\n"
                                  "U32=4294967295\nI32=-2147483648\nDbl=2.5\nYes=TRUE\nNo=FALSE\n"
                                  "Fmt=Com2:19200\n[Ports]\nCOM1=/dev/pts/9\n");
}

// Whether the file existed is taken once, at Open_INI. A missing file is neither created by SetINI
// nor read later, even after another program writes it.
TEST_F(SettingsFile, MissingAtStartStaysMissing) {
    const std::string ini = dir_.file("K.INI");
    EXPECT_FALSE(Open_INI(ini));
    EXPECT_FALSE(SetINI("Application", "Language", "E"));
    EXPECT_FALSE(FileExists(ini));
    // Created later by someone else: still refused, the flag is the one of the start.
    dir_.write("K.INI", "[Application]\nLanguage=D\n");
    EXPECT_FALSE(SetINI("Application", "Language", "E"));
    EXPECT_EQ(GetINI("Application", "Language"), "");
    EXPECT_EQ(dir_.read("K.INI"), "[Application]\nLanguage=D\n");
}

// A file removed after the open is not written again; SetINI fails instead.
TEST_F(SettingsFile, RemovedAfterStartIsNotRecreated) {
    const std::string ini = dir_.write("K.INI", "[Application]\n");
    ASSERT_TRUE(Open_INI(ini));
    std::remove(ini.c_str());
    EXPECT_FALSE(SetINI("Application", "Language", "E"));
    EXPECT_FALSE(FileExists(ini));
}

// After Close_INI no file is named, reads give empty and writes fail.
TEST_F(SettingsFile, CloseForgetsTheFile) {
    const std::string ini = dir_.write("K.INI", "[Application]\nLanguage=D\n");
    ASSERT_TRUE(Open_INI(ini));
    Close_INI();
    EXPECT_EQ(AppINIname(), "");
    EXPECT_EQ(GetINI("Application", "Language"), "");
    EXPECT_FALSE(SetINI("Application", "Language", "E"));
}

TEST(SettingsLocation, BesideTheProgramOnlyWhereAFileWasPutElseInTheConfigFolder) {
    TempDir prog;
    TempDir config;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The old value is copied because the string getenv returns may change once setenv runs; it is
    // put back at the end, since the environment is shared by the whole test process.
    std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string user = config.path() + "/KVR4par/KVR4par.INI";
    // A writable folder without a settings file (a program copied to ~/.local/bin): the
    // user's configuration.
    EXPECT_EQ(SettingsFilePath(prog.path(), "KVR4par"), user);
    // A path that does not exist also leads to the user's configuration folder.
    EXPECT_EQ(SettingsFilePath(prog.file("missing"), "KVR4par"), user);
    // A build or unpacked folder with its settings file: beside the program, also when the
    // file is something that cannot be used (it is then reported, not passed over).
    prog.write("KVR4par.INI", "[Application]\n");
    EXPECT_EQ(SettingsFilePath(prog.path(), "KVR4par"), prog.path() + "/KVR4par.INI");
    // A trailing slash gives the same path, without a doubled separator.
    EXPECT_EQ(SettingsFilePath(prog.path() + "/", "KVR4par"), prog.path() + "/KVR4par.INI");
    TempDir folder;
    ::mkdir(folder.file("KVR4par.INI").c_str(), 0700);
    // Even a folder named KVR4par.INI counts as a settings file beside the program.
    EXPECT_EQ(SettingsFilePath(folder.path(), "KVR4par"), folder.path() + "/KVR4par.INI");
    // An installed program keeps its settings with the user even where root may write.
    EXPECT_EQ(SettingsFilePath("/usr/bin/", "KVR4par"), user);
    if (old != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(SettingsLocation, AFileThatCannotServeIsNamedForWhatIsWrong) {
    TempDir dir;
    // A missing file is not a failure, because the first start creates it.
    EXPECT_FALSE(SettingsFileFailure(dir.file("none.INI"))); // a first start creates it
    EXPECT_FALSE(SettingsFileFailure(dir.write("ok.INI", "[Application]\n")));
    ::mkdir(dir.file("folder.INI").c_str(), 0700);
    EXPECT_EQ(SettingsFileFailure(dir.file("folder.INI")).reason, eFileReason::frIsFolder);
    const std::string large = dir.file("large.INI");
    // truncate extends the empty file to 20 × 1024 × 1024 = 20971520 bytes without writing data,
    // which is enough to give frTooLarge.
    ASSERT_EQ(::truncate(dir.write("large.INI", "").c_str(), 20 * 1024 * 1024), 0);
    EXPECT_EQ(SettingsFileFailure(large).reason, eFileReason::frTooLarge);
    if (::geteuid() != 0) { // root reads what it likes
        const std::string locked = dir.write("locked.INI", "[Application]\n");
        ::chmod(locked.c_str(), 0);
        EXPECT_EQ(SettingsFileFailure(locked).reason, eFileReason::frNoPermission);
    }
}

// A byte-order mark that an editor put in front: the first section still counts, and a
// write changes its key instead of adding a second [Application].
TEST(SettingsByteOrderMark, IsSkippedAndKept) {
    TempDir dir;
    // CRLF line ends are used here as well; the expected contents below show the writes keep them
    // and add none of their own.
    const std::string ini = dir.write("K.INI", "\xEF\xBB\xBF[Application]\r\nLanguage=D\r\n");
    ASSERT_TRUE(Open_INI(ini));
    EXPECT_EQ(GetINI("Application", "Language"), "D");
    // The path-based reader skips the mark too.
    EXPECT_EQ(ReadINIString(ini, "Application", "Language"), "D");
    ASSERT_TRUE(SetINI("Application", "Language", "E"));
    EXPECT_EQ(dir.read("K.INI"), "\xEF\xBB\xBF[Application]\r\nLanguage=E\r\n");
    ASSERT_TRUE(WriteINIString(ini, "Application", "Adapter", "2"));
    EXPECT_EQ(dir.read("K.INI"), "\xEF\xBB\xBF[Application]\r\nLanguage=E\r\nAdapter=2\r\n");
    Close_INI();
}

TEST(ShellSettings, ReadsShortValuesNumbersAndFlags) {
    TempDir dir;
    const std::string ini =
        dir.write("S.INI", "[Application]\nCommunication=" + std::string(150, 'c') +
                               "\nAdapter= 2,x\nNeg=-12abc\nNone=abc\nEmpty=\nT1= true\nT2=Yes,no\n"
                               "T3=j\nF1=false\nF2=1\nHuge=99999999999999999999999\n");
    // ReadINIString returns at most 127 characters, so the 150 'c' are cut.
    EXPECT_EQ(ReadINIString(ini, "Application", "Communication"), std::string(127, 'c'));
    EXPECT_EQ(ReadINIString(ini, "Application", "Missing"), "");
    EXPECT_EQ(ReadINIString(dir.file("none.INI"), "Application", "Adapter"), "");
    struct NumberCase {
        const char* key;
        long expected;
    };
    for (const NumberCase& c :
         {NumberCase{"Adapter", 2}, NumberCase{"Neg", -12}, NumberCase{"None", 0},
          NumberCase{"Empty", 0}, NumberCase{"Missing", 0}}) {
        // Numbers are read from the start of the value: " 2,x" gives 2 and "-12abc" gives -12,
        // while text with no leading number, an empty value or a missing key give 0.
        EXPECT_EQ(ReadININumber(ini, "Application", c.key), c.expected) << c.key;
    }
    EXPECT_GT(ReadININumber(ini, "Application", "Huge"), 0); // saturates, never wraps
    for (const char* key : {"T1", "T2", "T3"}) {
        EXPECT_TRUE(ReadINIFlag(ini, "Application", key)) << key;
    }
    // "1" counts as false; only the spellings in T1 to T3 give true.
    for (const char* key : {"F1", "F2", "Empty", "Missing"}) {
        EXPECT_FALSE(ReadINIFlag(ini, "Application", key)) << key;
    }
}

TEST(ShellSettings, WritingCreatesFolderFileAndSectionAndKeepsTheRest) {
    TempDir dir;
    const std::string ini = dir.file("sub/K.INI");
    ASSERT_TRUE(WriteINIString(ini, "Application", "Instance", ""));
    EXPECT_EQ(dir.read("sub/K.INI"), "[Application]\nInstance=\n");
    ASSERT_TRUE(WriteINIString(ini, "Application", "Instance", " 1 "));
    // Unlike SetINI, WriteINIString stores " 1 " with its blanks.
    EXPECT_EQ(dir.read("sub/K.INI"), "[Application]\nInstance= 1 \n"); // unchanged value
    dir.write("sub/K.INI", "; mine\r\n[Other]\r\na=1\r\n");
    ASSERT_TRUE(WriteINIString(ini, "Application", "Adapter", "2"));
    // The added section follows the file's CRLF line ends and leaves [Other] and the comment in
    // place.
    EXPECT_EQ(dir.read("sub/K.INI"), "; mine\r\n[Other]\r\na=1\r\n[Application]\r\nAdapter=2\r\n");
}

TEST(ShellSettings, AnUnreadableFileIsNeverOverwritten) {
    TempDir dir;
    ::mkdir(dir.file("K.INI").c_str(), 0700); // a folder where the file should be
    // A folder where the file should be makes the write fail instead of being replaced.
    EXPECT_FALSE(WriteINIString(dir.file("K.INI"), "Application", "Instance", "1"));
    dir.write("plain", "x"); // a file where a folder should be
    EXPECT_FALSE(WriteINIString(dir.file("plain/K.INI"), "Application", "Instance", "1"));
    // The plain file that stood in the folder's place is left as it was.
    EXPECT_EQ(dir.read("plain"), "x");
}

class LanguageChoice : public test::LanguageFixture {};

// A language switch whose choice cannot be written says so (the next start would come up in
// the old language); one that is written says nothing.
TEST_F(LanguageChoice, ASwitchThatCannotBeKeptIsSaid) {
    settings("D");
    write("de.LTF", test::Header() + "hello,Hallo\nLanguageNotKept,nicht behalten: %s\n");
    write("en.LTF", test::Header("English", "English") + "hello,Hello\n");
    ASSERT_EQ(init(), 0u);
    test::MessageRecorder messages;
    // A switch that can be saved shows no message and writes Language=E into the settings file.
    ASSERT_EQ(Change_Language(spEnglish), 0u);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(read("KVR4par.INI"), "[Application]\nLanguage=E\n");
    // The settings file went away (or became unreadable) after the start.
    ::unlink((programDir() + "/KVR4par.INI").c_str());
    ::mkdir((programDir() + "/KVR4par.INI").c_str(), 0700);
    // The switch itself still succeeds and German texts are loaded; only the saving fails.
    ASSERT_EQ(Change_Language(spDeutsch), 0u);
    EXPECT_EQ(LanguageStr("hello"), "Hallo");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].key, "LanguageNotKept");
    // The text is the LanguageNotKept entry from de.LTF with the settings path put in for its %s.
    EXPECT_NE(messages.shown[0].text.find(programDir() + "/KVR4par.INI"), std::string::npos);
}

} // namespace
} // namespace kvr4
